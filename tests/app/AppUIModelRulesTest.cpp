/*
 * Checks, mostly through tables, when AppUIModel notifies and which modes it lists. A row holds
 * functions that write to a model, and a loop runs each row on a fresh one, so rows cannot affect
 * each other. The first table covers moves between present values and NaN, the second the signals
 * of the derived lists, and the last the visible modes that result from catalog, installed modes,
 * favourites and category together. Counters must be attached after any preparing write, because
 * they count whatever is emitted from then on.
 */
#include "app/AppUIModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "tests/app/AppTestSupport.h"

namespace snoozle {
namespace {

using test::catalogWith;
using test::mode;
using test::SignalCounter;

// NaN is unequal to itself, so a setter that compares old and new values sees a change even when
// NaN is written twice.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Writes between two present values of the optional fields, and NaN for the plain doubles.
struct TransitionCase {
    const char* name;
    // A pointer to the signal lets one loop watch a different signal for each row.
    void (AppUIModel::*signal)();
    // Runs before the counter is attached, so its own notifications are not part of expected.
    std::function<void(AppUIModel&)> setUp;
    std::function<void(AppUIModel&)> write;
    int expected;
};

TEST(AppUIModelRulesTest, WritesBetweenValuesNotifyOnlyOnChange) {
    // The name before the colon is the field written. For equal sets the elements are given in
    // another order, so a comparison that depended on insertion order would fail. The two
    // motionSettings rows each differ from the default (135, 1.0, 0.85, false) in one argument:
    // the fourth, then the third.
    const std::vector<TransitionCase> cases = {
        {"inspected: one mode to another", &AppUIModel::inspectedChanged,
         [](AppUIModel& m) { m.setInspected(mode("Duo")); }, [](AppUIModel& m) { m.setInspected(mode("Origami")); }, 1},
        {"inspected: the same mode", &AppUIModel::inspectedChanged, [](AppUIModel& m) { m.setInspected(mode("Duo")); },
         [](AppUIModel& m) { m.setInspected(mode("Duo")); }, 0},
        {"inspected: a mode to none", &AppUIModel::inspectedChanged, [](AppUIModel& m) { m.setInspected(mode("Duo")); },
         [](AppUIModel& m) { m.setInspected(std::nullopt); }, 1},
        {"lidAngle: one angle to another", &AppUIModel::lidAngleChanged, [](AppUIModel& m) { m.setLidAngle(90.0); },
         [](AppUIModel& m) { m.setLidAngle(91.0); }, 1},
        {"lidAngle: the same angle", &AppUIModel::lidAngleChanged, [](AppUIModel& m) { m.setLidAngle(90.0); },
         [](AppUIModel& m) { m.setLidAngle(90.0); }, 0},
        {"lidAngle: an angle to none", &AppUIModel::lidAngleChanged, [](AppUIModel& m) { m.setLidAngle(90.0); },
         [](AppUIModel& m) { m.setLidAngle(std::nullopt); }, 1},
        {"installedModes: one set to another", &AppUIModel::installedModesChanged,
         [](AppUIModel& m) { m.setInstalledModes(AppUIModel::ModeSet{mode("Duo")}); },
         [](AppUIModel& m) { m.setInstalledModes(AppUIModel::ModeSet{mode("Origami")}); }, 1},
        {"installedModes: an equal set", &AppUIModel::installedModesChanged,
         [](AppUIModel& m) { m.setInstalledModes(AppUIModel::ModeSet{mode("Duo"), mode("Origami")}); },
         [](AppUIModel& m) { m.setInstalledModes(AppUIModel::ModeSet{mode("Origami"), mode("Duo")}); }, 0},
        {"installedModes: a set to none", &AppUIModel::installedModesChanged,
         [](AppUIModel& m) { m.setInstalledModes(AppUIModel::ModeSet{}); },
         [](AppUIModel& m) { m.setInstalledModes(std::nullopt); }, 1},
        {"desktopAspect: NaN notifies", &AppUIModel::desktopAspectChanged, [](AppUIModel&) {},
         [](AppUIModel& m) { m.setDesktopAspect(nan); }, 1},
        {"desktopAspect: NaN again notifies", &AppUIModel::desktopAspectChanged,
         [](AppUIModel& m) { m.setDesktopAspect(nan); }, [](AppUIModel& m) { m.setDesktopAspect(nan); }, 1},
        {"playback: NaN progress notifies", &AppUIModel::playbackChanged,
         [](AppUIModel& m) { m.setPlayback(SamplePlayback(mode("Duo"), nan)); },
         [](AppUIModel& m) { m.setPlayback(SamplePlayback(mode("Duo"), nan)); }, 1},
        {"playback: another mode", &AppUIModel::playbackChanged,
         [](AppUIModel& m) { m.setPlayback(SamplePlayback(mode("Duo"))); },
         [](AppUIModel& m) { m.setPlayback(SamplePlayback(mode("Origami"))); }, 1},
        {"motionSettings: early peak alone", &AppUIModel::motionSettingsChanged, [](AppUIModel&) {},
         [](AppUIModel& m) { m.setMotionSettings(MotionSettings(135, 1.0, 0.85, true)); }, 1},
        {"motionSettings: hold duration alone", &AppUIModel::motionSettingsChanged, [](AppUIModel&) {},
         [](AppUIModel& m) { m.setMotionSettings(MotionSettings(135, 1.0, 0.9, false)); }, 1},
        {"favorites: an equal set", &AppUIModel::favoritesChanged,
         [](AppUIModel& m) { m.setFavorites({mode("Duo"), mode("Origami")}); },
         [](AppUIModel& m) { m.setFavorites({mode("Origami"), mode("Duo")}); }, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        AppUIModel model(std::nullopt);
        row.setUp(model);
        // Attaching here, between the two writes, is what makes the count belong to write alone.
        // Before setUp, the row "inspected: the same mode" would count 1 instead of 0.
        SignalCounter counter(&model, row.signal);
        row.write(model);
        EXPECT_EQ(counter.count, row.expected);
    }
}

// The derived lists notify with the fields they read.
struct DerivedCase {
    const char* name;
    std::function<void(AppUIModel&)> write;
    // Exact numbers of emissions, so a list signal sent twice for one write fails as well.
    int catalogModes;
    int visibleModes;
};

TEST(AppUIModelRulesTest, DerivedListsNotifyWithTheFieldsTheyRead) {
    // Catalog and installed modes feed both lists, while category and favourites affect the
    // visible one alone. Installed modes start as nullopt, so writing nullopt again is an equal
    // write and gives 0 and 0; a catalog write is not compared and gives 1 and 1.
    const std::vector<DerivedCase> cases = {
        {"a catalog write, even an equal one", [](AppUIModel& m) { m.setCatalog(std::nullopt); }, 1, 1},
        {"installed modes", [](AppUIModel& m) { m.setInstalledModes(AppUIModel::ModeSet{}); }, 1, 1},
        {"equal installed modes", [](AppUIModel& m) { m.setInstalledModes(std::nullopt); }, 0, 0},
        {"category", [](AppUIModel& m) { m.setCategory(EffectCategory::favorites); }, 0, 1},
        {"favourites", [](AppUIModel& m) { m.setFavorites({mode("Duo")}); }, 0, 1},
        {"an unrelated field", [](AppUIModel& m) { m.setTab(AppTab::settings); }, 0, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        AppUIModel model(std::nullopt);
        SignalCounter catalogModes(&model, &AppUIModel::catalogModesChanged);
        SignalCounter visibleModes(&model, &AppUIModel::visibleModesChanged);
        row.write(model);
        EXPECT_EQ(catalogModes.count, row.catalogModes);
        EXPECT_EQ(visibleModes.count, row.visibleModes);
    }
}

TEST(AppUIModelRulesTest, RemainingInitialValues) {
    // A catalog is passed in to show that the constructor keeps it; the values below are those no
    // setter has touched.
    AppUIModel model(catalogWith({"Duo"}));
    ASSERT_TRUE(model.catalog().has_value());  // the catalog given at construction
    EXPECT_FALSE(model.inspected().has_value());
    EXPECT_FALSE(model.isEffectEnabled());
    EXPECT_FALSE(model.randomMode());
    EXPECT_FALSE(model.isDemoRunning());
    EXPECT_FALSE(model.hasScreenCapturePermission());
    EXPECT_FALSE(model.launchAtLoginEnabled());
    EXPECT_FALSE(model.launchAtLoginNeedsApproval());
    EXPECT_EQ(model.effectProgress(), 0.0);
    EXPECT_FALSE(model.lidAngle().has_value());
    EXPECT_TRUE(model.favorites().empty());
    EXPECT_TRUE(model.posters().empty());
}

struct ListCase {
    const char* name;
    // nullopt means no catalog at all, which differs from an empty list of cards: an empty catalog
    // shows nothing.
    std::optional<std::vector<std::string>> cards;
    // nullopt leaves the installed modes unset, so they put no limit on the list.
    std::optional<std::vector<std::string>> installed;
    EffectCategory category;
    std::vector<std::string> favorites;
    std::vector<std::string> expectedVisible;
};

TEST(AppUIModelRulesTest, VisibleModesWithCatalogAndInstalledModes) {
    // In the first row the cards are Origami, Duo, Curtains and the installed modes Curtains and
    // Origami. Duo drops out and the rest keep the order of the cards, giving Origami, Curtains.
    // In the second row Origami is a favourite with a card but is not installed, so Shade and Duo
    // remain.
    const std::vector<ListCase> cases = {
        {"installed modes limit the catalog", std::vector<std::string>{"Origami", "Duo", "Curtains"},
         std::vector<std::string>{"Curtains", "Origami"}, EffectCategory::all, {}, {"Origami", "Curtains"}},
        {"a favourite the engine cannot draw is not shown", std::vector<std::string>{"Origami", "Shade", "Duo"},
         std::vector<std::string>{"Shade", "Duo"}, EffectCategory::favorites, {"Origami", "Shade", "Duo"},
         {"Shade", "Duo"}},
        {"an empty catalog shows nothing", std::vector<std::string>{}, std::nullopt, EffectCategory::all, {}, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The conditional needs both branches to have one type, so the snapshot is wrapped in an
        // optional explicitly.
        AppUIModel model(row.cards ? std::optional<CatalogSnapshot>(catalogWith(*row.cards)) : std::nullopt);
        if (row.installed) {
            AppUIModel::ModeSet set;
            for (const auto& raw : *row.installed) set.insert(mode(raw));
            model.setInstalledModes(set);
        }
        AppUIModel::ModeSet favorites;
        for (const auto& raw : row.favorites) favorites.insert(mode(raw));
        model.setFavorites(favorites);
        // The writes may come in any order, since the list is read only after the last of them.
        model.setCategory(row.category);
        std::vector<std::string> visible;
        for (const auto& m : model.visibleModes()) visible.push_back(m.rawValue());
        // Vectors are compared, so the order of the modes counts as well as their presence.
        EXPECT_EQ(visible, row.expectedVisible);
    }
}

}  // namespace
}  // namespace snoozle
