/*
 * Renders posters from a generated desktop picture and checks which styles come back and at what
 * size; each test skips when there is no Vulkan device.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "app/EnginePosterRenderer.h"
#include "gpu/Device.h"

namespace snoozle {
namespace {

// A gradient, red growing to the right and green downwards. Both stay below 255: at width 320 the
// last column gets 319 * 255 / 320 = 254.
QImage desktopPicture(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixelColor(x, y, QColor(x * 255 / width, y * 255 / height, 160));
    return image;
}

TEST(EnginePosterRenderer, StillsOfTheBuiltInStylesAtTheDesktopsAspect) {
    if (!gpu::Device::systemDefault()) GTEST_SKIP() << "no Vulkan device";
    EnginePosterRenderer renderer;
    // 160 is the poster width; the height follows the picture's aspect, 160 * 200 / 320 = 100.
    const auto posters = renderer.render(desktopPicture(320, 200), 160);
    ASSERT_TRUE(posters);
    for (const auto style : {FoldStyle::Case::duo, FoldStyle::Case::origami, FoldStyle::Case::curtains}) {
        const auto it = posters->find(style);
        ASSERT_NE(it, posters->end()) << FoldStyle(style).rawValue();
        EXPECT_EQ(it->second.width(), 160);
        EXPECT_EQ(it->second.height(), 100);
    }
    // A catalog style cannot be drawn without the collection pack.
    EXPECT_FALSE(posters->contains(FoldStyle::Case::mercuryCast));
}

TEST(EnginePosterRenderer, OddSizes) {
    if (!gpu::Device::systemDefault()) GTEST_SKIP() << "no Vulkan device";
    EnginePosterRenderer renderer;
    // An empty picture or a zero width gives no result at all, not an empty set of posters.
    EXPECT_FALSE(renderer.render(QImage(), 160));
    EXPECT_FALSE(renderer.render(desktopPicture(32, 20), 0));
    const auto wide = renderer.render(desktopPicture(400, 1), 64);  // height rounds to 0: at least 1
    ASSERT_TRUE(wide);
    ASSERT_TRUE(wide->contains(FoldStyle::Case::duo));
    EXPECT_EQ(wide->at(FoldStyle::Case::duo).height(), 1);
}

}  // namespace
}  // namespace snoozle
