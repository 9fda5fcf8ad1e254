// The test family's shaders draw what tools/collection/TestFamily.h says they draw.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/gpu/GpuTest.h"
#include "tools/collection/TestFamily.h"

namespace snoozle::test {
namespace {

namespace family = collection::family;
using namespace snoozle::gpu;

// Renders with the family's shaders and compares single pixels with the colours that the family's
// C++ functions compute from the same inputs.
class TestFamilyTest : public GpuTest {
protected:
    // All four texels are alike, so the result does not depend on where or with what filter a
    // shader samples.
    std::shared_ptr<Texture> solid(std::array<uint8_t, 4> rgba) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 4; ++i) bytes.insert(bytes.end(), rgba.begin(), rgba.end());
        return makeTexture(2, 2, bytes);
    }
    static family::Rgb unit(std::array<uint8_t, 4> rgba) { return {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f}; }

    // One draw of `count` vertices into a 16 × 16 float target; its pixels.
    template <typename Bind>
    std::vector<float> draw(const std::string& vertex, const std::string& fragment, uint32_t count, Bind bind) {
        // A float target keeps the shader's result from being rounded to 8 bits before it is
        // compared.
        auto target = makeTarget(16, 16, PixelFormat::RGBA32Float);
        auto command = queue->commandBuffer();
        auto encoder = command->makeRenderCommandEncoder(clearPass(target));
        encoder->setRenderPipeline(pipeline(vertex, fragment, PixelFormat::RGBA32Float));
        // Runs once the pipeline is set and before the draw, so each test binds just the bytes and
        // textures its shader reads.
        bind(*encoder);
        encoder->drawPrimitives(PrimitiveType::Triangle, 0, count);
        encoder->endEncoding();
        commitAndWait(*command);
        return floatPixels(*target);
    }
    static void expectPixel(const std::vector<float>& pixels, int x, int y, const family::Rgba& expected) {
        // Pixel (5, 9) starts at (9 * 16 + 5) * 4 = 596. The tolerance is about half an 8-bit
        // step, 1/255 being roughly 0.0039.
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(pixels[(std::size_t(y) * 16 + x) * 4 + c], expected[c], 2e-3) << c;
    }
};

TEST_F(TestFamilyTest, StyleFragmentsFollowTheRule) {
    // Three clearly different colours, so a shader that reads the wrong texture slot gives a wrong
    // result.
    const std::array<uint8_t, 4> desktop{200, 100, 50, 255}, third{10, 220, 130, 255}, eleventh{90, 30, 240, 255};
    const float frame[4] = {0.6f, 1, 0, 1.6f}, timing[4] = {0.6f, 0.4f, -1, 0};
    const float one = 0.3f, two = 0.7f;
    // Mirrors the bindings made in the draw below: frame at buffer 0, the single floats at 1 and
    // 2, timing at 4, and textures at 0, 3 and 11. Change both sides together.
    family::StyleInputs in;
    in.frame = {frame[0], frame[1], frame[2], frame[3]};
    in.timing = {timing[0], timing[1], timing[2], timing[3]};
    in.bytes1 = one;
    in.bytes2 = two;
    in.textures[0] = unit(desktop);
    in.textures[3] = unit(third);
    in.textures[11] = unit(eleventh);
    for (const char* name : {"beerFragment", "cameraMaterial", "winterShadowFragment"}) {
        SCOPED_TRACE(name);
        const auto pixels = draw("foldVertex", name, 3, [&](RenderEncoder& e) {
            e.setFragmentBytes(frame, 16, 0);
            e.setFragmentBytes(&one, 4, 1);
            e.setFragmentBytes(&two, 4, 2);
            e.setFragmentBytes(timing, 16, 4);
            e.setFragmentTexture(solid(desktop), 0);
            e.setFragmentTexture(solid(third), 3);
            e.setFragmentTexture(solid(eleventh), 11);
        });
        expectPixel(pixels, 5, 9, family::styleColor(family::variantOf(name), in));
    }
    // If these two shared a variant, the loop could not show that the variant affects the colour.
    EXPECT_NE(family::variantOf("beerFragment"), family::variantOf("cameraMaterial"));
}

TEST_F(TestFamilyTest, SharedPassesFollowTheirRules) {
    const std::array<uint8_t, 4> scene{100, 50, 20, 128}, desktop{30, 160, 90, 255}, extra{240, 200, 10, 255};
    // Written out by hand because unit() drops alpha, and the scene's alpha of 128 is part of the
    // input here.
    const family::Rgba s{100 / 255.0f, 50 / 255.0f, 20 / 255.0f, 128 / 255.0f};
    const float glow = 0.65f;
    // Both passes are given the same glow bytes, but the crystal glass pass is expected to use a
    // weight of 1 whatever they hold.
    for (const auto& [name, weight] : {std::pair{"effectComposite", glow}, std::pair{"crystalGlassComposite", 1.0f}}) {
        SCOPED_TRACE(name);
        const auto pixels = draw("foldVertex", name, 3, [&](RenderEncoder& e) {
            e.setFragmentBytes(&glow, 4, 1);
            e.setFragmentTexture(solid(scene), 0);
            e.setFragmentTexture(solid(desktop), 1);
            e.setFragmentTexture(solid(extra), 2);
        });
        const auto rgb = family::compositeColor(s, unit(desktop), unit(extra), weight);
        expectPixel(pixels, 8, 8, {rgb[0], rgb[1], rgb[2], 1});
    }

    const float fold[4] = {0.8f, 12, 1, 1.6f};
    const auto folded = draw("foldVertex", "foldFragment", 3, [&](RenderEncoder& e) {
        e.setFragmentBytes(fold, 16, 0);
        e.setFragmentTexture(solid(desktop), 0);
    });
    // Only the first two values of fold enter the expected colour; the other two are bound but
    // must not change it.
    const auto rgb = family::foldColor(unit(desktop), 0.8f, 12);
    expectPixel(folded, 2, 14, {rgb[0], rgb[1], rgb[2], 1});
}

TEST_F(TestFamilyTest, TheCraneFanNeedsAllItsVertices) {
    const float frame[4] = {1, 1, 0, 1};
    const auto bind = [&](RenderEncoder& e) { e.setFragmentBytes(frame, 16, 0); };
    // Pixel (11, 8) lies in the last of the 13 wedges; (0, 0) outside the fan.
    const auto whole = draw("craneVertex", "craneFragment", 39, bind);
    // 39 vertices make 13 triangles and 36 make 12, so this draw lacks exactly the last wedge.
    const auto cut = draw("craneVertex", "craneFragment", 36, bind);
    EXPECT_NEAR(whole[(8 * 16 + 11) * 4 + 3], 1.0f, 1e-3);
    // Exactly zero, because no triangle covers the pixel and it keeps the cleared alpha. The index
    // (8 * 16 + 11) * 4 + 3 = 559 is that pixel's alpha, as index 3 is that of pixel (0, 0).
    EXPECT_EQ(cut[(8 * 16 + 11) * 4 + 3], 0.0f);
    EXPECT_EQ(whole[3], 0.0f);
}

}  // namespace
}  // namespace snoozle::test
