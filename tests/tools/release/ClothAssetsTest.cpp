// The zipper, silk and mercury files read back through the renderer's own texture loader.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstddef>

#include "gpu/Gpu.h"
#include "gpu/Ktx1.h"
#include "gpu/TextureLoader.h"
#include "render/BlenderMesh.h"
#include "tests/tools/release/MeshPicture.h"
#include "tools/collection/release/ReleaseAssets.h"
#include "tools/collection/release/ReleaseMeshes.h"

namespace snoozle {
namespace {

using collection::Bytes;

const std::map<std::string, Bytes>& files() {
    static const auto all = collection::release::clothAssets();
    return all;
}

QImage image(const std::string& name) {
    const Bytes& bytes = files().at(name);
    return QImage::fromData(bytes.data(), int(bytes.size())).convertToFormat(QImage::Format_RGBA8888);
}

std::span<const std::byte> bytesOf(const std::string& name) {
    const Bytes& bytes = files().at(name);
    return std::as_bytes(std::span<const uint8_t>(bytes));
}

TEST(ClothAssets, EveryFileLoadsAsTheSceneBindsIt) {
    const auto device = gpu::Device::systemDefault();
    ASSERT_TRUE(device) << "no Vulkan device";
    const gpu::TextureLoader loader(device);
    struct Case {
        const char* name;
        bool mipmaps;
        uint32_t width, height;
    };
    const Case cases[] = {
        {"zipper.jpg", true, 1024, 640},          {"zipper-light.png", true, 512, 320},
        {"zipper-grain.png", true, 256, 256},     {"silk-v2-fibres.png", true, 256, 256},
        {"silk-v2-air.png", true, 512, 320},      {"silk-studio.png", true, 512, 320},
        {"mercury-cast-controls.ktx", false, 256, 160}, {"mercury-cast-light.png", true, 256, 128},
        {"mercury-cast-outline.png", false, 512, 320},
    };
    EXPECT_EQ(files().size(), std::size(cases));
    std::size_t total = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(files().count(c.name));
        total += files().at(c.name).size();
        gpu::TextureLoader::Options options;
        options.generateMipmaps = c.mipmaps;
        options.originTopLeft = true;
        const auto texture = loader.newTexture(bytesOf(c.name), options);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->width(), c.width);
        EXPECT_EQ(texture->height(), c.height);
        EXPECT_EQ(texture->mipmapLevelCount() > 1, c.mipmaps);
    }
    EXPECT_LE(total, std::size_t(2) << 20);
}

float halfToFloat(uint16_t bits) {
    const int exponent = (bits >> 10) & 0x1f, mantissa = bits & 0x3ff;
    if (exponent == 0) return std::ldexp(float(mantissa), -24);
    return std::ldexp(1.0f + float(mantissa) / 1024, exponent - 15) * ((bits & 0x8000) ? -1.0f : 1.0f);
}

// The controls are stored top row first, so the chrome arrives from the left whatever the loader's
// origin; the front reaches every place before the progress ends.
TEST(ClothAssets, MercuryControlsArriveFromTheLeftAndAllArrive) {
    const Bytes& bytes = files().at("mercury-cast-controls.ktx");
    const auto ktx = gpu::Ktx1::parse(std::span<const uint8_t>(bytes), 4096);
    EXPECT_EQ(ktx.pixelFormat, gpu::PixelFormat::RGBA16Float);
    EXPECT_FALSE(ktx.bottomUp);
    ASSERT_EQ(ktx.levels.size(), 1u);
    const auto& level = ktx.levels[0];
    auto arrival = [&](uint32_t x, uint32_t y) {
        const uint8_t* texel = level.data() + (std::size_t(y) * ktx.width + x) * 8;
        return halfToFloat(uint16_t(texel[0] | texel[1] << 8));
    };
    float left = 0, right = 0, latest = 0;
    for (uint32_t y = 0; y < ktx.height; ++y) {
        left += arrival(0, y) / float(ktx.height);
        right += arrival(ktx.width - 1, y) / float(ktx.height);
        for (uint32_t x = 0; x < ktx.width; ++x) latest = std::max(latest, arrival(x, y));
    }
    EXPECT_LT(left, 0.2f);
    EXPECT_GT(right, 0.7f);
    EXPECT_LT(latest, 1.1f);  // the shader's front passes 1.12
    EXPECT_GT(left, 0.0f);    // nothing has arrived at progress 0
}

// Maps sampled many times across the screen must not show a seam: the first and last columns (and
// rows) are neighbours.
TEST(ClothAssets, RepeatedMapsTile) {
    for (const char* name : {"zipper-grain.png", "silk-v2-fibres.png"}) {
        SCOPED_TRACE(name);
        const QImage map = image(name);
        const int w = map.width(), h = map.height();
        auto step = [&](QPoint a, QPoint b) {
            const QRgb p = map.pixel(a), q = map.pixel(b);
            return (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q))) / 2.0;
        };
        double seam = 0, inside = 0;
        for (int i = 0; i < h; ++i) seam += step({w - 1, i}, {0, i}), inside += step({w / 2 - 1, i}, {w / 2, i});
        for (int i = 0; i < w; ++i) seam += step({i, h - 1}, {i, 0}), inside += step({i, h / 2 - 1}, {i, h / 2});
        EXPECT_LE(seam, inside * 1.5 + 1.0 * (w + h));
    }
}

// The camera light multiplies the paint by twice its value: on the whole it leaves the paint as
// painted.
TEST(ClothAssets, ZipperLightIsNeutralOnTheWhole) {
    const QImage light = image("zipper-light.png");
    double sum = 0;
    for (int y = 0; y < light.height(); ++y)
        for (int x = 0; x < light.width(); ++x) sum += qRed(light.pixel(x, y));
    const double mean = sum / (double(light.width()) * light.height()) / 255;
    EXPECT_NEAR(mean, 0.5, 0.08);
}

// Each piece of a zipper takes its pictures from where it comes to rest: the last pose's screen
// place is its texture coordinate (the slider's at the foot, not where it was built).
TEST(ClothAssets, ZipperPiecesArePaintedWhereTheyRest) {
    const auto meshes = collection::release::releaseMeshes();
    for (const char* name : {"zipper.bin", "zipper-studio.bin"}) {
        SCOPED_TRACE(name);
        const auto& bytes = meshes.at(name);
        const auto mesh = BlenderMeshData::read(std::span<const uint8_t>(bytes));
        ASSERT_TRUE(mesh);
        float worst = 0;
        for (const auto& q : testing::pointsOf(*mesh, mesh->frameCount - 1)) {
            const float u = std::clamp((q.x + 1.6f) / 3.2f, 0.0f, 1.0f), v = std::clamp((1 - q.y) / 2, 0.0f, 1.0f);
            worst = std::max({worst, std::abs(q.u - u), std::abs(q.v - v)});
        }
        EXPECT_LT(worst, 1e-3f);
    }
}

}  // namespace
}  // namespace snoozle
