#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "gpu/CommandBuffer.h"
#include "gpu/Device.h"

namespace snoozle::gpu {

// The image kernels' shader library and pipelines on one device, shared by every kernel object
// of that device and built per destination format on first use.
class KernelPasses {
public:
    enum class Kind { Scale, Blur };

    // Null when the embedded library cannot be loaded on the device.
    static std::shared_ptr<KernelPasses> on(const std::shared_ptr<Device>& device);

    const std::shared_ptr<Device>& device() const { return device_; }
    // Null when the device cannot build it.
    std::shared_ptr<RenderPipeline> pipeline(Kind kind, PixelFormat format);

    // One bilinear pass: destination pixel p reads the source at p * scale + offset (normalised).
    bool scale(CommandBuffer& command, const std::shared_ptr<Texture>& source,
               const std::shared_ptr<Texture>& destination, float scaleX, float scaleY, float offsetX, float offsetY);

private:
    std::shared_ptr<Device> device_;
    std::shared_ptr<Library> library_;
    std::mutex mutex_;
    std::map<std::pair<Kind, PixelFormat>, std::shared_ptr<RenderPipeline>> pipelines_;
};

}  // namespace snoozle::gpu
