/*
 * Gives GPU tests a fixture with a device, a command queue and a shader library, plus helpers that
 * make textures, pipelines and passes and read results back. A typical test takes a target from
 * makeTarget, hands it to an encoder through clearPass, draws with a pipeline, calls commitAndWait
 * and then compares pixels. Validation messages gather in a store outside the fixture, which SetUp
 * empties and TearDown turns into failures, so a test with the right pixels can still fail.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gpu/Gpu.h"
#include "gpu/Validation.h"

namespace snoozle::test {

// A lavapipe device, the probe library and a queue; fails the test on any validation message.
class GpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing comes before the device is made, so messages from its creation count against
        // this test and those of earlier tests do not.
        gpu::validation::clear();
        device = gpu::Device::systemDefault();
        ASSERT_TRUE(device) << "no Vulkan device";
        queue = device->makeCommandQueue();
        ASSERT_TRUE(queue);
        library = device->makeLibrary(std::filesystem::path(SNOOZLE_GPU_PROBE_LIBRARY));
    }

    void TearDown() override {
        for (const auto& message : gpu::validation::messages()) ADD_FAILURE() << "Vulkan validation: " << message;
    }

    std::shared_ptr<gpu::Texture> makeTarget(uint32_t width, uint32_t height,
                                             gpu::PixelFormat format = gpu::PixelFormat::RGBA8Unorm,
                                             uint32_t samples = 1) {
        auto descriptor = gpu::TextureDescriptor::texture2D(format, width, height, false);
        descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
        descriptor.sampleCount = samples;
        // A single-sampled target keeps the type that texture2D gave it; only a count above 1
        // needs the multisample type.
        if (samples > 1) descriptor.textureType = gpu::TextureType::Type2DMultisample;
        return device->makeTexture(descriptor);
    }

    std::shared_ptr<gpu::Texture> makeTexture(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
                                              gpu::PixelFormat format = gpu::PixelFormat::RGBA8Unorm) {
        auto texture = device->makeTexture(gpu::TextureDescriptor::texture2D(format, width, height, false));
        EXPECT_TRUE(texture);
        // EXPECT_TRUE records a failure but carries on, so the upload needs its own guard. The
        // caller then gets the null texture back.
        if (texture) {
            EXPECT_TRUE(texture->replaceRegion(gpu::Region::make2D(0, 0, width, height), 0, rgba.data(), width * 4));
        }
        return texture;
    }

    // The format and sample count must match those of the target drawn to, so a multisampled
    // target needs the same samples value here as in makeTarget.
    std::shared_ptr<gpu::RenderPipeline> pipeline(const std::string& vertex, const std::string& fragment,
                                                  gpu::PixelFormat format = gpu::PixelFormat::RGBA8Unorm,
                                                  uint32_t samples = 1,
                                                  gpu::PixelFormat depth = gpu::PixelFormat::Invalid) {
        gpu::RenderPipelineDescriptor descriptor;
        descriptor.label = fragment;
        descriptor.vertexFunction = library->makeFunction(vertex);
        descriptor.fragmentFunction = library->makeFunction(fragment);
        descriptor.colorAttachments[0].pixelFormat = format;
        descriptor.rasterSampleCount = samples;
        descriptor.depthAttachmentPixelFormat = depth;
        return device->makeRenderPipeline(descriptor);
    }

    static gpu::RenderPassDescriptor clearPass(const std::shared_ptr<gpu::Texture>& target,
                                               gpu::ClearColor clear = {0, 0, 0, 0}) {
        gpu::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        pass.colorAttachments[0].loadAction = gpu::LoadAction::Clear;
        pass.colorAttachments[0].storeAction = gpu::StoreAction::Store;
        pass.colorAttachments[0].clearColor = clear;
        return pass;
    }

    // RGBA8 pixels of a whole texture.
    static std::vector<uint8_t> pixels(const gpu::Texture& texture) {
        // Rows are packed without padding, so pixel (x, y) starts at (y * width + x) * 4. A 4 x 4
        // texture gives 64 bytes.
        std::vector<uint8_t> bytes(std::size_t(texture.width()) * texture.height() * 4);
        EXPECT_TRUE(texture.getBytes(bytes.data(), texture.width() * 4,
                                     gpu::Region::make2D(0, 0, texture.width(), texture.height()), 0));
        return bytes;
    }

    static std::vector<float> floatPixels(const gpu::Texture& texture) {
        std::vector<float> values(std::size_t(texture.width()) * texture.height() * 4);
        // A row is width * 16 bytes, four 32-bit floats per pixel, so this suits only textures
        // with that layout.
        EXPECT_TRUE(texture.getBytes(values.data(), texture.width() * 16,
                                     gpu::Region::make2D(0, 0, texture.width(), texture.height()), 0));
        return values;
    }

    void commitAndWait(gpu::CommandBuffer& command) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller's
        // next lines still run.
        ASSERT_TRUE(command.commit()) << command.error();
        command.waitUntilCompleted();
        ASSERT_EQ(command.status(), gpu::CommandBufferStatus::Completed) << command.error();
    }

    // Members are destroyed in reverse order, so the library and the queue drop their references
    // before the device does.
    std::shared_ptr<gpu::Device> device;
    std::shared_ptr<gpu::CommandQueue> queue;
    std::shared_ptr<gpu::Library> library;
};

}  // namespace snoozle::test
