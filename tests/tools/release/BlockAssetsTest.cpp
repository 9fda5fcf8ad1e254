#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <variant>
#include <set>

#include "gpu/Ktx1.h"
#include "gpu/Texture.h"
#include "render/BlenderMesh.h"
#include "render/SlimeRig.h"
#include "tools/collection/release/ReleaseAssets.h"
#include "tools/collection/release/ReleaseMeshes.h"

namespace snoozle {
namespace {

using collection::Bytes;

const std::map<std::string, Bytes>& files() {
    static const auto all = collection::release::blockAssets();
    return all;
}

const Bytes& file(const std::string& name) {
    const auto it = files().find(name);
    if (it == files().end()) throw std::runtime_error(name + " is not generated");
    return it->second;
}

double luma(const uint8_t* p) { return (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255.0; }

TEST(BlockAssets, TheFamilyWritesItsFiles) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : files()) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"festoon-room.ktx", "bricks-v1-resin.png", "slime-v2-motion.json",
                                            "slime-v2-veils.ktx"}));
    EXPECT_EQ(files(), collection::release::blockAssets());  // the same bytes on every run
}

// The room reads as a KTX texture with its whole mip chain, each level the mean of the one above;
// it is dim and warm, with a few bright lamps.
TEST(BlockAssets, FestoonRoomIsADimWarmRoomWithLampsAndItsMipChain) {
    const auto& bytes = file("festoon-room.ktx");
    const auto ktx = gpu::Ktx1::parse(std::span<const uint8_t>(bytes), 16384);
    EXPECT_EQ(ktx.pixelFormat, gpu::PixelFormat::RGBA8Unorm);
    EXPECT_EQ(ktx.width, 256u);
    EXPECT_EQ(ktx.height, 128u);
    ASSERT_EQ(ktx.levels.size(), gpu::fullMipmapLevelCount(ktx.width, ktx.height));
    EXPECT_FALSE(ktx.bottomUp);
    const auto& top = ktx.levels[0];
    std::vector<double> lumas;
    double red = 0, blue = 0;
    for (std::size_t i = 0; i < top.size(); i += 4) {
        lumas.push_back(luma(&top[i]));
        red += top[i];
        blue += top[i + 2];
    }
    std::sort(lumas.begin(), lumas.end());
    EXPECT_LT(lumas[lumas.size() / 2], 0.25);    // dim
    EXPECT_GT(lumas[lumas.size() * 998 / 1000], 0.85);  // lamps
    EXPECT_GT(red, 1.5 * blue);                   // warm
    // The last level is the picture's mean colour.
    ASSERT_EQ(ktx.levels.back().size(), 4u);
    for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (std::size_t i = std::size_t(c); i < top.size(); i += 4) sum += top[i];
        EXPECT_NEAR(ktx.levels.back()[std::size_t(c)], sum / double(top.size() / 4), 3.0);
    }
}

// Repeating maps: no seam where a tile meets the next, a picture of the size the shaders expect.
TEST(BlockAssets, DetailMapsReadBackAndRepeatWithoutSeams) {
    const auto& png = file("bricks-v1-resin.png");
    QImage resin;
    ASSERT_TRUE(resin.loadFromData(png.data(), int(png.size()), "PNG"));
    resin = resin.convertToFormat(QImage::Format_RGBA8888);
    const auto& ktxBytes = file("slime-v2-veils.ktx");
    const auto veils = gpu::Ktx1::parse(std::span<const uint8_t>(ktxBytes), 16384);
    EXPECT_EQ(veils.pixelFormat, gpu::PixelFormat::RGBA8Unorm);
    EXPECT_EQ(veils.levels.size(), 1u);

    struct Map {
        const char* name;
        int width, height;
        std::function<const uint8_t*(int x, int y)> at;
    };
    const Map maps[] = {
        {"resin", resin.width(), resin.height(), [&](int x, int y) { return resin.constScanLine(y) + 4 * x; }},
        {"veils", int(veils.width), int(veils.height),
         [&](int x, int y) { return veils.levels[0].data() + 4 * (std::size_t(y) * veils.width + std::size_t(x)); }},
    };
    for (const auto& map : maps) {
        SCOPED_TRACE(map.name);
        EXPECT_EQ(map.width, 256);
        EXPECT_EQ(map.height, 256);
        // Across the wrap a step is no larger than the steps inside the picture.
        auto step = [&](int x0, int y0, int x1, int y1) {
            double sum = 0;
            for (int k = 0; k < 256; ++k) {
                const uint8_t* a = x0 < 0 ? map.at(k, y0) : map.at(x0, k);
                const uint8_t* b = x0 < 0 ? map.at(k, y1) : map.at(x1, k);
                for (int c = 0; c < 3; ++c) sum += std::abs(int(a[c]) - int(b[c]));
            }
            return sum / 256.0;
        };
        EXPECT_LT(step(255, 0, 0, 0), 2.0 * step(127, 0, 128, 0) + 4.0);
        EXPECT_LT(step(-1, 255, -1, 0), 2.0 * step(-1, 127, -1, 128) + 4.0);
    }
}

// The rig passes the loader's checks; its baked fill starts empty and ends over the whole screen.
TEST(BlockAssets, SlimeRigFillsFromEmptyToCovered) {
    const auto& bytes = file("slime-v2-motion.json");
    const auto playback = SlimePlayback::fromJSON(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(playback);
    ASSERT_TRUE(std::holds_alternative<GelRig>(playback->rig.value));
    const auto& first = playback->poses.front();
    const auto& last = playback->poses.back();
    ASSERT_EQ(first.size(), 79u);
    for (float v : first) EXPECT_GE(v, 1.0f);  // below the bottom edge
    for (int i = 0; i < 25; ++i) EXPECT_LE(last[std::size_t(i)], 0.0f) << "bank column " << i;  // over the top
    // The level climbs unevenly: at half way the columns differ.
    const auto half = playback->sample(0.5f);
    const auto [low, high] = std::minmax_element(half.begin(), half.begin() + 25);
    EXPECT_GT(*high - *low, 0.01f);
    EXPECT_LT(*high, 1.0f);
}

// The cast-block meshes carry each piece's colour in the lowest bits of u: one colour per triangle
// in every pose, and every colour of the palette used.
TEST(BlockAssets, CastBlockMeshesColourWholePieces) {
    const auto meshes = collection::release::releaseMeshes();
    struct Case {
        const char* name;
        std::set<uint32_t> colours;
    };
    const Case cases[] = {{"bricks-v2.bin", {0, 1, 2, 3, 4}}, {"blockfall-v2.bin", {0, 1, 2, 3, 4, 5, 6}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& bytes = meshes.at(c.name);
        const auto mesh = BlenderMeshData::read(std::span<const uint8_t>(bytes));
        ASSERT_TRUE(mesh);
        auto colourOf = [&](uint32_t frame, uint32_t vertex) {
            uint32_t texcoord;
            std::memcpy(&texcoord, mesh->poses.data() + frame * mesh->poseBytes() + vertex * 16 + 12, 4);
            return texcoord & 7u;
        };
        std::set<uint32_t> used;
        bool whole = true;
        for (uint32_t frame : {0u, mesh->frameCount - 1}) {
            for (std::size_t t = 0; t + 2 < mesh->indices.size(); t += 3) {
                const uint32_t k = colourOf(frame, mesh->indices[t]);
                whole = whole && k == colourOf(frame, mesh->indices[t + 1]) && k == colourOf(frame, mesh->indices[t + 2]) &&
                        k == colourOf(0, mesh->indices[t]);
                used.insert(k);
            }
        }
        EXPECT_TRUE(whole);
        EXPECT_EQ(used, c.colours);
    }
}

// With a clock the cast-block vertex lets each toy brick fall by its own placement phase: it finds
// the brick and its start from the vertex's place alone and takes the baked fall back out of the
// pose. That holds only while every vertex's place names its own brick and the poses fall as
// the vertex assumes (as in shaders/collection/CastBlock.vert).
TEST(BlockAssets, BrickPlacesGiveEachBrickItsBakedFall) {
    const auto meshes = collection::release::releaseMeshes();
    const auto mesh = BlenderMeshData::read(std::span<const uint8_t>(meshes.at("bricks-v2.bin")));
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->frameCount, 41u);
    constexpr float halfWidth = 1.6f, courseHeight = 0.2f, brickLength = 0.4f, fall = 0.14f, drop = 1.9f;
    auto start = [&](float x, float y) {
        const float c = std::clamp(std::floor((y + 1) / courseHeight), 0.0f, 9.0f);
        const float offset = std::fmod(c, 2.0f) * -0.5f * brickLength;
        const float b = std::floor((x + halfWidth - offset) / brickLength);
        const float x0 = std::max(-halfWidth + offset + brickLength * b, -halfWidth - 0.02f);
        const float x1 = std::min(-halfWidth + offset + brickLength * (b + 1), halfWidth + 0.02f);
        const float centre = 0.5f * (x0 + x1);
        return 0.02f + 0.6f * (1 - std::abs(centre) / halfWidth) + 0.018f * c + 0.005f * std::fmod(b * 7 + c * 3, 5.0f);
    };
    auto field = [&](uint32_t frame, uint32_t vertex, int k) {
        float value;
        std::memcpy(&value, mesh->poses.data() + frame * mesh->poseBytes() + vertex * 16 + 4 * std::size_t(k), 4);
        return value;
    };
    int wrong = 0;
    for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
        uint32_t texcoord;
        std::memcpy(&texcoord, mesh->poses.data() + v * 16 + 12, 4);
        const float x = float(texcoord & 0xFFFF) / 65535 * 2 * halfWidth - halfWidth;
        const float y = 1 - 2 * float(texcoord >> 16) / 65535;
        const float s0 = start(x, y);
        const float rest = field(40, v, 2);
        for (uint32_t frame = 0; frame < 41; ++frame) {
            const float s = std::clamp((float(frame) / 40 - s0) / fall, 0.0f, 1.0f);
            if (std::abs(field(frame, v, 2) - rest - drop * (1 - s * s)) > 1e-4f) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace snoozle
