// The ice family's files read back through the catalog renderer's own readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "effects/CrystalFerns.h"
#include "gpu/Ktx1.h"
#include "gpu/RecordingDevice.h"
#include "gpu/TextureLoader.h"
#include "tools/collection/release/ReleaseAssets.h"
#include "tools/collection/release/ReleaseIce.h"

namespace snoozle {
namespace {

using collection::release::IceBlade;

const std::map<std::string, collection::Bytes>& files() {
    static const auto all = collection::release::iceAssets();
    return all;
}

std::span<const uint8_t> bytesOf(const std::string& name) {
    const auto& bytes = files().at(name);
    return {bytes.data(), bytes.size()};
}

// Channel `c` of a KTX file's pixel, rows top first.
struct KtxPixels {
    gpu::Ktx1 ktx;
    float at(uint32_t x, uint32_t y, int c) const { return ktx.levels[0][(std::size_t(y) * ktx.width + x) * 4 + c] / 255.0f; }
    // Mean of a channel over the pixels within `band` of the frame (in the height's share) or beyond it.
    float mean(int c, float band, bool inside) const {
        double sum = 0;
        std::size_t count = 0;
        for (uint32_t y = 0; y < ktx.height; ++y)
            for (uint32_t x = 0; x < ktx.width; ++x) {
                const float u = (x + 0.5f) / ktx.width, v = (y + 0.5f) / ktx.height;
                const float edge = std::min({u * 1.6f, (1 - u) * 1.6f, v, 1 - v});
                if ((edge < band) != inside) continue;
                sum += at(x, y, c);
                ++count;
            }
        return float(sum / double(std::max<std::size_t>(count, 1)));
    }
};
KtxPixels ktxPixels(const std::string& name) { return {gpu::Ktx1::parse(bytesOf(name), 16384)}; }

TEST(IceAssets, EveryTextureLoadsAsTheRendererLoadsIt) {
    const auto device = gpu::RecordingDevice::make();
    const gpu::TextureLoader loader(device);
    struct Case {
        const char* name;
        bool mipmaps;
        uint32_t width, height;
    };
    const Case cases[] = {
        {"lake-fracture.png", true, 256, 256},
        {"frozen-fractures.ktx", false, 320, 200},
        {"window-frost.png", true, 512, 320},
        {"snowfall-field.ktx", false, 320, 200},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        gpu::TextureLoader::Options options;
        options.originTopLeft = true;
        options.generateMipmaps = row.mipmaps;
        const auto& bytes = files().at(row.name);
        const auto texture = loader.load(std::as_bytes(std::span(bytes.data(), bytes.size())), options, row.name);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->width(), row.width);
        EXPECT_EQ(texture->height(), row.height);
        EXPECT_EQ(texture->pixelFormat(), gpu::PixelFormat::RGBA8Unorm);
    }
    std::size_t total = 0;
    for (const auto& [name, bytes] : files()) total += bytes.size();
    EXPECT_LE(total, std::size_t(2) << 20);
}

// The lake freezes from its shore, and the snow gathers on the sill and in the corners first.
TEST(IceAssets, IceAndSnowStartAtTheFrame) {
    const auto lake = ktxPixels("frozen-fractures.ktx");
    EXPECT_FALSE(lake.ktx.bottomUp);
    EXPECT_LT(lake.mean(2, 0.08f, true) + 0.3f, lake.mean(2, 0.3f, false));
    const auto snow = ktxPixels("snowfall-field.ktx");
    float sill = 0, top = 0;
    for (uint32_t x = 0; x < snow.ktx.width; ++x) sill += snow.at(x, snow.ktx.height - 1, 0), top += snow.at(x, 0, 0);
    EXPECT_LT(sill, top);
    EXPECT_LT(snow.mean(0, 0.08f, true), snow.mean(0, 0.3f, false));
}

std::vector<IceBlade> bladesOf(const CrystalFernsData& data) {
    std::vector<IceBlade> blades(data.bladeCount);
    std::memcpy(blades.data(), data.blades.data(), data.blades.size());
    return blades;
}

// The ferns read back; blades show up in the order they are born and are all grown by the time the
// lid shuts; they start at the frame and leave a pane in the middle.
TEST(IceAssets, CrystalFernsGrowFromTheFrameAroundAPane) {
    const auto data = CrystalFernsData::read(bytesOf("crystal-ferns.frost"));
    ASSERT_TRUE(data);
    const auto device = gpu::RecordingDevice::make();
    EXPECT_TRUE(CrystalFerns::make(*device, *data));
    EXPECT_EQ(data->counts.front(), 0u);
    const auto blades = bladesOf(*data);
    for (uint32_t k = 0; k <= 256; ++k) {
        const auto born = std::count_if(blades.begin(), blades.end(), [&](const IceBlade& b) { return b.birth < k / 256.0f; });
        ASSERT_EQ(data->counts[k], uint32_t(born)) << "step " << k;
    }
    for (const auto& b : blades) {
        ASSERT_GE(b.birth, 0.0f);
        ASSERT_LE(b.birth + b.span, 1.0f);
        ASSERT_GT(b.length, 0.0f);
    }
    // The first tenth grows at the frame; no blade reaches the middle.
    for (std::size_t i = 0; i < blades.size() / 10; ++i) {
        const auto& b = blades[i];
        EXPECT_LT(std::min({b.x * 1.6f, (1 - b.x) * 1.6f, b.y, 1 - b.y}), 0.15f) << "blade " << i;
    }
    for (const auto& b : blades) {
        const float tipX = b.x * 1.6f + std::cos(b.angle) * b.length, tipY = b.y + std::sin(b.angle) * b.length;
        EXPECT_GT(std::hypot(tipX - 0.8f, tipY - 0.5f), 0.12f);
    }
}

}  // namespace
}  // namespace snoozle
