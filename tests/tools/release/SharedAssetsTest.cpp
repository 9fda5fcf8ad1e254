// The textures every catalog frame may bind: pictures of their own, the same on every run.
#include <gtest/gtest.h>

#include <QImage>

#include <set>

#include "tools/collection/release/ReleaseAssets.h"

namespace snoozle::collection::release {
namespace {

TEST(SharedAssetsTest, EveryTextureIsAPictureOfItsOwn) {
    const auto assets = sharedAssets();
    EXPECT_EQ(assets, sharedAssets()) << "the same bytes on every run";
    const std::set<std::string> names{"code-glyphs.png", "vacuum-surface.png", "sea-lace.png", "pit-door.png",
                                      "hyperspace-exposure.png", "studio-flow.png", "aura-fill.png",
                                      "spectral-ribbons.png"};
    std::set<std::string> written;
    for (const auto& [name, bytes] : assets) {
        SCOPED_TRACE(name);
        written.insert(name);
        QImage image;
        ASSERT_TRUE(image.loadFromData(bytes.data(), int(bytes.size()), "PNG"));
        EXPECT_GE(image.width(), 64);
        // A placeholder of one colour would pass any loader; these vary across the picture.
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 8u);
    }
    EXPECT_EQ(written, names);
}

}  // namespace
}  // namespace snoozle::collection::release
