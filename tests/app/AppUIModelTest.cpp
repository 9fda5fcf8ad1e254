/*
 * Checks AppUIModel's setters, initial values, mode lists, names, random choice and the properties
 * that QML reads. The notification tests attach a SignalCounter to a model and compare its count
 * after each write, so the order of the writes matters. The list tests instead set the inputs,
 * such as catalog, installed modes, favourites and category, and read the derived lists back as
 * raw names. Random choice is made predictable by a replaced source, which also records how often
 * and with what range it was asked.
 */
#include "app/AppUIModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tests/app/AppTestSupport.h"

namespace snoozle {
namespace {

using test::catalogWith;
using test::mode;
using test::SignalCounter;
using test::style;

// Compares unequal to itself, so an equality check in a setter never treats it as unchanged.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Turns modes into their raw names in the same order, so a failed comparison prints readable text.
std::vector<std::string> raws(const std::vector<EffectMode>& modes) {
    std::vector<std::string> result;
    for (const auto& m : modes) result.push_back(m.rawValue());
    return result;
}

// One row per field: a write of a value equal to the current one, and a write of a different one.
struct NotificationCase {
    const char* name;
    void (AppUIModel::*signal)();
    // Must write the value a new model starts with, because the loop runs it first and expects no
    // signal.
    std::function<void(AppUIModel&)> equalWrite;
    // Must write one fixed value that differs from the initial one and equals itself, since the
    // loop runs it twice and expects a single signal. NaN would break this and has its own test.
    std::function<void(AppUIModel&)> changingWrite;
};

TEST(AppUIModelTest, WritesNotifyOnlyOnRealChanges) {
    const std::vector<NotificationCase> cases = {
        {"installedModes", &AppUIModel::installedModesChanged, [](AppUIModel& m) { m.setInstalledModes(std::nullopt); },
         [](AppUIModel& m) { m.setInstalledModes(AppUIModel::ModeSet{}); }},
        {"inspected", &AppUIModel::inspectedChanged, [](AppUIModel& m) { m.setInspected(std::nullopt); },
         [](AppUIModel& m) { m.setInspected(mode("Duo")); }},
        {"effectMode", &AppUIModel::effectModeChanged, [](AppUIModel& m) { m.setEffectMode(EffectMode::off()); },
         [](AppUIModel& m) { m.setEffectMode(mode("Origami")); }},
        {"selectedMode", &AppUIModel::selectedModeChanged, [](AppUIModel& m) { m.setSelectedMode(mode("Duo")); },
         [](AppUIModel& m) { m.setSelectedMode(mode("Origami")); }},
        {"isEffectEnabled", &AppUIModel::isEffectEnabledChanged, [](AppUIModel& m) { m.setEffectEnabled(false); },
         [](AppUIModel& m) { m.setEffectEnabled(true); }},
        {"randomMode", &AppUIModel::randomModeChanged, [](AppUIModel& m) { m.setRandomMode(false); },
         [](AppUIModel& m) { m.setRandomMode(true); }},
        {"isDemoRunning", &AppUIModel::isDemoRunningChanged, [](AppUIModel& m) { m.setDemoRunning(false); },
         [](AppUIModel& m) { m.setDemoRunning(true); }},
        {"reduceMotion", &AppUIModel::reduceMotionChanged, [](AppUIModel& m) { m.setReduceMotion(false); },
         [](AppUIModel& m) { m.setReduceMotion(true); }},
        {"hasScreenCapturePermission", &AppUIModel::hasScreenCapturePermissionChanged,
         [](AppUIModel& m) { m.setScreenCapturePermission(false); },
         [](AppUIModel& m) { m.setScreenCapturePermission(true); }},
        {"statusText", &AppUIModel::statusTextChanged,
         [](AppUIModel& m) { m.setStatusText(QString::fromUtf8(AppUIModel::defaultStatusText)); },
         [](AppUIModel& m) { m.setStatusText(QStringLiteral("Something else")); }},
        {"statusKind", &AppUIModel::statusKindChanged,
         [](AppUIModel& m) { m.setStatusKind(InterfaceStatusKind::normal); },
         [](AppUIModel& m) { m.setStatusKind(InterfaceStatusKind::error); }},
        {"launchAtLoginEnabled", &AppUIModel::launchAtLoginEnabledChanged,
         [](AppUIModel& m) { m.setLaunchAtLoginEnabled(false); }, [](AppUIModel& m) { m.setLaunchAtLoginEnabled(true); }},
        {"launchAtLoginNeedsApproval", &AppUIModel::launchAtLoginNeedsApprovalChanged,
         [](AppUIModel& m) { m.setLaunchAtLoginNeedsApproval(false); },
         [](AppUIModel& m) { m.setLaunchAtLoginNeedsApproval(true); }},
        {"launchAtLoginStatus", &AppUIModel::launchAtLoginStatusChanged,
         [](AppUIModel& m) { m.setLaunchAtLoginStatus(QStringLiteral("Off")); },
         [](AppUIModel& m) { m.setLaunchAtLoginStatus(QStringLiteral("On")); }},
        {"motionSettings", &AppUIModel::motionSettingsChanged, [](AppUIModel& m) { m.setMotionSettings(MotionSettings()); },
         [](AppUIModel& m) { m.setMotionSettings(MotionSettings(135, 1.0, 0.85, true)); }},
        {"effectProgress", &AppUIModel::effectProgressChanged, [](AppUIModel& m) { m.setEffectProgress(0); },
         [](AppUIModel& m) { m.setEffectProgress(0.25); }},
        {"lidAngle", &AppUIModel::lidAngleChanged, [](AppUIModel& m) { m.setLidAngle(std::nullopt); },
         [](AppUIModel& m) { m.setLidAngle(0.0); }},
        {"tab", &AppUIModel::tabChanged, [](AppUIModel& m) { m.setTab(AppTab::effects); },
         [](AppUIModel& m) { m.setTab(AppTab::settings); }},
        {"category", &AppUIModel::categoryChanged, [](AppUIModel& m) { m.setCategory(EffectCategory::all); },
         [](AppUIModel& m) { m.setCategory(EffectCategory::playful); }},
        {"favorites", &AppUIModel::favoritesChanged, [](AppUIModel& m) { m.setFavorites({}); },
         [](AppUIModel& m) { m.setFavorites({mode("Duo")}); }},
        {"playback", &AppUIModel::playbackChanged, [](AppUIModel& m) { m.setPlayback(std::nullopt); },
         [](AppUIModel& m) { m.setPlayback(SamplePlayback(mode("Duo"))); }},
        {"posters", &AppUIModel::postersChanged, [](AppUIModel& m) { m.setPosters({}); },
         [](AppUIModel& m) {
             // The image is filled because a new QImage has uninitialised pixels, and the repeated
             // write must produce an equal picture.
             QImage still(4, 4, QImage::Format_RGB32);
             still.fill(Qt::red);
             m.setPosters({{mode("Duo"), still}});
         }},
        {"desktopAspect", &AppUIModel::desktopAspectChanged, [](AppUIModel& m) { m.setDesktopAspect(1.6); },
         [](AppUIModel& m) { m.setDesktopAspect(1.8); }},
    };
    // The expected count runs 0, 1, 1, 2: equal write, change, the same change again, and back to
    // the initial value. The last step shows that the comparison is with the current value and not
    // with the initial one.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        AppUIModel model(std::nullopt);
        SignalCounter counter(&model, row.signal);
        row.equalWrite(model);
        EXPECT_EQ(counter.count, 0) << "an equal write notified";
        row.changingWrite(model);
        EXPECT_EQ(counter.count, 1) << "a change did not notify";
        row.changingWrite(model);
        EXPECT_EQ(counter.count, 1) << "writing the new value again notified";
        row.equalWrite(model);
        EXPECT_EQ(counter.count, 2) << "changing back did not notify";
    }
}

TEST(AppUIModelTest, NotANumberAlwaysNotifies) {
    AppUIModel model(std::nullopt);
    SignalCounter progress(&model, &AppUIModel::effectProgressChanged);
    SignalCounter angle(&model, &AppUIModel::lidAngleChanged);
    SignalCounter motion(&model, &AppUIModel::motionSettingsChanged);
    // The second round writes NaN over NaN, so a count of 2 means that neither write was taken as
    // equal.
    for (int i = 0; i < 2; ++i) {
        model.setEffectProgress(nan);
        model.setLidAngle(nan);
        // NaN in a single member is enough to make the whole settings value unequal to itself.
        model.setMotionSettings(MotionSettings(nan, 1.0, 0.85, false));
    }
    EXPECT_EQ(progress.count, 2);
    EXPECT_EQ(angle.count, 2);
    EXPECT_EQ(motion.count, 2);
}

TEST(AppUIModelTest, PlaybackNotifiesOnOpenCloseAndInPlaceChanges) {
    // The count is carried through the whole test, so each expectation includes the signals of the
    // steps before it.
    AppUIModel model(std::nullopt);
    SignalCounter counter(&model, &AppUIModel::playbackChanged);
    model.updatePlayback([](SamplePlayback& p) { p.progress = 1; });  // nothing open: nothing changes
    EXPECT_EQ(counter.count, 0);
    // Opening gives the first signal. The repeated write is a separate object with equal fields,
    // so the count stays at 1.
    model.setPlayback(SamplePlayback(mode("Duo"), 0.3, true, false));
    model.setPlayback(SamplePlayback(mode("Duo"), 0.3, true, false));  // new but equal value
    EXPECT_EQ(counter.count, 1);
    model.setPlayback(SamplePlayback(mode("Duo"), 0.3, true, true));  // one field differs
    EXPECT_EQ(counter.count, 2);
    model.updatePlayback([](SamplePlayback&) {});  // in place: always notifies
    EXPECT_EQ(counter.count, 3);
    // Closing is a change from a value to none and notifies once.
    model.setPlayback(std::nullopt);
    EXPECT_EQ(counter.count, 4);
}

TEST(AppUIModelTest, CatalogWritesAlwaysNotify) {
    AppUIModel model(std::nullopt);
    SignalCounter catalog(&model, &AppUIModel::catalogChanged);
    SignalCounter lists(&model, &AppUIModel::visibleModesChanged);
    // The model already has no catalog, so both writes leave the value as it was. The counts of 2
    // show that catalog writes are not compared, and that the derived list is announced with each
    // of them.
    model.setCatalog(std::nullopt);
    model.setCatalog(std::nullopt);
    EXPECT_EQ(catalog.count, 2);
    EXPECT_EQ(lists.count, 2);
}

TEST(AppUIModelTest, PostersWithEqualImagesAreEqual) {
    AppUIModel model(std::nullopt);
    QImage a(8, 8, QImage::Format_RGB32);
    a.fill(Qt::blue);
    // copy makes a deep copy, so a and b share no data and can be equal only by their pixels.
    QImage b = a.copy();  // another image with the same pixels
    model.setPosters({{mode("Duo"), a}});
    // Attached after the first write, so the count starts with the comparison of a and b.
    SignalCounter counter(&model, &AppUIModel::postersChanged);
    model.setPosters({{mode("Duo"), b}});
    EXPECT_EQ(counter.count, 0);
    // Writing a pixel detaches b from any image that shares its data, so the posters held by the
    // model stay as they were and the next write differs.
    b.setPixel(0, 0, qRgb(1, 2, 3));
    model.setPosters({{mode("Duo"), b}});
    EXPECT_EQ(counter.count, 1);
    model.setPosters({{mode("Origami"), b}});  // same image under another key
    EXPECT_EQ(counter.count, 2);
}

TEST(AppUIModelTest, InitialValues) {
    AppUIModel model(std::nullopt);
    EXPECT_EQ(model.effectMode(), EffectMode::off());
    EXPECT_EQ(model.selectedMode(), mode("Duo"));
    EXPECT_EQ(model.statusText().toStdString(), "Select an effect to apply it. Frames stay on this computer.");
    EXPECT_EQ(model.statusKind(), InterfaceStatusKind::normal);
    EXPECT_EQ(model.launchAtLoginStatus().toStdString(), "Off");
    // Equal to a default-constructed MotionSettings, which the table above writes as the unchanged
    // value.
    EXPECT_EQ(model.motionSettings(), MotionSettings(135, 1.0, 0.85, false));
    EXPECT_EQ(model.desktopAspect(), 1.6);
    EXPECT_EQ(model.tab(), AppTab::effects);
    EXPECT_EQ(model.category(), EffectCategory::all);
    EXPECT_FALSE(model.installedModes().has_value());
    EXPECT_FALSE(model.playback().has_value());
    // The model starts without an actions object, so code that uses it must expect null.
    EXPECT_EQ(model.actions(), nullptr);
}

TEST(AppUIModelTest, WithoutCatalogTheGalleryOrderIsLimitedToInstalledModes) {
    AppUIModel model(std::nullopt);
    // Without a catalog or installed modes, the list is the full gallery order.
    EXPECT_EQ(model.catalogModes(), EffectMode::galleryOrder());
    model.setInstalledModes(AppUIModel::ModeSet{mode("Origami"), mode("Duo"), mode("Shade")});
    // The set names Origami first, but the result follows the gallery order: Duo, Origami, Shade.
    EXPECT_EQ(raws(model.catalogModes()), (std::vector<std::string>{"Duo", "Origami", "Shade"}));
    // Shade is in the catalog list but not a featured mode. With the initial category, all, the
    // visible list equals the featured one.
    EXPECT_EQ(raws(model.featuredModes()), (std::vector<std::string>{"Duo", "Origami"}));
    EXPECT_EQ(raws(model.visibleModes()), (std::vector<std::string>{"Duo", "Origami"}));
}

TEST(AppUIModelTest, CatalogModesFollowTheCatalogOrder) {
    // The ids are deliberately not in gallery order. "frozen.window.2" is a saved name that
    // resolves to the mode "Frozen V2", and "no such style" resolves to nothing and drops out, so
    // seven cards give six modes.
    AppUIModel model(catalogWith({"Origami", "Shade", "Duo", "Warp", "Bloom", "frozen.window.2", "no such style"}));
    EXPECT_EQ(raws(model.catalogModes()),
              (std::vector<std::string>{"Origami", "Shade", "Duo", "Warp", "Bloom", "Frozen V2"}));
    // Shade, Warp and Bloom are left out here, while the order of the cards is kept.
    EXPECT_EQ(raws(model.featuredModes()), (std::vector<std::string>{"Origami", "Duo", "Frozen V2"}));
}

TEST(AppUIModelTest, VisibleModesPerCategory) {
    AppUIModel model(catalogWith({"Origami", "Shade", "Duo", "Curtains"}));
    model.setFavorites({mode("Shade"), mode("Duo"), mode("Matrix")});  // Matrix is not in the catalog

    model.setCategory(EffectCategory::favorites);
    // Favourites are taken from the full catalog list, so Shade appears although it is not
    // featured. The order is that of the cards, not of the favourites.
    EXPECT_EQ(raws(model.visibleModes()), (std::vector<std::string>{"Shade", "Duo"}));

    // The expected list is worked out from featuredModes, so this checks the filter and its order
    // without fixing which mode belongs to which category.
    for (const auto category : {EffectCategory::materials, EffectCategory::lightAndMotion, EffectCategory::playful}) {
        model.setCategory(category);
        std::vector<std::string> expected;
        for (const auto& m : model.featuredModes()) {
            if (m.category() == category) expected.push_back(m.rawValue());
        }
        EXPECT_EQ(raws(model.visibleModes()), expected);
    }
}

TEST(AppUIModelTest, DisplayNames) {
    AppUIModel plain(std::nullopt);
    EXPECT_EQ(plain.displayName(EffectMode::off()), "Off");
    // Without a catalog the name comes from the fold style itself.
    EXPECT_EQ(plain.displayName(mode("Duo")), style("Duo").displayName());

    AppUIModel withCatalog(catalogWith({"Duo"}));
    EXPECT_EQ(withCatalog.displayName(mode("Duo")), "Card Duo");
    // Origami has no card in this catalog, so its name falls back to that of the style, as without
    // a catalog.
    EXPECT_EQ(withCatalog.displayName(mode("Origami")), style("Origami").displayName());
    EXPECT_EQ(withCatalog.displayName(EffectMode::off()), "Off");
}

TEST(AppUIModelTest, Usability) {
    AppUIModel plain(std::nullopt);
    // With no catalog there is nothing to limit the modes, so a known mode is usable.
    EXPECT_TRUE(plain.isUsable(mode("Origami")));
    AppUIModel withCatalog(catalogWith({"Duo"}));
    // Off needs no card; other modes do once a catalog is set, which is why Origami fails below.
    EXPECT_TRUE(withCatalog.isUsable(EffectMode::off()));
    EXPECT_TRUE(withCatalog.isUsable(mode("Duo")));
    EXPECT_FALSE(withCatalog.isUsable(mode("Origami")));
}

TEST(AppUIModelTest, RandomEffect) {
    AppUIModel model(catalogWith({"Duo", "Origami", "Curtains"}));
    std::vector<std::size_t> counts;
    // Returns the last index and records the size of the range it was given. The model gets the
    // range from 0 to count - 1, so the choice is known in advance.
    model.setRandomSource([&](std::size_t count) {
        counts.push_back(count);
        return count - 1;
    });

    // Origami and Curtains are the candidates; "Matrix" has no card and is never chosen.
    const auto pick = model.randomEffect(style("Duo"), {mode("Duo"), mode("Matrix"), mode("Origami"), mode("Curtains")});
    ASSERT_TRUE(pick);
    // Duo is the current style and drops out, and Matrix has no card. That leaves Origami and
    // Curtains, so the source gets 2, returns 1 and selects Curtains.
    EXPECT_EQ(pick->rawValue(), "Curtains");
    EXPECT_EQ(counts, (std::vector<std::size_t>{2}));

    // When the current style is the one usable candidate, it is returned again instead of nothing.
    EXPECT_EQ(model.randomEffect(style("Duo"), {mode("Duo")})->rawValue(), "Duo");
    // Off is not a candidate, so this reduces to the case above.
    EXPECT_EQ(model.randomEffect(style("Duo"), {EffectMode::off(), mode("Duo")})->rawValue(), "Duo");
    // With nothing usable there is no result: an empty choice, only off, or only a mode without a
    // card.
    EXPECT_FALSE(model.randomEffect(style("Duo"), {}).has_value());
    EXPECT_FALSE(model.randomEffect(style("Duo"), {EffectMode::off()}).has_value());
    EXPECT_FALSE(model.randomEffect(style("Duo"), {mode("Matrix")}).has_value());
    // Still the one entry from the first call: the five calls after it were settled without asking
    // the source.
    EXPECT_EQ(counts.size(), 1u);  // no random draw without a choice
}

TEST(AppUIModelTest, RandomEffectWithTheSystemSourceStaysAmongCandidates) {
    AppUIModel model(std::nullopt);
    // One draw could avoid Duo by luck. If Duo were among three equal candidates, 50 draws would
    // miss it with a chance of (2/3)^50, less than one in a hundred million.
    for (int i = 0; i < 50; ++i) {
        const auto pick = model.randomEffect(style("Duo"), {mode("Duo"), mode("Origami"), mode("Curtains")});
        ASSERT_TRUE(pick);
        EXPECT_NE(pick->rawValue(), "Duo");
    }
}

TEST(AppUIModelTest, QmlValues) {
    AppUIModel model(std::nullopt);
    // An absent angle reaches QML as a null value, which keeps it distinct from a real angle of 0.
    EXPECT_TRUE(model.property("lidAngle").isNull());
    model.setLidAngle(92.5);
    EXPECT_EQ(model.property("lidAngle").toDouble(), 92.5);
    // Modes and status kinds are exposed as text, so these strings are part of what QML code
    // compares against.
    EXPECT_EQ(model.property("effectMode").toString(), QStringLiteral("Off"));
    EXPECT_EQ(model.property("statusKind").toString(), QStringLiteral("normal"));
    model.setFavorites({mode("Origami"), mode("Duo")});
    // Written as Origami, Duo and read as Duo, Origami: the property's order does not depend on
    // the order of writing.
    EXPECT_EQ(model.property("favorites").toStringList(), (QStringList{"Duo", "Origami"}));
    // This overload takes the raw name as a QString, the form in which QML holds a mode.
    EXPECT_EQ(model.displayName(QStringLiteral("Off")), QStringLiteral("Off"));
    EXPECT_TRUE(model.property("playback").isNull());
}

}  // namespace
}  // namespace snoozle
