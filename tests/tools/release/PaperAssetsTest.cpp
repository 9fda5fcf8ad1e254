#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <numeric>

#include "gpu/Gpu.h"
#include "gpu/TextureLoader.h"
#include "render/BlenderMesh.h"
#include "tests/tools/release/MeshPicture.h"
#include "tools/collection/release/ReleaseAssets.h"
#include "tools/origami/OrigamiSheet.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, collection::Bytes>& files() {
    static const auto all = collection::release::paperAssets();
    return all;
}

BlenderMeshData mesh(const std::string& name) {
    const auto& bytes = files().at(name);
    auto data = BlenderMeshData::read(std::span<const uint8_t>(bytes));
    if (!data) throw std::runtime_error(name + " does not read as a mesh");
    return *data;
}

TEST(PaperAssets, EveryFileReadsBackWithinBudget) {
    EXPECT_EQ(files().size(), 5u);
    std::size_t total = 0;
    for (const auto& [name, bytes] : files()) total += bytes.size();
    EXPECT_LE(total, std::size_t(2560) * 1024);

    for (const char* name : {"origami-v2.bin", "origami-studio.bin", "mirror-v2.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(mesh(name));
    }

    auto device = gpu::Device::systemDefault();
    ASSERT_TRUE(device);
    const gpu::TextureLoader loader(device);
    for (const char* name : {"paper-backing.png", "origami-light.png"}) {
        SCOPED_TRACE(name);
        const auto& bytes = files().at(name);
        const auto texture = loader.load(std::as_bytes(std::span(bytes)), {}, name);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->width(), 512u);
        EXPECT_EQ(texture->height(), 320u);
    }
}

// The studio sheet and the mirror start as the flat desktop itself: every vertex on the screen
// plane with its own screen place as its texture coordinate. Their last pose covers the screen and
// no pose blends into the next with a tear.
TEST(PaperAssets, StudioMeshesStartAsTheDesktopAndEndCovering) {
    for (const char* name : {"origami-studio.bin", "mirror-v2.bin"}) {
        SCOPED_TRACE(name);
        const auto data = mesh(name);
        float farthest = 0;
        for (const auto& point : testing::pointsOf(data, 0)) {
            farthest = std::max(farthest, std::abs(point.z));
            const float u = std::clamp((point.x + 1.6f) / 3.2f, 0.0f, 1.0f), v = std::clamp((1 - point.y) / 2, 0.0f, 1.0f);
            EXPECT_NEAR(point.u, u, 1e-4f);
            EXPECT_NEAR(point.v, v, 1e-4f);
        }
        EXPECT_EQ(farthest, 0.0f);
        EXPECT_GE(testing::drawMesh(data, 0.0f, 160, 100).covered, 0.999);
        EXPECT_GE(testing::drawMesh(data, 1.0f, 160, 100).covered, 0.999);
        float lifted = 0;
        for (const auto& point : testing::pointsAt(data, 0.5f)) lifted = std::max(lifted, std::abs(point.z));
        EXPECT_GT(lifted, 0.05f) << "the sheet does not move";
        EXPECT_GE(testing::smallestBlendedArea(data), 0.95);
    }
}

// The mirror's tiles land exactly on their own places: after the last pose every tile covers the
// triangle it started on.
TEST(PaperAssets, MirrorTilesLandOnTheirOwnPlaces) {
    const auto data = mesh("mirror-v2.bin");
    const auto first = testing::pointsOf(data, 0), last = testing::pointsOf(data, data.frameCount - 1);
    for (std::size_t t = 0; t + 2 < data.indices.size(); t += 3) {
        for (int c = 0; c < 3; ++c) {
            const auto& q = last[data.indices[t + c]];
            bool onACorner = false;
            for (int k = 0; k < 3; ++k) {
                const auto& r = first[data.indices[t + k]];
                onACorner = onACorner || (q.x == r.x && q.y == r.y && q.z == r.z);
            }
            EXPECT_TRUE(onACorner) << "tile " << t / 3;
        }
    }
}

// The origami sheet keeps the built-in sheet's poses; a mat lies behind it, below every flap, so
// that the folded packet covers the screen with the mat round it.
TEST(PaperAssets, OrigamiIsTheBuiltInSheetOnAMat) {
    const auto data = mesh("origami-v2.bin");
    const auto sheet = origami::sheet();
    ASSERT_EQ(data.vertexCount, sheet.rest.size() + 4);
    ASSERT_EQ(data.frameCount, uint32_t(origami::sheetPoseCount));
    EXPECT_TRUE(std::equal(sheet.indices.begin(), sheet.indices.end(), data.indices.begin()));
    float lowestSheet = std::numeric_limits<float>::max(), highestMat = -std::numeric_limits<float>::max();
    for (uint32_t pose = 0; pose < data.frameCount; ++pose) {
        const auto points = testing::pointsOf(data, pose);
        const float p = float(pose) / float(data.frameCount - 1);
        for (std::size_t v = 0; v < points.size(); ++v) {
            if (v < sheet.rest.size()) {
                const auto expected = origami::sheetPose(sheet, v, p);
                ASSERT_EQ(points[v].x, expected.x);
                ASSERT_EQ(points[v].y, expected.y);
                ASSERT_EQ(points[v].z, expected.z);
                lowestSheet = std::min(lowestSheet, points[v].z);
            } else {
                highestMat = std::max(highestMat, points[v].z);
            }
        }
    }
    EXPECT_LT(highestMat, lowestSheet - 0.2f);
    EXPECT_GE(testing::drawMesh(data, 1.0f, 160, 100, true).covered, 0.999);
    EXPECT_GE(testing::smallestBlendedArea(data), 0.95);
}

}  // namespace
}  // namespace snoozle
