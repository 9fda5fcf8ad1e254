#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "gpu/Buffer.h"
#include "gpu/DepthState.h"
#include "gpu/RenderPipeline.h"
#include "gpu/Sampler.h"
#include "gpu/Texture.h"
#include "gpu/Types.h"

namespace snoozle::gpu {

// Records the draws of one render pass. Indices follow gpu/BindingModel.h. Bindings persist
// across draws until replaced; a binding made later at the same index replaces the earlier one.
// A failed call (bytes that do not fit the frame's ring, an index out of range, a draw without
// a pipeline) marks the command buffer failed: its commit() then reports failure.
class RenderEncoder {
public:
    virtual ~RenderEncoder() = default;

    virtual void setLabel(std::string label) = 0;
    virtual void setRenderPipeline(const std::shared_ptr<RenderPipeline>& pipeline) = 0;

    // Inline bytes: copied now into the command buffer's ring (up to gpu::maxInlineBytes each).
    virtual void setVertexBytes(const void* bytes, std::size_t length, uint32_t index) = 0;
    virtual void setFragmentBytes(const void* bytes, std::size_t length, uint32_t index) = 0;
    virtual void setVertexBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset, uint32_t index) = 0;
    virtual void setFragmentBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset, uint32_t index) = 0;
    virtual void setFragmentTexture(const std::shared_ptr<Texture>& texture, uint32_t index) = 0;
    virtual void setFragmentSampler(const std::shared_ptr<Sampler>& sampler, uint32_t index) = 0;

    virtual void setDepthState(const std::shared_ptr<DepthState>& state) = 0;  // null: no depth test
    virtual void setCullMode(CullMode mode) = 0;
    virtual void setFrontFacingWinding(Winding winding) = 0;
    virtual void setViewport(const Viewport& viewport) = 0;
    virtual void setScissorRect(const ScissorRect& rect) = 0;

    virtual void drawPrimitives(PrimitiveType type, uint32_t vertexStart, uint32_t vertexCount,
                                uint32_t instanceCount = 1) = 0;
    // indexBufferOffset in bytes; gl_VertexIndex is the index read from the buffer.
    virtual void drawIndexedPrimitives(PrimitiveType type, uint32_t indexCount, IndexType indexType,
                                       const std::shared_ptr<Buffer>& indexBuffer, std::size_t indexBufferOffset,
                                       uint32_t instanceCount = 1) = 0;

    virtual void endEncoding() = 0;
};

}  // namespace snoozle::gpu
