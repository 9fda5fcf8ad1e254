/*
 * Checks the device that records GPU work as lines of text instead of drawing. The tests encode
 * passes into a command buffer, commit it and compare the device's log with the expected lines.
 * Errors made while encoding surface at commit(), which then returns false and adds nothing to the
 * log, while a bad pipeline description throws at once. The fixture supplies the device, queue,
 * stub library, pipeline and two textures that the tests share.
 */
#include <gtest/gtest.h>

#include "gpu/Gpu.h"

namespace snoozle::test {
namespace {

using namespace snoozle::gpu;
using Lines = std::vector<std::string>;

// gtest builds a new fixture for each test, so the log starts empty and the queue has all its
// slots free.
class RecordingDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = Device::makeRecording();
        // Three slots: QueueHandsOutAtMostItsSlots takes exactly this many buffers before it
        // expects a refusal, so the two must change together.
        queue = device->makeCommandQueue(3);
        // A stub function has no code, and its stage is inferred from its name, so the endings
        // Vertex, Fragment and Kernel matter here.
        library = device->makeStubLibrary({"foldVertex", "foldFragment", "blurKernel"}, "Included.metallib");
        RenderPipelineDescriptor descriptor;
        descriptor.label = "foldFragment";
        descriptor.vertexFunction = library->makeFunction("foldVertex");
        descriptor.fragmentFunction = library->makeFunction("foldFragment");
        descriptor.colorAttachments[0].pixelFormat = PixelFormat::BGRA8Unorm;
        fold = device->makeRenderPipeline(descriptor);
        target = device->makeTexture(TextureDescriptor::texture2D(PixelFormat::BGRA8Unorm, 64, 40, false));
        // Labels are how textures and buffers are named in the log, so the expected lines depend
        // on these strings.
        target->setLabel("drawable");
        source = device->makeTexture(TextureDescriptor::texture2D(PixelFormat::BGRA8Unorm, 64, 40, false));
        source->setLabel("desktop");
    }

    // A single-colour pass into `target`. The Clear load action does not show up in the log's
    // begin line.
    RenderPassDescriptor pass() const {
        RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        pass.colorAttachments[0].loadAction = LoadAction::Clear;
        return pass;
    }

    // Declared first and so destroyed last, after the objects that were made from it.
    std::shared_ptr<RecordingDevice> device;
    std::shared_ptr<CommandQueue> queue;
    std::shared_ptr<Library> library;
    std::shared_ptr<RenderPipeline> fold;
    std::shared_ptr<Texture> target, source;
};

TEST_F(RecordingDeviceTest, LogsEveryBindAndDrawOfACommittedBuffer) {
    auto command = queue->commandBuffer();
    command->setLabel("frame");
    auto encoder = command->makeRenderCommandEncoder(pass());
    encoder->setLabel("fold");
    encoder->setRenderPipeline(fold);
    const float params[4] = {0.5f, 3, 1, 1.6f};
    const float timing[4] = {0.5f, 0.5f, -1, 0};
    // 260 floats make 1040 bytes, the size expected in the log line for slot 5.
    const std::vector<float> history(260, -1.0f);
    encoder->setFragmentBytes(params, sizeof params, 0);
    encoder->setFragmentBytes(timing, sizeof timing, 4);
    encoder->setFragmentBytes(history.data(), history.size() * 4, 5);
    encoder->setFragmentTexture(source, 0);
    // Binding null is allowed and is logged as "null", so an emptied slot stays visible in the
    // log.
    encoder->setFragmentTexture(nullptr, 1);
    encoder->drawPrimitives(PrimitiveType::Triangle, 0, 3);
    encoder->endEncoding();
    EXPECT_TRUE(device->log().empty());  // nothing is logged before the commit
    ASSERT_TRUE(command->commit());
    EXPECT_EQ(command->status(), CommandBufferStatus::Completed);

    const auto log = device->log();
    // One begin, one pipeline, three byte blocks, two textures, one draw, one end and one commit
    // make 10. Setting a label adds no line of its own; the encoder's and buffer's labels appear
    // in the end and commit lines.
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(log[0], "render begin color0=drawable:64x40:BGRA8Unorm");
    EXPECT_EQ(log[1], "pipeline foldFragment");
    // The slot comes first and the byte count second, the reverse of the call's argument order,
    // followed by the contents read as floats.
    EXPECT_EQ(log[2], "fragmentBytes 0 16 0.5 3 1 1.6");
    EXPECT_EQ(log[3], "fragmentBytes 4 16 0.5 0.5 -1 0");
    // Compares the first 22 characters, up to the minus sign of the first -1, so the test doesn't
    // depend on how a long block is printed.
    EXPECT_EQ(log[4].substr(0, 22), "fragmentBytes 5 1040 -");
    EXPECT_EQ(log[5], "fragmentTexture 0 desktop");
    EXPECT_EQ(log[6], "fragmentTexture 1 null");
    // Start 0 and count 3 come from the call; the final 1 is not passed by the test.
    EXPECT_EQ(log[7], "draw triangle 0 3 1");
    EXPECT_EQ(log[8], "end fold");
    EXPECT_EQ(log[9], "commit frame");
}

TEST_F(RecordingDeviceTest, LogsGeometryDepthAndMultisampleState) {
    // texture2D() takes no sample count, so the descriptor is adjusted before the texture is made.
    // The log marks the four samples with the suffix ":x4".
    auto color = device->makeTexture([] {
        auto d = TextureDescriptor::texture2D(PixelFormat::RGBA16Float, 8, 8, false);
        d.sampleCount = 4;
        d.textureType = TextureType::Type2DMultisample;
        return d;
    }());
    color->setLabel("meshColor");
    auto scene = device->makeTexture(TextureDescriptor::texture2D(PixelFormat::RGBA16Float, 8, 8, false));
    scene->setLabel("scene");
    auto depth = device->makeTexture(TextureDescriptor::texture2D(PixelFormat::Depth32Float, 8, 8, false));
    depth->setLabel("meshDepth");
    // Room for 36 indices of two bytes each, matching the UInt16 draw of 36 below.
    auto indices = device->makeBuffer(36 * 2);
    indices->setLabel("faces");
    auto blades = device->makeBuffer(64);
    blades->setLabel("blades");
    // This local hides the fixture's pass() helper for the rest of the test.
    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = color;
    pass.colorAttachments[0].resolveTexture = scene;
    pass.colorAttachments[0].storeAction = StoreAction::MultisampleResolve;
    pass.depthAttachment.texture = depth;
    auto command = queue->commandBuffer();
    auto encoder = command->makeRenderCommandEncoder(pass);
    encoder->setRenderPipeline(fold);
    DepthStencilDescriptor lessEqual;
    lessEqual.depthCompareFunction = CompareFunction::LessEqual;
    lessEqual.depthWriteEnabled = true;
    encoder->setDepthState(device->makeDepthState(lessEqual));
    encoder->setCullMode(CullMode::Back);
    encoder->setVertexBuffer(blades, 16, 1);
    encoder->drawIndexedPrimitives(PrimitiveType::Triangle, 36, IndexType::UInt16, indices, 0, 12);
    encoder->endEncoding();
    ASSERT_TRUE(command->commit());
    // Comparing the whole list also catches extra or reordered lines. The vertex buffer line puts
    // the slot before the label and offset, the 1 after lessEqual is the depth write flag, and
    // without labels the last two lines are bare words.
    EXPECT_EQ(device->log(),
              (Lines{"render begin color0=meshColor:8x8:RGBA16Float:x4 resolve0=scene:8x8:RGBA16Float "
                     "depth=meshDepth:8x8:Depth32Float",
                     "pipeline foldFragment", "depthState lessEqual 1", "cullMode back", "vertexBuffer 1 blades 16",
                     "drawIndexed triangle 36 u16 faces 0 12", "end", "commit"}));
}

// Encoder calls report no error themselves. A bad one marks the buffer, encoding goes on to
// endEncoding(), and commit() gives the verdict.
TEST_F(RecordingDeviceTest, FailedBuffersLogNothingAndStillRunHandlers) {
    std::vector<float> payload(maxInlineBytes / 4);
    const struct Case {
        const char* name;
        std::function<void(RenderEncoder&)> call;
    } cases[] = {
        {"ring full",
         [&](RenderEncoder& e) {
             e.setRenderPipeline(fold);
             // Because the condition is <=, the loop makes one call more than fits. If the limit
             // were 8 times maxInlineBytes, `used` would run from 0 to 8 times that size, giving 9
             // calls.
             for (std::size_t used = 0; used <= inlineBytesPerCommandBuffer; used += maxInlineBytes)
                 e.setFragmentBytes(payload.data(), maxInlineBytes, 0);
         }},
        {"no pipeline", [](RenderEncoder& e) { e.drawPrimitives(PrimitiveType::Triangle, 0, 3); }},
        {"index", [&](RenderEncoder& e) { e.setFragmentTexture(source, binding::textureSlots); }},
    };
    for (const auto& c : cases) {
        device->clearLog();
        auto command = queue->commandBuffer();
        auto encoder = command->makeRenderCommandEncoder(pass());
        c.call(*encoder);
        encoder->endEncoding();
        // Starts at a value other than Error, so a handler that is not run fails the check below.
        // The handler has to have run by the time commit() returns.
        CommandBufferStatus seen = CommandBufferStatus::NotEnqueued;
        command->addCompletedHandler([&](CommandBuffer& done) { seen = done.status(); });
        EXPECT_FALSE(command->commit()) << c.name;
        EXPECT_EQ(seen, CommandBufferStatus::Error) << c.name;
        EXPECT_TRUE(device->log().empty()) << c.name;
    }
}

TEST_F(RecordingDeviceTest, QueueHandsOutAtMostItsSlots) {
    auto a = queue->commandBuffer(), b = queue->commandBuffer(), c = queue->commandBuffer();
    ASSERT_TRUE(a && b && c);
    // With all slots taken the queue returns null at once instead of waiting. Committing `a` frees
    // its slot even though the test still holds the pointer.
    EXPECT_FALSE(queue->commandBuffer());
    a->commit();
    EXPECT_TRUE(queue->commandBuffer());
}

TEST_F(RecordingDeviceTest, StubLibraryInfersStagesAndPipelinesCheckThem) {
    EXPECT_EQ(target->device(), device);
    EXPECT_EQ(library->makeFunction("foldVertex")->stage(), FunctionStage::Vertex);
    EXPECT_EQ(library->makeFunction("foldFragment")->stage(), FunctionStage::Fragment);
    EXPECT_EQ(library->makeFunction("blurKernel")->stage(), FunctionStage::Compute);
    RenderPipelineDescriptor swapped;
    swapped.vertexFunction = library->makeFunction("foldFragment");
    swapped.fragmentFunction = library->makeFunction("foldVertex");
    // Stages are checked when the pipeline is made, so this throws straight away instead of
    // waiting for a commit.
    EXPECT_THROW(device->makeRenderPipeline(swapped), Error);
    EXPECT_TRUE(device->makeComputePipeline(library->makeFunction("blurKernel")));
}

TEST_F(RecordingDeviceTest, ImageKernelsEncodeTheirPasses) {
    auto small = device->makeTexture(TextureDescriptor::texture2D(PixelFormat::BGRA8Unorm, 16, 10, false));
    small->setLabel("small");
    auto level = device->makeTexture(TextureDescriptor::texture2D(PixelFormat::BGRA8Unorm, 16, 10, false));
    level->setLabel("level1");
    ImageBilinearScale scale(device);
    ImageGaussianBlur blur(device, 1.2f);
    auto command = queue->commandBuffer();
    ASSERT_TRUE(scale.encode(*command, source, small));
    ASSERT_TRUE(blur.encode(*command, small, level));
    // A refused encode adds no passes and does not spoil the buffer: the commit below still
    // succeeds and the line count has no room for extras.
    EXPECT_FALSE(blur.encode(*command, source, level));  // sizes differ
    ASSERT_TRUE(command->commit());
    const auto log = device->log();
    ASSERT_EQ(log.size(), 19u);
    EXPECT_EQ(log[0], "render begin color0=small:16x10:BGRA8Unorm");
    EXPECT_EQ(log[1], "pipeline kernelScale");
    // The first two values are one over the destination size: 1/16 = 0.0625 and 1/10 = 0.1.
    EXPECT_EQ(log[2], "fragmentBytes 0 16 0.0625 0.1 0 0");
    EXPECT_EQ(log[3], "fragmentTexture 0 desktop");
    EXPECT_EQ(log[6], "render begin color0=Gaussian blur intermediate:16x10:BGRA8Unorm");
    EXPECT_EQ(log[7], "pipeline kernelBlur");
    EXPECT_EQ(log[9], "fragmentTexture 0 small");
    EXPECT_EQ(log[12], "render begin color0=level1:16x10:BGRA8Unorm");
    EXPECT_EQ(log[15], "fragmentTexture 0 Gaussian blur intermediate");
}

}  // namespace
}  // namespace snoozle::test
