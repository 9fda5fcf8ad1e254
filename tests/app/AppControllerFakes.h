#pragma once

#include <QCoreApplication>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppController.h"
#include "app/AppServices.h"
#include "platform/UserDefaults.h"
#include "tests/support/FakeHid.h"
#include "tests/support/ManualTimers.h"
#include "tests/support/TempDir.h"

namespace snoozle::test {

class FakePreview final : public PreviewRenderer {
public:
    // The harness fills this from its own field when the preview is made; later changes must be
    // made here.
    std::optional<std::unordered_set<EffectMode>> installed;
    FoldStyle currentStyle = FoldStyle::Case::duo;
    float currentTarget = 0;
    float progress = 0;
    bool device = true;
    bool failUpload = false;
    bool paused = true;
    int resumes = 0;
    std::vector<QImage> pictures;
    // Kept so that a test can deliver a frame by calling it.
    std::function<void(const QImage&)> handler;
    // Not owned: a test that sets it must keep the scene alive.
    const RefinementScene* scene = nullptr;
    bool sortingNumbers = false;
    void setSortingNumbers(bool sorting) override { sortingNumbers = sorting; }
    const RefinementScene* refinementScene() const override { return scene; }

    std::optional<std::unordered_set<EffectMode>> installedModes() const override { return installed; }
    FoldStyle style() const override { return currentStyle; }
    void setStyle(const FoldStyle& s) override { currentStyle = s; }
    float target() const override { return currentTarget; }
    void setTarget(float t) override { currentTarget = t; }
    void setProgressImmediately(float p, bool) override {
        // Moves the target along with the progress, as a jump leaves nothing to animate. It also
        // ends the pause without counting as a resume.
        progress = currentTarget = p;
        paused = false;
    }
    bool hasDevice() const override { return device; }
    void setPreviewPicture(const QImage& picture) override {
        // Throws before recording, so pictures holds successful uploads only.
        if (failUpload) throw std::runtime_error("upload failed");
        pictures.push_back(picture);
    }
    bool isPaused() const override { return paused; }
    void pause() override { paused = true; }
    void resume(double) override {
        paused = false;
        ++resumes;
    }
    void setFrameHandler(std::function<void(const QImage&)> h) override { handler = std::move(h); }
    // Every engine handed over, in order.
    std::vector<std::shared_ptr<CatalogEngine>> engines;
    void replaceEngine(const std::shared_ptr<CatalogEngine>& engine) override { engines.push_back(engine); }
};

class FakeMainWindow final : public MainWindow {
public:
    bool visible = false;
    int shows = 0;
    QSize contentSize{1280, 900};
    void show() override {
        visible = true;
        // Counts repeated calls too, even when the window is already visible.
        ++shows;
    }
    void hide() override { visible = false; }
    bool isVisible() const override { return visible; }
    std::uint32_t windowNumber() const override { return 42; }
    void setContentSize(int w, int h) override { contentSize = QSize(w, h); }
};

class FakeWindowSystem final : public WindowSystem {
public:
    // Points to the latest window and is not cleared when that window is destroyed, so use it only
    // while the controller holds the window.
    FakeMainWindow* window = nullptr;  // owned by the controller
    bool fail = false;
    int windowsMade = 0;
    bool centredAgain = false;
    std::function<bool()> shouldClose;
    std::vector<std::string> alerts;
    int terminations = 0;

    std::unique_ptr<MainWindow> makeMainWindow(const MainWindowSpec& spec) override {
        // Fails before the count goes up, so windowsMade leaves out failed attempts.
        if (fail) throw std::runtime_error("no window today");
        ++windowsMade;
        centredAgain = spec.centreAgain;
        // Kept so that a test can ask the close question as the window system would.
        shouldClose = spec.shouldClose;
        auto made = std::make_unique<FakeMainWindow>();
        window = made.get();
        return made;
    }
    // Only the second argument is recorded; the first is ignored.
    void showAlert(const std::string&, const std::string& message) override { alerts.push_back(message); }
    void terminate() override { ++terminations; }
};

class FakeUsage final : public UsageStatistics {
public:
    std::function<Snapshot()> snapshot;
    int starts = 0;
    void start(std::function<Snapshot()> s) override {
        ++starts;
        // Stored without being called, so a test decides when a snapshot is taken.
        snapshot = std::move(s);
    }
    // Lid samples and effect switching: every tracked event, in order.
    std::vector<std::pair<std::string, std::string>> events;
    void track(const std::string& name, const std::string& key) override { events.emplace_back(name, key); }
};

// Lid samples and effect switching: counts the activities held.
class FakeActivity final : public BackgroundActivity {
public:
    // Total of all begin calls, while held is the number of tokens still alive: after two begins
    // and one released token they read 2 and 1.
    int begun = 0;
    int held = 0;
    std::vector<std::string> reasons;
    std::unique_ptr<Token> begin(const std::string& reason) override {
        ++begun;
        reasons.push_back(reason);
        return std::make_unique<Held>(held);
    }

private:
    // Ties the count to the token's lifetime. It refers to the counter inside the fake, so the
    // fake must outlive its tokens.
    struct Held final : Token {
        explicit Held(int& count) : count(count) { ++count; }
        ~Held() override { --count; }
        int& count;
    };
};

class FakeUpdates final : public Updates {
public:
    std::function<void()> refresh;
    int starts = 0;
    int stops = 0;
    void start(std::function<void()> r) override {
        ++starts;
        refresh = std::move(r);
    }
    // Leaves refresh in place, so a test can still call it after a stop.
    void stop() override { ++stops; }
    bool canCheckForUpdates() const override { return false; }
    void checkForUpdates() override {}
};

class FakeSystemEvents final : public SystemEvents {
public:
    // Empty until observe is called, which lets a test tell whether the controller subscribed. A
    // later call replaces the handlers.
    std::optional<Handlers> handlers;
    int userActs = 0;
    void observe(Handlers h) override { handlers = std::move(h); }
    void userActed() override { ++userActs; }
};

class FakePosters final : public PosterRenderer {
public:
    std::vector<int> widths;
    std::optional<std::unordered_map<FoldStyle, QImage>> result;
    std::optional<std::unordered_map<FoldStyle, QImage>> render(const QImage&, int width) override {
        // The width is recorded even when result is unset and the caller gets nothing back.
        widths.push_back(width);
        return result;
    }
};

// Menus, hot keys and permission: records what the controller asks of them.
class FakeHotKeys final : public HotKeys {
public:
    std::function<void()> toggle;
    std::function<void()> escape;
    int escapeRegistrations = 0;
    int removals = 0;
    void installToggle(std::function<void()> t) override { toggle = std::move(t); }
    // Clears both callbacks, so an empty function means that the key is not registered. Dropping
    // just the escape key does not add to removals.
    void removeAll() override {
        ++removals;
        toggle = nullptr;
        escape = nullptr;
    }
    void registerEscape(std::function<void()> pressed) override {
        ++escapeRegistrations;
        escape = std::move(pressed);
    }
    void unregisterEscape() override { escape = nullptr; }
};

class FakeLoginItem final : public LoginItem {
public:
    Status current = Status::notRegistered;
    std::optional<std::string> failure;  // the next register or unregister throws this
    int registrations = 0;
    int unregistrations = 0;
    bool installedCopy = true;
    Status status() const override { return current; }
    bool installed() const override { return installedCopy; }
    void registerItem() override {
        // Counted before the failure test, so failed attempts are included.
        ++registrations;
        // The throw does not clear failure, so further calls fail as well until the test resets
        // it. The status keeps its old value.
        if (failure) throw std::runtime_error(*failure);
        current = Status::enabled;
    }
    void unregisterItem() override {
        ++unregistrations;
        if (failure) throw std::runtime_error(*failure);
        current = Status::notRegistered;
    }
};

class FakeMenuSystem final : public MenuSystem {
public:
    // Plain pointers to the caller's menus; they are valid only as long as those menus exist.
    std::vector<Menu*> mainMenu;
    Menu* statusMenu = nullptr;
    std::string accessibilityDescription;
    std::string toolTip;
    int abouts = 0;
    std::vector<StandardAction> performed;
    void installMainMenu(MainWindow&, const std::vector<Menu*>& menus) override { mainMenu = menus; }
    void installStatusItem(Menu& menu, const std::string& description) override {
        statusMenu = &menu;
        accessibilityDescription = description;
    }
    void setStatusToolTip(const std::string& text) override { toolTip = text; }
    void showAbout() override { ++abouts; }
    void perform(StandardAction action) override { performed.push_back(action); }
};

class FakePermissionGuide final : public PermissionGuide {
public:
    // Lives outside the guide, so the numbers can still be read after the controller has destroyed
    // it.
    struct Counts {
        int made = 0;
        int opens = 0;
        int closes = 0;
    };
    explicit FakePermissionGuide(Counts& counts) : counts_(counts) { ++counts_.made; }
    void open() override { ++counts_.opens; }
    void close() override { ++counts_.closes; }

private:
    Counts& counts_;
};

// Background work that runs only when the test says so, in any order.
class ManualWorkers {
public:
    std::deque<std::function<void()>> jobs;
    std::function<void(std::function<void()>)> runner() {
        // Captures this object by address, so it must stay in place as long as the controller may
        // hand over work.
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    // Runs job `index` and delivers what it posted to the main thread.
    void run(std::size_t index = 0) {
        // The job is taken out of the queue before it runs, so it can add new jobs without
        // disturbing the removal. An index out of range throws.
        auto job = std::move(jobs.at(index));
        jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(index));
        job();
        // Handles events that the job queued for this thread, so their effects are visible when
        // run returns.
        QCoreApplication::processEvents();
    }
    // Also runs jobs added along the way, so a job that keeps adding another would not let it
    // finish.
    void runAll() {
        while (!jobs.empty()) run();
    }
};

// A controller with fakes for everything outside it.
struct ControllerHarness {
    TempDir folder;
    // Uses folder in its initializer, so folder must stay declared above it.
    platform::UserDefaults defaults{folder.path() / "defaults.json"};
    ManualTimers timers;
    ManualTimers controllerTimers;  // the controller's own timers (demo, wake opening)
    // The lid sensor's devices (none: no sensor is found).
    std::optional<std::vector<std::shared_ptr<platform::HidDevice>>> hidDevices;
    ManualWorkers workers;
    std::shared_ptr<FakeWindowSystem> windows = std::make_shared<FakeWindowSystem>();
    std::shared_ptr<FakeUsage> usage = std::make_shared<FakeUsage>();
    std::shared_ptr<FakeActivity> activity = std::make_shared<FakeActivity>();  // lid samples
    std::shared_ptr<FakeUpdates> updates = std::make_shared<FakeUpdates>();
    std::shared_ptr<FakeSystemEvents> events = std::make_shared<FakeSystemEvents>();
    std::shared_ptr<FakePosters> posters = std::make_shared<FakePosters>();
    // Menus, hot keys and permission.
    std::string bundleIdentifier = "com.grelm.snoozle.test";
    std::shared_ptr<FakeHotKeys> hotKeys = std::make_shared<FakeHotKeys>();
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    std::shared_ptr<FakeMenuSystem> menus = std::make_shared<FakeMenuSystem>();
    FakePermissionGuide::Counts guide;
    FakePreview* preview = nullptr;  // owned by the controller
    bool previewFails = false;
    std::optional<std::unordered_set<EffectMode>> installed;

    std::vector<std::string> arguments{"snoozle"};
    std::optional<std::string> reviewEffect;
    std::optional<CatalogSnapshot> catalog;
    bool permission = true;
    std::optional<std::filesystem::path> desktopFile;
    int desktopFileReads = 0;
    std::optional<std::uint32_t> display = 7;
    std::optional<QImage> still;
    int crashStarts = 0;
    // Stands still until a test changes it.
    double clock = 100;
    bool reduceMotion = false;
    std::function<void(bool)> reduceMotionChanged;

    // Declared last so that it is destroyed first, while the fakes and fields its services refer
    // to still exist.
    std::unique_ptr<AppController> controller;

    // Arguments and the bundle identifier are copied at this point, so later changes to them have
    // no effect. Values behind lambdas, such as permission or clock, are read at each call and can
    // be changed while the controller runs.
    AppServices services() {
        AppServices s;
        s.arguments = arguments;
        s.bundleIdentifier = bundleIdentifier;
        s.info = [this](const std::string& key) {
            // Answers a single key; others get an empty result.
            return key == "SnoozleReviewEffect" ? reviewEffect : std::nullopt;
        };
        s.defaults = &defaults;
        s.sensor = std::make_unique<LidSensor>(
            [this] { return std::make_unique<FakeHidManager>(hidDevices); }, timers.factory());
        s.preflightScreenCapture = [this] { return permission; };
        s.activeCatalog = [this] { return catalog; };
        s.makePreview = [this](QSize size) -> std::unique_ptr<PreviewRenderer> {
            if (previewFails) throw std::runtime_error("Vulkan is unavailable on this computer.");
            // A wrong size marks the test as failed but still returns a preview.
            EXPECT_EQ(size, QSize(1280, 620));
            auto made = std::make_unique<FakePreview>();
            made->installed = installed;
            preview = made.get();
            return made;
        };
        s.posters = posters;
        s.hotKeys = hotKeys;
        s.loginItem = loginItem;
        s.menus = menus;
        s.makePermissionGuide = [this] { return std::make_unique<FakePermissionGuide>(guide); };
        s.windows = windows;
        s.systemEvents = events;
        s.usage = usage;
        s.activity = activity;
        s.updates = updates;
        s.startCrashReporting = [this] { ++crashStarts; };
        s.desktopImageFile = [this] {
            // Counts attempts to find the file, including those that return none.
            ++desktopFileReads;
            return desktopFile;
        };
        s.mainDisplayID = [this] { return display; };
        s.wallpaperStill = [this](std::uint32_t) { return still; };
        s.now = [this] { return clock; };
        s.timers = controllerTimers.factory();
        s.reduceMotion = [this] { return reduceMotion; };
        // Changing reduceMotion alone notifies nobody; a test must also call the stored function.
        s.observeReduceMotion = [this](std::function<void(bool)> changed) { reduceMotionChanged = std::move(changed); };
        s.runInBackground = workers.runner();
        return s;
    }

    AppController& make(bool uiPreview = false) {
        // On a second call the new controller is built before the old one is destroyed. Both share
        // the same fakes, so their counts carry on.
        controller = std::make_unique<AppController>(uiPreview, services());
        return *controller;
    }
    // Use make instead when a test has to inspect or change something between construction and the
    // launch callback.
    AppController& launch(bool uiPreview = false) {
        make(uiPreview);
        controller->applicationDidFinishLaunching();
        return *controller;
    }
};

}  // namespace snoozle::test
