// The ball styles' pictures: they load as the catalog renderer loads them, and their seams and
// panels lie where the meshes' panels meet when shut.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "gpu/Gpu.h"
#include "gpu/TextureLoader.h"
#include "render/BlenderMesh.h"
#include "tests/tools/release/MeshPicture.h"
#include "tools/collection/release/ReleaseAssets.h"
#include "tools/collection/release/ReleaseMeshes.h"

namespace snoozle {
namespace {

struct Pixels {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* at(float u, float v) const {
        const uint32_t x = std::min(width - 1, uint32_t(u * float(width)));
        const uint32_t y = std::min(height - 1, uint32_t(v * float(height)));
        return rgba.data() + (std::size_t(y) * width + x) * 4;
    }
    float luminance(float u, float v) const {
        const uint8_t* p = at(u, v);
        return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
    }
};

const std::map<std::string, collection::Bytes>& files() {
    static const auto all = collection::release::ballAssets();
    return all;
}

class BallAssetsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { device = gpu::Device::systemDefault(); }
    static void TearDownTestSuite() { device.reset(); }

    // The file through the renderer's texture loader, read back (level 0).
    static Pixels loaded(const std::string& name, bool sRGB) {
        const auto& bytes = files().at(name);
        gpu::TextureLoader::Options options;
        options.sRGB = sRGB;
        options.generateMipmaps = true;
        options.originTopLeft = true;
        const auto texture = gpu::TextureLoader(device).load(
            std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()), options, name);
        Pixels pixels{texture->width(), texture->height(), {}};
        pixels.rgba.resize(std::size_t(pixels.width) * pixels.height * 4);
        EXPECT_TRUE(texture->getBytes(pixels.rgba.data(), pixels.width * 4,
                                      gpu::Region::make2D(0, 0, pixels.width, pixels.height), 0));
        return pixels;
    }

    static inline std::shared_ptr<gpu::Device> device;
};

BlenderMeshData mesh(const std::string& name) {
    static const auto meshes = collection::release::releaseMeshes();
    auto read = BlenderMeshData::read(std::span<const uint8_t>(meshes.at(name)));
    if (!read) throw std::runtime_error(name + " does not read");
    return *read;
}

// The closed places of a mesh's vertices, and how many vertices share each: panels meet where
// two lattices share a place.
struct Places {
    std::vector<testing::MeshPoint> points;
    std::map<std::pair<float, float>, int> shared;
    explicit Places(const BlenderMeshData& m) : points(testing::pointsOf(m, 0)) {
        for (const auto& p : points) ++shared[{p.u, p.v}];
    }
    bool onSeam(const testing::MeshPoint& p) const { return shared.at({p.u, p.v}) > 1; }
};

float screenDistance(const testing::MeshPoint& a, const testing::MeshPoint& b) {
    return std::hypot((a.u - b.u) * 3.2f, (a.v - b.v) * 2.0f);
}

TEST_F(BallAssetsTest, EveryPictureLoadsAsTheRendererLoadsIt) {
    struct Case {
        const char* file;
        bool sRGB;
    };
    // Camera paint in sRGB, lights and detail maps as stored.
    for (const Case& c : {Case{"basketball-v2.jpg", true}, Case{"basketball-v2.jpg", false},
                          Case{"basketball-v2-light.png", false}, Case{"basketball-pro-grain.png", false},
                          Case{"football.jpg", true}, Case{"football.jpg", false}, Case{"football-light.png", false}}) {
        SCOPED_TRACE(c.file);
        const Pixels pixels = loaded(c.file, c.sRGB);
        EXPECT_EQ(pixels.width, 512u);
        EXPECT_EQ(pixels.height, 320u);
    }
    EXPECT_EQ(files().size(), 5u);
    std::size_t total = 0;
    for (const auto& [name, bytes] : files()) total += bytes.size();
    EXPECT_LE(total, std::size_t(2) << 20);
}

// A light map multiplies the paint by twice its value: on average it neither darkens nor burns out.
TEST_F(BallAssetsTest, LightsKeepThePaintAsPaintedOnAverage) {
    for (const char* name : {"basketball-v2-light.png", "football-light.png"}) {
        SCOPED_TRACE(name);
        const Pixels light = loaded(name, false);
        double sum = 0;
        for (std::size_t i = 0; i < light.rgba.size(); i += 4) sum += light.rgba[i + 1];
        const double mean = sum / double(light.rgba.size() / 4) / 255.0;
        EXPECT_GT(mean, 0.38);
        EXPECT_LT(mean, 0.6);
    }
}

TEST_F(BallAssetsTest, LeatherSeamsRunWhereThePanelsMeet) {
    const Pixels paint = loaded("basketball-v2.jpg", false);
    // The studio mesh parts the leather along every painted seam, the plain one along the main seams.
    std::vector<testing::MeshPoint> seams;
    for (const char* name : {"basketball-v2.bin", "basketball-pro.bin"}) {
        SCOPED_TRACE(name);
        const Places places(mesh(name));
        std::size_t inside = 0;
        for (const auto& p : places.points) {
            if (!places.onSeam(p)) continue;
            seams.push_back(p);
            if (p.u < 0.01f || p.u > 0.99f || p.v < 0.01f || p.v > 0.99f) continue;
            EXPECT_LT(paint.luminance(p.u, p.v), 40) << p.u << ", " << p.v;
            ++inside;
        }
        EXPECT_GT(inside, 40u);
    }
    // Away from every seam: orange leather.
    int leather = 0;
    for (const auto& p : Places(mesh("basketball-v2.bin")).points) {
        bool far = true;
        for (const auto& s : seams) far = far && screenDistance(p, s) > 0.08f;
        if (!far || p.u <= 0 || p.u >= 1 || p.v <= 0 || p.v >= 1) continue;
        const uint8_t* c = paint.at(p.u, p.v);
        EXPECT_TRUE(c[0] > 150 && c[0] > c[1] + 40 && c[1] > c[2]) << p.u << ", " << p.v;
        ++leather;
    }
    EXPECT_GT(leather, 100);
}

TEST_F(BallAssetsTest, StitchedPanelsAreBlackAmongWhiteAndSeamedAtTheirCorners) {
    const Pixels paint = loaded("football.jpg", false);
    for (const char* name : {"football.bin", "football-v2.bin"}) {
        SCOPED_TRACE(name);
        const Places places(mesh(name));
        // Each panel's middle is the one place no other vertex shares (places beyond the screen
        // are pressed onto its border); its corners are shared places a panel's size from it.
        std::vector<std::pair<testing::MeshPoint, bool>> middles;
        for (const auto& p : places.points) {
            if (places.onSeam(p) || p.u <= 0 || p.u >= 1 || p.v <= 0 || p.v >= 1) continue;
            const float l = paint.luminance(p.u, p.v);
            EXPECT_TRUE(l < 70 || l > 180) << "middle " << p.u << ", " << p.v << ": " << l;
            middles.push_back({p, l < 70});
        }
        int corners = 0;
        for (const auto& p : places.points) {
            if (!places.onSeam(p) || p.u < 0.01f || p.u > 0.99f || p.v < 0.01f || p.v > 0.99f) continue;
            float nearest = 1e9f;
            for (const auto& m : middles) nearest = std::min(nearest, screenDistance(p, m.first));
            if (nearest < 0.22f || nearest > 0.26f) continue;
            EXPECT_LT(paint.luminance(p.u, p.v), 60) << "corner " << p.u << ", " << p.v;
            ++corners;
        }
        EXPECT_GT(corners, 100);
        ASSERT_GT(middles.size(), 30u);
        int black = 0;
        for (std::size_t i = 0; i < middles.size(); ++i) {
            black += middles[i].second;
            for (std::size_t j = i + 1; j < middles.size(); ++j)
                if (middles[i].second && middles[j].second) {
                    EXPECT_GT(screenDistance(middles[i].first, middles[j].first), 0.5f) << "two black panels touch";
                }
        }
        EXPECT_NEAR(double(black) / double(middles.size()), 1.0 / 3.0, 0.06);
    }
}

// The studio grain's pebbles repeat across the picture, so that a tiled grain shows no edge.
TEST_F(BallAssetsTest, PebbleGrainRepeatsWithoutAnEdge) {
    const Pixels grain = loaded("basketball-pro-grain.png", false);
    auto red = [&](uint32_t x, uint32_t y) { return int(grain.rgba[(std::size_t(y) * grain.width + x) * 4]); };
    // The step from the last column to the first against the steps across other cell boundaries
    // (every 64 pixels the cells' edges fall between two pixels, as they do at the picture's edge).
    double wrap = 0, inside = 0;
    for (uint32_t y = 0; y < grain.height; ++y) {
        wrap += std::abs(red(grain.width - 1, y) - red(0, y));
        for (uint32_t x = 64; x < grain.width; x += 64) inside += std::abs(red(x, y) - red(x - 1, y));
    }
    EXPECT_LT(wrap, 1.5 * inside / (grain.width / 64 - 1));
    wrap = inside = 0;
    for (uint32_t x = 0; x < grain.width; ++x) {
        wrap += std::abs(red(x, grain.height - 1) - red(x, 0));
        for (uint32_t y = 64; y < grain.height; y += 64) inside += std::abs(red(x, y) - red(x, y - 1));
    }
    EXPECT_LT(wrap, 1.5 * inside / (grain.height / 64 - 1));
}

}  // namespace
}  // namespace snoozle
