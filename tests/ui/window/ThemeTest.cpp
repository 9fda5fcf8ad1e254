// The palette in QML and its C++ mirror agree, every colour is opaque, and the bundled font is
// the application font.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>

#include "tests/ui/window/WindowTestSupport.h"
#include "ui/window/Theme.h"

namespace snoozle {
namespace {

using ui::Theme;
using ui::ThemeColor;

TEST(Theme, QmlAndCppPalettesAgree) {
    test::WindowHarness window;
    // The list must keep the order of expected below, since entries are compared by index.
    // contentOnPrimary in QML is paired with onPrimary in C++.
    QQuickItem* root = window.showQml(R"(
Item {
    property var colours: [Theme.background, Theme.card, Theme.chip, Theme.primary, Theme.contentOnPrimary,
                           Theme.focus, Theme.secondary, Theme.tertiary, Theme.systemRed, Theme.systemYellow]
})");
    ASSERT_NE(root, nullptr);
    const ThemeColor expected[] = {Theme::background, Theme::card,      Theme::chip,     Theme::primary,
                                   Theme::onPrimary,  Theme::focus,     Theme::secondary, Theme::tertiary,
                                   Theme::systemRed,  Theme::systemYellow};
    const QVariantList colours = root->property("colours").toList();
    // Stops the test if the counts differ, so expected[i] is not read past its end.
    ASSERT_EQ(colours.size(), int(std::size(expected)));
    for (int i = 0; i < colours.size(); ++i) {
        const QColor qml = colours[i].value<QColor>();
        EXPECT_EQ(qml.alphaF(), 1.0) << i;
        // QColor equality also compares the colour model, so the QML value is brought to RGB
        // first.
        EXPECT_EQ(qml.toRgb(), expected[i].toQColor()) << i;
    }
    EXPECT_EQ(Theme::background, Theme::onPrimary);
    EXPECT_EQ(Theme::systemRed, (ThemeColor{255, 69, 58}));
    EXPECT_EQ(Theme::systemYellow, (ThemeColor{255, 214, 10}));
}

TEST(Theme, BundledFontIsTheApplicationFont) {
    test::WindowHarness window;  // loads the font
    // QFontInfo names the font that was really picked, while QFont only names the one asked for.
    // If Inter were not loaded, the name of a substitute would appear here.
    EXPECT_EQ(QFontInfo(QGuiApplication::font()).family(), QStringLiteral("Inter"));
    QFont bold(QStringLiteral("Inter"));
    bold.setBold(true);
    EXPECT_EQ(QFontInfo(bold).family(), QStringLiteral("Inter"));
    EXPECT_TRUE(QFontInfo(bold).bold());
}

}  // namespace
}  // namespace snoozle
