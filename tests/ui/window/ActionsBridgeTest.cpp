// The controller's operations as QML calls them, by raw values: each reaches the controller with
// the value it names, a value that names nothing is dropped, and nothing happens once the
// controller is gone.
#include <gtest/gtest.h>

#include <QJSEngine>

#include "app/UIActionsBridge.h"
#include "tests/ui/window/WindowTestSupport.h"

namespace snoozle {
namespace {

// Calls each bridge operation as QML would and compares what a recording controller received with
// the expected text. The bridge is given only the model, and the controller is set on the model,
// so clearing it there must silence the bridge too. An empty expected list means the value has to
// be dropped before it reaches the controller.
TEST(UIActionsBridge, ForwardsByRawValue) {
    AppUIModel model{std::nullopt};
    // Values unlike the defaults, so the partial setMotionSettings case can show where its missing
    // fields come from: 120 and 0.50 stay, while 1.50 and true are new.
    model.setMotionSettings(MotionSettings(120, 1.2, 0.5, false));
    test::RecordingActions actions;
    model.setActions(&actions);
    UIActionsBridge bridge(model);

    struct Case {
        std::function<void()> call;
        std::vector<std::string> calls;
    };
    // The lambdas only hold references to the bridge, so the same table can be replayed after the
    // controller is gone.
    const Case cases[] = {
        {[&] { bridge.showTab("settings"); }, {"showTab(settings)"}},
        {[&] { bridge.showTab("Settings"); }, {}},
        {[&] { bridge.setEnabled(true); }, {"setEnabled(true)"}},
        {[&] { bridge.setEffectMode("Origami"); }, {"setEffectMode(Origami)"}},
        {[&] { bridge.setEffectMode("Off"); }, {"setEffectMode(Off)"}},
        {[&] { bridge.setEffectMode("fx.aurora-2"); }, {"setEffectMode(fx.aurora-2)"}},
        {[&] { bridge.setEffectMode("no such style"); }, {}},
        {[&] { bridge.setCategory("lightAndMotion"); }, {"setCategory(lightAndMotion)"}},
        {[&] { bridge.setCategory("light"); }, {}},
        {[&] { bridge.toggleFavorite("Duo"); }, {"toggleFavorite(Duo)"}},
        {[&] { bridge.pickRandomEffect(); }, {"pickRandomEffect()"}},
        {[&] { bridge.setRandomMode(false); }, {"setRandomMode(false)"}},
        // Missing fields keep the model's values.
        {[&] { bridge.setMotionSettings({{"sensitivity", 1.5}, {"earlyPeak", true}}); },
         {"setMotionSettings(120,1.50,0.50,true)"}},
        {[&] { bridge.openScreenRecordingSettings(); }, {"openScreenRecordingSettings()"}},
        {[&] { bridge.setLaunchAtLogin(true); }, {"setLaunchAtLogin(true)"}},
        {[&] { bridge.checkForUpdates(); }, {"checkForUpdates()"}},
        {[&] { bridge.openPlayer("Garland"); }, {"openPlayer(Garland)"}},
        {[&] { bridge.closePlayer(); }, {"closePlayer()"}},
        {[&] { bridge.togglePlayback(); }, {"togglePlayback()"}},
        {[&] { bridge.restartPlayback(); }, {"restartPlayback()"}},
        {[&] { bridge.scrub(0.25, true); }, {"scrub(0.25,true)"}},
        {[&] { bridge.startSorting(); }, {"startSorting()"}},
        {[&] { bridge.selectNumbers(QVariant::fromValue(nullptr)); }, {"selectNumbers(none)"}},
        {[&] { bridge.selectNumbers(QVariantList{QVariantList{1.0, 2.0}, QVariantList{3.0, 4.0}}); },
         {"selectNumbers(2)"}},
        {[&] { bridge.selectNumbers(QVariantList{QVariantList{1.0}}); }, {}},  // not a point
        {[&] { bridge.fileNumbers(2); }, {"fileNumbers(2)"}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        cases[i].call();
        // The exchange takes the recorded calls and leaves the list empty, so each case is judged
        // by its own calls and the final check starts from nothing.
        EXPECT_EQ(std::exchange(actions.calls, {}), cases[i].calls) << "case " << i;
    }

    model.setActions(nullptr);
    // Valid and invalid values are all repeated; with no controller set, none may crash or reach
    // the old recorder.
    for (const Case& c : cases) c.call();
    EXPECT_TRUE(actions.calls.empty());
}

}  // namespace
}  // namespace snoozle
