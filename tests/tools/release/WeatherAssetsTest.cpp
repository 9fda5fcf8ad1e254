// The weather styles' generated files read back through the renderer's own readers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "effects/WeatherPlate.h"
#include "gpu/Gpu.h"
#include "gpu/TextureLoader.h"
#include "render/BlenderMesh.h"
#include "render/FestoonPose.h"
#include "render/GarlandSway.h"
#include "tools/collection/release/ReleaseAssets.h"
#include "tools/collection/release/ReleasePlates.h"

namespace snoozle {
namespace {

using collection::Bytes;

// Builds the weather files once, keeps them for the whole run and checks them with the code that
// loads them in use: pictures through the texture loader, plates and the mesh through their own
// readers, and raw tables as lists of four floats. Tests fetch a file by name and compare a
// table's byte size with its sampler's before sampling it. The position tests then look at the two
// ends of the movement, progress 0 and 1, where the hangings must be out of sight and in place.
// The last test generates everything again and compares it with the kept copy.
const std::map<std::string, Bytes>& files() {
    static const auto all = collection::release::weatherAssets();
    return all;
}

// Throws with the name when a file is absent, so the running test fails readably instead of
// dereferencing the end iterator. The reference stays valid because the map behind it is static.
const Bytes& file(const std::string& name) {
    const auto it = files().find(name);
    if (it == files().end()) throw std::runtime_error("no " + name);
    return it->second;
}

// A record is 16 bytes, and the division drops a shorter tail: 40 bytes give 2 records. Check the
// table's size first, as a cut-off tail goes unnoticed here.
std::vector<Float4> records(const Bytes& bytes) {
    std::vector<Float4> out(bytes.size() / 16);
    std::memcpy(out.data(), bytes.data(), out.size() * 16);
    return out;
}

TEST(WeatherAssets, EveryPictureLoadsAtItsSize) {
    struct Case {
        const char* name;
        uint32_t width, height;
    };
    const Case cases[] = {
        {"sandstorm-v3-grain.png", 256, 256}, {"sandstorm-v3-bed.png", 512, 256}, {"spruce-v2.motion.png", 256, 160},
        {"festoon-glass.png", 128, 128},      {"festoon-cover.png", 64, 64},      {"festoon-rail.png", 256, 32},
    };
    auto device = gpu::Device::systemDefault();
    ASSERT_TRUE(device);
    const gpu::TextureLoader loader(device);
    std::size_t total = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes& bytes = file(c.name);
        total += bytes.size();
        const auto texture = loader.newTexture(std::as_bytes(std::span(bytes)), {});
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->width(), c.width);
        EXPECT_EQ(texture->height(), c.height);
    }
    // PNG files add nothing here because the loop above has already counted the listed pictures;
    // the budget covers pictures and tables together.
    for (const auto& [name, bytes] : files()) total += name.ends_with(".png") ? 0 : bytes.size();
    EXPECT_LE(total, std::size_t(5) << 19);  // 2.5 MiB
}

// The rows route needs the plate and glow of equal length, their steps dividing the table's 120.
TEST(WeatherAssets, GarlandPlatesFitTheRowTable) {
    const auto plates = collection::release::releasePlates();
    const auto plate = WeatherPlateData::read(std::span<const uint8_t>(plates.at("garland.plate")));
    const auto glow = WeatherPlateData::read(std::span<const uint8_t>(plates.at("garland-glow.plate")));
    ASSERT_TRUE(plate && glow);
    EXPECT_EQ(plate->slices.size(), glow->slices.size());
    // A plate of n frames has n - 1 steps. With 41 frames, 120 % 40 is 0 and each step spans 3
    // table steps; with 42, 120 % 41 leaves 38 and frames would fall between table rows.
    EXPECT_EQ(120 % (plate->slices.size() - 1), 0u) << plate->slices.size() << " frames";
}

// The cords hang above the screen before the strands drop in, and from inside it, downward, once
// they have.
TEST(WeatherAssets, GarlandRowsDropIntoPlace) {
    const Bytes& bytes = file("garland-rows.f32");
    ASSERT_EQ(bytes.size(), GarlandSway::tableBytes);
    const auto table = records(bytes);
    // Rows are measured on a 1600 by 1000 screen with y growing downward, so a negative y at both
    // ends of a cord puts it above the top edge.
    for (const auto& row : GarlandSway::sample(table, 0.0f)) {
        EXPECT_LT(row[1], 0.0f);
        EXPECT_LT(row[3], 0.0f);
    }
    for (const auto& row : GarlandSway::sample(table, 1.0f)) {
        EXPECT_GT(row[0], 0.0f);
        EXPECT_LT(row[0], 1600.0f);
        EXPECT_GT(row[1], 0.0f);
        EXPECT_GT(row[3], row[1]);
        EXPECT_LT(row[3], 1000.0f);
    }
    // The wire points between the cords stay in place too.
    for (std::size_t strand = 0; strand < 3; ++strand)
        for (std::size_t k = 0; k < 17; ++k) {
            // A step holds 3 strands of 23 records, 69 in all, so step 120 starts at record 8280.
            // Strand 2, point 16 is therefore record 8280 + 46 + 16 = 8342.
            const auto& point = table[120 * 69 + strand * 23 + k];
            EXPECT_GT(point[1], 0.0f);
            EXPECT_LT(point[1], 1000.0f);
        }
}

// The festoon lamps hang above the screen at the start and on it at the end, in the table and in
// the mesh alike.
TEST(WeatherAssets, FestoonLampsDropIntoPlace) {
    const Bytes& tracks = file("festoon-pivots.f32");
    ASSERT_EQ(tracks.size(), FestoonPose::tableBytes);
    const auto table = records(tracks);
    const std::vector<float> angles(15, 0.0f);
    const auto start = FestoonPose::sample(table, 0.0f, 0.0f, 1.6f, angles);
    const auto end = FestoonPose::sample(table, 1.0f, 0.0f, 1.6f, angles);
    for (int j = 0; j < FestoonPose::lampCount; ++j) {
        if (j == 9) continue;  // passed through unswung
        SCOPED_TRACE(j);
        // Here y grows upward and the screen runs from -1 to 1, with x from -1.6 to 1.6, so above
        // the screen means y over 1, the opposite sign to the garland rows.
        EXPECT_GT(start[std::size_t(120 + j)][1], 1.0f);
        EXPECT_LT(std::abs(end[std::size_t(120 + j)][0]), 1.6f);
        EXPECT_LT(std::abs(end[std::size_t(120 + j)][1]), 1.0f);
    }

    const auto mesh = BlenderMeshData::read(std::span<const uint8_t>(file("festoon-g50.bin")));
    ASSERT_TRUE(mesh);
    // Vertices take 16 bytes and y is the second float, so vertex 2 of a pose has its y at byte
    // 36. Copying the bytes avoids a misaligned float read.
    auto y = [&](uint32_t pose, uint32_t vertex) {
        float value;
        std::memcpy(&value, mesh->poses.data() + pose * mesh->poseBytes() + vertex * 16 + 4, 4);
        return value;
    };
    for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
        EXPECT_GT(y(0, v), 1.0f);
        EXPECT_LT(std::abs(y(mesh->frameCount - 1, v)), 1.0f);
    }
}

TEST(WeatherAssets, TwoRunsGiveTheSameBytes) { EXPECT_EQ(collection::release::weatherAssets(), files()); }

}  // namespace
}  // namespace snoozle
