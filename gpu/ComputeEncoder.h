#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "gpu/Buffer.h"
#include "gpu/RenderPipeline.h"
#include "gpu/Sampler.h"
#include "gpu/Texture.h"
#include "gpu/Types.h"

namespace snoozle::gpu {

// Records compute dispatches. Indices follow gpu/BindingModel.h. Failures mark the command
// buffer failed, as for RenderEncoder.
class ComputeEncoder {
public:
    virtual ~ComputeEncoder() = default;

    virtual void setLabel(std::string label) = 0;
    virtual void setComputePipeline(const std::shared_ptr<ComputePipeline>& pipeline) = 0;
    virtual void setBytes(const void* bytes, std::size_t length, uint32_t index) = 0;
    virtual void setBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset, uint32_t index) = 0;
    // Bound both as a sampled texture and, when its usage has shaderWrite, as a storage image.
    virtual void setTexture(const std::shared_ptr<Texture>& texture, uint32_t index) = 0;
    virtual void setSampler(const std::shared_ptr<Sampler>& sampler, uint32_t index) = 0;
    virtual void dispatchThreadgroups(Size threadgroups) = 0;
    virtual void endEncoding() = 0;
};

}  // namespace snoozle::gpu
