#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "render/BlenderMesh.h"
#include "tests/tools/release/MeshPicture.h"
#include "tools/collection/release/ReleaseMeshes.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
using collection::release::releaseMeshes;

const std::map<std::string, collection::Bytes>& files() {
    static const auto all = releaseMeshes();
    return all;
}

// The mesh files alone.
std::map<std::string, collection::Bytes> meshes() {
    std::map<std::string, collection::Bytes> bins;
    for (const auto& [name, bytes] : files())
        if (fs::path(name).extension() == ".bin") bins.emplace(name, bytes);
    return bins;
}

BlenderMeshData parsed(const collection::Bytes& bytes) {
    auto mesh = BlenderMeshData::read(std::span<const uint8_t>(bytes));
    if (!mesh) throw std::runtime_error("mesh does not read");
    return *mesh;
}

TEST(ReleaseMeshes, EveryFileIsACatalogMeshThatReadsBackWithinBudget) {
    // The mesh files the catalog renderer names.
    const std::set<std::string> named = {
        "blood-v2.bin", "mirror-v2.bin", "zipper.bin", "venom.bin", "basketball-v2.bin", "football.bin",
        "lord-of-the-rings.bin", "blast-doors-v2.bin", "ghostbusters.bin", "blinds-studio.bin",
        "zipper-studio.bin", "origami-studio.bin", "bricks-v2.bin", "blockfall-v2.bin", "basketball-pro.bin",
        "football-v2.bin", "origami-v2.bin", "cathedral-hinges.bin", "festoon-g50.bin",
        // Track files beside the meshes that are loaded with one.
        "blood-v2.drops", "venom.motion"};
    std::size_t total = 0;
    ASSERT_FALSE(meshes().empty());
    for (const auto& [name, bytes] : files()) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(named.count(name));
        total += bytes.size();
        if (fs::path(name).extension() != ".bin") continue;
        const auto mesh = BlenderMeshData::read(std::span<const uint8_t>(bytes));
        ASSERT_TRUE(mesh);
        EXPECT_GE(mesh->frameCount, 21u);
        EXPECT_EQ(mesh->indexCount % 3, 0u);
        EXPECT_LE(bytes.size(), std::size_t(4) << 20);
    }
    // The meshes' share of the release folder's 64 MiB.
    EXPECT_LE(total, std::size_t(24) << 20);
}

// The meshes loaded with a track file get one that splits exactly their index list.
TEST(ReleaseMeshes, TrackFilesCoverTheirMeshes) {
    for (const auto& [mesh, extension] : {std::pair{"blood-v2", ".drops"}, {"venom", ".motion"}}) {
        SCOPED_TRACE(mesh);
        const auto& bin = files().at(std::string(mesh) + ".bin");
        const auto& json = files().at(std::string(mesh) + extension);
        const auto timing = MeshTiming::decode(std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
        ASSERT_TRUE(timing);
        EXPECT_TRUE(timing->covers(parsed(bin).indexCount));
        // Read from disk as the renderer does, the pair loads together.
        const fs::path folder = fs::path(SNOOZLE_RELEASE_STRIPS_DIR) / "tracks";
        fs::create_directories(folder);
        for (const auto& [name, bytes] : {std::pair{std::string(mesh) + ".bin", bin}, {std::string(mesh) + extension, json}}) {
            std::ofstream out(folder / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        const auto loaded = BlenderMeshData::read(folder / (std::string(mesh) + ".bin"), std::string_view(extension).substr(1));
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(loaded->timing);
    }
}

TEST(ReleaseMeshes, TwoRunsGiveTheSameBytes) { EXPECT_EQ(releaseMeshes(), files()); }

// Pose 0 leaves the desktop in view, the last pose covers it; the strips for review are written
// into the build tree.
TEST(ReleaseMeshes, OpenAtTheStartShutAtTheEnd) {
    const fs::path folder = SNOOZLE_RELEASE_STRIPS_DIR;
    fs::create_directories(folder);
    constexpr int width = 320, height = 200;
    for (const auto& [name, bytes] : meshes()) {
        SCOPED_TRACE(name);
        const auto mesh = parsed(bytes);
        QImage strip(5 * width + 4 * 4, height, QImage::Format_RGB32);
        strip.fill(Qt::black);
        QPainter painter(&strip);
        for (int i = 0; i < 5; ++i) {
            const float p = float(i) / 4;
            const auto picture = testing::drawMesh(mesh, p, width, height);
            painter.drawImage(i * (width + 4), 0, picture.image);
            if (i == 0) {
                EXPECT_LE(picture.covered, 0.002);
            } else if (i == 4) {
                EXPECT_GE(picture.covered, 0.999);
            }
        }
        painter.end();
        const fs::path file = folder / (fs::path(name).stem().string() + ".png");
        EXPECT_TRUE(strip.save(QString::fromStdString(file.string())));
    }
}

// No triangle in view may lose more than a twentieth of its area halfway between two poses.
TEST(ReleaseMeshes, NeighbouringPosesBlendWithoutTearing) {
    for (const auto& [name, bytes] : meshes()) {
        SCOPED_TRACE(name);
        EXPECT_GE(testing::smallestBlendedArea(parsed(bytes)), 0.95);
    }
}

}  // namespace
}  // namespace snoozle
