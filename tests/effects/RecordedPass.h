#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gpu/Gpu.h"
#include "gpu/RecordingDevice.h"

namespace snoozle::test {

// The binding and draw lines one render pass records on the recording device, without the
// pass's begin, pipeline, end and commit lines.
inline std::vector<std::string> recordPass(gpu::RecordingDevice& device,
                                           const std::function<void(gpu::RenderEncoder&)>& encode) {
    auto library = device.makeStubLibrary({"passVertex", "passFragment"}, "stub");
    gpu::RenderPipelineDescriptor pd;
    pd.vertexFunction = library->makeFunction("passVertex");
    pd.fragmentFunction = library->makeFunction("passFragment");
    // The pipeline's colour format matches that of the target made below.
    pd.colorAttachments[0].pixelFormat = gpu::PixelFormat::BGRA8Unorm;
    auto pipeline = device.makeRenderPipeline(pd);
    auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, 8, 8, false);
    descriptor.usage = gpu::TextureUsageRenderTarget;
    auto target = device.makeTexture(descriptor);
    auto queue = device.makeCommandQueue();
    // Clearing comes after the resources are made, so lines from their creation or from an earlier
    // pass on the same device do not mix with this one.
    device.clearLog();
    auto buffer = queue->commandBuffer();
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    auto encoder = buffer->makeRenderCommandEncoder(pass);
    encoder->setRenderPipeline(pipeline);
    encode(*encoder);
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

}  // namespace snoozle::test
