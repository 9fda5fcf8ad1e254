/*
 * Describes the attachments of one render pass as plain data, where a color or depth slot with a
 * null texture takes no part.
 */
#pragma once

#include <array>
#include <memory>

#include "gpu/RenderPipeline.h"
#include "gpu/Texture.h"
#include "gpu/Types.h"

namespace snoozle::gpu {

struct RenderPassColorAttachmentDescriptor {
    std::shared_ptr<Texture> texture;         // null: attachment unused
    std::shared_ptr<Texture> resolveTexture;  // single-sample target of a multisample resolve
    // By default the earlier pixels are not kept, so a pass that draws over them must set another
    // action.
    LoadAction loadAction = LoadAction::DontCare;
    StoreAction storeAction = StoreAction::Store;
    ClearColor clearColor{0, 0, 0, 1};
};

struct RenderPassDepthAttachmentDescriptor {
    std::shared_ptr<Texture> texture;  // Depth32Float; null: no depth
    // Depth restarts at clearDepth and is dropped after the pass unless both actions are changed.
    LoadAction loadAction = LoadAction::Clear;
    StoreAction storeAction = StoreAction::DontCare;
    double clearDepth = 1.0;
};

struct RenderPassDescriptor {
    std::array<RenderPassColorAttachmentDescriptor, maxColorAttachments> colorAttachments{};
    RenderPassDepthAttachmentDescriptor depthAttachment{};
};

}  // namespace snoozle::gpu
