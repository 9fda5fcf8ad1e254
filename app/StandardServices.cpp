// The application's own facilities behind the controller's interfaces.
#include <QGuiApplication>
#include <QScreen>
#include <QThreadPool>

#include "platform/ThreadSignalStack.h"

#include <chrono>
#include <exception>

#include "app/AppEnvironment.h"
#include "app/AppServices.h"
#include "app/AppUpdates.h"
#include "app/EnginePosterRenderer.h"
#include "app/AutostartLoginItem.h"
#include "app/CrashReporting.h"
#include "app/DesktopSystemEvents.h"
#include "app/PermissionGuideDialog.h"
#include "app/FoldPreviewRenderer.h"
#include "app/PicturePreviewRenderer.h"
#include "app/QtMainWindow.h"
#include "app/QtMenus.h"
#include "app/X11HotKeys.h"
#include "app/LiveCatalogService.h"
#include "app/SettingsPageSetup.h"
#include "app/X11OverlayServices.h"
#include "catalog/LiveCatalog.h"
#include "catalog/UsageStats.h"
#include "effects/CatalogRenderers.h"
#include "platform/Log.h"
#include "platform/ReducedMotion.h"
#include "platform/UserDefaults.h"
#include "platform/x11/DisplayOutputs.h"
#include "platform/x11/ScreenCaptureAccess.h"
#include "platform/x11/XConnection.h"
#include "render/DesktopCapture.h"

namespace snoozle {

namespace {

// Adapts AppUpdates to the controller's Updates interface by forwarding; it owns the AppUpdates
// object, so both end together.
class AppUpdatesService final : public Updates {
public:
    void start(std::function<void()> refresh) override { updates_.start(std::move(refresh)); }
    void stop() override { updates_.stop(); }
    bool canCheckForUpdates() const override { return updates_.canCheckForUpdates(); }
    void checkForUpdates() override { updates_.checkForUpdates(); }

private:
    AppUpdates updates_;
};

// The opt-out usage statistics, sent to the backend.
class BackendUsage final : public UsageStatistics {
public:
    BackendUsage()
        : stats_(UsageStats::standardEnvironment([](const std::string& key) { return AppEnvironment::info(key); },
                                                 AppEnvironment::production())) {}
    void start(std::function<Snapshot()> snapshot) override {
        // The caller's snapshot function is wrapped to translate between two separate Snapshot
        // types. An empty function yields a default Snapshot instead of throwing when the
        // statistics ask for one. The fields are passed by position, so their order must match
        // UsageStats::Snapshot.
        stats_.start([snapshot = std::move(snapshot)] {
            const Snapshot taken = snapshot ? snapshot() : Snapshot{};
            return UsageStats::Snapshot{taken.selected, taken.random, taken.favorites};
        });
    }
    void track(const std::string& name, const std::string& key) override { stats_.track(name, key); }
    void setEnabled(bool on) override { stats_.setEnabled(on); }

private:
    UsageStats stats_;
};

// The RandR output of the main screen: the primary output, else the first lit one, else the
// whole X screen.
std::optional<std::uint32_t> mainDisplay() {
    // Each call opens its own X connection and reads the outputs again, so a changed monitor setup
    // is seen on the next call. With lit outputs A and B, where B is primary, B's id is returned;
    // with neither primary, A's. A standard exception, for example from a failed connection,
    // becomes an empty result.
    try {
        platform::XConnection connection;
        const auto outputs = platform::litOutputs(connection);
        for (const auto& output : outputs) {
            if (output.primary) return output.id;
        }
        if (!outputs.empty()) return outputs.front().id;
        return platform::wholeScreen(connection).id;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

double mediaTime() {
    using namespace std::chrono;
    // Seconds on a monotonic clock, unaffected by changes to the system time. The starting point
    // is unspecified, so only differences between two values mean something.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Assembles the set of services the controller runs on. Order matters in places: the defaults
// pointer must be set before the window system dereferences it, and the bundle identifier before
// the login item uses it. Several members are factories or callbacks, so their work happens when
// they are called and not during assembly.
AppServices AppServices::standard(int argc, char** argv) {
    // Before any catalog or backend use: which configuration the catalog code and the transport read.
    LiveCatalog::setProduction(AppEnvironment::production());

    AppServices services;
    for (int i = 0; i < argc; ++i) services.arguments.emplace_back(argv[i]);
    services.bundleIdentifier = AppEnvironment::bundleIdentifier();
    services.info = [](const std::string& key) { return AppEnvironment::info(key); };
    services.defaults = &platform::UserDefaults::standard();

    services.sensor = std::make_unique<LidSensor>();
    services.preflightScreenCapture = [] { return platform::preflightScreenCaptureAccess(); };
    services.activeCatalog = [] { return LiveCatalog::active(); };

    services.makePreview = [](QSize size) -> std::unique_ptr<PreviewRenderer> {
        // The engine and the renderer are built inside the try, so a std::exception from either
        // falls back to the picture-only preview and the caller still gets a renderer of the
        // requested size.
        try {
            return std::make_unique<FoldPreviewRenderer>(size, FoldRenderer::makeEngine(effects::catalogRenderers()), platform::mainLoopTimers());
        } catch (const std::exception&) {
            platform::Log::effect().error("Effect preview unavailable; showing the desktop picture only");
            return std::make_unique<PicturePreviewRenderer>(size);
        }
    };
    services.posters = std::make_shared<EnginePosterRenderer>();

    services.windows = std::make_shared<QtWindowSystem>(*services.defaults);
    services.systemEvents =
        std::make_shared<DesktopSystemEvents>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    services.updates = std::make_shared<AppUpdatesService>();
    auto usage = std::make_shared<BackendUsage>();
    // The switch is stored for the whole process, so it holds the service weakly: a strong pointer
    // would keep BackendUsage alive after the services are gone. Once it has been destroyed,
    // flipping the switch does nothing here.
    setUsageStatsSwitch([weak = std::weak_ptr<BackendUsage>(usage)](bool on) {
        if (auto live = weak.lock()) live->setEnabled(on);
    });
    services.usage = usage;
    services.catalog = std::make_shared<LiveCatalogService>();
    services.startCrashReporting = [] { CrashReporting::start(); };
    // Menus, status item, hot keys and the login item.
    services.menus = std::make_shared<QtMenuSystem>();
    services.hotKeys = std::make_shared<X11HotKeys>();
    // The login item gets the path of the running executable, plus whether it runs from an install
    // location, both determined now.
    services.loginItem = std::make_shared<AutostartLoginItem>(
        platform::Autostart(services.bundleIdentifier, QCoreApplication::applicationFilePath().toStdString()),
        AutostartLoginItem::runsFromInstallLocation());
    services.makePermissionGuide = [] { return std::make_unique<PermissionGuideDialog>(); };

    // Reports no picture file in every case; wallpaperStill below is the callback that supplies a
    // picture, by display id.
    services.desktopImageFile = [] { return std::optional<std::filesystem::path>(); };
    services.mainDisplayID = mainDisplay;
    services.wallpaperStill = [](std::uint32_t displayID) { return DesktopCapture::wallpaper(displayID); };

    services.now = mediaTime;
    services.timers = platform::mainLoopTimers();
    // Both callbacks share one ReducedMotion object, which lives as long as either of them does.
    // Reading the state and observing it therefore refer to the same source.
    auto motion = std::make_shared<platform::ReducedMotion>();
    services.reduceMotion = [motion] { return motion->isOn(); };
    services.observeReduceMotion = [motion](std::function<void(bool)> changed) { motion->observe(std::move(changed)); };
    services.runInBackground = [](std::function<void()> work) {
        // The work is moved into the pool's task, and the call returns without waiting for it. It
        // runs on a pool thread, so it must not touch widgets directly. An alternate signal stack
        // belongs to a single thread, so each task ensures one on whichever thread it got, before
        // the work starts.
        QThreadPool::globalInstance()->start([work = std::move(work)] {
            platform::ensureThreadSignalStack();  // for the crash handler
            work();
        });
    };
    // Overlay capture session.
    services.overlay = std::make_shared<X11OverlayServices>();
    return services;
}

}  // namespace snoozle
