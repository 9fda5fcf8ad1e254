// The blood and venom styles' generated files read back through the renderer's readers.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstring>

#include "gpu/Ktx1.h"
#include "render/BlenderMesh.h"
#include "tests/tools/release/MeshPicture.h"
#include "tools/collection/release/ReleaseAssets.h"
#include "tools/collection/release/ReleaseMeshes.h"

namespace snoozle {
namespace {

using collection::release::liquidAssets;

const std::map<std::string, collection::Bytes>& files() {
    static const auto all = liquidAssets();
    return all;
}

QImage decoded(const std::string& name) {
    const auto& bytes = files().at(name);
    return QImage::fromData(bytes.data(), int(bytes.size())).convertToFormat(QImage::Format_RGBA8888);
}

TEST(LiquidAssets, PicturesDecodeAtTheirSizesWithinBudget) {
    struct Case {
        const char* name;
        int width, height;
    };
    for (const Case& c : {Case{"blood-v2-light.png", 256, 256}, {"venom-micro.png", 512, 320}, {"venom-light.png", 512, 320}}) {
        SCOPED_TRACE(c.name);
        const QImage image = decoded(c.name);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), c.width);
        EXPECT_EQ(image.height(), c.height);
    }
    std::size_t total = 0;
    for (const auto& [name, bytes] : files()) total += bytes.size();
    EXPECT_LE(total, std::size_t(5) << 19);  // 2.5 MiB
    EXPECT_EQ(liquidAssets(), files());
}

// The pool map loads as an RGBA8 texture of one level, top row first, and varies over the film.
TEST(LiquidAssets, PoolMapIsAnRgba8KtxThatVaries) {
    const auto& bytes = files().at("blood-v2-pool.ktx");
    const auto ktx = gpu::Ktx1::parse(std::span<const uint8_t>(bytes), 16384);
    EXPECT_EQ(ktx.pixelFormat, gpu::PixelFormat::RGBA8Unorm);
    EXPECT_EQ(ktx.width, 256u);
    EXPECT_EQ(ktx.height, 256u);
    EXPECT_FALSE(ktx.bottomUp);
    ASSERT_EQ(ktx.levels.size(), 1u);
    ASSERT_EQ(ktx.levels[0].size(), 256u * 256u * 4u);
    uint8_t low = 255, high = 0;
    for (std::size_t i = 2; i < ktx.levels[0].size(); i += 4) {
        low = std::min(low, ktx.levels[0][i]);
        high = std::max(high, ktx.levels[0][i]);
    }
    EXPECT_GE(high - low, 64);
}

// The venom paint is the film's coverage: opaque everywhere, so the closed film hides the desktop;
// its light leaves the paint about as painted on the whole.
TEST(LiquidAssets, VenomPaintCoversAndItsLightAveragesAsPainted) {
    const QImage paint = decoded("venom-micro.png"), light = decoded("venom-light.png");
    double sum = 0;
    for (int y = 0; y < paint.height(); ++y)
        for (int x = 0; x < paint.width(); ++x) {
            ASSERT_EQ(qAlpha(paint.pixel(x, y)), 255) << x << ", " << y;
            sum += qGray(light.pixel(x, y)) / 255.0;
        }
    const double mean = sum / (paint.width() * paint.height());
    EXPECT_NEAR(mean, 0.5, 0.1);
}

// The blood mesh's backdrop lands exactly on the screen with its texture coordinates at the
// screen's corners, so it shows what the liquid runs over unmoved; it stays put in every pose.
TEST(LiquidAssets, BloodBackdropMapsOntoTheScreen) {
    const auto meshes = collection::release::releaseMeshes();
    const auto& bytes = meshes.at("blood-v2.bin");
    const auto mesh = BlenderMeshData::read(std::span<const uint8_t>(bytes));
    ASSERT_TRUE(mesh);
    int corners = 0;
    for (uint32_t pose : {0u, mesh->frameCount / 2, mesh->frameCount - 1})
        for (const auto& point : testing::pointsOf(*mesh, pose)) {
            if (point.z > -0.5f) continue;
            ++corners;
            const float w = 4 - point.z;
            const float x = point.x / 1.6f * 4 / w, y = point.y * 4 / w;
            EXPECT_NEAR(std::abs(x), 1.0f, 1e-5f);
            EXPECT_NEAR(std::abs(y), 1.0f, 1e-5f);
            EXPECT_NEAR(point.u, 0.5f * (x + 1), 1e-4f);
            EXPECT_NEAR(point.v, 0.5f * (1 - y), 1e-4f);
        }
    EXPECT_EQ(corners, 3 * 4);
}

}  // namespace
}  // namespace snoozle
