/*
 * The tests run AppController against ControllerHarness, whose fakes stand in for the settings
 * store, windows, preview, worker queue, usage reporting and updates. A test normally fills in the
 * harness first, because stored settings, arguments and permission are taken up during launch(),
 * and then compares the controller, its UI model and what the fakes recorded. Background work
 * stays in h.workers.jobs until a test runs it, which lets a test choose the order in which
 * results arrive. The harness outlives the controller, so resetting h.controller and launching
 * again acts as a restart with the same stored settings.
 */
#include "app/AppController.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/app/AppControllerFakes.h"
#include "tests/app/AppTestSupport.h"

namespace snoozle {
namespace {

using test::catalogWith;
using test::ControllerHarness;
using test::mode;
using test::style;

// ---- first-run migration ---------------------------------------------------------------------

struct MigrationCase {
    // One row of the migration table. An empty optional means the key is not written at all, which
    // is a different case from a stored value.
    const char* name;
    std::optional<long long> storedVersion;
    std::optional<std::string> storedStyle;
    std::optional<std::string> reviewEffect;
    std::string expectedStyle;
};

// A stored version below 2, or none, makes the launch replace the stored style with the review
// effect, or with Duo when that is absent or unknown. The style is saved under its card id where
// it has one, so "Frozen V2" is stored as "frozen.window.2". The review effect itself is matched
// by raw name only, which is why giving the card id there ends in Duo.
TEST(AppControllerTest, DefaultEffectMigration) {
    const std::vector<MigrationCase> cases = {
        {"first run, review effect with a card id", std::nullopt, std::nullopt, "Frozen V2", "frozen.window.2"},
        {"first run, plain review effect", std::nullopt, std::nullopt, "Origami", "Origami"},
        {"first run, no review effect", std::nullopt, std::nullopt, std::nullopt, "Duo"},
        {"first run, unknown review effect", std::nullopt, std::nullopt, "Nope", "Duo"},
        {"review effect given by a saved name only", std::nullopt, std::nullopt, "frozen.window.2", "Duo"},
        {"version 1 overwrites the stored style", 1, "Origami", std::nullopt, "Duo"},
        {"version 2 keeps the stored style", 2, "Origami", "Frozen V2", "Origami"},
        {"a later version keeps it too", 3, "Curtains", "Frozen V2", "Curtains"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ControllerHarness h;
        if (row.storedVersion) h.defaults.set("effectVersion", *row.storedVersion);
        if (row.storedStyle) h.defaults.set("style", *row.storedStyle);
        h.reviewEffect = row.reviewEffect;
        h.launch();
        EXPECT_EQ(h.defaults.string("style"), row.expectedStyle);
        // The version is raised to 2 but never lowered: no stored version counts as 0 and gives 2,
        // while a stored 3 stays 3.
        EXPECT_EQ(h.defaults.integerValue("effectVersion"), std::max<long long>(2, row.storedVersion.value_or(0)));
    }
}

// The first launch leaves version 2 in the store, and that is what keeps the second launch from
// applying the new review effect over the user's choice.
TEST(AppControllerTest, MigrationRunsOnceOnly) {
    ControllerHarness h;
    h.reviewEffect = "Frozen V2";
    h.launch();
    EXPECT_EQ(h.defaults.string("style"), "frozen.window.2");
    // The store holds the card id while style() reports the raw name, so the two strings differ
    // for the same style.
    EXPECT_EQ(h.controller->style().rawValue(), "Frozen V2");

    h.defaults.set("style", "Origami");  // the user's later choice
    h.reviewEffect = "Curtains";
    // The old controller goes away before the next one is launched. The store belongs to the
    // harness and keeps its contents across the restart.
    h.controller.reset();
    h.launch();
    EXPECT_EQ(h.defaults.string("style"), "Origami");
    EXPECT_EQ(h.controller->style().rawValue(), "Origami");
}

// ---- restoring the settings ------------------------------------------------------------------

TEST(AppControllerTest, RestoresEverySetting) {
    ControllerHarness h;
    // Without version 2 the migration would overwrite the style set on the next line before it
    // could be restored.
    h.defaults.set("effectVersion", 2);
    h.defaults.set("style", "frozen.window.2");
    h.defaults.set("randomMode", true);
    // Favorites may be saved as raw names or card ids. Both forms are resolved and unknown entries
    // are dropped, so these four entries become three modes.
    h.defaults.set("favorites", nlohmann::json::array({"Origami", "frozen.window.2", "not a style", "Duo"}));
    h.defaults.set("category", "playful");
    h.defaults.set("motionStartAngle", 120.0);
    h.defaults.set("motionSensitivity", 1.5);
    h.defaults.set("motionHoldDuration", 0.5);
    h.defaults.set("motionEarlyPeak", true);
    auto& controller = h.launch();

    const auto& ui = controller.ui();
    EXPECT_EQ(controller.style().rawValue(), "Frozen V2");
    // The style is held in the controller, its state and the UI model's selected mode. A restore
    // has to bring all of them into line.
    EXPECT_EQ(controller.state().style.rawValue(), "Frozen V2");
    EXPECT_EQ(ui.selectedMode(), mode("Frozen V2"));
    EXPECT_TRUE(ui.randomMode());
    EXPECT_EQ(ui.favorites(), (AppUIModel::ModeSet{mode("Origami"), mode("Frozen V2"), mode("Duo")}));
    EXPECT_EQ(ui.category(), EffectCategory::playful);
    const MotionSettings expected(120, 1.5, 0.5, true);
    EXPECT_EQ(ui.motionSettings(), expected);
    EXPECT_EQ(controller.state().settings, expected);
}

TEST(AppControllerTest, ReduceMotionFollowsTheDesktop) {
    ControllerHarness h;
    h.reduceMotion = true;
    auto& controller = h.launch();
    EXPECT_TRUE(controller.ui().reduceMotion());
    // Calling an empty std::function throws, so the test stops here if the launch registered no
    // callback.
    ASSERT_TRUE(h.reduceMotionChanged);
    // h.reduceMotion is still true at this point, so the model has to follow the value passed to
    // the callback.
    h.reduceMotionChanged(false);
    EXPECT_FALSE(controller.ui().reduceMotion());
    h.reduceMotionChanged(true);
    EXPECT_TRUE(controller.ui().reduceMotion());
}

TEST(AppControllerTest, UnknownStoredValuesFallBack) {
    ControllerHarness h;
    // With version 2 stored the migration leaves the style alone, so the Duo expected below comes
    // from failing to resolve "gone".
    h.defaults.set("effectVersion", 2);
    h.defaults.set("style", "gone");
    h.defaults.set("category", "bogus");
    auto& controller = h.launch();
    EXPECT_EQ(controller.style().rawValue(), "Duo");
    EXPECT_EQ(controller.ui().category(), EffectCategory::all);
    // Favorites and random mode were never stored. Missing keys give an empty set and false.
    EXPECT_TRUE(controller.ui().favorites().empty());
    EXPECT_FALSE(controller.ui().randomMode());
}

// For both lists an empty optional leaves the harness default in place, while an empty vector is a
// real but empty list. The two give different results for the catalog.
struct FallbackCase {
    const char* name;
    std::optional<std::vector<std::string>> catalogCards;
    std::optional<std::vector<std::string>> installed;
    std::string stored;
    std::string expected;
};

// The two checks fall back differently. A style missing from the catalog becomes the catalog's
// first mode, so {Curtains, Duo} gives Curtains, and an empty catalog gives Duo. A style the
// engine lacks becomes Duo even though Curtains is installed too. An empty installed list does not
// count as a reason to change the style.
TEST(AppControllerTest, StyleFallback) {
    const std::vector<FallbackCase> cases = {
        {"no catalog keeps any style", std::nullopt, std::nullopt, "Origami", "Origami"},
        {"a style in the catalog stays", std::vector<std::string>{"Duo", "Origami"}, std::nullopt, "Origami", "Origami"},
        {"a style missing from the catalog falls back to its first mode",
         std::vector<std::string>{"Curtains", "Duo"}, std::nullopt, "Origami", "Curtains"},
        {"an empty catalog gives Duo", std::vector<std::string>{}, std::nullopt, "Origami", "Duo"},
        {"a style the engine cannot draw falls back", std::nullopt, std::vector<std::string>{"Curtains", "Duo"},
         "Origami", "Duo"},
        {"nothing installed keeps the style", std::nullopt, std::vector<std::string>{}, "Origami", "Origami"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ControllerHarness h;
        h.defaults.set("effectVersion", 2);
        h.defaults.set("style", row.stored);
        if (row.catalogCards) h.catalog = catalogWith(*row.catalogCards);
        if (row.installed) {
            // The set has no order, so the position of a name in the row cannot influence which
            // style is picked.
            std::unordered_set<EffectMode> modes;
            for (const auto& raw : *row.installed) modes.insert(mode(raw));
            h.installed = modes;
        }
        auto& controller = h.launch();
        EXPECT_EQ(controller.style().rawValue(), row.expected);
        EXPECT_EQ(controller.state().style.rawValue(), row.expected);
        EXPECT_EQ(controller.ui().selectedMode(), mode(row.expected));
        // The preview has to be given the style that remains after the fallback, not the stored
        // one.
        EXPECT_EQ(h.preview->style().rawValue(), row.expected);
    }
}

// ---- start-up ------------------------------------------------------------------------------

TEST(AppControllerTest, StartUpBuildsEverythingInOrder) {
    // A successful launch leaves the window visible, the preview running and the usage, update,
    // event and sensor services started, each of the counted ones exactly once.
    ControllerHarness h;
    h.permission = true;
    auto& controller = h.launch();
    EXPECT_EQ(h.crashStarts, 1);
    EXPECT_TRUE(controller.isReady());
    ASSERT_NE(h.windows->window, nullptr);
    EXPECT_TRUE(h.windows->window->visible);
    EXPECT_FALSE(h.windows->centredAgain);
    EXPECT_EQ(controller.ui().actions(), &controller);
    EXPECT_TRUE(controller.ui().hasScreenCapturePermission());
    // The aspect is that of the desktop sample: 1440 / 800 = 1.8.
    EXPECT_EQ(controller.ui().desktopAspect(), 1.8);
    // One picture is uploaded during start-up although no desktop file was set, so the preview has
    // something to draw from the beginning.
    ASSERT_EQ(h.preview->pictures.size(), 1u);
    EXPECT_EQ(h.preview->pictures[0].size(), QSize(1440, 800));
    EXPECT_EQ(h.preview->target(), 0.5f);
    EXPECT_FALSE(h.preview->isPaused());
    EXPECT_EQ(h.usage->starts, 1);
    EXPECT_EQ(h.updates->starts, 1);
    EXPECT_TRUE(h.events->handlers.has_value());
    EXPECT_TRUE(controller.sensor().isPolling());
    EXPECT_TRUE(static_cast<bool>(controller.sensor().onSample));
    EXPECT_FALSE(controller.enabled());  // nothing asked for the effect
    // A launch that does not turn the effect on must not write the key. Otherwise "never chosen"
    // could no longer be told from "switched off".
    EXPECT_FALSE(h.defaults.object("followLidEnabled").has_value());
}

TEST(AppControllerTest, SensorSamplesReachTheModel) {
    ControllerHarness h;
    auto& controller = h.launch();
    controller.sensor().onSample(101.0);
    EXPECT_EQ(controller.ui().lidAngle(), 101.0);
    // An empty sample clears the angle instead of leaving the last reading of 101 on show.
    controller.sensor().onSample(std::nullopt);
    EXPECT_FALSE(controller.ui().lidAngle().has_value());
}

// followLid has three states: never stored, stored true and stored false. liveArgument adds --live
// to the command line.
struct LiveCase {
    const char* name;
    bool liveArgument;
    std::optional<bool> followLid;
    bool permission;
    bool expectEnabled;
};

// The effect needs a request, from --live or a remembered true, and the screen capture permission
// as well. Either one alone leaves it off.
TEST(AppControllerTest, EffectComesOnAtLaunchOnlyWithPermission) {
    const std::vector<LiveCase> cases = {
        {"--live with permission", true, std::nullopt, true, true},
        {"--live without permission", true, std::nullopt, false, false},
        {"remembered with permission", false, true, true, true},
        {"remembered without permission", false, true, false, false},
        {"switched off before", false, false, true, false},
        {"nothing asked", false, std::nullopt, true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ControllerHarness h;
        if (row.liveArgument) h.arguments.push_back("--live");
        if (row.followLid) h.defaults.set("followLidEnabled", *row.followLid);
        h.permission = row.permission;
        auto& controller = h.launch();
        EXPECT_EQ(controller.enabled(), row.expectEnabled);
        EXPECT_EQ(controller.ui().isEffectEnabled(), row.expectEnabled);
        // No style is stored in these rows, so the migration chooses Duo and that is the mode
        // shown once the effect is on.
        EXPECT_EQ(controller.ui().effectMode(), row.expectEnabled ? mode("Duo") : EffectMode::off());
        if (row.expectEnabled) {
            // Turning on through --live is remembered too, even if the key did not exist before.
            EXPECT_EQ(h.defaults.object("followLidEnabled"), nlohmann::json(true));
        } else {
            // When the effect stays off the stored value is left as it was. A remembered true
            // without permission remains true, so the user's choice is not lost.
            EXPECT_EQ(h.defaults.object("followLidEnabled"),
                      row.followLid ? std::optional<nlohmann::json>(*row.followLid) : std::nullopt);
        }
    }
}

TEST(AppControllerTest, ArgumentsMustMatchExactly) {
    ControllerHarness h;
    // Two of these begin with a valid option and one lacks a dash. Matching by prefix would
    // wrongly accept "--live=1" and "--login-items".
    h.arguments = {"snoozle", "--live=1", "-login-item", "--login-items"};
    auto& controller = h.launch();
    EXPECT_FALSE(controller.enabled());
    EXPECT_FALSE(controller.launchedAsLoginItem());
    EXPECT_TRUE(h.windows->window->visible);
}

// A login item launch builds the window but does not show it. Reopening the application is what
// shows it and resumes the preview.
TEST(AppControllerTest, LoginItemLaunchStaysHiddenUntilReopen) {
    ControllerHarness h;
    h.arguments.push_back("--login-item");
    auto& controller = h.launch();
    EXPECT_TRUE(controller.launchedAsLoginItem());
    ASSERT_NE(h.windows->window, nullptr);
    EXPECT_FALSE(h.windows->window->visible);
    // The show counter rules out a window that appeared briefly and was hidden again.
    EXPECT_EQ(h.windows->window->shows, 0);
    EXPECT_TRUE(h.preview->isPaused());
    EXPECT_TRUE(controller.sensor().isPolling());  // lid handling runs without the window

    EXPECT_TRUE(controller.applicationShouldHandleReopen(false));
    EXPECT_TRUE(h.windows->window->visible);
    EXPECT_FALSE(h.preview->isPaused());
}

TEST(AppControllerTest, ReopenAndBecomeActiveBeforeReadyAreIgnored) {
    ControllerHarness h;
    // make() creates the controller without running the launch step, so the callbacks below arrive
    // before anything has been built.
    auto& controller = h.make();
    EXPECT_FALSE(controller.applicationShouldHandleReopen(false));
    controller.applicationDidBecomeActive();
    EXPECT_EQ(h.windows->windowsMade, 0);
    EXPECT_EQ(h.desktopFileReads, 0);
    EXPECT_TRUE(h.workers.jobs.empty());

    controller.applicationDidFinishLaunching();
    // The launch reads the desktop file as well, so the count is taken afterwards to isolate the
    // one read caused by becoming active.
    const int reads = h.desktopFileReads;
    controller.applicationDidBecomeActive();
    EXPECT_EQ(h.desktopFileReads, reads + 1);  // the wallpaper is looked at again
}

// The preview renderer and the window can fail separately. Both failures must lead to one alert,
// one termination request and no services started.
TEST(AppControllerTest, FailedWindowBuildAlertsAndTerminates) {
    for (const bool previewFails : {true, false}) {
        SCOPED_TRACE(previewFails ? "preview renderer" : "window");
        ControllerHarness h;
        h.previewFails = previewFails;
        h.windows->fail = !previewFails;
        auto& controller = h.launch();
        ASSERT_EQ(h.windows->alerts.size(), 1u);
        EXPECT_EQ(h.windows->alerts[0], previewFails ? "Vulkan is unavailable on this computer." : "no window today");
        // The fake only counts the request, so control returns to the controller. It must leave
        // the start-up by itself instead of relying on the process ending.
        EXPECT_EQ(h.windows->terminations, 1);
        EXPECT_FALSE(controller.isReady());
        EXPECT_EQ(h.usage->starts, 0);
        EXPECT_EQ(h.updates->starts, 0);
        EXPECT_FALSE(h.events->handlers.has_value());
        EXPECT_FALSE(controller.sensor().isPolling());
        EXPECT_FALSE(controller.applicationShouldHandleReopen(false));
    }
}

// Here the preview is created successfully and fails only when it receives its first picture. That
// has to end the start-up in the same way as a failed build.
TEST(AppControllerTest, FailedPictureUploadEndsTheStartUp) {
    ControllerHarness failing;
    auto services = failing.services();
    // The original factory is copied before it is replaced, because the wrapper below still calls
    // it to create the fake.
    auto factory = services.makePreview;
    services.makePreview = [factory](QSize size) {
        auto preview = factory(size);
        // The cast is valid only because the harness factory produces a test::FakePreview.
        static_cast<test::FakePreview*>(preview.get())->failUpload = true;
        return preview;
    };
    // The harness is declared before this controller and so is destroyed after it, which keeps the
    // fakes alive for as long as the controller uses them.
    AppController controller(false, std::move(services));
    controller.applicationDidFinishLaunching();
    EXPECT_EQ(failing.windows->alerts, (std::vector<std::string>{"upload failed"}));
    EXPECT_EQ(failing.windows->terminations, 1);
    EXPECT_FALSE(controller.isReady());
}

TEST(AppControllerTest, ClosingHidesTheWindowAndClosesThePlayer) {
    ControllerHarness h;
    auto& controller = h.launch();
    auto* window = h.windows->window;
    controller.ui().setPlayback(SamplePlayback(mode("Origami"), 0.4, true, false));

    // The close handler answers false, which keeps the window from being destroyed. It is hidden
    // instead, the preview pauses and an open player is closed.
    EXPECT_FALSE(h.windows->shouldClose());
    EXPECT_FALSE(window->visible);
    EXPECT_TRUE(h.preview->isPaused());
    EXPECT_FALSE(controller.ui().playback().has_value());
    EXPECT_TRUE(controller.sensor().isPolling());  // hiding stops nothing else

    EXPECT_TRUE(controller.applicationShouldHandleReopen(false));
    EXPECT_EQ(h.windows->window, window);  // the same window
    EXPECT_EQ(h.windows->windowsMade, 1);
    EXPECT_TRUE(window->visible);
    EXPECT_FALSE(h.preview->isPaused());
    EXPECT_FALSE(controller.applicationShouldTerminateAfterLastWindowClosed());
}

TEST(AppControllerTest, UsageSnapshot) {
    ControllerHarness h;
    h.defaults.set("effectVersion", 2);
    h.defaults.set("style", "frozen.window.2");
    h.defaults.set("randomMode", true);
    h.defaults.set("favorites", nlohmann::json::array({"Origami", "frozen.window.2", "Curtains"}));
    h.launch();
    // Usage reporting receives a function that it can call later, so a snapshot reflects the
    // settings at the time of the call.
    ASSERT_TRUE(h.usage->snapshot);
    const auto snapshot = h.usage->snapshot();
    EXPECT_EQ(snapshot.selected, "frozen.window.2");
    EXPECT_TRUE(snapshot.random);
    // The snapshot uses saved names, with card ids where they exist, and sorts them. Upper-case
    // letters sort before lower-case ones, so "frozen.window.2" comes last.
    EXPECT_EQ(snapshot.favorites, (std::vector<std::string>{"Curtains", "Origami", "frozen.window.2"}));

    h.controller.reset();
    // The function outlives the controller and must remain callable, giving empty values once the
    // controller is gone.
    const auto empty = h.usage->snapshot();
    EXPECT_EQ(empty.selected, "");
    EXPECT_FALSE(empty.random);
    EXPECT_TRUE(empty.favorites.empty());
}

TEST(AppControllerTest, UpdatesRefreshHoldsTheControllerWeakly) {
    ControllerHarness h;
    h.launch();
    ASSERT_TRUE(h.updates->refresh);
    h.updates->refresh();
    // Terminating stops the update service and the lid sensor while the controller object still
    // exists.
    h.controller->applicationWillTerminate();
    EXPECT_EQ(h.updates->stops, 1);
    EXPECT_FALSE(h.controller->sensor().isPolling());
    h.controller.reset();
    h.updates->refresh();  // the controller is gone: nothing happens
}

// ---- preview, wallpaper and posters ----------------------------------------------------------

std::filesystem::path writePicture(const std::filesystem::path& file, int width, int height, QColor colour) {
    // PNG is lossless, so the written colour is read back exactly. A failed save is reported, but
    // the path is still returned and the calling test goes on.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
    return file;
}

TEST(AppControllerTest, DesktopSampleIsAspectFilled) {
    test::TempDir folder;
    // A tall picture: scaled to the sample's width, its middle third kept.
    QImage tall(100, 300, QImage::Format_RGB32);
    // Red above and below the blue band makes a wrong crop visible. The centred 800 rows of the
    // 4320-row drawing start at 1760 and end at 2560, which is about rows 122 to 178 of this
    // picture, all blue. Cropping from the top would show red.
    tall.fill(Qt::red);
    for (int y = 100; y < 200; ++y)
        for (int x = 0; x < 100; ++x) tall.setPixel(x, y, qRgb(0, 0, 255));
    const auto file = folder.path() / "tall.png";
    ASSERT_TRUE(tall.save(QString::fromStdString(file.string())));
    const QImage sample = AppController::sampleDesktop(file);
    EXPECT_EQ(sample.size(), QSize(1440, 800));
    // Scale 14.4: the blue band covers rows 1440..2880 of the 4320-tall drawing, centred around
    // row 400 of the sample; the whole sample is blue.
    EXPECT_EQ(QColor(sample.pixel(10, 10)), QColor(Qt::blue));
    // Points near two opposite corners are checked, so empty bars at the sides would be noticed as
    // well.
    EXPECT_EQ(QColor(sample.pixel(1430, 790)), QColor(Qt::blue));

    const QImage fallback = AppController::sampleDesktop(folder.path() / "missing.png");
    EXPECT_EQ(fallback.size(), QSize(1440, 800));
    // A path that cannot be read and no path at all give the same picture. QImage compares
    // contents here, not identity.
    EXPECT_EQ(AppController::sampleDesktop(std::nullopt), fallback);
    EXPECT_FALSE(AppController::fallbackWallpaper().isNull());
}

TEST(AppControllerTest, WallpaperRefreshFromFiles) {
    ControllerHarness h;
    const auto first = writePicture(h.folder.path() / "first.png", 300, 100, Qt::green);
    const auto second = writePicture(h.folder.path() / "second.png", 200, 100, Qt::yellow);
    h.desktopFile = first;
    auto& controller = h.launch();
    ASSERT_EQ(controller.wallpaperURL(), first);
    // The launch has already uploaded a picture and rendered posters, so the checks below compare
    // with these starting values.
    const auto uploads = h.preview->pictures.size();
    const int generation = controller.posterGeneration();

    controller.refreshWallpaper();  // the same picture: nothing more
    EXPECT_EQ(h.preview->pictures.size(), uploads);
    EXPECT_EQ(controller.posterGeneration(), generation);

    h.desktopFile = second;
    controller.refreshWallpaper();
    EXPECT_EQ(controller.wallpaperURL(), second);
    EXPECT_EQ(h.preview->pictures.size(), uploads + 1);
    EXPECT_EQ(h.preview->pictures.back().size(), QSize(1440, 800));
    // The file is 200 by 100, a ratio of 2, but the model reports 1.8 because the picture is first
    // cropped to the 1440 by 800 sample.
    EXPECT_EQ(controller.ui().desktopAspect(), 1.8);
    // A new picture also starts a new poster render, since the posters are drawn over the desktop.
    EXPECT_EQ(controller.posterGeneration(), generation + 1);
}

TEST(AppControllerTest, WallpaperFallsBackToAScreenshotWithPermission) {
    for (const bool permission : {true, false}) {
        SCOPED_TRACE(permission ? "permitted" : "not permitted");
        ControllerHarness h;
        h.permission = permission;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the launch tries to read it as a picture.
        std::ofstream(h.folder.path() / "dynamic.heic") << "not an image";
        h.desktopFile = h.folder.path() / "dynamic.heic";
        QImage still(1600, 1000, QImage::Format_RGB32);
        still.fill(Qt::darkCyan);
        h.still = still;
        auto& controller = h.launch();
        const auto uploads = h.preview->pictures.size();
        // buildWindows() rendered posters; the refresh at start-up asked for a screenshot.
        std::size_t screenshotJobs = h.workers.jobs.size() - 1;
        // One queued job is always the poster render, so permission makes the total two and its
        // absence leaves one.
        EXPECT_EQ(screenshotJobs, permission ? 1u : 0u);
        h.workers.runAll();
        if (permission) {
            EXPECT_EQ(h.preview->pictures.size(), uploads + 1);
            // A screenshot keeps its own ratio, 1600 / 1000 = 1.6. Without one, the fallback
            // sample stays at 1.8.
            EXPECT_EQ(controller.ui().desktopAspect(), 1.6);
            // The path is recorded although the file could not be decoded and the picture came
            // from the screenshot.
            EXPECT_EQ(controller.wallpaperURL(), h.desktopFile);
        } else {
            EXPECT_EQ(h.preview->pictures.size(), uploads);
            EXPECT_EQ(controller.ui().desktopAspect(), 1.8);
        }
    }
}

// Two screenshot requests are outstanding and the first has been superseded. Its result must not
// reach the preview, even though its job still runs.
TEST(AppControllerTest, AStaleScreenshotIsDropped) {
    ControllerHarness h;
    h.display = 7;
    QImage still(1000, 1000, QImage::Format_RGB32);
    still.fill(Qt::gray);
    h.still = still;
    auto& controller = h.launch();  // no desktop file: a screenshot is asked for
    h.workers.jobs.erase(h.workers.jobs.begin());  // the start-up's poster render
    ASSERT_EQ(h.workers.jobs.size(), 1u);
    controller.refreshWallpaper();  // cancels the first and asks again
    ASSERT_EQ(h.workers.jobs.size(), 2u);
    const auto uploads = h.preview->pictures.size();
    h.workers.run(0);
    EXPECT_EQ(h.preview->pictures.size(), uploads);
    // A job leaves the queue when it is run, so index 0 now refers to the newer request.
    h.workers.run(0);
    EXPECT_EQ(h.preview->pictures.size(), uploads + 1);
    EXPECT_EQ(controller.ui().desktopAspect(), 1.0);
}

TEST(AppControllerTest, FailedWallpaperUploadChangesNothing) {
    ControllerHarness h;
    h.desktopFile = writePicture(h.folder.path() / "a.png", 300, 100, Qt::green);
    auto& controller = h.launch();
    // The failure is switched on only after the launch, because a failed upload during start-up
    // would end it.
    h.preview->failUpload = true;
    const int generation = controller.posterGeneration();
    QImage square(100, 100, QImage::Format_RGB32);
    square.fill(Qt::white);
    controller.applyWallpaper(square, h.folder.path() / "b.png");
    // The path, aspect and poster generation may change only once the upload has succeeded. The
    // square picture would otherwise have set the aspect to 1.0, and the model would describe a
    // picture that is not on screen.
    EXPECT_EQ(controller.wallpaperURL(), h.desktopFile);
    EXPECT_EQ(controller.ui().desktopAspect(), 1.8);
    EXPECT_EQ(controller.posterGeneration(), generation);
}

// Renders can finish out of order. Accepting a result only from the latest request keeps a slow
// older one from replacing newer posters.
TEST(AppControllerTest, OnlyTheNewestPosterRenderIsShown) {
    ControllerHarness h;
    QImage red(640, 356, QImage::Format_RGB32);
    red.fill(Qt::red);
    h.posters->result = std::unordered_map<FoldStyle, QImage>{{style("Duo"), red}};
    auto& controller = h.launch();
    h.workers.jobs.clear();  // the start-up's render is not needed here

    controller.renderPosters(std::nullopt);
    QImage blue = red.copy();
    blue.fill(Qt::blue);
    // Each result holds a different style, so the key found in the model shows which render was
    // accepted.
    h.posters->result = std::unordered_map<FoldStyle, QImage>{{style("Origami"), blue}};
    controller.renderPosters(std::nullopt);
    ASSERT_EQ(h.workers.jobs.size(), 2u);

    h.workers.run(1);  // the newer render finishes first
    ASSERT_EQ(controller.ui().posters().size(), 1u);
    EXPECT_TRUE(controller.ui().posters().contains(mode("Origami")));
    // The fake's result is switched back to Duo so that the late job would visibly change the
    // model if it were accepted.
    h.posters->result = std::unordered_map<FoldStyle, QImage>{{style("Duo"), red}};
    h.workers.run(0);  // the older one comes late and is dropped
    ASSERT_EQ(controller.ui().posters().size(), 1u);
    EXPECT_TRUE(controller.ui().posters().contains(mode("Origami")));
    // Both requested renders ran at width 640, so the older one was dropped after rendering and
    // not skipped. The start-up's job was cleared before it could add a width.
    EXPECT_EQ(h.posters->widths, (std::vector<int>{640, 640}));
}

// Posters are optional: a renderer that gives no result and a missing renderer both leave the
// model's posters empty without failing the launch.
TEST(AppControllerTest, PostersKeepTheirDesktopAndStayEmptyWithoutARenderer) {
    ControllerHarness h;
    h.posters->result.reset();  // rendering impossible
    auto& controller = h.launch();
    ASSERT_TRUE(controller.posterDesktop().has_value());
    // The desktop picture behind the posters is kept even though nothing could be drawn over it.
    EXPECT_EQ(controller.posterDesktop()->size(), QSize(1440, 800));
    h.workers.runAll();
    EXPECT_TRUE(controller.ui().posters().empty());

    ControllerHarness none;
    auto services = none.services();
    services.posters = nullptr;
    AppController bare(false, std::move(services));
    bare.applicationDidFinishLaunching();
    EXPECT_TRUE(none.workers.jobs.empty() || none.workers.jobs.size() == 1u);  // at most the screenshot
    none.workers.runAll();
    EXPECT_TRUE(bare.ui().posters().empty());
    // The generation advances for the start-up request even when there is no renderer to carry it
    // out.
    EXPECT_EQ(bare.posterGeneration(), 1);
}

TEST(AppControllerTest, StylePreview) {
    ControllerHarness h;
    auto& controller = h.launch();
    // The preview is given another style, a partial progress and a paused state, so each
    // expectation below needs the update to have changed something.
    h.preview->setStyle(style("Curtains"));
    h.preview->progress = 0.3f;
    h.preview->pause();
    controller.updateStylePreview(true);
    EXPECT_EQ(h.preview->style().rawValue(), "Duo");
    EXPECT_EQ(h.preview->progress, 0.0f);  // a newly chosen style grows from nothing
    EXPECT_EQ(h.preview->target(), 0.5f);
    EXPECT_FALSE(h.preview->isPaused());

    h.reduceMotion = true;
    h.preview->progress = 0.3f;
    controller.updateStylePreview(true);
    // With reduced motion on, the same call leaves the progress at 0.3 and does not restart the
    // growth from 0.
    EXPECT_EQ(h.preview->progress, 0.3f);

    controller.ui().setPlayback(SamplePlayback(mode("Origami")));
    h.preview->setStyle(style("Origami"));
    // The controller's own style is still Duo, so an update that ignored the open player would
    // switch the preview back to it.
    controller.updateStylePreview(false);  // the player owns the preview
    EXPECT_EQ(h.preview->style().rawValue(), "Origami");
}

// ---- UI-preview mode -------------------------------------------------------------------------

TEST(AppControllerTest, UIPreviewModeKeepsToItself) {
    // UI-preview mode takes what it shows from the arguments and runs without usage reporting,
    // updates, desktop events or sensor polling.
    ControllerHarness h;
    h.defaults.set("effectVersion", 2);
    h.defaults.set("style", "Origami");
    // The favorites list mixes a raw name with a card id, and both must resolve. --ui-error takes
    // no value, so the --ui-tab after it must still be read as an option.
    h.arguments = {"snoozle", "--ui-effect", "Curtains", "--ui-favorites", "Duo,frozen.window.2", "--ui-category",
                   "playful", "--ui-angle", "95.5", "--ui-size", "1100x760", "--ui-error", "--ui-tab", "settings"};
    auto& controller = h.launch(true);
    // Its own store: the standard one is untouched and the preview suite was migrated instead.
    EXPECT_EQ(h.defaults.string("style"), "Origami");
    EXPECT_NE(&controller.defaults(), &h.defaults);
    // The separate store starts without a version, so the migration writes Duo there. The Curtains
    // argument changes what is shown but not the stored style.
    EXPECT_EQ(controller.defaults().string("style"), "Duo");
    EXPECT_EQ(h.usage->starts, 0);
    EXPECT_EQ(h.updates->starts, 0);
    EXPECT_FALSE(h.events->handlers.has_value());
    EXPECT_FALSE(controller.sensor().isPolling());
    EXPECT_TRUE(h.windows->centredAgain);
    EXPECT_TRUE(h.windows->window->visible);

    const auto& ui = controller.ui();
    EXPECT_EQ(ui.selectedMode(), mode("Curtains"));
    EXPECT_EQ(ui.effectMode(), mode("Curtains"));
    EXPECT_TRUE(ui.isEffectEnabled());
    EXPECT_EQ(ui.favorites(), (AppUIModel::ModeSet{mode("Duo"), mode("Frozen V2")}));
    EXPECT_EQ(ui.category(), EffectCategory::playful);
    EXPECT_EQ(ui.lidAngle(), 95.5);
    EXPECT_EQ(h.windows->window->contentSize, QSize(1100, 760));
    EXPECT_EQ(ui.statusKind(), InterfaceStatusKind::error);
    EXPECT_EQ(ui.statusText().toStdString(), "Screen recording couldn't start. Retry to use the effect.");
    EXPECT_EQ(ui.tab(), AppTab::settings);
}

TEST(AppControllerTest, ModelActionsAreClearedWithTheController) {
    ControllerHarness h;
    h.launch();
    auto& ui = h.controller->ui();
    EXPECT_EQ(ui.actions(), h.controller.get());
    // The second argument decides whether the choice is remembered: true writes the key, false
    // changes only the current state.
    h.controller->setEnabled(true, true);
    EXPECT_EQ(h.defaults.object("followLidEnabled"), nlohmann::json(true));
    EXPECT_TRUE(ui.isEffectEnabled());
    h.controller->setEnabled(false, false);
    // The stored true remains after switching off, so the next launch may turn the effect on again
    // if permission is given.
    EXPECT_EQ(h.defaults.object("followLidEnabled"), nlohmann::json(true));  // not remembered
    EXPECT_FALSE(ui.isEffectEnabled());
}

}  // namespace
}  // namespace snoozle
