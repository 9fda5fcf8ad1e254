#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "gpu/Buffer.h"
#include "gpu/CommandQueue.h"
#include "gpu/DepthState.h"
#include "gpu/Library.h"
#include "gpu/RenderPipeline.h"
#include "gpu/Sampler.h"
#include "gpu/Texture.h"

namespace snoozle::gpu {

class RecordingDevice;

// Largest payload of one set*Bytes call.
constexpr std::size_t maxInlineBytes = 4096;
// Inline-bytes ring of each command buffer slot; a frame that needs more fails its commit.
constexpr std::size_t inlineBytesPerCommandBuffer = 1u << 20;
// Command buffer slots of a queue unless asked otherwise.
constexpr std::size_t defaultMaxCommandBufferCount = 4;

// Called first on every thread the GPU layer starts (the queues' submission and completion
// threads), e.g. to give it an alternate signal stack. Set once, before the first queue is made.
void setThreadStartHook(void (*hook)());

// A GPU: makes queues, resources, libraries and pipelines. Thread-safe.
class Device : public std::enable_shared_from_this<Device> {
public:
    virtual ~Device() = default;

    // The process's Vulkan device (the same object while anyone holds it), or null when there is
    // no usable Vulkan 1.2 device with dynamic rendering. Never writes to stderr.
    static std::shared_ptr<Device> systemDefault();
    // A device that logs instead of drawing (gpu/RecordingDevice.h).
    static std::shared_ptr<RecordingDevice> makeRecording();

    virtual std::string name() const = 0;
    virtual uint32_t maxTextureSize() const = 0;  // largest width or height of a 2D texture
    virtual bool supportsTextureSampleCount(uint32_t count) const = 0;
    virtual bool isRecording() const { return false; }

    // Null when out of resources.
    virtual std::shared_ptr<CommandQueue> makeCommandQueue(std::size_t maxCommandBufferCount =
                                                               defaultMaxCommandBufferCount) = 0;
    virtual std::shared_ptr<Buffer> makeBuffer(std::size_t length) = 0;
    virtual std::shared_ptr<Buffer> makeBuffer(const void* bytes, std::size_t length) = 0;
    // A buffer the GPU reads in place from memory the caller owns, without a copy (a source of
    // copies only; its contents are never written through it). `deallocator` runs once the
    // buffer and every command buffer using it are gone. Null when the device cannot read that
    // memory (no support, a pointer not aligned to a page); then `deallocator` is not called.
    virtual std::shared_ptr<Buffer> makeBufferNoCopy(const void* pointer, std::size_t length,
                                                     std::function<void()> deallocator) {
        (void)pointer, (void)length, (void)deallocator;
        return nullptr;
    }
    // Null for an invalid descriptor (zero or oversize extent, unsupported sample count or format).
    virtual std::shared_ptr<Texture> makeTexture(const TextureDescriptor& descriptor) = 0;
    virtual std::shared_ptr<Sampler> makeSampler(const SamplerDescriptor& descriptor) = 0;
    virtual std::shared_ptr<DepthState> makeDepthState(const DepthStencilDescriptor& descriptor) = 0;

    // A shader library from a container file; throws Error naming the file when it cannot be
    // read or is malformed.
    std::shared_ptr<Library> makeLibrary(const std::filesystem::path& file);
    // The same from bytes in memory; name is what errors and Library::name() report.
    virtual std::shared_ptr<Library> makeLibrary(std::span<const std::byte> data, const std::string& name) = 0;

    // Throw Error when a function is missing or of the wrong stage, or the pipeline cannot be built.
    virtual std::shared_ptr<RenderPipeline> makeRenderPipeline(const RenderPipelineDescriptor& descriptor) = 0;
    virtual std::shared_ptr<ComputePipeline> makeComputePipeline(const std::shared_ptr<Function>& function) = 0;

    // Writes what the pipelines built so far compiled to the device's cache file, so that the next
    // process builds them without compiling; also done when the device goes away. Any thread.
    virtual void savePipelineCache() {}

protected:
    Device() = default;
};

}  // namespace snoozle::gpu
