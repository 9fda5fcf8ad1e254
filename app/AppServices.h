#pragma once

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/OverlayServices.h"
#include "app/PosterRenderer.h"
#include "app/PreviewRenderer.h"
#include "catalog/CatalogSnapshot.h"
#include "lid/EffectMode.h"
#include "lid/LidSensor.h"
#include "platform/RepeatingTimer.h"

namespace snoozle {

namespace platform {
class UserDefaults;
}

class AppUIModel;

// The main window as the controller sees it. It is built once and only ever hidden.
class MainWindow {
public:
    virtual ~MainWindow() = default;
    // Activates the application, de-miniaturises the window, raises it and gives it the focus.
    virtual void show() = 0;
    // Orders the window out without closing it.
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    // The window system's id of the window (0 when it has none yet).
    virtual std::uint32_t windowNumber() const = 0;
    // Resizes the content area, in points.
    virtual void setContentSize(int width, int height) = 0;
};

// Windows, alerts and the application's end.
class WindowSystem {
public:
    struct MainWindowSpec {
        AppUIModel* model = nullptr;
        PreviewRenderer* preview = nullptr;
        // Asked when the user closes the window; false keeps it open.
        std::function<bool()> shouldClose;
        bool centreAgain = false;  // centre even over a restored frame
        platform::UserDefaults* defaults = nullptr;  // keeps the window's frame
    };

    virtual ~WindowSystem() = default;
    // Throws std::runtime_error when the window cannot be built.
    virtual std::unique_ptr<MainWindow> makeMainWindow(const MainWindowSpec& spec) = 0;
    // A modal alert.
    virtual void showAlert(const std::string& title, const std::string& message) = 0;
    // Asks the application to end once the current event is handled.
    virtual void terminate() = 0;
};

// Sleep, wake, session and display events of the desktop session.
class SystemEvents {
public:
    struct Handlers {
        std::function<void()> activeSpaceChanged;
        std::function<void()> willSleep;
        std::function<void()> didWake;
        std::function<void()> sessionResignedActive;
        std::function<void()> sessionBecameActive;
        std::function<void()> displayChanged;
    };
    virtual ~SystemEvents() = default;
    virtual void observe(Handlers handlers) = 0;
    // The user acted on Snoozle itself (the global hot key): no locker holds the keyboard.
    virtual void userActed() {}
};

// The global shortcuts.
class HotKeys {
public:
    virtual ~HotKeys() = default;
    // Registers the effect's on/off shortcut; a refused grab is logged, not fatal.
    virtual void installToggle(std::function<void()> toggle) = 0;
    virtual void removeAll() = 0;
    // Hot keys: Escape, taken from every application while the overlay is live. Registering
    // twice keeps one grab; `pressed` runs on the main thread.
    virtual void registerEscape(std::function<void()> pressed) = 0;
    virtual void unregisterEscape() = 0;
};

// The application's entry among the programs started at login.
class LoginItem {
public:
    // `unknown`: an entry the application cannot read.
    enum class Status { notRegistered, enabled, requiresApproval, notFound, unknown };
    virtual ~LoginItem() = default;
    virtual Status status() const = 0;
    // Throw std::runtime_error on failure.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
    // Whether the program runs from its install location. A program run from anywhere else (a build
    // tree) never registers itself at its first launch.
    virtual bool installed() const { return true; }
};

// Menus and status item: the main window's menu bar, the tray icon, and the standard actions of
// the items that act on the focused widget or window.
class Menu;
class MenuSystem {
public:
    enum class StandardAction { hide, cut, copy, paste, selectAll, minimize, close, bringAllToFront };
    virtual ~MenuSystem() = default;
    // Shows `menus` (kept alive by the caller) as the window's menu bar.
    virtual void installMainMenu(MainWindow& window, const std::vector<Menu*>& menus) = 0;
    // Shows the status item (a tray icon) with `menu`.
    virtual void installStatusItem(Menu& menu, const std::string& accessibilityDescription) = 0;
    virtual void setStatusToolTip(const std::string& text) = 0;
    virtual void showAbout() = 0;
    virtual void perform(StandardAction action) = 0;
};

// Permission: the small window that tells why the desktop cannot be captured, near the pointer.
class PermissionGuide {
public:
    virtual ~PermissionGuide() = default;
    virtual void open() = 0;
    virtual void close() = 0;
};

// Opt-out usage statistics.
class UsageStatistics {
public:
    struct Snapshot {
        std::string selected;                // saved name of the selected style
        bool random = false;                 // random mode
        std::vector<std::string> favorites;  // saved names, "Off" left out, ascending
    };
    virtual ~UsageStatistics() = default;
    // The first call keeps `snapshot` and starts the queue; later calls do nothing.
    virtual void start(std::function<Snapshot()> snapshot) = 0;
    virtual void track(const std::string& name, const std::string& key) = 0;
    // The settings page's switch: stores it; off forgets the queued events.
    virtual void setEnabled(bool on) { (void)on; }
};

// An effect engine built for a catalog and a collection pack; the preview renderer takes it.
class CatalogEngine {
public:
    virtual ~CatalogEngine() = default;
    // The modes it can draw; none while not known.
    virtual std::optional<std::unordered_set<EffectMode>> installedModes() const = 0;
};

// The catalog store, its fetch, the collection pack and engine construction. Errors are
// exceptions whose what() is the text logged.
class CatalogService {
public:
    struct Prepared {
        CatalogSnapshot snapshot;
        std::string envelope;  // the catalog answer's body, byte for byte
    };
    virtual ~CatalogService() = default;

    // Worker thread: a verified catalog newer than `after`, its archive unpacked; none when nothing
    // newer exists. Stops with an error once `stop` is requested.
    virtual std::optional<Prepared> fetch(std::int64_t after, std::stop_token stop) = 0;
    // Worker thread: installs the pack of `version` (else the snapshot's, else the configured one);
    // returns at once when it is installed already.
    virtual void installPack(std::optional<std::string> version, std::optional<CatalogSnapshot> snapshot,
                             std::stop_token stop) = 0;
    // The installed pack folder for `version` (else the active catalog's); none when missing. Any thread.
    virtual std::optional<std::filesystem::path> installedPack(std::optional<std::string> version) = 0;
    // Worker thread: an engine on the system's device with `pack` and `snapshot`.
    virtual std::shared_ptr<CatalogEngine> buildEngine(std::optional<std::filesystem::path> pack,
                                                       std::optional<CatalogSnapshot> snapshot) = 0;
    // Main thread: stores `envelope` as the active catalog's file, atomically; throws on failure.
    virtual void writeActive(const std::string& envelope) = 0;
    // Main thread: the current catalog, under the catalog lock.
    virtual std::optional<CatalogSnapshot> active() = 0;
    virtual void replaceActive(CatalogSnapshot snapshot) = 0;
};

// Lid samples and effect switching: tells the system that the application keeps working in the
// background (it watches the lid) while idle system sleep stays allowed.
class BackgroundActivity {
public:
    // The activity lasts as long as its token.
    class Token {
    public:
        virtual ~Token() = default;
    };
    virtual ~BackgroundActivity() = default;
    virtual std::unique_ptr<Token> begin(const std::string& reason) = 0;
};

// Update checks and the catalog refresh that goes with them.
class Updates {
public:
    virtual ~Updates() = default;
    // `refresh` runs on the main thread.
    virtual void start(std::function<void()> refresh) = 0;
    virtual void stop() = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual void checkForUpdates() = 0;
};

// Everything outside the controller that it talks to. `standard()` gives the application's own;
// tests hand in fakes.
struct AppServices {
    std::vector<std::string> arguments;  // the command line, program path first
    std::string bundleIdentifier;
    std::function<std::optional<std::string>(const std::string& key)> info;  // information-list strings
    platform::UserDefaults* defaults = nullptr;                               // the standard store

    std::unique_ptr<LidSensor> sensor;
    std::function<bool()> preflightScreenCapture;
    std::function<std::optional<CatalogSnapshot>()> activeCatalog;

    PreviewRendererFactory makePreview;
    std::shared_ptr<PosterRenderer> posters;  // none: no posters are drawn

    std::shared_ptr<WindowSystem> windows;
    std::shared_ptr<SystemEvents> systemEvents;
    std::shared_ptr<HotKeys> hotKeys;
    std::shared_ptr<LoginItem> loginItem;
    std::shared_ptr<UsageStatistics> usage;
    std::shared_ptr<CatalogService> catalog;  // none: the catalog never changes
    std::function<void(const std::string& line)> catalogLog;  // none: the effect log, error level
    std::shared_ptr<BackgroundActivity> activity;  // lid samples: held while the effect is on; none: nothing held
    std::shared_ptr<Updates> updates;
    std::function<void()> startCrashReporting;
    // Menus and permission.
    std::shared_ptr<MenuSystem> menus;
    std::function<std::unique_ptr<PermissionGuide>()> makePermissionGuide;

    // The desktop picture: its file when the desktop names one, the main display's id, and a
    // still of the desktop-level windows (blocking; called off the main thread).
    std::function<std::optional<std::filesystem::path>()> desktopImageFile;
    std::function<std::optional<std::uint32_t>()> mainDisplayID;
    std::function<std::optional<QImage>(std::uint32_t displayID)> wallpaperStill;

    std::function<double()> now;                                  // media clock, seconds
    // Repeating main-loop timers of the controller (demo, wake opening, sample player).
    platform::TimerFactory timers;
    std::function<bool()> reduceMotion;                           // the desktop's reduced-motion setting
    std::function<void(std::function<void(bool)>)> observeReduceMotion;  // its changes, on the main thread
    std::function<void(std::function<void()>)> runInBackground;  // a worker thread; results post back
    // Overlay capture session: the overlay window, its renderer, the desktop stream and the cursor;
    // none: no overlay ever opens.
    std::shared_ptr<OverlayServices> overlay;

    // The application's own facilities.
    static AppServices standard(int argc, char** argv);
};

}  // namespace snoozle
