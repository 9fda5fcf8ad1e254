/*
 * Launches and terminates an AppController on fake services and checks the order in which it
 * reaches them. The recorders and wrapped service functions append a step name to a shared Log and
 * most then call the test's check, which looks at the controller's state at that very moment.
 * Broken rules are collected as strings and compared with an empty list after the launch or the
 * termination has returned. The log is then read for the order of the steps themselves, which the
 * state checks alone would not show.
 */
#include "app/AppController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/LocalKeyMonitor.h"
#include "tests/app/AppControllerFakes.h"
#include "tests/app/AppTestSupport.h"

namespace snoozle {
namespace {

using test::ControllerHarness;
using test::mode;

// Each recorder appends its step to a shared log and runs a check of what must already (or not
// yet) have happened at that moment.
using Log = std::vector<std::string>;

class RecordingUpdates final : public Updates {
public:
    RecordingUpdates(Log& log, std::function<void(const char*)> check) : log_(log), check_(std::move(check)) {}
    void start(std::function<void()>) override {
        // The step is logged before the check runs, so a check that looks at the log finds its own
        // step already there.
        log_.push_back("updates.start");
        check_("updates.start");
    }
    void stop() override {
        log_.push_back("updates.stop");
        check_("updates.stop");
    }
    // With no check on offer and the start callback dropped, this updater never calls back into
    // the controller, and the log holds just what the controller did.
    bool canCheckForUpdates() const override { return false; }
    void checkForUpdates() override {}

private:
    Log& log_;
    std::function<void(const char*)> check_;
};

class RecordingHotKeys final : public HotKeys {
public:
    RecordingHotKeys(Log& log, std::function<void(const char*)> check) : log_(log), check_(std::move(check)) {}
    // Installing has no state check; its place is proved from the log alone, between usage.start
    // and updates.start.
    void installToggle(std::function<void()>) override { log_.push_back("hotKeys.install"); }
    void removeAll() override {
        log_.push_back("hotKeys.remove");
        check_("hotKeys.remove");
    }
    void registerEscape(std::function<void()>) override {}
    void unregisterEscape() override {}

private:
    Log& log_;
    std::function<void(const char*)> check_;
};

class RecordingUsage final : public UsageStatistics {
public:
    RecordingUsage(Log& log, std::function<void(const char*)> check) : log_(log), check_(std::move(check)) {}
    void start(std::function<Snapshot()>) override {
        log_.push_back("usage.start");
        check_("usage.start");
    }
    void track(const std::string&, const std::string&) override {}

private:
    Log& log_;
    std::function<void(const char*)> check_;
};

class RecordingEvents final : public SystemEvents {
public:
    RecordingEvents(Log& log, std::function<void(const char*)> check) : log_(log), check_(std::move(check)) {}
    void observe(Handlers) override {
        log_.push_back("notifications");
        check_("notifications");
    }

private:
    Log& log_;
    std::function<void(const char*)> check_;
};

class RecordingLoginItem final : public LoginItem {
public:
    RecordingLoginItem(Log& log, std::function<void(const char*)> check) : log_(log), check_(std::move(check)) {}
    // The status may be asked several times in a row, so back-to-back queries count as one step. A
    // query after some other step is logged again and runs the check again, which fails once the
    // window has been shown. The method is const but can still append, because log_ is a
    // reference.
    Status status() const override {
        if (log_.empty() || log_.back() != "loginItem") {
            log_.push_back("loginItem");
            check_("loginItem");
        }
        return Status::enabled;
    }
    void registerItem() override {}
    void unregisterItem() override {}

private:
    Log& log_;
    std::function<void(const char*)> check_;
};

class RecordingActivity final : public BackgroundActivity {
public:
    RecordingActivity(Log& log, std::function<void(const char*)> check) : log_(log), check_(std::move(check)) {}
    std::unique_ptr<Token> begin(const std::string&) override {
        // Beginning a background activity is taken as the sign that the effect has come on.
        log_.push_back("effect.on");
        check_("effect.on");
        return std::make_unique<Token>();
    }

private:
    Log& log_;
    std::function<void(const char*)> check_;
};

// Finds the first occurrence. A missing step gives log.size(), which a plain comparison would take
// for "very late", so the start-up test asserts that both indexes are below the size before it
// compares them.
std::size_t indexOf(const Log& log, const std::string& step) {
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i] == step) return i;
    }
    return log.size();
}

// Every step of the start-up in its place, checked from inside the services it calls.
TEST(StartupRulesTest, StartUpStepsRunInOrder) {
    ControllerHarness h;
    h.arguments.push_back("--live");
    h.permission = true;
    // These saved values must be in place before the launch; the buildWindows check reads each of
    // them back from the controller's model.
    h.defaults.set("favorites", nlohmann::json::array({"Origami"}));
    h.defaults.set("category", "playful");
    h.defaults.set("randomMode", true);
    h.reviewEffect = "Curtains";

    Log log;
    std::vector<std::string> failures;
    // Stays null until the constructor has returned. The checks that use it therefore rely on
    // those steps running inside applicationDidFinishLaunching(), not during construction.
    AppController* c = nullptr;
    auto expect = [&](bool ok, const char* step, const char* what) {
        if (!ok) failures.push_back(std::string(step) + ": " + what);
    };
    auto check = [&](const char* step) {
        const std::string s = step;
        if (s == "crash") {
            // The migration writes effectVersion, so a missing value means it has not run yet; by
            // buildWindows the value must be 2.
            expect(!h.defaults.object("effectVersion"), step, "the migration ran before crash reporting");
        } else if (s == "buildWindows") {
            expect(h.defaults.integerValue("effectVersion") == 2, step, "the migration has not run");
            expect(c->style().rawValue() == "Curtains", step, "the style is not restored");
            expect(c->state().style.rawValue() == "Curtains", step, "the fold state's style is not set");
            expect(c->ui().selectedMode() == mode("Curtains"), step, "the selected mode is not set");
            expect(c->ui().randomMode(), step, "random mode is not restored");
            expect(c->ui().favorites() == AppUIModel::ModeSet{mode("Origami")}, step, "favourites are not restored");
            expect(c->ui().category() == EffectCategory::playful, step, "the category is not restored");
        } else if (s == "usage.start") {
            expect(h.windows->window != nullptr, step, "the window is not built");
            expect(h.menus->mainMenu.empty(), step, "the menus came before usage statistics");
            expect(!c->isReady(), step, "ready before the menus");
        } else if (s == "updates.start") {
            expect(!h.menus->mainMenu.empty(), step, "no menus");
            expect(c->isReady(), step, "not ready");
            expect(!c->sensor().isPolling(), step, "the sensor started before the updates");
        } else if (s == "notifications") {
            expect(c->sensor().isPolling(), step, "the sensor is not started");
            // An exact count, so a missing refresh and an extra read both fail here.
            expect(h.desktopFileReads == 2, step, "the wallpaper was not refreshed before the notifications");
        } else if (s == "loginItem") {
            // Showing the window writes no log entry. Its place is fixed by two counts instead: 0
            // shows at the login item and 1 when the effect comes on.
            expect(h.windows->window->shows == 0, step, "the window was shown before the login item");
        } else if (s == "effect.on") {
            expect(h.windows->window->shows == 1, step, "the effect came on before the window was shown");
        }
    };

    auto s = h.services();
    s.startCrashReporting = [&] {
        log.push_back("crash");
        check("crash");
    };
    // Copied out before s.info is replaced, since a wrapper that called s.info would call itself.
    // Reading the application info stands for the migration step; later reads add entries too, but
    // indexOf() takes the first.
    const auto info = s.info;
    s.info = [&, info](const std::string& key) {
        log.push_back("migration");
        return info(key);
    };
    const auto makePreview = s.makePreview;
    s.makePreview = [&, makePreview](QSize size) {
        log.push_back("buildWindows");
        check("buildWindows");
        return makePreview(size);
    };
    s.usage = std::make_shared<RecordingUsage>(log, check);
    s.updates = std::make_shared<RecordingUpdates>(log, check);
    s.hotKeys = std::make_shared<RecordingHotKeys>(log, check);
    s.systemEvents = std::make_shared<RecordingEvents>(log, check);
    s.loginItem = std::make_shared<RecordingLoginItem>(log, check);
    s.activity = std::make_shared<RecordingActivity>(log, check);
    // The replacements above have to be made before this line, because the services are moved into
    // the controller.
    h.controller = std::make_unique<AppController>(false, std::move(s));
    c = h.controller.get();
    c->applicationDidFinishLaunching();

    EXPECT_EQ(failures, std::vector<std::string>{});
    // Nine steps give eight neighbouring pairs, and if each pair is in order the whole chain is.
    // Testing pairs names the exact two steps that changed places.
    const std::vector<std::string> order = {"crash",           "migration",     "buildWindows", "usage.start",
                                            "hotKeys.install", "updates.start", "notifications", "loginItem",
                                            "effect.on"};
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        SCOPED_TRACE(order[i] + " before " + order[i + 1]);
        ASSERT_LT(indexOf(log, order[i]), log.size());
        ASSERT_LT(indexOf(log, order[i + 1]), log.size());
        EXPECT_LT(indexOf(log, order[i]), indexOf(log, order[i + 1]));
    }
}

// One way of running the application before it is terminated; uiPreview is handed to the
// controller's constructor.
struct TerminateCase {
    const char* name;
    bool uiPreview;
    bool playerOpen;
    int hotKeyRemovals;  // the global hot key exists only outside the UI-preview mode
};

// Terminating stops the updater, the player's timer, the sensor, the hot key and the local key
// monitor, in that order, and only what exists.
TEST(StartupRulesTest, TerminationStopsEverythingInOrder) {
    const std::vector<TerminateCase> cases = {
        {"normal launch with the player open", false, true, 1},
        {"normal launch, player closed", false, false, 1},
        {"UI-preview mode registers no global hot key", true, true, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ControllerHarness h;
        Log log;
        std::vector<std::string> failures;
        AppController* c = nullptr;
        const auto monitors = [&] { return c->findChildren<LocalKeyMonitor*>().size(); };
        // Runs for updates.start as well, during the launch, where no branch matches and nothing
        // is checked. In the UI-preview row no hot key is removed, so the sensor and monitor rules
        // of the second branch are tested by the two normal launches.
        auto check = [&](const char* step) {
            const std::string s = step;
            if (s == "updates.stop") {
                if (row.playerOpen && !c->hasPlayerTimer()) failures.push_back("the player's timer went before the updater");
                // The UI-preview mode is exempt: the sensor is not required to be polling there.
                if (!c->sensor().isPolling() && !row.uiPreview) failures.push_back("the sensor went before the updater");
            } else if (s == "hotKeys.remove") {
                if (c->sensor().isPolling()) failures.push_back("the hot key went before the sensor");
                if (monitors() != 1) failures.push_back("the local key monitor went before the hot key");
            }
        };
        auto s = h.services();
        s.updates = std::make_shared<RecordingUpdates>(log, check);
        s.hotKeys = std::make_shared<RecordingHotKeys>(log, check);
        h.controller = std::make_unique<AppController>(row.uiPreview, std::move(s));
        c = h.controller.get();
        c->applicationDidFinishLaunching();
        if (row.playerOpen) c->openPlayer(mode("Origami"));
        // Makes sure that the timer and the monitor exist first; otherwise finding them gone after
        // the termination would prove nothing.
        ASSERT_EQ(c->hasPlayerTimer(), row.playerOpen);
        ASSERT_EQ(monitors(), 1u);
        // Drops the launch steps, so that index 0 below is the first step of the termination.
        log.clear();

        c->applicationWillTerminate();
        EXPECT_EQ(failures, std::vector<std::string>{});
        EXPECT_EQ(indexOf(log, "updates.stop"), 0u);
        EXPECT_EQ(static_cast<int>(std::count(log.begin(), log.end(), "hotKeys.remove")), row.hotKeyRemovals);
        EXPECT_FALSE(c->hasPlayerTimer());
        // Covers whatever the controller started through this timer factory, not just the player's
        // timer.
        EXPECT_EQ(h.controllerTimers.liveCount(), 0);
        EXPECT_FALSE(c->sensor().isPolling());
        EXPECT_EQ(monitors(), 0u);
    }
}

}  // namespace
}  // namespace snoozle
