#pragma once

#include "gpu/Resource.h"
#include "gpu/Types.h"

namespace snoozle::gpu {

struct SamplerDescriptor {
    SamplerFilter minFilter = SamplerFilter::Nearest;
    SamplerFilter magFilter = SamplerFilter::Nearest;
    SamplerMipFilter mipFilter = SamplerMipFilter::NotMipmapped;
    SamplerAddressMode sAddressMode = SamplerAddressMode::ClampToEdge;
    SamplerAddressMode tAddressMode = SamplerAddressMode::ClampToEdge;
    bool normalizedCoordinates = true;

    // Linear min/mag, no mipmaps, clamp to edge: what a fragment texture uses when no sampler is bound.
    static SamplerDescriptor linearClamp();
};

class Sampler : public Resource {
public:
    virtual const SamplerDescriptor& descriptor() const = 0;
};

}  // namespace snoozle::gpu
