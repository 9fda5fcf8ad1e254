/*
 * Checks the crystal effect from file bytes to recorded draw call. ferns() builds a valid file in
 * memory, writeCrystal() turns it into bytes and CrystalFernsData::read() either refuses them or
 * returns the parsed data. The drawing test passes that data to CrystalFerns::make() and compares
 * the text lines the recording device logs with the expected bindings, so no real GPU is needed.
 * Growth steps and the face index table are checked apart from any file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "effects/CrystalFerns.h"
#include "lid/FoldStyle.h"
#include "render/EffectMotion.h"
#include "tests/effects/RecordedPass.h"
#include "tools/collection/AssetWriters.h"

namespace snoozle {
namespace {

using collection::Bytes;
using collection::CrystalFile;

// Builds a file the reader accepts for n of 1 or more; tests then break one thing at a time. A
// blade takes 32 bytes, and the blade bytes count up modulo 256 so that a shifted read shows.
CrystalFile ferns(uint32_t n, bool withPane = true) {
    CrystalFile file;
    file.withPane = withPane;
    file.silver = {1, 2, 3, 4};
    file.optics = {0.5f, 0.25f, 0.125f, 2};
    file.pane = {9, 8, 7, 6};
    file.counts.resize(257);
    // The 257 counts rise evenly from 0 to n, one for each growth step 0 to 256. With n = 10,
    // counts[25] = 250 / 256 = 0, counts[26] = 260 / 256 = 1 and counts[256] = 10. The product is
    // taken in 64 bits so that a large n cannot wrap it.
    for (uint32_t k = 0; k < 257; ++k) file.counts[k] = uint32_t(uint64_t(n) * k / 256);
    for (uint32_t i = 0; i < n * 32; ++i) file.blades.push_back(uint8_t(i));
    return file;
}

TEST(CrystalFernsTest, ReaderRules) {
    struct Case {
        const char* name;
        Bytes file;
        bool accepted;
    };
    std::vector<Case> cases;
    cases.push_back({"CFN3, 10 blades", collection::writeCrystal(ferns(10)), true});
    cases.push_back({"CFN2, 1 blade", collection::writeCrystal(ferns(1, false)), true});
    // Magic 4, blade count 4, silver 16, optics 16 and 257 counts of 4 bytes make 1068; one blade
    // adds 32.
    EXPECT_EQ(cases.back().file.size(), 1100u);
    auto noBlades = ferns(1, false);
    noBlades.blades.clear();
    cases.push_back({"CFN2 of 1068 bytes, count 1", collection::writeCrystal(noBlades), false});
    EXPECT_EQ(cases.back().file.size(), 1068u);
    // With no blades the length of 1068 bytes is right for the count, so it is the count of zero
    // itself that gets refused.
    auto zero = ferns(0, false);
    cases.push_back({"CFN2 of 1068 bytes, count 0", collection::writeCrystal(zero), false});
    cases.push_back({"one byte more", collection::writeCrystal(ferns(1, false)), false});
    cases.back().file.push_back(0);
    cases.push_back({"one byte less", collection::writeCrystal(ferns(1, false)), false});
    cases.back().file.pop_back();
    auto decreasing = ferns(10);
    // For n = 10 entries 100 and 101 are both 3, so entry 100 becomes 4 and the table falls back
    // to 3 after it. The last entry stays 10.
    decreasing.counts[100] = decreasing.counts[101] + 1;
    cases.push_back({"decreasing counts", collection::writeCrystal(decreasing), false});
    auto lastDiffers = ferns(10);
    // Entry 255 is 2550 / 256 = 9, so the table still never decreases; it just ends at 9 instead
    // of the 10 blades stored.
    lastDiffers.counts[256] = 9;
    cases.push_back({"last count below n", collection::writeCrystal(lastDiffers), false});
    for (const char* magic : {"cfn3", "CFN1", "CFN4", "Cfn2"}) {
        cases.push_back({magic, collection::writeCrystal(ferns(3)), false});
        // Overwrites the four magic bytes of an otherwise valid file, which shows that the match
        // is exact and case-sensitive.
        std::memcpy(cases.back().file.data(), magic, 4);
    }
    cases.push_back({"header only", Bytes{'C', 'F', 'N', '3', 1, 0, 0, 0}, false});
    // 32 × (2^27 + 1) wraps to 32 in 32 bits: one blade's worth of bytes must not pass for 2^27 + 1.
    auto wraps = ferns(1);
    wraps.bladeCount = (1u << 27) + 1;
    // The last count follows the claimed blade count, so the rule about the last count holds and
    // the length check has to refuse the file.
    wraps.counts[256] = (1u << 27) + 1;
    cases.push_back({"n = 2^27 + 1", collection::writeCrystal(wraps), false});
    for (const auto& c : cases) EXPECT_EQ(CrystalFernsData::read(c.file).has_value(), c.accepted) << c.name;

    const auto v3 = CrystalFernsData::read(collection::writeCrystal(ferns(10)));
    EXPECT_EQ(v3->bladeCount, 10u);
    EXPECT_EQ(v3->silver, (std::array<float, 4>{1, 2, 3, 4}));
    EXPECT_EQ(v3->optics, (std::array<float, 4>{0.5f, 0.25f, 0.125f, 2}));
    EXPECT_EQ(v3->pane, (std::array<float, 4>{9, 8, 7, 6}));
    EXPECT_EQ(v3->blades.size(), 320u);
    // Byte 33 is the second byte of the second blade, so this fails if the blade data starts at
    // the wrong offset.
    EXPECT_EQ(v3->blades[33], 33);
    const auto v2 = CrystalFernsData::read(collection::writeCrystal(ferns(10, false)));
    // A file without a pane gets 0, 0, 0, 1 from the reader, although ferns() set 9, 8, 7, 6
    // before writing.
    EXPECT_EQ(v2->pane, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(v2->optics, v3->optics);
}

TEST(CrystalFernsTest, GrowthSteps) {
    // The step is progress × 256 rounded up and held to 0 to 256. So 1.5 / 256 gives 2, 0.999
    // gives 255.744 and then 256, and the tiniest positive progress already gives step 1. NaN and
    // anything at or below zero give 0.
    const std::pair<float, uint32_t> table[] = {{0, 0},        {-1, 0},       {NAN, 0},         {-INFINITY, 0},
                                                {1e-7f, 1},    {1 / 256.0f, 1}, {1.5f / 256, 2}, {0.5f, 128},
                                                {255 / 256.0f, 255}, {0.999f, 256}, {1, 256}, {7, 256}, {INFINITY, 256}};
    for (const auto& [progress, step] : table) EXPECT_EQ(CrystalFernsData::growthStep(progress), step) << progress;
}

TEST(CrystalFernsTest, FaceIndicesAreTwoStripsOfThreeQuads) {
    // A quad starting at vertex i is the triangles i, i+4, i+1 and i+1, i+4, i+5. Here i runs 0,
    // 2, 4, 6, 8, 10, which alternates between the two strips and uses 16 vertices in rows of
    // four.
    const std::array<uint16_t, 36> expected = {0, 4, 1, 1, 4, 5,  2,  6,  3,  3,  6,  7,  4,  8,  5,  5,  8,  9,
                                               6, 10, 7, 7, 10, 11, 8, 12, 9, 9, 12, 13, 10, 14, 11, 11, 14, 15};
    EXPECT_EQ(CrystalFerns::faceIndices(), expected);
}

// Prints with the stream's default six significant digits and single spaces, the form in which the
// recorded lines show their values.
std::string floats(const std::vector<float>& values) {
    std::ostringstream out;
    for (std::size_t i = 0; i < values.size(); ++i) out << (i ? " " : "") << values[i];
    return out.str();
}

TEST(CrystalFernsTest, DrawsTheGrownBladesInOneInstancedDraw) {
    auto device = gpu::Device::makeRecording();
    auto file = ferns(10);
    // With every count but the last at zero, blades appear at step 256 and not before, which makes
    // the draw's threshold visible below.
    std::fill(file.counts.begin(), file.counts.end() - 1, 0u);  // 0, …, 0, n
    const auto data = CrystalFernsData::read(collection::writeCrystal(file));
    ASSERT_TRUE(data);
    const auto crystal = CrystalFerns::make(*device, *data);
    ASSERT_TRUE(crystal);
    EXPECT_EQ(crystal->blades->label(), "Blender frost blades");
    EXPECT_EQ(crystal->faces->label(), "Crystal face strips");
    EXPECT_EQ(crystal->blades->length(), 320u);
    // 72 bytes are the 36 indices of two bytes.
    EXPECT_EQ(std::memcmp(crystal->faces->contents(), CrystalFerns::faceIndices().data(), 72), 0);

    const EffectTiming timing{0.1f, 0.2f, 0.3f, 0.4f};
    // These reach steps 0, 0, 128 and 255, where the table holds 0. A count of zero must record
    // nothing at all, not even the bindings.
    for (float progress : {0.0f, -1.0f, 0.5f, 255 / 256.0f}) {
        const auto lines = test::recordPass(*device, [&](gpu::RenderEncoder& encoder) {
            crystal->draw(encoder, {progress, 0, 0, 0}, timing, nullptr, 640, 400);
        });
        EXPECT_TRUE(lines.empty()) << progress;
    }
    // 260 floats fill the 1040 bytes of binding 5; without a clock they are all -1.
    const std::string history = floats(std::vector<float>(260, -1));
    // 0.997 × 256 = 255.232 rounds up to step 256, and 3.0 is held there. The expected uniforms
    // still carry the progress as given, so the clamp applies to the choice of step and not to the
    // value the shader receives.
    for (float progress : {0.997f, 1.0f, 3.0f}) {
        const auto lines = test::recordPass(*device, [&](gpu::RenderEncoder& encoder) {
            crystal->draw(encoder, {progress, 2, 3, 4}, timing, nullptr, 640, 400);
        });
        std::ostringstream uniforms;
        uniforms << "vertexBytes 0 16 " << progress << " 2 3 4";
        const std::vector<std::string> expected{
            uniforms.str(),
            "vertexBuffer 1 Blender frost blades 0",
            "vertexBytes 2 8 640 400",
            "vertexBytes 3 16 0.5 0.25 0.125 2",
            "vertexBytes 4 16 0.1 0.2 0.3 0.4",
            "vertexBytes 5 1040 " + history,
            "fragmentBytes 1 16 1 2 3 4",
            "fragmentBytes 3 16 0.5 0.25 0.125 2",
            "drawIndexed triangle 36 u16 Crystal face strips 0 10",
        };
        EXPECT_EQ(lines, expected) << progress;
    }

    // With a clock its crossing history is bound instead.
    LiveEffectClock clock(FoldStyle::Case::agent, 0);
    clock.now = 0;
    clock.pose(1);
    const auto lines = test::recordPass(
        *device, [&](gpu::RenderEncoder& encoder) { crystal->draw(encoder, {1, 0, 0, 0}, timing, &clock, 8, 8); });
    // Stops here if the count differs, since the next check reads lines[5].
    ASSERT_EQ(lines.size(), 9u);
    const auto& crossings = clock.crossings();
    // The expected text is made from the clock's own history, so the check ties binding 5 to that
    // history without fixing its values.
    EXPECT_EQ(lines[5], "vertexBytes 5 1040 " + floats(std::vector<float>(crossings.begin(), crossings.end())));
}

}  // namespace
}  // namespace snoozle
