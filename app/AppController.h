#pragma once

#include <QImage>
#include <QKeyEvent>
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/AppServices.h"
#include "app/AppUIActions.h"
#include "app/AppUIModel.h"
#include "app/PendingResult.h"
#include "lid/FoldState.h"
#include "lid/FoldStyle.h"
#include "lid/LidCloseCycle.h"
#include "lid/LidMotion.h"
#include "lid/LidSensor.h"
#include "platform/RepeatingTimer.h"

namespace snoozle {

namespace platform {
class Log;
class UserDefaults;
}

class LocalKeyMonitor;
class MenuItem;

// The application's one controller and composition root: it owns the lid sensor, the fold state,
// the UI state model, the updates, the main window with its preview renderer and, while an effect
// plays, the overlay session. Its operations are split over files by concern:
//   AppController.cpp          construction, start-up, main window, application callbacks
//   AppControllerPreview.cpp   style preview, wallpaper and posters
//   AppControllerEffects.cpp   lid samples and effect switching
//   AppControllerOverlay.cpp   the overlay capture session
//   AppControllerSystem.cpp    permission, login item, sleep/wake and session events
//   AppControllerMenus.cpp     menus, status item and hot keys
//   AppControllerPlayer.cpp    the sample player
//   AppControllerCatalog.cpp   catalog refresh and activation
//   AppControllerUIPreview.cpp the "--ui-" switches of the UI-preview mode
// Main thread only.
class AppController final : public QObject, public AppUIActions {
    Q_OBJECT

public:
    static constexpr int previewWidth = 1280;
    static constexpr int previewHeight = 620;
    static constexpr int windowWidth = 1280;
    static constexpr int windowHeight = 900;
    static constexpr int desktopSampleWidth = 1440;
    static constexpr int desktopSampleHeight = 800;
    static constexpr int posterWidth = 640;

    // The UI-preview mode is only for building screenshots of the window; the application itself
    // never enters it.
    AppController(bool uiPreview, AppServices services, QObject* parent = nullptr);
    ~AppController() override;

    // ---- start-up and main window --------------------------------------------------------
    void applicationDidFinishLaunching();
    // Throws std::runtime_error when the preview renderer or the desktop picture upload fails.
    void buildWindows();
    void showMainWindow();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    // False before start-up finished; then shows the main window.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    // The main window's close button: closes the player, pauses the preview and hides the window.
    bool windowShouldClose();

    // ---- preview, wallpaper and posters --------------------------------------------------
    void updateStylePreview(bool reveal);
    void refreshWallpaper();
    void applyWallpaper(const QImage& image, std::optional<std::filesystem::path> url);
    void renderPosters(std::optional<QImage> desktop);
    // The desktop picture (or the fallback picture) aspect-filled into 1440 x 800.
    static QImage sampleDesktop(const std::optional<std::filesystem::path>& wallpaperURL);
    // The application's fallback desktop picture; never null.
    static QImage fallbackWallpaper();

    // ---- lid samples and effect switching ------------------------------------------------
    void sensorChanged(std::optional<double> angle);
    void setEnabled(bool on, bool remember);
    void updateEffect();
    void clearRandomSelection();
    // Selects a style without switching the effect.
    void changeStyle(const FoldStyle& newStyle);
    // What the overlay draws: the selected style during a desktop demo, else the random pick or
    // the selected style.
    FoldStyle shownStyle() const;
    const std::optional<FoldStyle>& randomLidStyle() const { return randomLidStyle_; }
    const LidCloseCycle& lidCycle() const { return lidCycle_; }
    bool holdsSensorActivity() const { return sensorActivity_ != nullptr; }
    // Marks the prompt as asked and asks for screen-recording access; true when granted at once.
    bool requestScreenCapture();

    // ---- other concerns --------------------------------------------------------------------
    void buildMenu();
    void updateStatus();
    void installHotKeys();
    void configureLaunchAtLogin();
    void refreshSystemState();
    void refreshCatalog();
    void stopCapture();
    void prepareOverlay();
    void stopWakeOpening();
    void stopDemo();
    void willSleep();
    void didWake();
    void sessionResignedActive();
    void sessionBecameActive();
    void displayChanged();

    // ---- menus, status item and hot keys (AppControllerMenus.cpp) --------------------------
    // The main menu: application, Edit, Effect and Window menus; built by buildMenu().
    const std::vector<Menu*>& mainMenus() const { return mainMenus_; }
    Menu* effectMenu() const { return effectMenu_; }
    Menu* statusMenu() const { return statusMenu_; }
    MenuItem* pauseItem() const { return pauseItem_; }
    const std::vector<MenuItem*>& effectMenuItems() const { return effectMenuItems_; }
    // Replaces the effect items at the top of `menu` with "Off" and the catalog's modes.
    void rebuildEffects(Menu& menu);
    void menuWillOpen(Menu& menu);
    // Whether an item may act now; the items' enabled states follow the model.
    bool validateMenuItem(const MenuItem& item) const;
    void showAbout();
    void showSettings();
    void selectEffectFromMenu(const QString& represented);
    void toggleEnabled() { setEnabled(!enabled_, true); }
    void quit();
    // The Escape hot key while the overlay is live; registering twice keeps one.
    void registerEscape();
    void unregisterEscape();
    bool isEscapeRegistered() const { return escapeKey_; }
    // The application's key-down monitor; true when the key was used and is swallowed.
    bool handleLocalKey(const QKeyEvent& event);

    // ---- permission and launch at login (AppControllerPermission.cpp) ----------------------
    void refreshLaunchAtLoginState();
    void updateLaunchAtLogin(bool on) { setLaunchAtLogin(on); }

    // ---- desktop demo and wake opening -----------------------------------------------------
    static constexpr double demoDuration = 7.0;
    static constexpr double wakeReleaseDuration = 0.9;
    static constexpr double systemTimerInterval = 1.0 / 60.0;
    // The demo's progress `elapsed` seconds after its start (sin squared, 0 outside 0.7 ... 6.3 s).
    static float demoProgressAt(double elapsed);
    // The wake opening's progress `elapsed` seconds into its release (cubic ease from 1 to 0).
    static float wakeReleaseProgressAt(double elapsed);
    void tryDesktop();
    void beginDesktopDemo();
    void beginWakeOpening();
    // The overlay's first frame while a wake opening holds at full progress.
    void releaseWakeOpening();
    const std::optional<float>& demoProgress() const { return demoProgress_; }
    const std::optional<float>& wakeOpeningProgress() const { return wakeOpeningProgress_; }
    bool pendingWakeOpening() const { return pendingWakeOpening_; }
    const std::optional<FoldState>& curtainBeforeSleep() const { return curtainBeforeSleep_; }
    bool isSleeping() const { return sleeping_; }
    bool sessionIsActive() const { return sessionIsActive_; }

    // ---- overlay capture session (AppControllerOverlay.cpp) --------------------------------
    // Starts a session: the prepared engine and filter, the panel, the renderer and the stream.
    void beginCapture();
    // Reports a capture error: the effect goes off (not remembered), the status shows `message`.
    void fail(const std::string& message);
    // The display the overlay covers; none when no built-in display is lit.
    std::optional<OverlayScreen> builtInScreen() const;
    // The panel's level for the shown style.
    OverlayLevel overlayWindowLevel() const;
    int generation() const { return generation_; }
    bool hasPreparedEngine() const { return preparedEngine_ != nullptr; }
    std::optional<std::uint32_t> preparedFilterDisplay() const;
    bool hasCapture() const { return capture_ != nullptr; }
    const std::optional<std::uint32_t>& hiddenCursorDisplay() const { return hiddenCursorDisplay_; }
    // Cancels the prepared engine and filter tasks and forgets them.
    void cancelPreparedOverlay();
    // Cancels the prepared filter's task and forgets it (sleep, session and display changes).
    void cancelPreparedFilter();
    bool overlayHasFrame() const { return overlayHasFrame_; }
    bool hasCaptureTask() const;
    bool hasOverlayWindow() const;
    bool hasOverlayRenderer() const;
    // The overlay renderer's style, target, drawn progress, lid motion and demo flag.
    void setOverlayStyle(const FoldStyle& style);
    void setOverlayTarget(float target);
    float overlayDrawnProgress() const;
    void setOverlayLidMotion(const std::optional<LidMotion>& motion, bool isDesktopDemo);
    // Un-pauses a paused overlay view with its previous-frame time set to `now`.
    void wakeOverlay(double now);
    // Sets the panel's level for the shown style.
    void applyOverlayWindowLevel();

    // ---- sample player ---------------------------------------------------------------------
    static constexpr double playerTickInterval = 1.0 / 60.0;
    // The Effect menu's "Preview Effect": the inspected mode, else the selected one.
    void replayPreview();
    // The key-down monitor asks first; true when the player used the key.
    bool handlePlayerKey(const QKeyEvent& event);
    void tickPlayer();
    void showRefinement(const RefinementSession& session);
    const RefinementScene* sortingScene() const;
    void setPlayerProgress(double progress, bool continuingDrag);
    bool hasPlayerTimer() const { return playerTimer_ != nullptr; }
    double playerPhase() const { return playerPhase_; }
    double playerDirection() const { return playerDirection_; }
    double playerHold() const { return playerHold_; }

    // ---- catalog (AppControllerCatalog.cpp) ------------------------------------------------
    // Applies a catalog (or an engine with the newly installed pack) that waits for an idle moment.
    void applyPendingCatalog();
    // No overlay on screen or starting, the lid not closing or returning, no player, no demo.
    bool isIdleForCatalog() const;
    bool isRefreshingCatalog() const { return catalogTask_ != nullptr; }
    bool hasPendingCatalog() const { return pendingCatalog_.has_value(); }
    // Installs the active catalog's pack when missing, then moves the preview onto an engine with it.
    void startLaunchPackInstall();

    // ---- AppUIActions --------------------------------------------------------------------
    void showTab(AppTab tab) override;
    void setEnabled(bool on) override { setEnabled(on, true); }
    void setEffectMode(const EffectMode& mode) override;
    void setCategory(EffectCategory category) override;
    void toggleFavorite(const EffectMode& mode) override;
    void pickRandomEffect() override;
    void setRandomMode(bool on) override;
    void setMotionSettings(const MotionSettings& settings) override;
    void openScreenRecordingSettings() override;
    void setLaunchAtLogin(bool on) override;
    void checkForUpdates() override;
    void openPlayer(const EffectMode& mode) override;
    void closePlayer() override;
    void togglePlayback() override;
    void restartPlayback() override;
    void scrub(double progress, bool ended) override;
    void startSorting() override;
    void selectNumbers(const std::optional<std::vector<std::array<float, 2>>>& stroke) override;
    void fileNumbers(int bin) override;

    // ---- state -----------------------------------------------------------------------------
    AppUIModel& ui() { return *ui_; }
    const AppUIModel& ui() const { return *ui_; }
    bool isUIPreview() const { return isUIPreview_; }
    bool isReady() const { return isReady_; }
    bool launchedAsLoginItem() const { return launchedAsLoginItem_; }
    const FoldStyle& style() const { return style_; }
    const FoldState& state() const { return state_; }
    bool enabled() const { return enabled_; }
    platform::UserDefaults& defaults() { return *defaults_; }
    MainWindow* mainWindow() const { return mainWindow_.get(); }
    PreviewRenderer* preview() const { return preview_.get(); }
    LidSensor& sensor() { return *services_.sensor; }
    const std::optional<std::filesystem::path>& wallpaperURL() const { return wallpaperURL_; }
    const std::optional<QImage>& posterDesktop() const { return posterDesktop_; }
    int posterGeneration() const { return posterGeneration_; }
    const std::optional<std::string>& lastError() const { return lastError_; }

private:
    bool hasArgument(const std::string& argument) const;
    double now() const;
    // The first usable mode of the catalog's modes, in list order.
    std::optional<EffectMode> firstUsableCatalogMode() const;
    void restoreSettings();
    void applyUIPreviewSwitches();
    void cancelWallpaperTask() { ++wallpaperTask_; }

    AppServices services_;
    const platform::Log& logger_;
    std::unique_ptr<platform::UserDefaults> ownDefaults_;  // the UI-preview mode's suite
    platform::UserDefaults* defaults_ = nullptr;
    bool isUIPreview_;
    std::unique_ptr<AppUIModel> ui_;
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<PreviewRenderer> preview_;
    bool isReady_ = false;
    bool launchedAsLoginItem_ = false;
    std::optional<std::string> lastError_;

    // Lid and style.
    FoldState state_;
    LidCloseCycle lidCycle_;
    FoldStyle style_ = FoldStyle::Case::duo;
    std::optional<FoldStyle> randomLidStyle_;
    bool enabled_ = false;
    bool sleeping_ = false;
    bool sessionIsActive_ = true;

    // Preview, wallpaper and posters.
    std::optional<std::filesystem::path> wallpaperURL_;
    std::uint64_t wallpaperTask_ = 0;  // the current screenshot request; bumped to cancel
    std::optional<QImage> posterDesktop_;
    int posterGeneration_ = 0;

    // Menus, status item, hot keys and permission.
    void updateMenuStates();
    std::vector<Menu*> mainMenus_;  // children of the controller
    Menu* effectMenu_ = nullptr;
    Menu* statusMenu_ = nullptr;
    MenuItem* pauseItem_ = nullptr;
    std::vector<MenuItem*> effectMenuItems_;
    bool hotKey_ = false;
    bool escapeKey_ = false;
    LocalKeyMonitor* localKeys_ = nullptr;  // a child of the controller
    std::shared_ptr<PermissionGuide> permissionPanel_;

    // Lid samples and effect switching.
    void track(const std::string& name, const std::string& key);
    std::unique_ptr<BackgroundActivity::Token> sensorActivity_;  // held while the effect is on

    // Overlay capture session.
    struct OverlayStart;  // one run of the start sequence
    struct PreparedFilter {
        std::uint32_t displayID = 0;
        std::shared_ptr<PendingResult<DesktopCapture::ContentFilter>> task;
    };
    void startSession(const std::shared_ptr<OverlayStart>& start);
    void sessionHasEngine(const std::shared_ptr<OverlayStart>& start);
    void startStream(const std::shared_ptr<OverlayStart>& start);
    void retryStream(const std::shared_ptr<OverlayStart>& start);
    void streamStarted(const std::shared_ptr<OverlayStart>& start);
    void reportStartError(const std::shared_ptr<OverlayStart>& start, const std::string& message);
    void firstFrameRendered(int generation, std::uint32_t displayID, const OverlayRenderer* renderer);
    std::shared_ptr<PendingResult<std::shared_ptr<OverlayEngine>>> preparedEngine_;
    std::optional<PreparedFilter> preparedFilter_;
    std::shared_ptr<OverlayStart> captureTask_;
    int generation_ = 0;
    std::shared_ptr<OverlayCapture> capture_;
    std::unique_ptr<OverlayPanel> overlay_;
    std::unique_ptr<OverlayRenderer> overlayRenderer_;  // draws into `overlay_`: goes first
    bool overlayHasFrame_ = false;
    std::optional<std::uint32_t> hiddenCursorDisplay_;

    // Catalog refresh and activation.
    struct CatalogTask;
    struct PendingCatalog {
        CatalogService::Prepared content;
        std::shared_ptr<CatalogEngine> engine;
    };
    void catalogRefreshEnded(const std::shared_ptr<CatalogTask>& task, std::optional<std::string> error,
                             std::optional<PendingCatalog> pending);
    void cancelCatalogTask();
    void logCatalogError(const std::string& line);
    void packInstalled();
    void applyPackEngine();
    std::shared_ptr<CatalogTask> catalogTask_;
    std::optional<PendingCatalog> pendingCatalog_;
    bool packInstalledWaiting_ = false;  // the pack-installed handler waits for an idle moment
    bool packEngineBuilding_ = false;
    std::shared_ptr<CatalogEngine> packEngine_;  // built with the installed pack, waiting for idle

    // Sample player.
    void startPlayerTimer();
    std::unique_ptr<platform::RepeatingTimer> playerTimer_;
    double playerPhase_ = 0;
    double playerDirection_ = 1.0;
    double playerHold_ = 0;
    double playerLastTick_ = 0;

    // Desktop demo and wake opening.
    void demoTick();
    void wakeReleaseTick();
    // A repeating timer of 1/60 s on the main loop.
    std::unique_ptr<platform::RepeatingTimer> makeTimer(double tolerance, std::function<void()> tick);
    std::unique_ptr<platform::RepeatingTimer> demoTimer_;
    std::optional<float> demoProgress_;
    double demoStart_ = 0;
    std::unique_ptr<platform::RepeatingTimer> wakeOpeningTimer_;
    std::optional<float> wakeOpeningProgress_;
    double wakeOpeningStart_ = 0;
    bool pendingWakeOpening_ = false;
    std::optional<FoldState> curtainBeforeSleep_;
};

}  // namespace snoozle
