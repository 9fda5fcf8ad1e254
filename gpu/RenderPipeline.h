#pragma once

#include <array>
#include <memory>
#include <string>

#include "gpu/Library.h"
#include "gpu/Resource.h"
#include "gpu/Types.h"

namespace snoozle::gpu {

constexpr std::size_t maxColorAttachments = 4;

struct RenderPipelineColorAttachmentDescriptor {
    PixelFormat pixelFormat = PixelFormat::Invalid;  // Invalid: attachment unused
    bool blendingEnabled = false;
    BlendOperation rgbBlendOperation = BlendOperation::Add;
    BlendOperation alphaBlendOperation = BlendOperation::Add;
    BlendFactor sourceRGBBlendFactor = BlendFactor::One;
    BlendFactor sourceAlphaBlendFactor = BlendFactor::One;
    BlendFactor destinationRGBBlendFactor = BlendFactor::Zero;
    BlendFactor destinationAlphaBlendFactor = BlendFactor::Zero;
    uint32_t writeMask = ColorWriteMaskAll;  // ColorWriteMask bits
};

// Vertices come from no vertex buffers: vertex functions read their buffers (storage buffers)
// by gl_VertexIndex / gl_InstanceIndex, see gpu/BindingModel.h.
struct RenderPipelineDescriptor {
    std::string label;
    std::shared_ptr<Function> vertexFunction;
    std::shared_ptr<Function> fragmentFunction;  // may be null for depth-only passes
    std::array<RenderPipelineColorAttachmentDescriptor, maxColorAttachments> colorAttachments{};
    PixelFormat depthAttachmentPixelFormat = PixelFormat::Invalid;
    uint32_t rasterSampleCount = 1;
};

class RenderPipeline : public Resource {
public:
    virtual const RenderPipelineDescriptor& descriptor() const = 0;
};

class ComputePipeline : public Resource {
public:
    virtual const std::shared_ptr<Function>& function() const = 0;
};

}  // namespace snoozle::gpu
