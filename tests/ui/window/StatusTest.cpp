// The status indicator in the toolbar and the status notice in the hero, by status kind, effect
// state and tab: what they show, in which colours, and what a click asks of the controller.
#include <gtest/gtest.h>

#include "tests/ui/window/WindowTestSupport.h"
#include "ui/window/Theme.h"

namespace snoozle {
namespace {

using test::pixel;
using ui::Theme;

// The indicator is given no width, so its own contents decide it. The notice may use 860, the
// window's 900 less 20 on each side.
constexpr const char* statusQml = R"(
Rectangle {
    width: 900; height: 200; color: Theme.background
    StatusIndicator { objectName: "indicator"; x: 0; y: 10; height: 30 }
    StatusNotice { objectName: "notice"; x: 20; y: 60; availableWidth: 860 }
})";

const QString sentence = QStringLiteral("Allow screen recording to use this effect on your desktop.");

TEST(StatusIndicatorAndNotice, ByState) {
    struct Case {
        InterfaceStatusKind kind;
        bool enabled;
        AppTab tab;
        bool indicatorShown;
        const char* title;
        QColor dot;
        bool clickable;
        // A problem state has two entries, the indicator's request and then the notice button's; a
        // normal state has none.
        std::vector<std::string> calls;  // of a click on the indicator, and on the notice's button
        const char* symbol;              // none: no notice
        QColor symbolColour;
        const char* button;
    };
    const QColor green(158, 195, 146);
    // In the normal state the indicator shows on the effects tab but not on the settings tab, and
    // its title depends on whether the effect is on. Permission and error keep the same title and
    // colours in both combinations tried, and show on either tab.
    const Case cases[] = {
        {InterfaceStatusKind::normal, true, AppTab::effects, true, "Ready for lid close", green, false, {}, nullptr, {}, ""},
        {InterfaceStatusKind::normal, false, AppTab::effects, true, "Effect off", Theme::tertiary.toQColor(), false, {},
         nullptr, {}, ""},
        {InterfaceStatusKind::normal, true, AppTab::settings, false, "Ready for lid close", green, false, {}, nullptr, {},
         ""},
        {InterfaceStatusKind::permission, false, AppTab::effects, true, "Allow screen recording",
         Theme::systemYellow.toQColor(), true, {"openScreenRecordingSettings()", "openScreenRecordingSettings()"}, "lock",
         Theme::systemYellow.toQColor(), "Allow…"},
        {InterfaceStatusKind::permission, true, AppTab::settings, true, "Allow screen recording",
         Theme::systemYellow.toQColor(), true, {"openScreenRecordingSettings()", "openScreenRecordingSettings()"}, "lock",
         Theme::systemYellow.toQColor(), "Allow…"},
        {InterfaceStatusKind::error, false, AppTab::effects, true, "Effect stopped · Retry", Theme::systemRed.toQColor(),
         true, {"setEnabled(true)", "setEnabled(true)"}, "warning-triangle", Theme::systemRed.toQColor(), "Retry"},
        {InterfaceStatusKind::error, true, AppTab::settings, true, "Effect stopped · Retry",
         Theme::systemRed.toQColor(), true, {"setEnabled(true)", "setEnabled(true)"}, "warning-triangle",
         Theme::systemRed.toQColor(), "Retry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.kind)) + (c.enabled ? " on " : " off ") + std::string(rawValue(c.tab)));
        // A new window for each case, with the model filled before the QML loads, so nothing
        // carries over from the case before.
        test::WindowHarness window(QSize(900, 200));
        window.model.setStatusKind(c.kind);
        window.model.setEffectEnabled(c.enabled);
        window.model.setTab(c.tab);
        // The sentence must come back twice: as the indicator's help text and as the text of the
        // notice.
        if (c.kind != InterfaceStatusKind::normal) window.model.setStatusText(sentence);
        ASSERT_NE(window.showQml(statusQml), nullptr);

        auto* indicator = window.item("indicator");
        auto* button = window.item("statusIndicatorButton");
        auto* dot = window.item("statusDot");
        auto* title = window.item("statusTitle");
        ASSERT_TRUE(indicator && button && dot && title);
        // A hidden indicator still keeps its title up to date, so the text is compared in every
        // case.
        EXPECT_EQ(indicator->isVisible(), c.indicatorShown);
        EXPECT_EQ(title->property("text").toString(), QString::fromUtf8(c.title));
        EXPECT_EQ(button->property("helpText").toString(), c.clickable ? sentence : QString());
        const QImage shot = window.grab();
        // A hidden indicator is not painted, so its dot would have no pixel to compare.
        if (c.indicatorShown) {
            EXPECT_EQ(pixel(shot, test::WindowHarness::centre(dot)), c.dot);
            EXPECT_EQ(dot->width(), 6);
            // 9 between dot and title, 63 after the title.
            EXPECT_NEAR(title->x() - (dot->x() + 6), 9, 0.01);
            EXPECT_NEAR(indicator->width() - (title->x() + title->width()), 63, 0.01);
            EXPECT_EQ(test::accessibleRole(button), c.clickable ? QAccessible::Button : QAccessible::StaticText);
            EXPECT_EQ(test::accessibleName(button), QString::fromUtf8(c.title));
        }

        std::vector<std::string> calls;
        // Clicks the title's place even where the indicator is hidden or not clickable, to show
        // that such a click asks for nothing.
        window.click(title);
        const auto indicatorCalls = window.takeCalls();
        EXPECT_EQ(indicatorCalls.empty(), !c.clickable);
        calls.insert(calls.end(), indicatorCalls.begin(), indicatorCalls.end());

        auto* notice = window.item("notice");
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->isVisible(), c.symbol != nullptr);
        if (!c.symbol) {
            // A hidden notice also reports no height of its own, so a layout that goes by implicit
            // height reserves no space for it.
            EXPECT_EQ(notice->implicitHeight(), 0);
        } else {
            auto* symbol = window.item("statusNoticeSymbol");
            auto* text = window.item("statusNoticeText");
            auto* noticeButton = window.item("statusNoticeButton");
            ASSERT_TRUE(symbol && text && noticeButton);
            EXPECT_EQ(symbol->property("name").toString(), QString::fromLatin1(c.symbol));
            EXPECT_EQ(symbol->property("color").value<QColor>(), c.symbolColour);
            EXPECT_EQ(text->property("text").toString(), sentence);
            EXPECT_EQ(noticeButton->property("title").toString(), QString::fromUtf8(c.button));
            // The symbol is drawn in its colour.
            QImage symbolShot = window.grab();
            // The colour property alone does not prove that anything was painted. The loops scan
            // the symbol's rectangle and stop at the first pixel of exactly that colour. Blended
            // edge pixels do not match, so at least one pixel must have the full colour.
            bool tinted = false;
            const QRectF area = symbol->mapRectToScene(QRectF(0, 0, symbol->width(), symbol->height()));
            for (int y = int(area.top()); y < int(area.bottom()) && !tinted; ++y)
                for (int x = int(area.left()); x < int(area.right()) && !tinted; ++x)
                    tinted = pixel(symbolShot, QPoint(x, y)) == c.symbolColour;
            EXPECT_TRUE(tinted);
            window.click(noticeButton);
            const auto noticeCalls = window.takeCalls();
            calls.insert(calls.end(), noticeCalls.begin(), noticeCalls.end());
        }
        // Compares the requests of both clicks in order. For an error that is setEnabled(true)
        // twice, even when the effect is already enabled: a retry asks for on again and does not
        // toggle.
        EXPECT_EQ(calls, c.calls);
    }
}

// There is room for 860, yet the bubble stops at 440 and the text breaks into several lines. The
// height then follows the text, with 16 added in all.
TEST(StatusNotice, LongSentenceWrapsWithin440) {
    test::WindowHarness window(QSize(900, 300));
    window.model.setStatusKind(InterfaceStatusKind::error);
    window.model.setStatusText(QStringLiteral(
        "Could not exclude Snoozle from screen capture. Try again. The desktop capture stopped while the effect was "
        "running and the overlay was closed."));
    ASSERT_NE(window.showQml(statusQml), nullptr);
    auto* bubble = window.item("statusNoticeBubble");
    auto* text = window.item("statusNoticeText");
    ASSERT_TRUE(bubble && text);
    EXPECT_EQ(bubble->width(), 440);
    EXPECT_GT(text->property("lineCount").toInt(), 1);
    EXPECT_NEAR(bubble->height(), text->height() + 16, 0.01);

    // A short one takes only the room it needs.
    window.model.setStatusText(QStringLiteral("Stopped."));
    // The text changed while the window was showing, so the layout has to catch up before sizes
    // are read. The width has only an upper limit here, as the exact value depends on the font.
    window.settle();
    EXPECT_LT(bubble->width(), 300);
    EXPECT_EQ(text->property("lineCount").toInt(), 1);
}

TEST(StatusNotice, KindIsReadAtTheClickAndNothingWithoutController) {
    test::WindowHarness window(QSize(900, 200));
    window.model.setStatusKind(InterfaceStatusKind::permission);
    window.model.setStatusText(sentence);
    ASSERT_NE(window.showQml(statusQml), nullptr);
    auto* noticeButton = window.item("statusNoticeButton");
    ASSERT_NE(noticeButton, nullptr);
    // This click does reach the controller, which shows that the button is hit and connected. The
    // silence further down therefore cannot come from a missed click.
    window.click(noticeButton);
    EXPECT_EQ(window.takeCalls(), std::vector<std::string>{"openScreenRecordingSettings()"});

    window.model.setActions(nullptr);
    window.click(noticeButton);
    // The model still reports the permission problem, so only the detached actions keep the two
    // clicks from being recorded.
    window.click(window.item("statusTitle"));
    EXPECT_TRUE(window.takeCalls().empty());
}

}  // namespace
}  // namespace snoozle
