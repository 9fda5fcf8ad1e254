// The controls every page shares: the footer, the press feedback of custom buttons, the switch
// graphic and the inline switch that only asks for a change.
#include <gtest/gtest.h>

#include "tests/ui/window/WindowTestSupport.h"
#include "ui/window/Theme.h"

namespace snoozle {
namespace {

using test::pixel;
using ui::Theme;

// The footer starts at x 56 and is 788 wide, so its trailing edge is at 56 + 788 = 844, where the
// shortcut's right side must end. showsShortcut is written into the QML text, so each case loads
// its own window.
TEST(PageFooter, RuleSentenceAndOptionalShortcut) {
    struct Case {
        bool showsShortcut;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.showsShortcut);
        test::WindowHarness window(QSize(900, 120));
        QQuickItem* footer = window.showQml(QByteArray(R"(
Rectangle {
    width: 900; height: 120; color: Theme.background
    PageFooter { objectName: "footer"; x: 56; width: 788; text: "Small print"; showsShortcut: )") +
                                                (c.showsShortcut ? "true" : "false") + " } }");
        ASSERT_NE(footer, nullptr);
        auto* rule = window.item("footerRule");
        auto* text = window.item("footerText");
        auto* shortcut = window.item("footerShortcut");
        // All three parts are found in both cases: a shortcut that is not wanted is hidden, not
        // left out, so a lookup by name still returns it.
        ASSERT_TRUE(rule && text && shortcut);
        EXPECT_EQ(rule->height(), 1);
        EXPECT_EQ(rule->width(), 788);
        EXPECT_EQ(text->property("text").toString(), QStringLiteral("Small print"));
        EXPECT_EQ(text->property("color").value<QColor>(), Theme::tertiary.toQColor());
        // 11 between the rule and the row, 18 below the row.
        EXPECT_NEAR(text->parentItem()->y() - (rule->y() + 1), 11, 0.01);
        auto* column = window.item("footer");
        EXPECT_NEAR(column->height() - (text->parentItem()->y() + text->parentItem()->height()), 18, 0.01);

        const QImage shot = window.grab();
        EXPECT_EQ(pixel(shot, rule->mapToScene(QPointF(400, 0)).toPoint()), QColor(37, 40, 47));
        EXPECT_EQ(shortcut->isVisible(), c.showsShortcut);
        if (c.showsShortcut) {
            // The reminder ends 116 before the trailing edge; its tooltip covers the padding.
            EXPECT_NEAR(shortcut->mapToScene(QPointF(shortcut->width(), 0)).x(), 844, 0.01);
            auto* tip = test::WindowHarness::findItem(shortcut, QStringLiteral("footerShortcutTip"));
            ASSERT_NE(tip, nullptr);
            EXPECT_EQ(tip->width(), shortcut->width());
            EXPECT_TRUE(tip->property("text").toString().startsWith(QStringLiteral("Super+Alt+L toggles")));
        }
    }
}

TEST(PressableButtonStyle, PressDimsAndShrinksThenEasesBack) {
    test::WindowHarness window(QSize(300, 200));
    QQuickItem* button = window.showQml(R"(
PressableButtonStyle {
    objectName: "button"; x: 50; y: 50; width: 200; height: 48
    Rectangle { anchors.fill: parent; color: "white" }
})");
    ASSERT_NE(button, nullptr);
    auto* body = test::WindowHarness::findItem(button, QStringLiteral("buttonBody"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(test::accessibleRole(button), QAccessible::Button);

    // The centre of the button: 50 + 200 / 2 = 150 across and 50 + 48 / 2 = 74 down. settle()
    // moves animation time on by five seconds, so the values read next are the final pressed ones.
    QTest::mousePress(&window.view, Qt::LeftButton, Qt::NoModifier, QPoint(150, 74));
    window.settle();
    EXPECT_DOUBLE_EQ(body->opacity(), 0.75);
    EXPECT_DOUBLE_EQ(body->scale(), 0.98);
    EXPECT_EQ(body->transformOrigin(), QQuickItem::Center);

    QTest::mouseRelease(&window.view, Qt::LeftButton, Qt::NoModifier, QPoint(150, 74));
    // Only delivers the release. settle() would also step the animations by 5 x 1000 ms and finish
    // the return before its middle could be seen.
    QCoreApplication::processEvents();
    window.stepAnimations(50);  // half-way through the 0.1 s: past the middle on an ease-out
    // Opacity goes from 0.75 back to 1.0, so an even pace would reach exactly 0.875 after half the
    // time. A value above that but still below 1.0 shows a fast start and a slow end.
    EXPECT_GT(body->opacity(), 0.875);
    EXPECT_LT(body->opacity(), 1.0);
    // 50 + 60 = 110 ms, just past the 100 ms the return takes, so both values must have arrived
    // exactly.
    window.stepAnimations(60);
    EXPECT_DOUBLE_EQ(body->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(body->scale(), 1.0);
}

// In a 38 by 24 track the 16 knob keeps 4 from the edges: off it sits at x 4, on at 38 - 16 - 4 =
// 18, and its y is (24 - 16) / 2 = 4 in both states.
TEST(SwitchTrack, KnobEndAndColoursByState) {
    struct Case {
        bool isOn;
        double knobX;
        QColor track;
        QColor knob;
    };
    // Over the window background: white at 22 % on (12, 13, 16).
    const QColor offTrack(qRound(12 + 0.22 * (255 - 12)), qRound(13 + 0.22 * (255 - 13)), qRound(16 + 0.22 * (255 - 16)));
    // The off track comes to (65, 66, 69): red, for example, is 12 + 0.22 * 243 = 65.46, rounded
    // to 65. Turning the switch on gives the primary colour to the track and the background colour
    // to the knob.
    for (const Case& c : {Case{true, 18, Theme::primary.toQColor(), Theme::background.toQColor()},
                          Case{false, 4, offTrack, Theme::primary.toQColor()}}) {
        SCOPED_TRACE(c.isOn);
        test::WindowHarness window(QSize(100, 60));
        QQuickItem* root = window.showQml(QByteArray(R"(
Rectangle {
    width: 100; height: 60; color: Theme.background
    SwitchTrack { objectName: "track"; x: 20; y: 10; width: 38; height: 24; knob: 16; isOn: )") +
                                          (c.isOn ? "true" : "false") + " } }");
        ASSERT_NE(root, nullptr);
        auto* knob = window.item("switchKnob");
        ASSERT_NE(knob, nullptr);
        EXPECT_DOUBLE_EQ(knob->x(), c.knobX);
        EXPECT_DOUBLE_EQ(knob->y(), 4);
        EXPECT_DOUBLE_EQ(knob->width(), 16);
        const QImage shot = window.grab();
        // The knob's centre, and the track at the end away from the knob.
        EXPECT_EQ(pixel(shot, QPoint(20 + int(c.knobX) + 8, 22)), c.knob);
        // On, the knob covers x 38 to 54 and the track is sampled at 29; off, it covers 24 to 40
        // and the sample is at 49.
        const int farX = c.isOn ? 20 + 9 : 20 + 38 - 9;
        const QColor track = pixel(shot, QPoint(farX, 22));
        EXPECT_NEAR(track.red(), c.track.red(), 1);
        EXPECT_NEAR(track.green(), c.track.green(), 1);
        EXPECT_NEAR(track.blue(), c.track.blue(), 1);
    }
}

// checked follows the model and onToggled goes to the fake controller, which only records the
// call. Nothing changes the model in answer to a click, so the request and the new state can be
// checked as two separate steps.
TEST(InlineSwitchStyle, AClickOnlyAsksAndTheModelDecides) {
    test::WindowHarness window(QSize(400, 100));
    QQuickItem* toggle = window.showQml(R"(
InlineSwitchStyle {
    objectName: "toggle"; x: 20; y: 20
    label: "Active on lid close"
    checked: ui.isEffectEnabled
    onToggled: (value) => actions.setEnabled(value)
})");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(test::accessibleRole(toggle), QAccessible::CheckBox);
    EXPECT_EQ(test::accessibleName(toggle), QStringLiteral("Active on lid close"));
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(toggle)->state().checked);
    auto* knob = window.item("switchKnob");
    ASSERT_NE(knob, nullptr);

    // On the label's text, far from the track.
    window.click(toggle->mapToScene(QPointF(toggle->width() - 10, toggle->height() / 2)).toPoint());
    // The value asked for is the opposite of checked. takeCalls() also empties the record, so the
    // next check sees only later calls.
    EXPECT_EQ(window.takeCalls(), std::vector<std::string>{"setEnabled(true)"});
    EXPECT_FALSE(toggle->property("checked").toBool()) << "the switch never flips itself";
    EXPECT_DOUBLE_EQ(knob->x(), 4);

    window.model.setEffectEnabled(true);
    window.settle();
    // Also shows that the click left the binding in place: a switch that assigned checked itself
    // would replace the binding and stop following the model.
    EXPECT_TRUE(toggle->property("checked").toBool());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(toggle)->state().checked);
    EXPECT_DOUBLE_EQ(knob->x(), 18);

    window.click(toggle->mapToScene(QPointF(19, toggle->height() / 2)).toPoint());  // on the track
    EXPECT_EQ(window.takeCalls(), std::vector<std::string>{"setEnabled(false)"});
    EXPECT_TRUE(toggle->property("checked").toBool());

    // Without a controller nothing is asked.
    window.model.setActions(nullptr);
    // The recorder still exists but is no longer attached to the model, so an empty record means
    // the request was not passed on.
    window.click(toggle->mapToScene(QPointF(19, toggle->height() / 2)).toPoint());
    EXPECT_TRUE(window.takeCalls().empty());
}

}  // namespace
}  // namespace snoozle

namespace snoozle {
namespace {

// Both mouse areas fill the same root, and the layer is declared later, so it is stacked on top. A
// counter for each area tells which one received the click.
TEST(LayerAbove, ClicksReachWhatLiesBeneath) {
    test::WindowHarness window(QSize(200, 100));
    QQuickItem* root = window.showQml(R"(
Item {
    width: 200; height: 100
    property int below: 0
    property int above: 0
    MouseArea { anchors.fill: parent; onClicked: parent.below += 1 }
    LayerAbove {
        anchors.fill: parent
        Rectangle { anchors.fill: parent; color: "#80000000" }
        MouseArea { anchors.fill: parent; onClicked: root.above += 1 }
    }
    id: root
})");
    ASSERT_NE(root, nullptr);
    window.click(QPoint(100, 50));
    EXPECT_EQ(root->property("below").toInt(), 1);
    EXPECT_EQ(root->property("above").toInt(), 0);
}

TEST(HelpTip, ShownWhileHoveredWithText) {
    test::WindowHarness window(QSize(300, 200));
    QQuickItem* button = window.showQml(R"(
PlainButton { x: 20; y: 20; width: 100; height: 30; helpText: "Plays the effect"
              Rectangle { anchors.fill: parent; color: "gray" } })");
    ASSERT_NE(button, nullptr);
    auto* tip = test::WindowHarness::findItem(button, QStringLiteral("helpTip"));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->property("text").toString(), QStringLiteral("Plays the effect"));
    EXPECT_EQ(tip->size(), button->size());
    EXPECT_FALSE(tip->property("shown").toBool());
    // The button covers x 20 to 120 and y 20 to 50: (70, 35) is its centre and (250, 150) lies
    // well outside.
    QTest::mouseMove(&window.view, QPoint(70, 35));
    window.settle();
    EXPECT_TRUE(tip->property("shown").toBool());
    QTest::mouseMove(&window.view, QPoint(250, 150));
    window.settle();
    EXPECT_FALSE(tip->property("shown").toBool());
}

}  // namespace
}  // namespace snoozle
