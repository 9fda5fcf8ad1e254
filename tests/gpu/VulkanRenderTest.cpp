/*
 * Renders, computes and copies on a real device and compares the bytes read back with values
 * worked out by hand. Work follows one path: a command buffer from the fixture's queue opens an
 * encoder, state and bindings are set, the draw, dispatch or copy is recorded, the encoder is
 * ended, and the buffer is committed and waited for before results are read. Small targets and
 * flat colours keep the expected numbers exact or within one step of rounding. Invalid work is
 * checked too: bad passes and resources give an empty result at once, while bad draws and copies
 * surface as a failed commit.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <array>
#include <cmath>
#include <thread>

#include "tests/gpu/GpuTest.h"

namespace snoozle::test {
namespace {

using namespace snoozle::gpu;

// Adds a helper for tests that need just one draw into one colour target. It returns the target's
// bytes row by row, four per pixel, so out[0] to out[3] are the first pixel's red, green, blue and
// alpha. Tests that need geometry, depth, several passes or an expected failure record their own
// command buffer instead.
class VulkanRenderTest : public GpuTest {
protected:
    // Draws one full-screen triangle with `fragment` into a fresh 8 x 8 RGBA8 target.
    template <typename Bind>
    std::vector<uint8_t> drawFullScreen(const std::string& fragment, Bind bind, uint32_t width = 8,
                                        uint32_t height = 8) {
        auto target = makeTarget(width, height);
        auto command = queue->commandBuffer();
        auto encoder = command->makeRenderCommandEncoder(clearPass(target));
        EXPECT_TRUE(encoder);
        encoder->setRenderPipeline(pipeline("probeFullScreenVertex", fragment));
        // The caller's bindings go in after the pipeline is set and before the draw, so they are
        // in force when the draw is recorded.
        bind(*encoder);
        encoder->drawPrimitives(PrimitiveType::Triangle, 0, 3);
        // The encoder has to be ended before the commit, and the pixels are read only after the
        // wait, when the GPU has finished writing them.
        encoder->endEncoding();
        commitAndWait(*command);
        return pixels(*target);
    }
};

TEST_F(VulkanRenderTest, DeviceIsTheSharedLavapipeDevice) {
    EXPECT_FALSE(device->name().empty());
    // The default device is compared by handle, not by its properties: asking again must return
    // the one the fixture already holds.
    EXPECT_EQ(Device::systemDefault(), device);
    EXPECT_GE(device->maxTextureSize(), 4096u);
    EXPECT_TRUE(device->supportsTextureSampleCount(4));
    EXPECT_FALSE(device->supportsTextureSampleCount(3));
    EXPECT_EQ(makeTarget(1, 1)->device(), device);
    // The layer check applies only when the environment names instance layers, so the test also
    // passes on machines that run without them.
    if (std::getenv("VK_INSTANCE_LAYERS")) {
        EXPECT_TRUE(validation::layerActive());
    }
}

TEST_F(VulkanRenderTest, FragmentBytesReachTheShader) {
    const float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    const auto out = drawFullScreen("probeBytes", [&](RenderEncoder& e) { e.setFragmentBytes(color, 16, 0); });
    for (std::size_t i = 0; i < out.size(); i += 4) {
        ASSERT_EQ(out[i], 255);
        // 0.5 * 255 is 127.5, which may round to 127 or 128, hence the tolerance of 1. The 0.25
        // below gives 63.75, so 64. The values 0 and 1 convert exactly and are compared without a
        // tolerance.
        ASSERT_NEAR(out[i + 1], 128, 1);
        ASSERT_NEAR(out[i + 2], 64, 1);
        ASSERT_EQ(out[i + 3], 255);
    }
}

TEST_F(VulkanRenderTest, AnAliasVariantIsSpecializationConstantZero) {
    // The function itself is variant 0, its alias variant 7.
    for (const auto& [name, red] : {std::pair{"probeVariant", 0}, std::pair{"probeVariantAlias", 7}}) {
        // Nothing is bound here: the two runs differ only in the function name, so a different red
        // must come from the variant chosen for that name.
        const auto out = drawFullScreen(name, [](RenderEncoder&) {});
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out[0], red) << name;
        EXPECT_EQ(out[3], 255) << name;
    }
}

TEST_F(VulkanRenderTest, BytesAndBufferSlotsMapToTheirOwnBindings) {
    const float params[4] = {0.2f, 0, 0, 0};
    const float timing[4] = {0, 0.4f, 0, 0};
    // Everything but the last float is -1, so the expected 0.6 is found only if the whole payload
    // arrives, right to its end.
    std::vector<float> history(260, -1.0f);
    history.back() = 0.6f;  // a 1040-byte payload
    const float extra[8] = {0, 0, 0, 0, 0, 0, 0, 0.8f};
    auto buffer = device->makeBuffer(extra, sizeof extra);
    const auto out = drawFullScreen("probeSlots", [&](RenderEncoder& e) {
        e.setFragmentBytes(params, 16, 0);
        e.setFragmentBytes(timing, 16, 4);
        e.setFragmentBytes(history.data(), history.size() * 4, 5);
        // The offset is in bytes: 16 skips four floats, so the binding starts at extra[4] and the
        // 0.8 in extra[7] is its fourth float.
        e.setFragmentBuffer(buffer, 16, 7);
    });
    // Each channel is traced to one slot: 0.2 * 255 = 51 from index 0, 0.4 gives 102 from index 4,
    // 0.6 gives 153 from index 5 and 0.8 gives 204 from the buffer at index 7.
    EXPECT_NEAR(out[0], 51, 1);
    EXPECT_NEAR(out[1], 102, 1);
    EXPECT_NEAR(out[2], 153, 1);
    EXPECT_NEAR(out[3], 204, 1);
}

TEST_F(VulkanRenderTest, LaterBindingAtAnIndexReplacesTheEarlierOne) {
    const float first[4] = {1, 0, 0, 1}, second[4] = {0, 1, 0, 1};
    auto buffer = device->makeBuffer(first, 16);
    const auto out = drawFullScreen("probeBytes", [&](RenderEncoder& e) {
        e.setFragmentBuffer(buffer, 0, 0);
        // Bytes and buffers share one index space: this call at index 0 must displace the buffer
        // bound just before, so the result is green and not red.
        e.setFragmentBytes(second, 16, 0);
    });
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 255);
}

TEST_F(VulkanRenderTest, TextureIndicesMapToTheirOwnBindings) {
    // Each texture carries a value in a channel of its own, so a texture that lands at the wrong
    // index changes or loses a channel of the result.
    auto t0 = makeTexture(1, 1, {10, 0, 0, 0});
    auto t3 = makeTexture(1, 1, {0, 20, 0, 0});
    auto t7 = makeTexture(1, 1, {0, 0, 30, 0});
    auto t15 = makeTexture(1, 1, {0, 0, 0, 40});
    const auto out = drawFullScreen("probeTextures", [&](RenderEncoder& e) {
        e.setFragmentTexture(t0, 0);
        e.setFragmentTexture(t3, 3);
        e.setFragmentTexture(t7, 7);
        e.setFragmentTexture(t15, 15);
    });
    EXPECT_EQ((std::array<int, 4>{out[0], out[1], out[2], out[3]}), (std::array<int, 4>{10, 20, 30, 40}));
}

TEST_F(VulkanRenderTest, UnboundTexturesReadAsTransparentBlack) {
    auto t3 = makeTexture(1, 1, {0, 99, 0, 0});
    // Only index 3 is set, although the shader also uses 0, 7 and 15 in the test above. The unset
    // ones must add nothing, not even alpha, so the fourth channel stays 0.
    const auto out = drawFullScreen("probeTextures", [&](RenderEncoder& e) { e.setFragmentTexture(t3, 3); });
    EXPECT_EQ((std::array<int, 4>{out[0], out[1], out[2], out[3]}), (std::array<int, 4>{0, 99, 0, 0}));
}

TEST_F(VulkanRenderTest, BuffersBindAtAlignedAndUnalignedOffsets) {
    std::vector<float> values(64);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = float(i) / 63.0f;
    auto buffer = device->makeBuffer(values.data(), values.size() * 4);
    // These are element indices, so the byte offsets are 0, 16 and 20. The last is not a multiple
    // of 16 and must still start the binding exactly at values[5].
    for (const std::size_t first : {0u, 4u, 5u}) {
        const auto out = drawFullScreen("probeBuffer", [&](RenderEncoder& e) { e.setFragmentBuffer(buffer, first * 4, 2); });
        // Pixel x of the top row shows element first + x. With first = 5 and x = 2 that is 7 / 63
        // * 255 = 28.3, so 28 within 1.
        for (int x = 0; x < 8; ++x) EXPECT_NEAR(out[x * 4], std::lround(values[first + x] * 255), 1) << first << " " << x;
    }
}

TEST_F(VulkanRenderTest, SamplerAtATextureIndexSelectsFiltering) {
    auto texture = makeTexture(2, 1, {0, 0, 0, 255, 255, 0, 0, 255});
    const float size[4] = {8, 1, 0, 0};
    SamplerDescriptor nearest;
    // A descriptor left at its defaults filters to the nearest texel, whereas binding no sampler
    // at all filters linearly. The first draw below relies on the latter.
    auto sampler = device->makeSampler(nearest);
    const auto linear = drawFullScreen(
        "probeSample", [&](RenderEncoder& e) {
            e.setFragmentBytes(size, 16, 0);
            e.setFragmentTexture(texture, 0);
        },
        8, 1);
    const auto sharp = drawFullScreen(
        "probeSample", [&](RenderEncoder& e) {
            e.setFragmentBytes(size, 16, 0);
            e.setFragmentTexture(texture, 0);
            e.setFragmentSampler(sampler, 0);
        },
        8, 1);
    // Pixel 2 sits at u = 0.3125: linear (the default) mixes the two texels, nearest takes the first.
    EXPECT_GT(linear[2 * 4], 20);
    EXPECT_LT(linear[2 * 4], 240);
    EXPECT_EQ(sharp[2 * 4], 0);
    // Pixel 5 sits at u = 5.5 / 8 = 0.6875, past the middle, so nearest filtering takes the second
    // texel.
    EXPECT_EQ(sharp[5 * 4], 255);
}

TEST_F(VulkanRenderTest, NormalizedDeviceCoordinatesAreYUpAndGeometryIsIndexedAndInstanced) {
    // A quad covering the upper-left quarter, drawn twice: at its place and moved right by half the target.
    const float positions[16] = {-1, 0, 0, 1, 0, 0, 0, 1, -1, 1, 0, 1, 0, 1, 0, 1};
    const float offsets[8] = {0, 0, 0, 0, 1, 0, 0, 0};
    // The two triangles share the edge between vertices 1 and 2, so together they fill the quad
    // without a gap.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    auto positionBuffer = device->makeBuffer(positions, sizeof positions);
    auto offsetBuffer = device->makeBuffer(offsets, sizeof offsets);
    auto indexBuffer = device->makeBuffer(indices, sizeof indices);
    const float color[4] = {1, 1, 1, 1};
    auto target = makeTarget(8, 8);
    auto command = queue->commandBuffer();
    auto encoder = command->makeRenderCommandEncoder(clearPass(target));
    encoder->setRenderPipeline(pipeline("probeGeometryVertex", "probeBytes"));
    encoder->setVertexBuffer(positionBuffer, 0, 1);
    encoder->setVertexBuffer(offsetBuffer, 0, 2);
    encoder->setFragmentBytes(color, 16, 0);
    // The final argument draws two instances. The second takes the offset of 1 in x, which is half
    // of the -1 to 1 range and so 4 of the 8 pixels.
    encoder->drawIndexedPrimitives(PrimitiveType::Triangle, 6, IndexType::UInt16, indexBuffer, 0, 2);
    encoder->endEncoding();
    commitAndWait(*command);
    const auto out = pixels(*target);
    for (int y = 0; y < 8; ++y) {
        // Row 0 is the top of the image. The quads span y from 0 to 1, so with y pointing up they
        // fill rows 0 to 3 over the full width. A flipped y would fill rows 4 to 7, and a missing
        // instance would leave columns 4 to 7 empty.
        for (int x = 0; x < 8; ++x) EXPECT_EQ(out[(y * 8 + x) * 4], y < 4 ? 255 : 0) << x << "," << y;
    }
}

TEST_F(VulkanRenderTest, BackFacesAreCulledWithClockwiseFrontFaces) {
    // On screen: bottom-left, top-left, bottom-right is clockwise.
    const float clockwise[12] = {-1, -1, 0, 1, -1, 1, 0, 1, 1, -1, 0, 1};
    // The same three corners with the last two swapped, which reverses the winding but covers the
    // same pixels.
    const float counter[12] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1};
    const float zero[4] = {0, 0, 0, 0}, color[4] = {1, 1, 1, 1};
    for (const auto* positions : {clockwise, counter}) {
        // The loop variable is a plain pointer, so the size has to come from the array itself: 12
        // floats, or 48 bytes, for either winding.
        auto buffer = device->makeBuffer(positions, sizeof clockwise);
        auto offsets = device->makeBuffer(zero, sizeof zero);
        auto target = makeTarget(8, 8);
        auto command = queue->commandBuffer();
        auto encoder = command->makeRenderCommandEncoder(clearPass(target));
        encoder->setRenderPipeline(pipeline("probeGeometryVertex", "probeBytes"));
        encoder->setCullMode(CullMode::Back);
        encoder->setVertexBuffer(buffer, 0, 1);
        encoder->setVertexBuffer(offsets, 0, 2);
        encoder->setFragmentBytes(color, 16, 0);
        encoder->drawPrimitives(PrimitiveType::Triangle, 0, 3);
        encoder->endEncoding();
        commitAndWait(*command);
        // Reads red at column 0 of the bottom row, in the corner both triangles cover. It is white
        // if the triangle was drawn and stays at the clear value of 0 if it was culled.
        EXPECT_EQ(pixels(*target)[(7 * 8) * 4], positions == clockwise ? 255 : 0);
    }
}

TEST_F(VulkanRenderTest, DepthTestKeepsTheNearestSurface) {
    auto target = makeTarget(4, 4);
    auto descriptor = TextureDescriptor::texture2D(PixelFormat::Depth32Float, 4, 4, false);
    descriptor.usage = TextureUsageRenderTarget;
    auto depth = device->makeTexture(descriptor);
    ASSERT_TRUE(depth);
    auto pass = clearPass(target);
    pass.depthAttachment.texture = depth;
    // 1.0 is the far end of the depth range, so the first layer passes the comparison whatever its
    // depth.
    pass.depthAttachment.clearDepth = 1.0;
    DepthStencilDescriptor lessEqual;
    lessEqual.depthCompareFunction = CompareFunction::LessEqual;
    lessEqual.depthWriteEnabled = true;
    auto command = queue->commandBuffer();
    auto encoder = command->makeRenderCommandEncoder(pass);
    ASSERT_TRUE(encoder);
    encoder->setRenderPipeline(
        pipeline("probeFullScreenVertex", "probeBytes", PixelFormat::RGBA8Unorm, 1, PixelFormat::Depth32Float));
    encoder->setDepthState(device->makeDepthState(lessEqual));
    const struct {
        float depth;
        float color[4];
    } layers[] = {{0.7f, {1, 0, 0, 1}}, {0.3f, {0, 1, 0, 1}}, {0.5f, {0, 0, 1, 1}}};
    for (const auto& layer : layers) {
        const float z[4] = {layer.depth, 0, 0, 0};
        // The bytes are set anew for each draw in the same encoder. Each draw must keep the values
        // that were current when it was recorded, though all of them run after the commit.
        encoder->setVertexBytes(z, 16, 0);
        encoder->setFragmentBytes(layer.color, 16, 0);
        encoder->drawPrimitives(PrimitiveType::Triangle, 0, 3);
    }
    encoder->endEncoding();
    commitAndWait(*command);
    const auto out = pixels(*target);
    EXPECT_EQ((std::array<int, 3>{out[0], out[1], out[2]}), (std::array<int, 3>{0, 255, 0}));
}

TEST_F(VulkanRenderTest, MultisampledPassResolvesIntoASingleSampleTexture) {
    auto msaa = makeTarget(16, 16, PixelFormat::RGBA16Float, 4);
    auto resolved = makeTarget(16, 16, PixelFormat::RGBA16Float);
    ASSERT_TRUE(msaa && resolved);
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = msaa;
    pass.colorAttachments[0].resolveTexture = resolved;
    pass.colorAttachments[0].loadAction = LoadAction::Clear;
    // The four samples of each pixel are averaged into the resolve texture, which is the one read
    // back below.
    pass.colorAttachments[0].storeAction = StoreAction::MultisampleResolve;
    pass.colorAttachments[0].clearColor = {0, 0, 0, 0};
    const float triangle[12] = {-1, -1, 0, 1, -1, 1, 0, 1, 1, -1, 0, 1};
    const float zero[4] = {0, 0, 0, 0}, color[4] = {1, 1, 1, 1};
    auto positions = device->makeBuffer(triangle, sizeof triangle);
    auto offsets = device->makeBuffer(zero, sizeof zero);
    auto command = queue->commandBuffer();
    auto encoder = command->makeRenderCommandEncoder(pass);
    ASSERT_TRUE(encoder);
    encoder->setRenderPipeline(pipeline("probeGeometryVertex", "probeBytes", PixelFormat::RGBA16Float, 4));
    encoder->setVertexBuffer(positions, 0, 1);
    encoder->setVertexBuffer(offsets, 0, 2);
    encoder->setFragmentBytes(color, 16, 0);
    encoder->drawPrimitives(PrimitiveType::Triangle, 0, 3);
    encoder->endEncoding();
    commitAndWait(*command);
    // Read back as half floats: pixels on the diagonal edge are partly covered.
    std::vector<uint16_t> half(16 * 16 * 4);
    ASSERT_TRUE(resolved->getBytes(half.data(), 16 * 8, Region::make2D(0, 0, 16, 16), 0));
    int partial = 0, full = 0;
    for (std::size_t i = 0; i < half.size(); i += 4) {
        // Only red is looked at. Positive half floats sort in the same order as their bit
        // patterns, so the integer comparison below finds values between 0 and 1.
        if (half[i] == 0x3C00) ++full;                 // 1.0
        else if (half[i] != 0 && half[i] < 0x3C00) ++partial;
    }
    // The triangle covers half of the 256 pixels: about 120 lie wholly inside and 16 on the
    // diagonal. Both limits are far lower, so the exact sample positions don't matter.
    EXPECT_GT(full, 50);
    EXPECT_GT(partial, 4);
}

TEST_F(VulkanRenderTest, PipelineWithAnotherSampleCountThanThePassFailsTheCommandBuffer) {
    auto target = makeTarget(4, 4);
    auto command = queue->commandBuffer();
    auto encoder = command->makeRenderCommandEncoder(clearPass(target));
    encoder->setRenderPipeline(pipeline("probeFullScreenVertex", "probeBytes", PixelFormat::RGBA8Unorm, 4));
    encoder->drawPrimitives(PrimitiveType::Triangle, 0, 3);
    encoder->endEncoding();
    // The mismatch between 4 samples and the target's 1 is reported here, not by the calls that
    // record the draw. Waiting on a refused buffer must still return, and the status and message
    // stay readable afterwards.
    EXPECT_FALSE(command->commit());
    command->waitUntilCompleted();
    EXPECT_EQ(command->status(), CommandBufferStatus::Error);
    EXPECT_NE(command->error().find("does not match"), std::string::npos);
}

TEST_F(VulkanRenderTest, BlendingMixesSourceOverDestination) {
    auto target = makeTarget(4, 4);
    RenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = library->makeFunction("probeFullScreenVertex");
    descriptor.fragmentFunction = library->makeFunction("probeBytes");
    auto& color = descriptor.colorAttachments[0];
    color.pixelFormat = PixelFormat::RGBA8Unorm;
    color.blendingEnabled = true;
    color.sourceRGBBlendFactor = BlendFactor::SourceAlpha;
    color.destinationRGBBlendFactor = BlendFactor::OneMinusSourceAlpha;
    // Alpha has its own factors: 0.5 * 1 + 1 * (1 - 0.5) = 1, so the result stays opaque at 255.
    // Using the source alpha here as well would give 0.75.
    color.sourceAlphaBlendFactor = BlendFactor::One;
    color.destinationAlphaBlendFactor = BlendFactor::OneMinusSourceAlpha;
    auto blend = device->makeRenderPipeline(descriptor);
    const float red[4] = {1, 0, 0, 0.5f};
    auto command = queue->commandBuffer();
    auto encoder = command->makeRenderCommandEncoder(clearPass(target, {0, 0, 1, 1}));
    encoder->setRenderPipeline(blend);
    encoder->setFragmentBytes(red, 16, 0);
    encoder->drawPrimitives(PrimitiveType::Triangle, 0, 3);
    encoder->endEncoding();
    commitAndWait(*command);
    const auto out = pixels(*target);
    // Red is 1 * 0.5 + 0 * 0.5 and blue is 0 * 0.5 + 1 * 0.5, both 127.5 before rounding.
    EXPECT_NEAR(out[0], 128, 1);
    EXPECT_EQ(out[1], 0);
    EXPECT_NEAR(out[2], 128, 1);
    EXPECT_EQ(out[3], 255);
}

TEST_F(VulkanRenderTest, PassesInOneCommandBufferSeeEachOthersResults) {
    // Pass 1 fills a texture, pass 2 samples it into the target: the layer orders the two.
    auto first = makeTarget(4, 4);
    auto second = makeTarget(4, 4);
    const float green[4] = {0, 1, 0, 1}, size[4] = {4, 4, 0, 0};
    auto command = queue->commandBuffer();
    auto encoder = command->makeRenderCommandEncoder(clearPass(first));
    encoder->setRenderPipeline(pipeline("probeFullScreenVertex", "probeBytes"));
    encoder->setFragmentBytes(green, 16, 0);
    encoder->drawPrimitives(PrimitiveType::Triangle, 0, 3);
    encoder->endEncoding();
    // The first encoder has been ended, so the same command buffer can open another. Nothing is
    // committed between the passes, which leaves the ordering of the write and the read to the
    // command buffer.
    encoder = command->makeRenderCommandEncoder(clearPass(second));
    encoder->setRenderPipeline(pipeline("probeFullScreenVertex", "probeSample"));
    encoder->setFragmentBytes(size, 16, 0);
    encoder->setFragmentTexture(first, 0);
    encoder->drawPrimitives(PrimitiveType::Triangle, 0, 3);
    encoder->endEncoding();
    commitAndWait(*command);
    EXPECT_EQ(pixels(*second)[1], 255);
}

TEST_F(VulkanRenderTest, ResourcesStayAliveUntilTheCommandBufferCompletes) {
    auto target = makeTarget(4, 4);
    auto source = makeTexture(1, 1, {0, 0, 200, 0});
    // A weak pointer watches the texture without owning it, so it tells whether anyone else still
    // does.
    std::weak_ptr<Texture> watch = source;
    const float size[4] = {4, 4, 0, 0};
    auto command = queue->commandBuffer();
    auto encoder = command->makeRenderCommandEncoder(clearPass(target));
    encoder->setRenderPipeline(pipeline("probeFullScreenVertex", "probeSample"));
    encoder->setFragmentBytes(size, 16, 0);
    encoder->setFragmentTexture(source, 0);
    encoder->drawPrimitives(PrimitiveType::Triangle, 0, 3);
    encoder->endEncoding();
    encoder.reset();
    source.reset();
    // The test has given up both its encoder and its texture handle, so only the recorded command
    // buffer can be keeping the texture alive.
    EXPECT_FALSE(watch.expired());
    commitAndWait(*command);
    // The command buffer object still exists here, so completion itself must drop the reference,
    // not the destruction of the buffer.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(pixels(*target)[2], 200);
}

TEST_F(VulkanRenderTest, InvalidPassesGiveNoEncoder) {
    auto small = makeTarget(4, 4), large = makeTarget(8, 8);
    auto command = queue->commandBuffer();
    // Three passes are refused: one with no attachment, one whose attachments differ in size (4 x
    // 4 and 8 x 8), and one that asks for a resolve without naming a texture to resolve into.
    RenderPassDescriptor empty;
    EXPECT_FALSE(command->makeRenderCommandEncoder(empty));
    RenderPassDescriptor mixed = clearPass(small);
    mixed.colorAttachments[1].texture = large;
    EXPECT_FALSE(command->makeRenderCommandEncoder(mixed));
    RenderPassDescriptor unresolved = clearPass(small);
    unresolved.colorAttachments[0].storeAction = StoreAction::MultisampleResolve;
    EXPECT_FALSE(command->makeRenderCommandEncoder(unresolved));
    // A valid pass still works afterwards, but only one encoder at a time.
    auto encoder = command->makeRenderCommandEncoder(clearPass(small));
    ASSERT_TRUE(encoder);
    // While the render encoder is open, even an encoder of another kind is refused. Ending it is
    // what makes the commit below possible.
    EXPECT_FALSE(command->makeComputeCommandEncoder());
    encoder->endEncoding();
    commitAndWait(*command);
}

TEST_F(VulkanRenderTest, ComputeKernelWritesAStorageTexture) {
    auto descriptor = TextureDescriptor::texture2D(PixelFormat::RGBA8Unorm, 10, 10, false);
    // The kernel writes to this texture, so it needs the shader write usage as well as the read
    // usage.
    descriptor.usage = TextureUsageShaderRead | TextureUsageShaderWrite;
    auto target = device->makeTexture(descriptor);
    auto addend = makeTexture(1, 1, {0, 0, 0, 255});
    auto kernel = device->makeComputePipeline(library->makeFunction("probeFillKernel"));
    // The inputs are split by channel: params hold 1 and 0.5 with a fourth value of 0, and the
    // addend holds only alpha 255. The expected pixel is their sum.
    const float params[4] = {1, 0.5f, 0, 0};
    auto command = queue->commandBuffer();
    auto encoder = command->makeComputeCommandEncoder();
    encoder->setComputePipeline(kernel);
    encoder->setBytes(params, 16, 0);
    encoder->setTexture(target, 0);
    encoder->setTexture(addend, 1);
    encoder->dispatchThreadgroups({2, 2, 1});
    encoder->endEncoding();
    commitAndWait(*command);
    const auto out = pixels(*target);
    // All 100 pixels are checked, so the 2 x 2 threadgroups together must reach the last row and
    // column.
    for (std::size_t i = 0; i < out.size(); i += 4) {
        ASSERT_EQ(out[i], 255);
        ASSERT_NEAR(out[i + 1], 128, 1);
        ASSERT_EQ(out[i + 3], 255);
    }
}

TEST_F(VulkanRenderTest, BlitCopiesBetweenBuffersAndTextures) {
    auto texture = makeTarget(4, 2);
    std::vector<uint8_t> upload(4 * 2 * 4);
    // The highest value is 31 * 7 = 217, so no byte wraps round and all 32 differ, which exposes
    // any shifted row or pixel.
    for (std::size_t i = 0; i < upload.size(); ++i) upload[i] = uint8_t(i * 7);
    auto staging = device->makeBuffer(upload.data(), upload.size());
    auto readback = device->makeBuffer(upload.size());
    auto command = queue->commandBuffer();
    auto blit = command->makeBlitCommandEncoder();
    blit->copyFromBuffer(staging, 0, 16, texture, Region::make2D(0, 0, 4, 2), 0);
    // This copy reads what the one above wrote, within the same encoder, so the two must run in
    // the order they were recorded. The 16 is the row length in bytes, 4 pixels of 4 bytes.
    blit->copyFromTexture(texture, Region::make2D(0, 0, 4, 2), 0, readback, 0, 16);
    blit->endEncoding();
    commitAndWait(*command);
    EXPECT_EQ(std::memcmp(readback->contents(), upload.data(), upload.size()), 0);
    EXPECT_EQ(pixels(*texture), upload);

    // Texture to texture: the same size and format only.
    auto copy = makeTarget(4, 2);
    command = queue->commandBuffer();
    blit = command->makeBlitCommandEncoder();
    blit->copyFromTexture(texture, copy);
    blit->endEncoding();
    commitAndWait(*command);
    EXPECT_EQ(pixels(*copy), upload);
    // One target differs in height and the other only in channel order. The copy call itself
    // reports nothing, and the refusal shows as a failed commit.
    for (auto other : {makeTarget(4, 3), makeTarget(4, 2, PixelFormat::BGRA8Unorm)}) {
        command = queue->commandBuffer();
        blit = command->makeBlitCommandEncoder();
        blit->copyFromTexture(texture, other);
        blit->endEncoding();
        EXPECT_FALSE(command->commit());
        command->waitUntilCompleted();
    }

    // A region into another place of a larger texture; nothing else there changes.
    auto larger = makeTarget(5, 3);
    const std::vector<uint8_t> before(5 * 3 * 4, 0x5a);
    ASSERT_TRUE(larger->replaceRegion(Region::make2D(0, 0, 5, 3), 0, before.data(), 5 * 4));
    command = queue->commandBuffer();
    blit = command->makeBlitCommandEncoder();
    // Takes columns 1 and 2 of both rows and puts them at column 3, row 1. They end exactly at the
    // right and bottom edges of the 5 x 3 texture, the furthest place that still fits.
    blit->copyFromTexture(texture, Region::make2D(1, 0, 2, 2), larger, 3, 1);
    blit->endEncoding();
    commitAndWait(*command);
    std::vector<uint8_t> expected = before;
    for (int y = 0; y < 2; ++y)
        std::memcpy(&expected[((y + 1) * 5 + 3) * 4], &upload[(y * 4 + 1) * 4], 2 * 4);
    EXPECT_EQ(pixels(*larger), expected);
    struct Refused {
        Region region;
        uint32_t x, y;
        std::shared_ptr<Texture> destination;
    };
    for (const Refused& refused : {Refused{Region::make2D(3, 0, 2, 1), 0, 0, larger},  // beyond the source
                                   Refused{Region::make2D(0, 0, 2, 2), 4, 0, larger},  // beyond the destination
                                   Refused{Region::make2D(0, 0, 0, 1), 0, 0, larger},  // empty
                                   Refused{Region::make2D(0, 0, 1, 1), 0, 0, makeTarget(4, 2, PixelFormat::BGRA8Unorm)}}) {
        // A refused copy fails its whole command buffer, so each case gets a new one and can't be
        // hidden by an earlier failure.
        command = queue->commandBuffer();
        blit = command->makeBlitCommandEncoder();
        blit->copyFromTexture(texture, refused.region, refused.destination, refused.x, refused.y);
        blit->endEncoding();
        EXPECT_FALSE(command->commit()) << refused.region.x << "," << refused.region.width << " at " << refused.x;
        command->waitUntilCompleted();
    }
}

// Memory the caller owns, read by the GPU in place: page-aligned memory is taken (rows with a
// stride wider than the texture, a length that is not a whole page), other memory is refused.
TEST_F(VulkanRenderTest, CopiesStraightFromCallerMemoryWithoutACopy) {
    constexpr std::size_t page = 4096, stride = 32;  // 4 pixels a row, 16 bytes of padding
    // The size passed to aligned_alloc is a multiple of the alignment, as the C standard first
    // required, though only 48 bytes are lent to the device.
    auto* memory = static_cast<uint8_t*>(std::aligned_alloc(page, 2 * page));
    ASSERT_TRUE(memory);
    std::vector<uint8_t> expected;
    for (std::size_t y = 0; y < 2; ++y)
        for (std::size_t x = 0; x < 16; ++x) {
            // The largest value is 50 + 45 + 1 = 96 and the smallest is 1, so no pixel byte is 0.
            // The padding after each row is left unset and is not part of the expected data.
            memory[y * stride + x] = uint8_t(y * 50 + x * 3 + 1);
            expected.push_back(memory[y * stride + x]);
        }
    int released = 0;
    // The length is 32 + 16 = 48 bytes: the last row ends with its pixels and has no padding after
    // it. The callback counts how often the memory is handed back.
    auto borrowed = device->makeBufferNoCopy(memory, stride + 16, [&] { ++released; });
    ASSERT_TRUE(borrowed) << "this device reads host memory in place";
    EXPECT_EQ(borrowed->contents(), memory);
    auto texture = makeTarget(4, 2);
    auto command = queue->commandBuffer();
    auto blit = command->makeBlitCommandEncoder();
    blit->copyFromBuffer(borrowed, 0, stride, texture, Region::make2D(0, 0, 4, 2), 0);
    blit->endEncoding();
    // Dropping the caller's handle before the commit must not release the memory, because the
    // recorded copy has yet to read it.
    borrowed.reset();
    EXPECT_EQ(released, 0) << "held by the command buffer";
    commitAndWait(*command);
    command.reset();
    EXPECT_EQ(released, 1);
    EXPECT_EQ(pixels(*texture), expected);

    // When no buffer is made, the callback must not run: the caller still owns the memory, and a
    // callback that freed it would lead to a second free.
    int refused = 0;
    EXPECT_FALSE(device->makeBufferNoCopy(memory + 16, 64, [&] { ++refused; })) << "not page-aligned";
    EXPECT_FALSE(device->makeBufferNoCopy(memory, 0, [&] { ++refused; }));
    EXPECT_FALSE(device->makeBufferNoCopy(nullptr, 64, [&] { ++refused; }));
    EXPECT_EQ(refused, 0);
    // The memory is freed only at the end, after the borrowed buffer has been released and the GPU
    // has finished reading from it.
    std::free(memory);
}

TEST_F(VulkanRenderTest, GeneratedMipmapsAverageTheLevelAbove) {
    auto descriptor = TextureDescriptor::texture2D(PixelFormat::RGBA8Unorm, 2, 2, true);
    auto texture = device->makeTexture(descriptor);
    ASSERT_EQ(texture->mipmapLevelCount(), 2u);
    // Red is 0 in the left column and 200 in the right, so the single pixel of level 1 averages to
    // (0 + 200 + 0 + 200) / 4 = 100.
    const std::vector<uint8_t> level0 = {0, 0, 0, 255, 200, 0, 0, 255, 0, 0, 0, 255, 200, 0, 0, 255};
    ASSERT_TRUE(texture->replaceRegion(Region::make2D(0, 0, 2, 2), 0, level0.data(), 8));
    auto command = queue->commandBuffer();
    auto blit = command->makeBlitCommandEncoder();
    blit->generateMipmaps(texture);
    blit->endEncoding();
    commitAndWait(*command);
    uint8_t texel[4];
    ASSERT_TRUE(texture->getBytes(texel, 4, Region::make2D(0, 0, 1, 1), 1));
    EXPECT_NEAR(texel[0], 100, 1);
}

TEST_F(VulkanRenderTest, TextureRegionsOutOfRangeAreRefused) {
    auto texture = makeTarget(4, 4);
    // 64 bytes hold the full 4 x 4 level, so the refusals below come from the arguments and not
    // from a short buffer.
    std::vector<uint8_t> bytes(64);
    // The refused cases are a region that ends at column 5 of 4, a full-size region at level 1, a
    // row length of 8 bytes where 16 are needed, and a read that starts at row 4, one past the
    // last.
    EXPECT_FALSE(texture->replaceRegion(Region::make2D(2, 0, 3, 1), 0, bytes.data(), 16));
    EXPECT_FALSE(texture->replaceRegion(Region::make2D(0, 0, 4, 4), 1, bytes.data(), 16));
    EXPECT_FALSE(texture->replaceRegion(Region::make2D(0, 0, 4, 4), 0, bytes.data(), 8));
    EXPECT_FALSE(texture->getBytes(bytes.data(), 16, Region::make2D(0, 4, 1, 1), 0));
    EXPECT_FALSE(device->makeTexture(TextureDescriptor::texture2D(PixelFormat::RGBA8Unorm, 0, 4, false)));
    EXPECT_FALSE(device->makeTexture(
        TextureDescriptor::texture2D(PixelFormat::RGBA8Unorm, device->maxTextureSize() + 1, 4, false)));
}

}  // namespace
}  // namespace snoozle::test
