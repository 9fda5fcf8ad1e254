/*
 * Checks that encoded images, given as a path or as bytes in memory, come out of newTexture as
 * textures of the right size, format, mip count and pixels. The tests share one small generated
 * gradient and the fixture's device, and each builds its own loader. Input that can't be decoded
 * must give an empty result.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "tests/gpu/GpuTest.h"
#include "tests/support/TempDir.h"

namespace snoozle::test {
namespace {

using namespace snoozle::gpu;

class TextureLoaderTest : public GpuTest {
protected:
    static QImage sample() {
        QImage image(6, 4, QImage::Format_RGBA8888);
        // The largest values are 5 * 40 = 200 and 3 * 60 = 180, so no channel overflows. Red
        // follows x and green follows y, which makes swapped axes show up.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) image.setPixelColor(x, y, QColor(x * 40, y * 60, 200, 255));
        return image;
    }
};

TEST_F(TextureLoaderTest, PngRoundTripsThroughATexture) {
    TempDir folder;
    const auto file = folder.path() / "paper-tooth.png";
    ASSERT_TRUE(sample().save(QString::fromStdString(file.string()), "PNG"));
    TextureLoader loader(device);
    auto texture = loader.newTexture(file, {});
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 6u);
    EXPECT_EQ(texture->height(), 4u);
    EXPECT_EQ(texture->pixelFormat(), PixelFormat::RGBA8Unorm);
    EXPECT_EQ(texture->mipmapLevelCount(), 1u);
    const auto out = pixels(*texture);
    const QImage expected = sample();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const uint8_t* p = &out[(y * 6 + x) * 4];
            const QColor c = expected.pixelColor(x, y);
            ASSERT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}),
                      (std::array<int, 4>{c.red(), c.green(), c.blue(), c.alpha()}))
                << x << "," << y;
        }
}

TEST_F(TextureLoaderTest, OptionsSelectSrgbAndMipmaps) {
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(sample().save(&buffer, "JPEG"));
    TextureLoader loader(device);
    TextureLoader::Options options;
    options.sRGB = true;
    options.generateMipmaps = true;
    auto texture = loader.newTexture(std::as_bytes(std::span(encoded.constData(), std::size_t(encoded.size()))), options);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->pixelFormat(), PixelFormat::RGBA8Unorm_sRGB);
    ASSERT_EQ(texture->mipmapLevelCount(), 3u);  // 6x4, 3x2, 1x1
    uint8_t last[4];
    ASSERT_TRUE(texture->getBytes(last, 4, Region::make2D(0, 0, 1, 1), 2));
    // JPEG is lossy and level 2 is derived from the larger levels, so only blue, the same 200 in
    // each source pixel, has a known value here, and that within a tolerance.
    EXPECT_NEAR(last[2], 200, 8);
}

TEST_F(TextureLoaderTest, UnreadableInputGivesNoTexture) {
    TempDir folder;
    TextureLoader loader(device);
    EXPECT_FALSE(loader.newTexture(folder.path() / "missing.png", {}));
    const char garbage[] = "not an image at all";
    EXPECT_FALSE(loader.newTexture(std::as_bytes(std::span(garbage)), {}));
}

}  // namespace
}  // namespace snoozle::test
