#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <filesystem>
#include <memory>

#include "effects/WeatherPlate.h"
#include "gpu/Gpu.h"
#include "gpu/Ktx1.h"
#include "gpu/TextureLoader.h"
#include "gpu/Validation.h"
#include "tools/collection/release/ReleaseAssets.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
using collection::Bytes;

const std::map<std::string, Bytes>& files() {
    static const auto all = collection::release::doorAssets();
    return all;
}

std::span<const std::byte> bytesOf(const Bytes& bytes) { return std::as_bytes(std::span<const uint8_t>(bytes)); }

QImage decoded(const std::string& name) {
    const Bytes& bytes = files().at(name);
    return QImage::fromData(bytes.data(), int(bytes.size())).convertToFormat(QImage::Format_RGBA8888);
}

// Alpha of the light picture at a place in the scene (x -1.6 … 1.6, y -1 … 1).
int lightAlpha(const QImage& light, float x, float y) {
    const int px = std::clamp(int((x + 1.6f) / 3.2f * float(light.width())), 0, light.width() - 1);
    const int py = std::clamp(int((1 - y) / 2 * float(light.height())), 0, light.height() - 1);
    return qAlpha(light.pixel(px, py));
}

// Every file loads through the renderer's texture loader with the options the renderer passes, at
// the size and format the shaders are written for.
TEST(DoorAssets, EveryPictureLoadsAsTheRendererLoadsIt) {
    gpu::validation::clear();
    auto device = gpu::Device::systemDefault();
    ASSERT_TRUE(device);
    gpu::TextureLoader loader(device);
    struct Case {
        const char* file;
        bool sRGB, mipmaps, topLeft;
        uint32_t width, height;
        gpu::PixelFormat format;
    };
    using F = gpu::PixelFormat;
    const Case cases[] = {
        {"lord-of-the-rings.jpg", true, true, true, 512, 320, F::RGBA8Unorm_sRGB},
        {"lord-of-the-rings-light.png", false, false, true, 512, 320, F::RGBA8Unorm},
        {"blast-doors-v2.jpg", true, true, true, 512, 320, F::RGBA8Unorm_sRGB},
        {"blast-doors-v2-light.png", false, false, true, 512, 320, F::RGBA8Unorm},
        {"ghostbusters.png", true, true, true, 512, 320, F::RGBA8Unorm_sRGB},
        {"ghostbusters-light.png", false, false, true, 512, 320, F::RGBA8Unorm},
        {"ghostbusters-ectoplasm.ktx", false, false, false, 256, 160, F::RGBA8Unorm},
        {"specter-runoff.ktx", false, false, false, 256, 160, F::RGBA8Unorm},
        {"specter-body.ktx", false, false, false, 256, 160, F::RGBA8Unorm},
        {"specter-studio.ktx", false, false, false, 128, 64, F::RGBA8Unorm},
        {"cathedral-studio.jpg", false, true, true, 512, 320, F::RGBA8Unorm},
        {"cathedral-visibility.ktx", false, false, false, 256, 160, F::RGBA8Unorm},
        {"cathedral-leaves.jpg", false, false, true, 256, 160, F::RGBA8Unorm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(files().count(c.file));
        gpu::TextureLoader::Options options;
        options.sRGB = c.sRGB;
        options.generateMipmaps = c.mipmaps;
        options.originTopLeft = c.topLeft;
        const auto texture = loader.newTexture(bytesOf(files().at(c.file)), options);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->width(), c.width);
        EXPECT_EQ(texture->height(), c.height);
        EXPECT_EQ(texture->pixelFormat(), c.format);
        if (c.mipmaps) {
            EXPECT_GT(texture->mipmapLevelCount(), 1u);
        }
    }
    // The maps loaded without an origin option are stored top row first.
    for (const char* name : {"ghostbusters-ectoplasm.ktx", "specter-runoff.ktx", "specter-body.ktx",
                             "specter-studio.ktx", "cathedral-visibility.ktx"}) {
        const Bytes& bytes = files().at(name);
        EXPECT_FALSE(gpu::Ktx1::parse(std::span<const uint8_t>(bytes), 16384).bottomUp) << name;
    }
    for (const auto& message : gpu::validation::messages()) ADD_FAILURE() << "Vulkan validation: " << message;
}

// The door material tells stone, steel and signal lamp apart by the light picture's alpha: above
// 0.8 stone, above 0.35 steel, else a lamp.
TEST(DoorAssets, LightPicturesNameTheirMaterials) {
    struct Case {
        const char* light;
        float x, y;
        int least, most;
    };
    const Case cases[] = {
        {"lord-of-the-rings-light.png", -0.8f, -0.5f, 205, 255},  // the gate: stone
        {"lord-of-the-rings-light.png", 0.4f, 0.6f, 205, 255},
        {"blast-doors-v2-light.png", 0.9f, -0.3f, 90, 204},  // a door: steel
        {"blast-doors-v2-light.png", -1.25f, 0.868f, 0, 89},  // its first and last lamps
        {"blast-doors-v2-light.png", 1.25f, -0.868f, 0, 89},
        {"ghostbusters-light.png", 0.6f, 0.4f, 90, 204},  // the trap: steel, with lamps by the hinges
        {"ghostbusters-light.png", -1.3f, 0.72f, 0, 89},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.light) + " at " + std::to_string(c.x) + ", " + std::to_string(c.y));
        const int alpha = lightAlpha(decoded(c.light), c.x, c.y);
        EXPECT_GE(alpha, c.least);
        EXPECT_LE(alpha, c.most);
    }
}

// The spill reaches the seam first and the top edge last.
TEST(DoorAssets, EctoplasmSpillsFromTheSeam) {
    const auto bytes = files().at("ghostbusters-ectoplasm.ktx");
    const auto ktx = gpu::Ktx1::parse(std::span<const uint8_t>(bytes), 16384);
    ASSERT_EQ(ktx.levels.size(), 1u);
    auto reach = [&](uint32_t x, uint32_t y) { return int(ktx.levels[0][(std::size_t(y) * ktx.width + x) * 4]); };
    double seam = 0, top = 0;
    for (uint32_t x = 0; x < ktx.width; ++x) {
        seam += reach(x, ktx.height / 2);
        top += reach(x, 0);
    }
    EXPECT_LT(seam / ktx.width, 40);
    EXPECT_GT(top / ktx.width, 200);
}

// The fallback plate of the cathedral gate decodes frame by frame, from clear to covering.
TEST(DoorAssets, CathedralPlateClosesFromClearToCovered) {
    const auto& bytes = files().at("stone-gate-v2.plate");
    const auto plate = WeatherPlateData::read(std::span<const uint8_t>(bytes));
    ASSERT_TRUE(plate);
    ASSERT_GE(plate->slices.size(), 2u);
    const std::size_t pixels = std::size_t(plate->width) * plate->height;
    for (std::size_t frame = 0; frame < plate->slices.size(); ++frame) {
        const auto decoded = plate->decodePixels(std::span<const uint8_t>(bytes), frame);
        ASSERT_TRUE(decoded) << frame;
        int least = 255, most = 0;
        for (std::size_t i = 0; i < pixels; ++i) {
            least = std::min<int>(least, decoded[4 * i + 3]);
            most = std::max<int>(most, decoded[4 * i + 3]);
        }
        if (frame == 0) {
            EXPECT_LE(most, 3);
        }
        if (frame + 1 == plate->slices.size()) {
            EXPECT_GE(least, 252);
        }
    }
}

// The collection is made anew on every build; its files must not change from run to run, and the
// family keeps to its share of the folder.
TEST(DoorAssets, SameBytesEachRunWithinTheBudget) {
    EXPECT_EQ(collection::release::doorAssets(), files());
    std::size_t total = 0;
    for (const auto& [name, bytes] : files()) total += bytes.size();
    EXPECT_LE(total, std::size_t(5) << 19);  // 2.5 MiB
}

}  // namespace
}  // namespace snoozle
