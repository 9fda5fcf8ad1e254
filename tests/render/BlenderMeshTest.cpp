/*
 * Tests animated meshes from the bytes of a file to the recorded draw calls. A small builder
 * produces a valid mesh file whose header can be made to disagree with its body, and the reader
 * must accept the good one and refuse the altered ones. The timing tests then split the mesh into
 * tracks and drive them with a clock whose time is set by hand, so positions and drops can be
 * worked out exactly. The last tests turn the data into GPU buffers and compare the recorded
 * commands, or the buffer contents on a Vulkan device.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "gpu/RecordingDevice.h"
#include "render/BlenderMesh.h"
#include "render/EffectMotion.h"
#include "tests/support/TempDir.h"

using namespace snoozle;

namespace {

// Writes the lowest byte first, so 0x40000001 becomes 01 00 00 40 whatever the byte order of the
// host.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void putFloat(std::vector<uint8_t>& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(out, u);
}

// The optional fields change only the count written in the header, while the body still follows
// `vertices`, `frames` and `indices`. That is how a test makes the two disagree. Changing `frames`
// or `indices` themselves keeps the file consistent.
struct Mesh {
    uint32_t vertices = 4;
    uint32_t frames = 3;
    std::vector<uint32_t> indices{0, 1, 2, 2, 3, 0, 1, 2, 3};
    std::optional<uint32_t> indexCountField;
    std::optional<uint32_t> vertexCountField;
    std::optional<uint32_t> frameCountField;

    // With the defaults the header is 40 bytes: 4 of magic, 12 of counts and 24 of colour floats.
    // Then come 36 bytes of indices and 192 of poses (4 vertices x 3 frames x 4 floats x 4 bytes),
    // 268 in total.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out{'M', 'C', 'V', '1'};
        put32(out, vertexCountField.value_or(vertices));
        put32(out, indexCountField.value_or(uint32_t(indices.size())));
        put32(out, frameCountField.value_or(frames));
        for (float f : {0.1f, 0.2f, 0.3f, 0.9f, 0.8f, 0.7f}) putFloat(out, f);
        for (uint32_t i : indices) put32(out, i);
        for (uint32_t k = 0; k < vertices * frames * 4; ++k) putFloat(out, float(k));
        return out;
    }
};

}  // namespace

TEST(BlenderMeshTest, ReadsAGoodFile) {
    const auto data = BlenderMeshData::read(Mesh{}.bytes());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->vertexCount, 4u);
    EXPECT_EQ(data->indexCount, 9u);
    EXPECT_EQ(data->frameCount, 3u);
    // One pose is 4 vertices of 16 bytes, hence 64, and three poses make 192.
    EXPECT_EQ(data->poseBytes(), 64u);
    EXPECT_EQ(data->poses.size(), 192u);
    EXPECT_EQ(data->indices, (std::vector<uint32_t>{0, 1, 2, 2, 3, 0, 1, 2, 3}));
    // The file stores three floats for each colour. The reader supplies the fourth, 0 for the
    // material and 1 for the tint.
    EXPECT_EQ(data->material, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0}));
    EXPECT_EQ(data->tint, (std::array<float, 4>{0.9f, 0.8f, 0.7f, 1}));
    float second;
    std::memcpy(&second, data->poses.data() + 4, 4);
    // The builder fills the poses with 0, 1, 2 and so on, so the float at byte 4 must be 1.
    EXPECT_EQ(second, 1.0f);
}

TEST(BlenderMeshTest, RejectsBadFiles) {
    const auto good = Mesh{}.bytes();
    // One byte short and one byte long are both refused, so the file size must match the counts
    // exactly and not merely be large enough.
    const std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    auto longer = good;
    longer.push_back(0);
    auto magic = good;
    magic[3] = '2';
    const std::vector<uint8_t> header(good.begin(), good.begin() + 40);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Starts from a fresh good mesh each time, so each case built with it differs only by its own
    // change.
    auto with = [](auto change) {
        Mesh m;
        change(m);
        return m.bytes();
    };
    // The numbers are picked to wrap. 0x40000001 indices need 0x100000004 bytes, which 32 bits cut
    // to 4. 0x80000000 vertices times as many frames times 16 is 2^66, which is 0 in 64 bits.
    // 0x10000000 squared times 16 is 2^60, which fits 64 bits but is 0 in 32. "one pose" has a
    // consistent size and is refused because blending needs two poses.
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {'M'}},
        {"header only", header},
        {"truncated", truncated},
        {"one byte long", longer},
        {"magic", magic},
        {"no vertices", with([](Mesh& m) { m.vertexCountField = 0; })},
        {"no indices", with([](Mesh& m) { m.indexCountField = 0; })},
        {"one pose", with([](Mesh& m) { m.frames = 1; })},
        {"index past the vertices", with([](Mesh& m) { m.indices[4] = 4; })},
        {"huge index", with([](Mesh& m) { m.indices[0] = 0xFFFFFFFF; })},
        // Counts whose products overflow 32 and 64 bits must not wrap into a match.
        {"index count overflow", with([](Mesh& m) { m.indexCountField = 0x40000001; })},
        {"pose product overflow", with([](Mesh& m) { m.vertexCountField = 0x80000000; m.frameCountField = 0x80000000; })},
        {"pose product wraps to size",
         with([](Mesh& m) { m.vertexCountField = 0x10000000; m.frameCountField = 0x10000000; })},
        {"vertex count wrong", with([](Mesh& m) { m.vertexCountField = 5; })},
    };
    for (const auto& c : cases) EXPECT_FALSE(BlenderMeshData::read(c.bytes)) << c.name;
}

// Progress is clamped to 0..1 and scaled by the number of gaps between poses: 0.75 with 3 poses is
// 1.5, so pose 1 and fraction 0.5. Full progress gives the last gap with fraction 1, not the last
// pose with fraction 0, because drawing also binds the pose after the returned one.
TEST(BlenderMeshTest, PoseOfProgress) {
    EXPECT_EQ(BlenderMeshData::poseOf(0, 3), (std::pair<uint32_t, float>{0, 0}));
    EXPECT_EQ(BlenderMeshData::poseOf(1, 3), (std::pair<uint32_t, float>{1, 1}));
    EXPECT_EQ(BlenderMeshData::poseOf(0.75f, 3), (std::pair<uint32_t, float>{1, 0.5f}));
    EXPECT_EQ(BlenderMeshData::poseOf(1.5f, 2), (std::pair<uint32_t, float>{0, 1}));
    EXPECT_EQ(BlenderMeshData::poseOf(-1, 5), (std::pair<uint32_t, float>{0, 0}));
}

TEST(BlenderMeshTest, TimingRules) {
    struct Case {
        const char* name;
        const char* json;
        bool accepted;
    };
    // The mesh has 9 indices, so the track counts must be positive multiples of 3 that add up to
    // 9. The split 3 and 6 passes while 6 and 3 does not. Stops need at least two increasing
    // values no higher than 1, and a null counts as absent. A release needs a gravity above 0, but
    // its exit speed may be left out.
    const Case cases[] = {
        {"stops and release", R"({"duration":2,"gravity":3,"tracks":[{"count":3},{"count":6,"stops":[0.2,0.5]}]})", true},
        {"first track of 6", R"({"duration":2,"tracks":[{"count":6},{"count":3}]})", false},
        {"counts short", R"({"duration":2,"tracks":[{"count":3},{"count":3}]})", false},
        {"counts long", R"({"duration":2,"tracks":[{"count":3},{"count":9}]})", false},
        {"not a multiple of 3", R"({"duration":2,"tracks":[{"count":3},{"count":4},{"count":2}]})", false},
        {"zero count", R"({"duration":2,"tracks":[{"count":3},{"count":0},{"count":6}]})", false},
        {"negative count", R"({"duration":2,"tracks":[{"count":3},{"count":-3},{"count":9}]})", false},
        {"fractional count", R"({"duration":2,"tracks":[{"count":3},{"count":6.5}]})", false},
        {"duration 0", R"({"duration":0,"tracks":[{"count":3},{"count":6}]})", false},
        {"no duration", R"({"tracks":[{"count":3},{"count":6}]})", false},
        {"no tracks", R"({"duration":1,"tracks":[]})", false},
        {"release without gravity", R"({"duration":2,"tracks":[{"count":3},{"count":6,"release":0.5}]})", false},
        {"release, null gravity", R"({"duration":2,"gravity":null,"tracks":[{"count":3},{"count":6,"release":0.5}]})", false},
        {"release, gravity 0", R"({"duration":2,"gravity":0,"tracks":[{"count":3},{"count":6,"release":0.5}]})", false},
        {"release above 1", R"({"duration":2,"gravity":1,"tracks":[{"count":3},{"count":6,"release":1.5}]})", false},
        {"release, no exit speed", R"({"duration":2,"gravity":1,"tracks":[{"count":3},{"count":6,"release":0.5}]})", true},
        {"one stop", R"({"duration":2,"tracks":[{"count":3},{"count":6,"stops":[0.5]}]})", false},
        {"stops not increasing", R"({"duration":2,"tracks":[{"count":3},{"count":6,"stops":[0.5,0.5]}]})", false},
        {"stop above 1", R"({"duration":2,"tracks":[{"count":3},{"count":6,"stops":[0.5,1.2]}]})", false},
        {"null stops", R"({"duration":2,"tracks":[{"count":3},{"count":6,"stops":null}],"other":1})", true},
        {"stop not a number", R"({"duration":2,"tracks":[{"count":3},{"count":6,"stops":[0.1,"x"]}]})", false},
        {"not json", R"({"duration":2,)", false},
    };
    for (const auto& c : cases) {
        const auto timing = MeshTiming::decode(c.json);
        // A case may be refused while decoding or by covers(). The test does not tell which, and
        // the && keeps covers() from being called on an empty result.
        EXPECT_EQ(timing && timing->covers(9), c.accepted) << c.name;
    }
}

TEST(BlenderMeshTest, ReadsTimingBesideTheMesh) {
    test::TempDir dir;
    const auto file = dir.path() / "drops-v2.bin";
    const auto bytes = Mesh{}.bytes();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_TRUE(BlenderMeshData::read(file));
    // Asking for timing makes it mandatory. Its path is the mesh path with the extension replaced,
    // here drops-v2.drops.
    EXPECT_FALSE(BlenderMeshData::read(file, "drops"));  // missing timing file fails the mesh
    std::ofstream(dir.path() / "drops-v2.drops") << R"({"duration":2,"gravity":3,"tracks":[{"count":3},{"count":6}]})";
    const auto mesh = BlenderMeshData::read(file, "drops");
    ASSERT_TRUE(mesh);
    ASSERT_TRUE(mesh->timing);
    EXPECT_EQ(mesh->timing->tracks.size(), 2u);
    std::ofstream(dir.path() / "drops-v2.motion") << R"({"duration":2,"tracks":[{"count":9}]})";
    // This timing file exists, but its single track of 9 is refused, and that too fails the whole
    // mesh.
    EXPECT_FALSE(BlenderMeshData::read(file, "motion"));
}

TEST(BlenderMeshTest, PlanWithoutClockIgnoresTiming) {
    auto mesh = *BlenderMeshData::read(Mesh{}.bytes());
    mesh.timing = MeshTiming::decode(R"({"duration":2,"gravity":3,"tracks":[{"count":3},{"count":6,"release":0.5}]})");
    // Without a clock the tracks are ignored and the mesh is one draw of all 9 indices, posed
    // straight from the progress: 0.75 x 2 gaps = 1.5.
    const auto draws = mesh.plan(0.75f, nullptr);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].indexCount, 9u);
    EXPECT_EQ(draws[0].poseIndex, 1u);
    EXPECT_FLOAT_EQ(draws[0].fraction, 0.5f);
}

TEST(BlenderMeshTest, ReleasedTrackRunsOnAndDrops) {
    auto mesh = *BlenderMeshData::read(Mesh{}.bytes());
    mesh.timing = MeshTiming::decode(
        R"({"duration":2,"gravity":4,"tracks":[{"count":3},{"count":3,"release":0.5,"exitSpeed":1},{"count":3,"stops":[0.5,0.9],"release":0.1}]})");
    ASSERT_TRUE(mesh.timing->covers(9));
    LiveEffectClock clock(FoldStyle::Case::agent, 0);
    clock.now = 0;
    clock.pose(0.5f);
    auto draws = mesh.plan(0.5f, &clock);
    ASSERT_EQ(draws.size(), 3u);
    // A track starts where the counts before it end, at 3 and then at 3 + 3 = 6.
    EXPECT_EQ(draws[1].firstIndex, 3u);
    EXPECT_EQ(draws[2].firstIndex, 6u);
    ASSERT_TRUE(clock.lastFeed);
    EXPECT_EQ(clock.lastFeed->progress, 0.5f);

    // One second after passing 0.5 the released track reaches 1; its drop grows for one more second.
    clock.now = 1.0;
    clock.pose(0.5f);
    draws = mesh.plan(0.5f, &clock);
    // The release at 0.5 leaves half of the 2-second duration, so the track arrives after 1 second
    // although the progress fed in stays at 0.5. The end is pose 1 with fraction 1, and the drop
    // has not begun.
    EXPECT_EQ(draws[1].poseIndex, 1u);
    EXPECT_FLOAT_EQ(draws[1].fraction, 1.0f);
    EXPECT_FLOAT_EQ(draws[1].drop, 0.0f);
    clock.now = 1.5;
    clock.pose(0.5f);
    draws = mesh.plan(0.5f, &clock);
    // Half a second past the end: exit speed 1 x 0.5 plus half of gravity 4 x 0.25, which makes 1.
    EXPECT_FLOAT_EQ(draws[1].drop, 1.0f * 0.5f + 0.5f * 4 * 0.25f);
    clock.now = 5;
    clock.pose(0.5f);
    draws = mesh.plan(0.5f, &clock);
    // Four seconds have passed since the end, but the fall is capped at one second, giving 1 + 2 =
    // 3.
    EXPECT_FLOAT_EQ(draws[1].drop, 1.0f + 0.5f * 4);
    // The track with stops moves by them, not by its release.
    EXPECT_FLOAT_EQ(draws[2].poseIndex + draws[2].fraction, 2 * 0.9f);
    EXPECT_EQ(draws[0].drop, 0.0f);
}

namespace {

// Log lines of one recorded pass drawing the mesh.
std::vector<std::string> recordDraw(gpu::RecordingDevice& device, const BlenderMesh& mesh, float p,
                                    LiveEffectClock* clock) {
    auto library = device.makeStubLibrary({"meshVertex", "meshFragment"}, "Stub");
    gpu::RenderPipelineDescriptor pd;
    pd.label = "mesh";
    pd.vertexFunction = library->makeFunction("meshVertex");
    pd.fragmentFunction = library->makeFunction("meshFragment");
    pd.colorAttachments[0].pixelFormat = gpu::PixelFormat::BGRA8Unorm;
    auto pipeline = device.makeRenderPipeline(pd);
    auto target = device.makeTexture(gpu::TextureDescriptor{gpu::TextureType::Type2D, gpu::PixelFormat::BGRA8Unorm, 8,
                                                            8, 1, 1, gpu::TextureUsageRenderTarget,
                                                            gpu::StorageMode::Private});
    target->setLabel("target");
    auto queue = device.makeCommandQueue();
    // Clears what the setup logged, so only the pass itself remains. The loop below also drops the
    // begin, pipeline, end and commit lines by their prefix, leaving the calls that draw() makes.
    device.clearLog();
    auto buffer = queue->commandBuffer();
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    auto encoder = buffer->makeRenderCommandEncoder(pass);
    encoder->setRenderPipeline(pipeline);
    mesh.draw(*encoder, p, clock);
    encoder->endEncoding();
    EXPECT_TRUE(buffer->commit()) << buffer->error();
    buffer->waitUntilCompleted();
    std::vector<std::string> lines;
    for (const auto& line : device.log())
        if (line.rfind("commit", 0) != 0 && line.rfind("end", 0) != 0 && line.rfind("render begin", 0) != 0 &&
            line.rfind("pipeline", 0) != 0)
            lines.push_back(line);
    return lines;
}

}  // namespace

TEST(BlenderMeshTest, MakesLabelledBuffersAndDraws) {
    auto device = gpu::Device::makeRecording();
    test::TempDir dir;
    const auto file = dir.path() / "origami-v2.bin";
    const auto bytes = Mesh{}.bytes();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto mesh = BlenderMesh::load(*device, file);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->poses->label(), "origami-v2 poses");
    EXPECT_EQ(mesh->indices->label(), "origami-v2 triangles");
    EXPECT_EQ(mesh->poses->length(), 192u);
    EXPECT_EQ(mesh->indices->length(), 36u);
    EXPECT_EQ(mesh->poseBytes, 64u);

    const auto lines = recordDraw(*device, *mesh, 0.75f, nullptr);
    // Progress 0.75 falls halfway between poses 1 and 2, so the two vertex buffers start at 64 and
    // 128 bytes, and the fraction 0.5 travels in the material's fourth component.
    const std::vector<std::string> expected{
        "fragmentBytes 2 16 0.9 0.8 0.7 1",
        "vertexBytes 1 16 0.1 0.2 0.3 0.5",
        "fragmentBytes 1 16 0.1 0.2 0.3 0.5",
        "vertexBuffer 2 origami-v2 poses 64",
        "vertexBuffer 3 origami-v2 poses 128",
        "drawIndexed triangle 9 u32 origami-v2 triangles 0 1",
    };
    EXPECT_EQ(lines, expected);

    EXPECT_FALSE(BlenderMesh::load(*device, dir.path() / "missing.bin"));
}

TEST(BlenderMeshTest, DrawsTracksWithDropVectors) {
    auto device = gpu::Device::makeRecording();
    auto data = *BlenderMeshData::read(Mesh{}.bytes());
    data.timing = MeshTiming::decode(
        R"({"duration":2,"gravity":4,"tracks":[{"count":3},{"count":6,"release":0.5,"exitSpeed":1}]})");
    const auto mesh = BlenderMesh::make(*device, data, "drops");
    ASSERT_TRUE(mesh);
    LiveEffectClock clock(FoldStyle::Case::agent, 0);
    clock.now = 0;
    clock.pose(0.5f);
    // Draws once at time 0 with the progress at the release point and discards the lines. The
    // second draw, 1.5 seconds later, then finds the track half a second into its fall.
    recordDraw(*device, *mesh, 0.5f, &clock);
    clock.now = 1.5;
    clock.pose(0.5f);
    const auto lines = recordDraw(*device, *mesh, 0.5f, &clock);
    // One line serves the whole mesh and six follow for each track, from its drop vector to its
    // draw call. The second vector is 0 1, since 0.5 + 0.5 = 1, and its draw starts at byte 12,
    // after 3 indices of 4 bytes.
    ASSERT_EQ(lines.size(), 1u + 2 * 6);
    EXPECT_EQ(lines[1], "vertexBytes 4 8 0 0");
    EXPECT_EQ(lines[6], "drawIndexed triangle 3 u32 drops triangles 0 1");
    EXPECT_EQ(lines[7], "vertexBytes 4 8 0 1");
    EXPECT_EQ(lines[12], "drawIndexed triangle 6 u32 drops triangles 12 1");
}

TEST(BlenderMeshTest, BuffersOnTheVulkanDevice) {
    auto device = gpu::Device::systemDefault();
    if (!device) GTEST_SKIP() << "no Vulkan device";
    const auto data = BlenderMeshData::read(Mesh{}.bytes());
    ASSERT_TRUE(data);
    const auto mesh = BlenderMesh::make(*device, *data, "quad");
    ASSERT_TRUE(mesh);
    // The lengths are asserted before memcmp, which would otherwise read past a shorter buffer.
    ASSERT_EQ(mesh->indices->length(), 36u);
    EXPECT_EQ(std::memcmp(mesh->indices->contents(), data->indices.data(), 36), 0);
    ASSERT_EQ(mesh->poses->length(), data->poses.size());
    EXPECT_EQ(std::memcmp(mesh->poses->contents(), data->poses.data(), data->poses.size()), 0);
}
