// Catalog refresh and activation, and the launch pack install, with a fake catalog service.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/AppController.h"
#include "tests/app/AppControllerFakes.h"
#include "tests/app/AppTestSupport.h"

namespace snoozle {
namespace {

using test::ControllerHarness;
using test::mode;
using test::style;

// Remembers the pack it was built from, so a test can tell which pack the engine handed to the
// preview belongs to.
class FakeEngine final : public CatalogEngine {
public:
    explicit FakeEngine(std::optional<std::unordered_set<EffectMode>> modes, std::optional<std::filesystem::path> pack)
        : modes_(std::move(modes)), pack(std::move(pack)) {}
    std::optional<std::unordered_set<EffectMode>> installedModes() const override { return modes_; }

private:
    std::optional<std::unordered_set<EffectMode>> modes_;

public:
    std::optional<std::filesystem::path> pack;
};

// Scripted backend: a test sets the results and errors, and the fake records the calls it
// receives. Calls that fail are recorded too, except in writeActive().
class FakeCatalogService final : public CatalogService {
public:
    // Returned by every successful fetch, whatever revision was asked for, until a test replaces
    // or resets it. An empty value means nothing newer.
    std::optional<Prepared> next;  // what the backend has
    // A set text makes the matching call throw it, and the same text is then expected in the
    // controller's log.
    std::optional<std::string> fetchError, installError, engineError, writeError;
    // Only passed along and compared; the fake never opens this path.
    std::optional<std::filesystem::path> pack = std::filesystem::path("/packs/7");
    std::optional<std::unordered_set<EffectMode>> engineModes;
    std::optional<CatalogSnapshot> current;

    std::vector<std::int64_t> fetches;
    std::vector<std::optional<std::string>> installs;
    int engines = 0;
    std::vector<std::string> written;

    std::optional<Prepared> fetch(std::int64_t after, std::stop_token stop) override {
        // Recorded before the stop check, so a cancelled fetch still shows up in the list; the
        // termination test relies on that.
        fetches.push_back(after);
        if (stop.stop_requested()) throw std::runtime_error("The operation was cancelled.");
        if (fetchError) throw std::runtime_error(*fetchError);
        return next;
    }
    // The version tells the two callers apart: the launch install passes none, a refresh passes
    // the paid version of the fetched release.
    void installPack(std::optional<std::string> version, std::optional<CatalogSnapshot>, std::stop_token) override {
        installs.push_back(version);
        if (installError) throw std::runtime_error(*installError);
    }
    std::optional<std::filesystem::path> installedPack(std::optional<std::string>) override { return pack; }
    std::shared_ptr<CatalogEngine> buildEngine(std::optional<std::filesystem::path> p,
                                               std::optional<CatalogSnapshot>) override {
        // Counted before the possible failure, so this is the number of attempts, not of engines
        // built.
        ++engines;
        if (engineError) throw std::runtime_error(*engineError);
        return std::make_shared<FakeEngine>(engineModes, p);
    }
    void writeActive(const std::string& envelope) override {
        // Throws before recording, so written holds only envelopes that were stored.
        if (writeError) throw std::runtime_error(*writeError);
        written.push_back(envelope);
    }
    std::optional<CatalogSnapshot> active() override { return current; }
    // Changes the active catalog in memory only; the stored envelope goes through writeActive(),
    // so a test can check that a failed write leaves this one untouched.
    void replaceActive(CatalogSnapshot snapshot) override { current = std::move(snapshot); }
};

// Builds a catalog offering the given ids, then overrides its revision and paid version. The "7"
// is what a refresh is expected to pass to installPack().
CatalogSnapshot release(std::int64_t revision, const std::vector<std::string>& ids) {
    CatalogSnapshot base = test::catalogWith(ids);
    CatalogRelease r = base.release();
    r.revision = revision;
    r.paidVersion = "7";
    return CatalogSnapshot(r, base.resources());
}

// A release build with a fake catalog service; the launch pack install already ran.
struct Fixture {
    ControllerHarness h;
    std::shared_ptr<FakeCatalogService> service = std::make_shared<FakeCatalogService>();
    std::vector<std::string> log;
    // Not owned: it points at the controller held by the harness and is null until launch() sets
    // it.
    AppController* c = nullptr;

    explicit Fixture(const std::vector<std::string>& active = {"Duo", "Origami", "Curtains"},
                     std::string bundle = "com.grelm.snoozle") {
        h.bundleIdentifier = std::move(bundle);
        // The harness and the service start from the same catalog at revision 3, which is why a
        // first fetch asks for anything after 3.
        h.catalog = release(3, active);
        service->current = h.catalog;
    }

    // Forgets the calls made during launch. Engines already handed to the preview are kept, so the
    // launch install's engine stays first in that list.
    void reset() {
        service->fetches.clear();
        service->installs.clear();
        service->engines = 0;
        log.clear();
    }

    // The envelope text carries the revision, so offer(4, ...) is expected to be written as
    // "envelope 4".
    void offer(std::int64_t revision, const std::vector<std::string>& ids) {
        service->next = CatalogService::Prepared{release(revision, ids), "envelope " + std::to_string(revision)};
    }

    int fetchesOf() const { return static_cast<int>(service->fetches.size()); }
};

// The harness hands no catalog service to the controller; this one does.
AppServices withCatalog(Fixture& f) {
    auto s = f.h.services();
    s.catalog = f.service;
    s.catalogLog = [&f](const std::string& line) { f.log.push_back(line); };
    return s;
}

// Starts a controller that is not in UI preview, lets the queued launch install finish, then
// clears the records, so a test counts only its own calls. Tests about the launch install itself
// build the controller by hand.
AppController& launch(Fixture& f) {
    f.h.controller = std::make_unique<AppController>(false, withCatalog(f));
    f.c = f.h.controller.get();
    f.c->applicationDidFinishLaunching();
    f.h.workers.runAll();
    f.reset();
    return *f.c;
}

TEST(CatalogActivationTest, TwoRequestsStartOneFetchAndANewCatalogIsActivated) {
    Fixture f;
    AppController& c = launch(f);
    f.offer(4, {"Duo", "Origami", "Curtains", "Garland"});
    // Curtains is offered but missing from the engine's modes, so the controller is expected to
    // list three modes instead of the four in the catalog.
    f.service->engineModes = std::unordered_set<EffectMode>{mode("Duo"), mode("Origami"), mode("Garland")};
    c.refreshCatalog();
    // Arrives while the first request is still waiting for the workers, so it joins that one; a
    // single fetch is recorded.
    c.refreshCatalog();
    EXPECT_TRUE(c.isRefreshingCatalog());
    f.h.workers.runAll();

    EXPECT_EQ(f.service->fetches, (std::vector<std::int64_t>{3}));
    EXPECT_EQ(f.service->installs, (std::vector<std::optional<std::string>>{"7"}));
    EXPECT_EQ(f.service->engines, 1);
    EXPECT_FALSE(c.isRefreshingCatalog());
    EXPECT_FALSE(c.hasPendingCatalog());
    EXPECT_EQ(f.service->written, (std::vector<std::string>{"envelope 4"}));
    ASSERT_TRUE(f.service->current);
    EXPECT_EQ(f.service->current->release().revision, 4);
    ASSERT_TRUE(c.ui().catalog());
    EXPECT_EQ(c.ui().catalog()->release().revision, 4);
    EXPECT_EQ(c.ui().catalogModes(), (std::vector<EffectMode>{mode("Duo"), mode("Origami"), mode("Garland")}));
    ASSERT_EQ(f.h.preview->engines.size(), 2u);  // after the launch pack install's
    // The cast holds because every engine here comes from the fake service's buildEngine().
    EXPECT_EQ(static_cast<const FakeEngine&>(*f.h.preview->engines.back()).pack, f.service->pack);
    EXPECT_EQ(c.ui().installedModes(), f.service->engineModes);
    EXPECT_TRUE(f.log.empty());

    // Nothing newer: no activation.
    f.service->next.reset();
    // Asks for revisions after 4, not 3, because activation replaced the service's active catalog.
    c.refreshCatalog();
    f.h.workers.runAll();
    EXPECT_EQ(f.service->fetches, (std::vector<std::int64_t>{3, 4}));
    EXPECT_EQ(f.service->written.size(), 1u);
}

TEST(CatalogActivationTest, NothingUnderOtherBundleIdentifiersOrInUIPreview) {
    // The last name extends the accepted sandbox identifier, so matching by prefix would wrongly
    // let it fetch.
    for (const char* bundle : {"com.grelm.snoozle.dev", "", "com.grelm.snoozle.sandbox.x"}) {
        SCOPED_TRACE(bundle);
        Fixture f({"Duo"}, bundle);
        AppController& c = launch(f);
        // Something newer is on offer, so an empty fetch list can only mean that the service was
        // not asked.
        f.offer(9, {"Duo"});
        c.refreshCatalog();
        c.checkForUpdates();
        c.applicationDidBecomeActive();
        f.h.workers.runAll();
        EXPECT_TRUE(f.service->fetches.empty());
        EXPECT_FALSE(c.isRefreshingCatalog());
    }
    Fixture f;
    // Release bundle identifier but UI preview on, which alone must be enough to prevent fetching.
    // launch() cannot be used, as it passes false.
    f.h.controller = std::make_unique<AppController>(true, withCatalog(f));
    f.h.controller->applicationDidFinishLaunching();
    f.h.workers.runAll();
    f.reset();
    f.h.controller->refreshCatalog();
    f.h.workers.runAll();
    EXPECT_TRUE(f.service->fetches.empty());
}

TEST(CatalogActivationTest, RefreshesAtTheirCallers) {
    Fixture f;
    AppController& c = launch(f);
    f.service->next.reset();
    // Calling an empty std::function throws, so the test stops here if the controller registered
    // no callback.
    ASSERT_TRUE(f.h.updates->refresh);
    f.h.updates->refresh();  // the updater's callback
    // The workers run after each trigger; without that, a later request would join the refresh in
    // progress and the count would fall short of 3.
    f.h.workers.runAll();
    c.applicationDidBecomeActive();
    f.h.workers.runAll();
    c.checkForUpdates();
    f.h.workers.runAll();
    EXPECT_EQ(f.fetchesOf(), 3);
}

TEST(CatalogActivationTest, APendingCatalogWaitsForAnIdleMoment) {
    // busy puts the controller into a state that blocks activation, and idle ends it in the way
    // named by the label.
    struct Case {
        const char* label;
        std::function<void(Fixture&)> busy;
        std::function<void(Fixture&)> idle;
    } cases[] = {
        {"sample player, applied when it closes", [](Fixture& f) { f.c->openPlayer(mode("Origami")); },
         [](Fixture& f) { f.c->closePlayer(); }},
        {"lid closing, applied by the end of the overlay session",
         [](Fixture& f) {
             f.c->setEnabled(true, true);
             // Sends 27 falling readings, from 140 down to 101 in steps of 1.5, moving the clock
             // by 1/30 after each so that the change is seen over time.
             for (double a = 140; a > 100; a -= 1.5) {
                 f.c->sensorChanged(a);
                 f.h.clock += 1.0 / 30;
             }
             // A failing ASSERT leaves only this lambda, not the test, and needs the lambda to
             // return void.
             ASSERT_TRUE(f.c->state().isClosing);
         },
         [](Fixture& f) {
             // Opens again with 14 readings, from 100 to 139, followed by 60 steady ones at 140
             // that give the effect time to run back.
             for (double a = 100; a <= 140; a += 3) {
                 f.c->sensorChanged(a);
                 f.h.clock += 1.0 / 30;
             }
             for (int i = 0; i < 60; ++i) {
                 f.c->sensorChanged(140);
                 f.h.clock += 1.0 / 30;
             }
             f.c->stopCapture();  // also called by the controller once the effect is back at 0
         }},
        {"desktop demo, applied by the next refresh",
         [](Fixture& f) {
             f.c->tryDesktop();
             ASSERT_TRUE(f.c->ui().isDemoRunning());
         },
         [](Fixture& f) {
             f.c->stopDemo();
             // With a catalog already pending, this request activates it instead of fetching, so
             // the fetch count stays at 1.
             f.c->refreshCatalog();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f;
        launch(f);
        // Has to come before the refresh, or the new catalog would be activated straight away.
        c.busy(f);
        f.offer(4, {"Duo", "Origami"});
        f.c->refreshCatalog();
        f.h.workers.runAll();
        // The catalog is fetched and held, but nothing visible has changed: the interface still
        // shows revision 3 and no envelope has been written.
        EXPECT_TRUE(f.c->hasPendingCatalog());
        EXPECT_EQ(f.c->ui().catalog()->release().revision, 3);
        EXPECT_TRUE(f.service->written.empty());

        // Every further request is one more try at activating; none fetches.
        f.c->refreshCatalog();
        f.h.workers.runAll();
        EXPECT_TRUE(f.c->hasPendingCatalog());

        c.idle(f);
        f.h.workers.runAll();
        EXPECT_FALSE(f.c->hasPendingCatalog());
        EXPECT_EQ(f.c->ui().catalog()->release().revision, 4);
        EXPECT_EQ(f.fetchesOf(), 1);
        EXPECT_EQ(f.service->written, (std::vector<std::string>{"envelope 4"}));
    }
}

TEST(CatalogActivationTest, SelectionFixUp) {
    // next is the list offered by revision 4, and expected is the selection after it is activated.
    struct Case {
        const char* label;
        const char* selected;
        bool enabled;
        std::vector<std::string> next;
        const char* expected;
    } cases[] = {
        {"kept while offered", "Curtains", true, {"Duo", "Curtains"}, "Curtains"},
        {"first offered mode, effect on", "Curtains", true, {"Origami", "Duo"}, "Origami"},
        {"first offered mode, effect off", "Curtains", false, {"Origami", "Duo"}, "Origami"},
        {"no offered mode: kept", "Curtains", true, {"unknown.card"}, "Curtains"},
    };
    // The replacement is the first mode in catalog order: with Curtains gone, {"Origami", "Duo"}
    // selects Origami. An id that maps to no mode offers no replacement, so Curtains stays
    // selected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f;
        AppController& ctl = launch(f);
        ctl.setEffectMode(mode(c.selected));
        // Comes after the mode is chosen, so the case's own value decides whether the effect is on
        // when the catalog changes.
        ctl.setEnabled(c.enabled, true);
        f.offer(4, c.next);
        ctl.refreshCatalog();
        f.h.workers.runAll();
        EXPECT_EQ(ctl.style().rawValue(), c.expected);
        EXPECT_EQ(ctl.ui().selectedMode(), mode(c.expected));
        // With the effect off, the selection still moves to the new mode, but activation must not
        // switch the effect on.
        EXPECT_EQ(ctl.ui().effectMode(), c.enabled ? mode(c.expected) : EffectMode::off());
        // The stored preference must follow the new selection too, and it is saved as the card ID,
        // not as the raw value used above.
        EXPECT_EQ(*f.h.defaults.string("style"), style(c.expected).cardID());
    }
}

TEST(CatalogActivationTest, InspectedModeKeptOrCleared) {
    for (const bool stays : {true, false}) {
        SCOPED_TRACE(stays);
        Fixture f;
        AppController& c = launch(f);
        c.ui().setInspected(mode("Curtains"));
        // When stays is false, revision 4 no longer offers Curtains, and the inspected mode has to
        // be cleared with it.
        f.offer(4, stays ? std::vector<std::string>{"Duo", "Curtains"} : std::vector<std::string>{"Duo"});
        c.refreshCatalog();
        f.h.workers.runAll();
        EXPECT_EQ(c.ui().inspected().has_value(), stays);
    }
}

TEST(CatalogActivationTest, FailuresKeepTheOldCatalogAndLogOnce) {
    // Each case breaks one step of the chain: fetch, pack install, engine build, then storing the
    // envelope. The last belongs to activation, hence its different log prefix.
    struct Case {
        const char* label;
        std::function<void(FakeCatalogService&)> fail;
        const char* line;
    } cases[] = {
        {"fetch", [](FakeCatalogService& s) { s.fetchError = "The data couldn't be read."; },
         "Catalog refresh: The data couldn't be read."},
        {"pack install", [](FakeCatalogService& s) { s.installError = "The collection could not be downloaded."; },
         "Catalog refresh: The collection could not be downloaded."},
        {"engine", [](FakeCatalogService& s) { s.engineError = "Vulkan is unavailable on this computer."; },
         "Catalog refresh: Vulkan is unavailable on this computer."},
        {"active.json", [](FakeCatalogService& s) { s.writeError = "Permission denied"; },
         "Activate catalog: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f;
        AppController& ctl = launch(f);
        ctl.setEffectMode(mode("Curtains"));
        // Leaves out the selected Curtains, so a selection change applied before the failure would
        // show up below.
        f.offer(4, {"Duo"});
        c.fail(*f.service);
        ctl.refreshCatalog();
        f.h.workers.runAll();
        EXPECT_EQ(f.log, std::vector<std::string>{c.line});
        // A failure while storing drops the prepared catalog as well, so the next refresh starts
        // with a new fetch.
        EXPECT_FALSE(ctl.hasPendingCatalog());
        EXPECT_FALSE(ctl.isRefreshingCatalog());
        EXPECT_EQ(f.service->current->release().revision, 3);
        EXPECT_EQ(ctl.ui().catalog()->release().revision, 3);
        EXPECT_EQ(ctl.style().rawValue(), "Curtains");
        // This also covers the failed write: by then the new engine is built, but the preview must
        // not receive it unless the envelope was stored.
        EXPECT_EQ(f.h.preview->engines.size(), 1u);  // the launch pack install's only
        EXPECT_TRUE(f.service->written.empty());

        // The next refresh fetches again.
        f.log.clear();
        // All four are cleared, whichever one the case had set.
        f.service->fetchError.reset();
        f.service->installError.reset();
        f.service->engineError.reset();
        f.service->writeError.reset();
        ctl.refreshCatalog();
        f.h.workers.runAll();
        // One failed attempt plus this one; launch() had already cleared the records.
        EXPECT_EQ(f.fetchesOf(), 2);
        EXPECT_EQ(ctl.ui().catalog()->release().revision, 4);
    }
}

TEST(CatalogActivationTest, TerminationCancelsTheRefresh) {
    Fixture f;
    AppController& c = launch(f);
    f.offer(4, {"Duo"});
    c.refreshCatalog();
    // The refresh is queued but has not run yet, so the stop request is in place before the worker
    // starts.
    c.applicationWillTerminate();
    // The flag is cleared by terminating, without waiting for the worker to finish.
    EXPECT_FALSE(c.isRefreshingCatalog());
    f.h.workers.runAll();
    EXPECT_EQ(f.service->fetches, (std::vector<std::int64_t>{3}));  // it saw the stop
    EXPECT_TRUE(f.service->installs.empty());
    EXPECT_FALSE(c.hasPendingCatalog());
    EXPECT_EQ(f.service->current->release().revision, 3);
}

TEST(CatalogActivationTest, LaunchPackInstall) {
    // Unlike a refresh, the launch install also runs under the development identifier.
    for (const char* bundle : {"com.grelm.snoozle", "com.grelm.snoozle.dev"}) {
        SCOPED_TRACE(bundle);
        Fixture f({"Duo"}, bundle);
        f.service->engineModes = std::unordered_set<EffectMode>{mode("Duo")};
        // Built by hand because launch() would run the install and then erase the records checked
        // here.
        f.h.controller = std::make_unique<AppController>(false, withCatalog(f));
        AppController& c = *f.h.controller;
        c.applicationDidFinishLaunching();
        // Set before the workers run, so that the finished install has something to clear. It is
        // cleared even though the new engine does include Duo.
        c.ui().setInspected(mode("Duo"));
        f.h.workers.runAll();
        // The launch install names no version, unlike the "7" of a refresh.
        EXPECT_EQ(f.service->installs, (std::vector<std::optional<std::string>>{std::nullopt}));
        EXPECT_EQ(f.service->engines, 1);
        ASSERT_EQ(f.h.preview->engines.size(), 1u);
        EXPECT_EQ(static_cast<const FakeEngine&>(*f.h.preview->engines[0]).pack, f.service->pack);
        EXPECT_EQ(c.ui().installedModes(), f.service->engineModes);
        EXPECT_FALSE(c.ui().inspected());
    }
    // A failed install changes nothing and logs nothing.
    Fixture f;
    // The install throws, so no engine is built and the preview receives none. Unlike a failed
    // refresh, this one stays out of the log.
    f.service->installError = "offline";
    f.h.controller = std::make_unique<AppController>(false, withCatalog(f));
    f.h.controller->applicationDidFinishLaunching();
    f.h.workers.runAll();
    EXPECT_EQ(f.service->installs.size(), 1u);
    EXPECT_EQ(f.service->engines, 0);
    EXPECT_TRUE(f.h.preview->engines.empty());
    EXPECT_TRUE(f.log.empty());
}

TEST(CatalogActivationTest, PackInstalledHandlerWaitsWhileBusy) {
    Fixture f;
    f.h.controller = std::make_unique<AppController>(false, withCatalog(f));
    AppController& c = *f.h.controller;
    c.applicationDidFinishLaunching();
    // Opened before the workers run, so the install finishes while the player is showing.
    c.openPlayer(mode("Origami"));
    f.h.workers.runAll();
    // Being busy does not hold back the install itself, only handing the new engine to the
    // preview, which happens once the player has closed.
    EXPECT_EQ(f.service->installs.size(), 1u);
    EXPECT_TRUE(f.h.preview->engines.empty());
    c.closePlayer();
    f.h.workers.runAll();
    EXPECT_EQ(f.h.preview->engines.size(), 1u);
}

}  // namespace
}  // namespace snoozle
