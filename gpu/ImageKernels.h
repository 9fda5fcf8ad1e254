#pragma once

#include <memory>
#include <vector>

#include "gpu/CommandBuffer.h"
#include "gpu/Device.h"
#include "gpu/Texture.h"

namespace snoozle::gpu {

class KernelPasses;

// Bilinear resampling of a whole texture into another of any size. Each encode is one render
// pass; the destination needs TextureUsageRenderTarget or TextureUsageShaderWrite.
class ImageBilinearScale {
public:
    explicit ImageBilinearScale(std::shared_ptr<Device> device);
    ~ImageBilinearScale();

    // False when the textures or the device cannot take the pass (the command buffer is then
    // left as it was, apart from passes already encoded).
    bool encode(CommandBuffer& command, const std::shared_ptr<Texture>& source,
                const std::shared_ptr<Texture>& destination);

private:
    std::shared_ptr<KernelPasses> passes_;
};

// Gaussian blur with edge clamping; source and destination have the same size. Sigma below 0.1
// is treated as 0.1. The kernel reaches 3 sigma. A wide blur runs on a copy halved while sigma
// stays at least `smallestSigma` of its pixels (4 unless asked: sigma of 8 and more), with its
// sigma reduced by the spread the halving and the final bilinear enlargement add, so its cost
// stays that of a narrow one. The halved copy has a margin of 3 sigma, so edges stay clamped
// exactly as at full size. A smaller `smallestSigma` is cheaper and less exact near hard edges.
class ImageGaussianBlur {
public:
    ImageGaussianBlur(std::shared_ptr<Device> device, float sigma, float smallestSigma = 4.0f);
    ~ImageGaussianBlur();

    float sigma() const { return sigma_; }

    bool encode(CommandBuffer& command, const std::shared_ptr<Texture>& source,
                const std::shared_ptr<Texture>& destination);

private:
    std::shared_ptr<KernelPasses> passes_;
    bool blurPasses(CommandBuffer& command, const std::shared_ptr<Texture>& source,
                    const std::shared_ptr<Texture>& destination, float sigma, std::shared_ptr<Texture>& intermediate);

    float sigma_;
    float smallestSigma_;
    std::shared_ptr<Texture> intermediate_;       // horizontal pass result, kept while the size holds
    std::vector<std::shared_ptr<Texture>> levels_;  // halved copies of a wide blur, then its blurred result
    std::shared_ptr<Texture> smallIntermediate_;
};

}  // namespace snoozle::gpu
