// The window's symbols drawn and tinted, posters served to QML by mode and generation, and
// digits laid in cells of one width.
#include <gtest/gtest.h>

#include "tests/ui/window/WindowTestSupport.h"
#include "ui/window/PosterImages.h"
#include "ui/window/SymbolImageProvider.h"

namespace snoozle {
namespace {

using test::pixel;
using ui::SymbolImageProvider;

TEST(Symbols, EveryNameDrawsTintedAtTheAskedSize) {
    const QColor tint(255, 214, 10);
    for (const char* name : {"warning-triangle", "lock", "play", "pause", "close", "heart", "heart-fill", "checkmark",
                             "check-circle-fill", "die-1", "die-2", "die-3", "die-4", "die-5", "die-6"}) {
        SCOPED_TRACE(name);
        const QImage image = SymbolImageProvider::render(QString::fromLatin1(name), tint, QSize(32, 32));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(32, 32));
        // Only fully opaque pixels are judged. Partly covered pixels on the edges count neither as
        // solid nor as other.
        int solid = 0, other = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 255) {
                    if (c.rgb() == tint.rgb()) ++solid;
                    else ++other;
                }
            }
        // 20 of 1024 pixels is a low bar, so that thin outlines pass as well as filled shapes.
        EXPECT_GT(solid, 20) << "the shape is drawn in the tint";
        EXPECT_EQ(other, 0);
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the corner stays clear";
    }
    // A null image is the answer to an unknown name, to a path in place of a name even when it
    // ends in a real symbol, and to an invalid colour, which is what a default QColor is.
    EXPECT_TRUE(SymbolImageProvider::render(QStringLiteral("no-such-symbol"), tint, QSize(16, 16)).isNull());
    EXPECT_TRUE(SymbolImageProvider::render(QStringLiteral("../lock"), tint, QSize(16, 16)).isNull());
    EXPECT_TRUE(SymbolImageProvider::render(QStringLiteral("lock"), QColor(), QSize(16, 16)).isNull());
    // The faces of the die differ.
    EXPECT_NE(SymbolImageProvider::render(QStringLiteral("die-2"), tint, {24, 24}),
              SymbolImageProvider::render(QStringLiteral("die-3"), tint, {24, 24}));
}

TEST(Posters, RenderedFirstThenFallbackThenNone) {
    test::WindowHarness window(QSize(200, 100));
    QImage red(40, 25, QImage::Format_RGB32);
    red.fill(QColor(230, 10, 10));
    window.model.setPosters({{EffectMode(FoldStyle::Case::duo), red}});
    auto& posters = *window.content.posters;
    // Read after setPosters, because each new set of posters raises the generation and with it the
    // address.
    const int generation = posters.generation();
    EXPECT_GE(generation, 1) << "the new posters renewed the addresses";
    const QString url = posters.url(QStringLiteral("Duo"));
    // The generation is part of the address because QML caches pictures by URL; under an unchanged
    // address the old poster could stay on screen.
    EXPECT_EQ(url, QStringLiteral("image://poster/%1/Duo").arg(generation));
    // No poster and no gallery animation: none, and no address.
    EXPECT_TRUE(posters.url(QStringLiteral("Origami")).isEmpty());
    EXPECT_TRUE(posters.url(QStringLiteral("Off")).isEmpty());
    EXPECT_TRUE(posters.url(QStringLiteral("not a mode")).isEmpty());

    // Loading is synchronous so that the picture is there when the window is grabbed, without
    // waiting for a loader thread.
    QQuickItem* root = window.showQml(R"(
Image { objectName: "poster"; width: 200; height: 100; asynchronous: false; source: posters.url("Duo")
        property int generation: posters.generation })");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(pixel(window.grab(), QPoint(100, 50)), QColor(230, 10, 10));

    // New posters: the view asks again and shows the new picture.
    QImage blue = red;
    // QImage shares its pixels until one copy is written to; fill detaches blue first, so red
    // keeps its colour.
    blue.fill(QColor(10, 10, 230));
    window.model.setPosters({{EffectMode(FoldStyle::Case::duo), blue}});
    EXPECT_GT(posters.generation(), generation);
    // The source expression does not read generation, so the test sets the new address itself, and
    // the changed URL makes the Image load again.
    root->setProperty("source", posters.url(QStringLiteral("Duo")));
    EXPECT_EQ(pixel(window.grab(), QPoint(100, 50)), QColor(10, 10, 230));
}

TEST(MonospacedDigitsText, DigitsTakeEqualCells) {
    test::WindowHarness window(QSize(300, 100));
    // All four texts share one size and weight, so differences in width come only from the digits
    // and how they are laid out.
    QQuickItem* root = window.showQml(R"(
Column {
    MonospacedDigitsText { objectName: "ones"; text: "11%"; font.pixelSize: 24; font.bold: true }
    MonospacedDigitsText { objectName: "eights"; text: "88%"; font.pixelSize: 24; font.bold: true }
    Text { objectName: "plainOnes"; text: "11%"; font.pixelSize: 24; font.bold: true }
    Text { objectName: "plainEights"; text: "88%"; font.pixelSize: 24; font.bold: true }
})");
    ASSERT_NE(root, nullptr);
    const double ones = window.item("ones")->width(), eights = window.item("eights")->width();
    // Equal widths for the narrow and the wide digits mean that a changing percentage does not
    // shift what stands next to it.
    EXPECT_DOUBLE_EQ(ones, eights);
    // The cells must hold the wide digits too: "11%" takes at least the room of a plain "88%",
    // with half a point allowed for rounding.
    EXPECT_GE(ones, window.item("plainEights")->width() - 0.5);
    // The font's own digits differ in width, so the cells matter.
    EXPECT_NE(window.item("plainOnes")->width(), window.item("plainEights")->width());
}

}  // namespace
}  // namespace snoozle
