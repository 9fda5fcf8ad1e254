/*
 * Records render, compute and copy work into a Vulkan command buffer behind the backend-neutral
 * encoder interfaces. The make functions at the end open an encoder, and the render one first
 * checks the pass attachments and begins dynamic rendering. Setters on the render and compute
 * encoders only store buffers, textures and samplers in tables with dirty flags; the next draw or
 * dispatch writes the changed tables into fresh descriptor sets and binds them. Images rest in
 * VK_IMAGE_LAYOUT_GENERAL between operations, and copies move them to transfer layouts and back.
 * Bad arguments are reported through the command buffer's fail(), after which draws, dispatches
 * and copies record nothing.
 */
#include <algorithm>
#include <cstring>

#include "gpu/vulkan/VulkanBackend.h"

namespace snoozle::gpu::vk {

namespace {

// The switch has no default label, so a compiler can warn when a new enumerator lacks a case. The
// return after it covers values outside the enumeration.
VkAttachmentLoadOp loadOp(LoadAction action) {
    switch (action) {
        case LoadAction::DontCare: return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        case LoadAction::Load: return VK_ATTACHMENT_LOAD_OP_LOAD;
        case LoadAction::Clear: return VK_ATTACHMENT_LOAD_OP_CLEAR;
    }
    return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
}

// Decides only the fate of the attachment itself. MultisampleResolve maps to DONT_CARE because
// just the resolved image is kept and the multisampled contents may be dropped; the resolve is set
// up separately where resolves() returns true.
VkAttachmentStoreOp storeOp(StoreAction action) {
    return action == StoreAction::Store || action == StoreAction::StoreAndMultisampleResolve
               ? VK_ATTACHMENT_STORE_OP_STORE
               : VK_ATTACHMENT_STORE_OP_DONT_CARE;
}

// True for both resolving actions, whether or not the multisampled image is stored too. A pass
// that uses one of them must also supply a resolve texture, or makeRenderCommandEncoder rejects
// it.
bool resolves(StoreAction action) {
    return action == StoreAction::MultisampleResolve || action == StoreAction::StoreAndMultisampleResolve;
}

// A value outside the enumeration falls through to ALWAYS, so such a comparison lets fragments
// pass instead of discarding them.
VkCompareOp compareOp(CompareFunction function) {
    switch (function) {
        case CompareFunction::Never: return VK_COMPARE_OP_NEVER;
        case CompareFunction::Less: return VK_COMPARE_OP_LESS;
        case CompareFunction::Equal: return VK_COMPARE_OP_EQUAL;
        case CompareFunction::LessEqual: return VK_COMPARE_OP_LESS_OR_EQUAL;
        case CompareFunction::Greater: return VK_COMPARE_OP_GREATER;
        case CompareFunction::NotEqual: return VK_COMPARE_OP_NOT_EQUAL;
        case CompareFunction::GreaterEqual: return VK_COMPARE_OP_GREATER_OR_EQUAL;
        case CompareFunction::Always: return VK_COMPARE_OP_ALWAYS;
    }
    return VK_COMPARE_OP_ALWAYS;
}

// Every type other than TriangleStrip is drawn as a triangle list.
VkPrimitiveTopology topology(PrimitiveType type) {
    return type == PrimitiveType::TriangleStrip ? VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP
                                                : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
}

// Returns null both for an empty pointer and for a texture of another class. A caller that must
// tell the two apart has to test the shared_ptr as well, as setFragmentTexture does.
VulkanTexture* vulkanTexture(const std::shared_ptr<Texture>& texture) {
    return dynamic_cast<VulkanTexture*>(texture.get());
}

// Bindings of one kind of argument table: buffers or textures by index, written into a fresh
// descriptor set when they changed since the last draw or dispatch.
struct BufferTable {
    // An entry with a null buffer handle counts as empty and is replaced by the device's dummy
    // buffer when the set is written.
    std::array<BoundBuffer, binding::bufferSlots> slots{};
    // Starts true so that the first draw or dispatch binds a set even if no buffer was given.
    bool dirty = true;

    // Uses a new set for a changed table instead of updating the old one, because draws already
    // recorded still refer to the old set and would be disturbed by an update. With an unchanged
    // table it returns at once and the set bound earlier stays in force.
    void write(VulkanCommandBuffer& command, VkDescriptorSetLayout layout, VkPipelineBindPoint point,
               VkPipelineLayout pipelineLayout, uint32_t set) {
        if (!dirty) return;
        VkDescriptorSet handle = command.allocateSet(layout);
        // The table stays dirty when no set could be allocated, so nothing stale is taken for
        // bound. Callers test command.failed() before they record the draw or dispatch.
        if (!handle) return;
        auto& device = command.device();
        // The write structures hold pointers into this array, so it has to stay in place until
        // vkUpdateDescriptorSets returns. A fixed-size array guarantees that its elements do not
        // move.
        std::array<VkDescriptorBufferInfo, binding::bufferSlots> infos{};
        std::array<VkWriteDescriptorSet, binding::bufferSlots> writes{};
        for (uint32_t i = 0; i < binding::bufferSlots; ++i) {
            const auto& slot = slots[i];
            // Empty slots still get a valid descriptor, so that the whole set is defined whichever
            // bindings the shader reads.
            infos[i] = slot.buffer ? VkDescriptorBufferInfo{slot.buffer, slot.offset, slot.range}
                                   : VkDescriptorBufferInfo{device.dummyBuffer->buffer, 0, VK_WHOLE_SIZE};
            writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[i].dstSet = handle;
            writes[i].dstBinding = i;
            writes[i].descriptorCount = 1;
            writes[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            writes[i].pBufferInfo = &infos[i];
        }
        vkUpdateDescriptorSets(device.device, binding::bufferSlots, writes.data(), 0, nullptr);
        vkCmdBindDescriptorSets(command.commands(), point, pipelineLayout, set, 1, &handle, 0, nullptr);
        dirty = false;
    }
};

// Textures and samplers by index, shared by two kinds of descriptor set: combined image samplers
// from write() and storage images from writeImages(). The pointers and handles here are raw, so
// the encoder passes the owning objects to the command buffer's retain() when it fills a slot.
struct TextureTable {
    std::array<VulkanTexture*, binding::textureSlots> textures{};
    std::array<VkSampler, binding::textureSlots> samplers{};
    bool dirty = true;
    // Tracked apart from dirty because the storage image set holds no samplers: a sampler change
    // rewrites only the sampled set. Only the compute encoder sets or consumes this flag after
    // construction.
    bool imagesDirty = true;

    // Works like BufferTable::write. Texture and sampler are filled in independently, so a slot
    // with a texture but no sampler pairs that texture with the default sampler, and one with a
    // sampler but no texture samples the dummy texture.
    void write(VulkanCommandBuffer& command, VkDescriptorSetLayout layout, VkPipelineBindPoint point,
               VkPipelineLayout pipelineLayout, uint32_t set) {
        if (!dirty) return;
        VkDescriptorSet handle = command.allocateSet(layout);
        if (!handle) return;
        auto& device = command.device();
        std::array<VkDescriptorImageInfo, binding::textureSlots> infos{};
        std::array<VkWriteDescriptorSet, binding::textureSlots> writes{};
        for (uint32_t i = 0; i < binding::textureSlots; ++i) {
            const auto* texture = textures[i];
            infos[i].imageView = texture ? texture->sampledView : device.dummyTexture->sampledView;
            // Must name the layout the image is really in when the shader runs. The encoders
            // return images to GENERAL after a copy, so one constant fits here.
            infos[i].imageLayout = VK_IMAGE_LAYOUT_GENERAL;
            infos[i].sampler = samplers[i] ? samplers[i] : device.defaultSampler->sampler;
            writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[i].dstSet = handle;
            writes[i].dstBinding = i;
            writes[i].descriptorCount = 1;
            writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            writes[i].pImageInfo = &infos[i];
        }
        vkUpdateDescriptorSets(device.device, binding::textureSlots, writes.data(), 0, nullptr);
        vkCmdBindDescriptorSets(command.commands(), point, pipelineLayout, set, 1, &handle, 0, nullptr);
        dirty = false;
    }

    // Writes the same textures again as storage images, for compute shaders that write to them. It
    // binds at the compute bind point only, which is why it takes no bind point argument.
    void writeImages(VulkanCommandBuffer& command, VkDescriptorSetLayout layout, VkPipelineLayout pipelineLayout,
                     uint32_t set) {
        if (!imagesDirty) return;
        VkDescriptorSet handle = command.allocateSet(layout);
        if (!handle) return;
        auto& device = command.device();
        std::array<VkDescriptorImageInfo, binding::textureSlots> infos{};
        std::array<VkWriteDescriptorSet, binding::textureSlots> writes{};
        for (uint32_t i = 0; i < binding::textureSlots; ++i) {
            const auto* texture = textures[i];
            // A texture without the storage flag cannot back a storage image descriptor, so the
            // dummy image stands in for it here, while write() still offers it for sampling. The
            // view is levelView, not the sampledView used for sampling.
            infos[i].imageView = texture && texture->storage ? texture->levelView : device.dummyImage->levelView;
            infos[i].imageLayout = VK_IMAGE_LAYOUT_GENERAL;
            writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[i].dstSet = handle;
            writes[i].dstBinding = i;
            writes[i].descriptorCount = 1;
            writes[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
            writes[i].pImageInfo = &infos[i];
        }
        vkUpdateDescriptorSets(device.device, binding::textureSlots, writes.data(), 0, nullptr);
        vkCmdBindDescriptorSets(command.commands(), VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout, set, 1, &handle, 0,
                                nullptr);
        imagesDirty = false;
    }
};

// Binds a buffer range; an offset the device cannot bind directly is served from a copy in the ring.
bool bindBuffer(VulkanCommandBuffer& command, const std::shared_ptr<Buffer>& buffer, std::size_t offset,
                BoundBuffer& out) {
    // A null buffer is a valid request to clear the slot, and returning true makes the caller mark
    // its table dirty.
    if (!buffer) {
        out = {};
        return true;
    }
    auto* vulkan = dynamic_cast<VulkanBuffer*>(buffer.get());
    // An offset equal to the length is refused too, since the bound range would be empty. On this
    // path out is left untouched, so the slot keeps its earlier binding.
    if (!vulkan || offset >= vulkan->length()) {
        command.fail("Buffer offset " + std::to_string(offset) + " is out of range");
        return false;
    }
    command.retain(buffer);
    // Vulkan requires storage buffer offsets to be multiples of a device limit. With an alignment
    // of 16, offset 32 is bound directly, while offset 20 leaves a remainder of 4 and takes the
    // copy path below.
    if (offset % command.device().storageAlignment() == 0) {
        // VK_WHOLE_SIZE makes the range run from the offset to the end of the buffer.
        out = {vulkan->buffer, offset, VK_WHOLE_SIZE};
        return true;
    }
    // The copy spans everything from the offset to the end, as the direct binding would: a
    // 100-byte buffer at offset 20 needs 80 bytes. It has to fit in maxInlineBytes, so a large
    // buffer must be bound at an aligned offset.
    const std::size_t length = vulkan->length() - offset;
    if (length > maxInlineBytes) {
        command.fail("Buffer offset " + std::to_string(offset) + " is not aligned");
        return false;
    }
    // Reads through the CPU mapping while encoding, so the shader sees the bytes as they are at
    // this call, and whatever it writes lands in the copy rather than in the buffer.
    return command.pushBytes(static_cast<const uint8_t*>(vulkan->mapped) + offset, length, out);
}

// Encodes draws for one dynamic rendering pass. It is built after rendering has begun, and
// endEncoding() closes the pass; state set before a draw stays in effect for later draws of the
// same encoder.
class VulkanRenderEncoder final : public RenderEncoder {
public:
    VulkanRenderEncoder(std::shared_ptr<VulkanCommandBuffer> command, std::vector<PixelFormat> colorFormats,
                        PixelFormat depthFormat, uint32_t samples, uint32_t width, uint32_t height)
        : command_(std::move(command)),
          colorFormats_(std::move(colorFormats)),
          depthFormat_(depthFormat),
          samples_(samples),
          width_(width),
          height_(height) {
        // Dynamic state has no default in a Vulkan command buffer and must be set before a draw
        // that uses it. The constructor therefore records a full-size viewport and scissor, no
        // culling, clockwise front faces and no depth test, so a caller may draw after setting
        // just a pipeline.
        setViewport({0, 0, double(width), double(height), 0, 1});
        setScissorRect({0, 0, width, height});
        auto& fn = command_->device().fn;
        VkCommandBuffer commands = command_->commands();
        fn.setCullMode(commands, VK_CULL_MODE_NONE);
        fn.setFrontFace(commands, VK_FRONT_FACE_CLOCKWISE);
        fn.setPrimitiveTopology(commands, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
        fn.setDepthTestEnable(commands, VK_FALSE);
        fn.setDepthWriteEnable(commands, VK_FALSE);
        fn.setDepthCompareOp(commands, VK_COMPARE_OP_ALWAYS);
    }
    ~VulkanRenderEncoder() override {
        // Closes the pass if the caller did not, so that rendering is not left open in the command
        // buffer.
        if (!ended_) endEncoding();
    }

    void setLabel(std::string) override {}

    void setRenderPipeline(const std::shared_ptr<RenderPipeline>& pipeline) override {
        if (!live()) return;
        auto* vulkan = dynamic_cast<VulkanRenderPipeline*>(pipeline.get());
        // Cleared before the checks, so a refused pipeline does not leave the previous one
        // selected.
        pipeline_ = nullptr;
        if (!vulkan) {
            command_->fail("No render pipeline");
            return;
        }
        const auto& descriptor = vulkan->descriptor();
        // With dynamic rendering a pipeline must be created for the same attachment formats and
        // sample count as the pass it draws in; a mismatch is caught here instead of at the draw.
        bool matches = descriptor.depthAttachmentPixelFormat == depthFormat_ && descriptor.rasterSampleCount == samples_;
        for (std::size_t i = 0; i < descriptor.colorAttachments.size(); ++i) {
            // Slots past the pass's own color attachments count as Invalid. In a pass with one
            // color attachment, a pipeline that declares a format in slot 1 is compared with
            // Invalid and refused.
            const PixelFormat passFormat = i < colorFormats_.size() ? colorFormats_[i] : PixelFormat::Invalid;
            if (descriptor.colorAttachments[i].pixelFormat != passFormat) matches = false;
        }
        if (!matches) {
            command_->fail("Render pipeline \"" + vulkan->label() + "\" does not match the render pass");
            return;
        }
        // pipeline_ is a raw pointer and the encoder keeps no shared_ptr of its own, so it depends
        // on the command buffer holding the pipeline.
        command_->retain(pipeline);
        pipeline_ = vulkan;
        vkCmdBindPipeline(command_->commands(), VK_PIPELINE_BIND_POINT_GRAPHICS, vulkan->pipeline);
    }

    void setVertexBytes(const void* bytes, std::size_t length, uint32_t index) override {
        setBytes(vertex_, bytes, length, index);
    }
    void setFragmentBytes(const void* bytes, std::size_t length, uint32_t index) override {
        setBytes(fragment_, bytes, length, index);
    }
    void setVertexBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset, uint32_t index) override {
        setBuffer(vertex_, buffer, offset, index);
    }
    void setFragmentBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset, uint32_t index) override {
        setBuffer(fragment_, buffer, offset, index);
    }

    // A null texture empties the slot, and the dummy texture is bound there at the next draw. A
    // non-null texture from another backend fails the command and leaves the slot as it was.
    void setFragmentTexture(const std::shared_ptr<Texture>& texture, uint32_t index) override {
        if (!live() || !checkIndex(index, binding::textureSlots, "texture")) return;
        auto* vulkan = vulkanTexture(texture);
        if (texture && !vulkan) {
            command_->fail("Foreign texture");
            return;
        }
        command_->retain(texture);
        textures_.textures[index] = vulkan;
        textures_.dirty = true;
    }

    void setFragmentSampler(const std::shared_ptr<Sampler>& sampler, uint32_t index) override {
        if (!live() || !checkIndex(index, binding::textureSlots, "sampler")) return;
        auto* vulkan = dynamic_cast<VulkanSampler*>(sampler.get());
        command_->retain(sampler);
        // A null handle makes TextureTable::write fall back to the device's default sampler.
        textures_.samplers[index] = vulkan ? vulkan->sampler : VK_NULL_HANDLE;
        textures_.dirty = true;
    }

    void setDepthState(const std::shared_ptr<DepthState>& state) override {
        if (!live()) return;
        auto& fn = command_->device().fn;
        VkCommandBuffer commands = command_->commands();
        // No state means neither testing nor writing depth. The compare operation keeps its last
        // value, which has no effect while the test is off.
        if (!state) {
            fn.setDepthTestEnable(commands, VK_FALSE);
            fn.setDepthWriteEnable(commands, VK_FALSE);
            return;
        }
        const auto& descriptor = state->descriptor();
        // Vulkan writes depth only while the depth test is enabled. Always with writes on
        // therefore needs the test enabled with an ALWAYS comparison, so that fragments pass and
        // still store their depth; Always with writes off can skip the test.
        const bool test = descriptor.depthCompareFunction != CompareFunction::Always || descriptor.depthWriteEnabled;
        fn.setDepthTestEnable(commands, test ? VK_TRUE : VK_FALSE);
        fn.setDepthWriteEnable(commands, descriptor.depthWriteEnabled ? VK_TRUE : VK_FALSE);
        fn.setDepthCompareOp(commands, compareOp(descriptor.depthCompareFunction));
    }

    void setCullMode(CullMode mode) override {
        if (!live()) return;
        const VkCullModeFlags flags = mode == CullMode::Front  ? VK_CULL_MODE_FRONT_BIT
                                      : mode == CullMode::Back ? VK_CULL_MODE_BACK_BIT
                                                               : VK_CULL_MODE_NONE;
        command_->device().fn.setCullMode(command_->commands(), flags);
    }

    // Vulkan judges winding in framebuffer coordinates, after the viewport transform, so the flip
    // made in setViewport takes part in which triangles count as front-facing.
    void setFrontFacingWinding(Winding winding) override {
        if (!live()) return;
        command_->device().fn.setFrontFace(command_->commands(), winding == Winding::Clockwise
                                                                     ? VK_FRONT_FACE_CLOCKWISE
                                                                     : VK_FRONT_FACE_COUNTER_CLOCKWISE);
    }

    void setViewport(const Viewport& viewport) override {
        if (!live()) return;
        // Flipped so that normalized device coordinates are y-up, as the shaders expect.
        VkViewport vk{};
        vk.x = float(viewport.originX);
        // The origin moves to the bottom edge and the height turns negative. For originY 10 and
        // height 100 this gives y 110 and height -100, so device y +1 lands on row 10 and -1 on
        // row 110.
        vk.y = float(viewport.originY + viewport.height);
        vk.width = float(viewport.width);
        vk.height = -float(viewport.height);
        vk.minDepth = float(viewport.znear);
        vk.maxDepth = float(viewport.zfar);
        // Written as negated comparisons so that NaN is refused along with zero and negative
        // sizes. The height is tested on the input because vk.height is already negated.
        if (!(vk.width > 0) || !(viewport.height > 0)) {
            command_->fail("Empty viewport");
            return;
        }
        vkCmdSetViewport(command_->commands(), 0, 1, &vk);
    }

    // Clamps the rectangle to the pass, since the scissor must not reach beyond the render area's
    // limits. In a pass 800 wide, x 700 with width 200 becomes x 700 with width 100; x 900 becomes
    // x 800 with width 0, which draws nothing.
    void setScissorRect(const ScissorRect& rect) override {
        if (!live()) return;
        VkRect2D scissor{};
        scissor.offset = {int32_t(std::min(rect.x, width_)), int32_t(std::min(rect.y, height_))};
        // The offset has been clamped first, so these unsigned subtractions cannot wrap below
        // zero.
        scissor.extent = {std::min(rect.width, width_ - uint32_t(scissor.offset.x)),
                          std::min(rect.height, height_ - uint32_t(scissor.offset.y))};
        vkCmdSetScissor(command_->commands(), 0, 1, &scissor);
    }

    void drawPrimitives(PrimitiveType type, uint32_t vertexStart, uint32_t vertexCount,
                        uint32_t instanceCount) override {
        // Runs before the empty-draw test, so a draw of zero vertices without a pipeline still
        // fails the command.
        if (!prepareDraw(type)) return;
        if (vertexCount == 0 || instanceCount == 0) return;
        vkCmdDraw(command_->commands(), vertexCount, instanceCount, vertexStart, 0);
    }

    void drawIndexedPrimitives(PrimitiveType type, uint32_t indexCount, IndexType indexType,
                               const std::shared_ptr<Buffer>& indexBuffer, std::size_t indexBufferOffset,
                               uint32_t instanceCount) override {
        if (!prepareDraw(type)) return;
        auto* vulkan = dynamic_cast<VulkanBuffer*>(indexBuffer.get());
        const std::size_t indexSize = indexType == IndexType::UInt16 ? 2 : 4;
        // The offset must be a multiple of the index size, as Vulkan demands. The product is taken
        // in 64 bits so that a large count cannot wrap: six 16-bit indices at offset 4 end at byte
        // 4 + 12 = 16, which must not exceed the buffer's length.
        if (!vulkan || indexBufferOffset % indexSize != 0 ||
            indexBufferOffset + uint64_t(indexCount) * indexSize > vulkan->length()) {
            command_->fail("Index buffer range is out of bounds");
            return;
        }
        // Has to come before the bind: with no indices the check above accepts an offset equal to
        // the length, while vkCmdBindIndexBuffer requires one below the buffer's size.
        if (indexCount == 0 || instanceCount == 0) return;
        command_->retain(indexBuffer);
        vkCmdBindIndexBuffer(command_->commands(), vulkan->buffer, indexBufferOffset,
                             indexType == IndexType::UInt16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
        vkCmdDrawIndexed(command_->commands(), indexCount, instanceCount, 0, 0, 0);
    }

    void endEncoding() override {
        if (ended_) return;
        // Set before anything else so that a second call, including the one from the destructor,
        // does nothing and the setters stop recording.
        ended_ = true;
        // Rendering can only be ended in a command buffer that is still recording, but
        // encoderEnded() is called in either case.
        if (command_->recording()) command_->device().fn.endRendering(command_->commands());
        command_->encoderEnded();
    }

private:
    // Guards the fixed-size slot arrays; callers must return without touching a slot when it gives
    // false.
    bool checkIndex(uint32_t index, uint32_t count, const char* what) {
        if (index < count) return true;
        command_->fail(std::string("The ") + what + " index " + std::to_string(index) + " is out of range");
        return false;
    }

    // pushBytes fills the slot with the place where the bytes were stored. The table is marked
    // dirty only on success, as a failed push has failed the draw's input as well.
    void setBytes(BufferTable& table, const void* bytes, std::size_t length, uint32_t index) {
        if (!live() || !checkIndex(index, binding::bufferSlots, "buffer")) return;
        if (command_->pushBytes(bytes, length, table.slots[index])) table.dirty = true;
    }

    void setBuffer(BufferTable& table, const std::shared_ptr<Buffer>& buffer, std::size_t offset, uint32_t index) {
        if (!live() || !checkIndex(index, binding::bufferSlots, "buffer")) return;
        if (bindBuffer(*command_, buffer, offset, table.slots[index])) table.dirty = true;
    }

    // Brings the command buffer up to date for one draw: topology, then the three descriptor sets
    // that changed. A false result means the caller must record nothing.
    bool prepareDraw(PrimitiveType type) {
        if (!live() || command_->failed()) return false;
        if (!pipeline_) {
            command_->fail("Draw without a render pipeline");
            return false;
        }
        auto& device = command_->device();
        // Topology is dynamic state taken from the draw call, not from the pipeline, so it is
        // recorded again for each draw.
        command_->device().fn.setPrimitiveTopology(command_->commands(), topology(type));
        // The sets are bound against the device's shared renderLayout rather than a layout taken
        // from the pipeline. That is why setRenderPipeline does not mark the tables dirty.
        vertex_.write(*command_, device.renderSetLayouts[0], VK_PIPELINE_BIND_POINT_GRAPHICS, device.renderLayout,
                      binding::vertexBufferSet);
        fragment_.write(*command_, device.renderSetLayouts[1], VK_PIPELINE_BIND_POINT_GRAPHICS, device.renderLayout,
                        binding::fragmentBufferSet);
        textures_.write(*command_, device.renderSetLayouts[2], VK_PIPELINE_BIND_POINT_GRAPHICS, device.renderLayout,
                        binding::fragmentTextureSet);
        // Checked again because writing the sets may have failed the command, and a draw must not
        // go out with missing sets.
        return !command_->failed();
    }

    // Setters and draws are ignored without an error once the encoder has ended or the command
    // buffer has stopped recording.
    bool live() const { return !ended_ && command_->recording(); }

    std::shared_ptr<VulkanCommandBuffer> command_;
    // Formats of the pass's color attachments in slot order without gaps, compared with a
    // pipeline's slots by index.
    std::vector<PixelFormat> colorFormats_;
    PixelFormat depthFormat_;
    uint32_t samples_;
    // Size of the pass in pixels, which bounds the scissor.
    uint32_t width_, height_;
    bool ended_ = false;
    // Null until a matching pipeline is set, and null again after a refused one; prepareDraw fails
    // the command in that state.
    VulkanRenderPipeline* pipeline_ = nullptr;
    BufferTable vertex_, fragment_;
    TextureTable textures_;
};

// Encodes compute dispatches. No rendering pass is open here, so unlike the render encoder it may
// record barriers between its commands, and it does so between dispatches.
class VulkanComputeEncoder final : public ComputeEncoder {
public:
    explicit VulkanComputeEncoder(std::shared_ptr<VulkanCommandBuffer> command) : command_(std::move(command)) {}
    ~VulkanComputeEncoder() override {
        if (!ended_) endEncoding();
    }

    void setLabel(std::string) override {}

    void setComputePipeline(const std::shared_ptr<ComputePipeline>& pipeline) override {
        if (!live()) return;
        // A failed cast leaves pipeline_ null, so the previous pipeline is dropped and a later
        // dispatch cannot use it by accident.
        pipeline_ = dynamic_cast<VulkanComputePipeline*>(pipeline.get());
        if (!pipeline_) {
            command_->fail("No compute pipeline");
            return;
        }
        command_->retain(pipeline);
        vkCmdBindPipeline(command_->commands(), VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_->pipeline);
    }

    void setBytes(const void* bytes, std::size_t length, uint32_t index) override {
        if (!live() || !checkIndex(index, binding::bufferSlots)) return;
        if (command_->pushBytes(bytes, length, buffers_.slots[index])) buffers_.dirty = true;
    }

    void setBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset, uint32_t index) override {
        if (!live() || !checkIndex(index, binding::bufferSlots)) return;
        if (bindBuffer(*command_, buffer, offset, buffers_.slots[index])) buffers_.dirty = true;
    }

    void setTexture(const std::shared_ptr<Texture>& texture, uint32_t index) override {
        if (!live() || !checkIndex(index, binding::textureSlots)) return;
        command_->retain(texture);
        // A null texture and one of another class both store null here, and both descriptor sets
        // then use their dummies for the slot.
        textures_.textures[index] = vulkanTexture(texture);
        // The texture appears in the sampled set and in the storage image set, so both must be
        // rewritten.
        textures_.dirty = textures_.imagesDirty = true;
    }

    void setSampler(const std::shared_ptr<Sampler>& sampler, uint32_t index) override {
        if (!live() || !checkIndex(index, binding::textureSlots)) return;
        auto* vulkan = dynamic_cast<VulkanSampler*>(sampler.get());
        command_->retain(sampler);
        textures_.samplers[index] = vulkan ? vulkan->sampler : VK_NULL_HANDLE;
        textures_.dirty = true;
    }

    void dispatchThreadgroups(Size groups) override {
        if (!live() || command_->failed()) return;
        if (!pipeline_) {
            command_->fail("Dispatch without a compute pipeline");
            return;
        }
        // Makes the results of an earlier dispatch visible to this one. The first dispatch needs
        // none, as makeComputeCommandEncoder records a barrier when it opens the encoder.
        if (dispatched_) command_->barrier();
        dispatched_ = true;
        auto& device = command_->device();
        buffers_.write(*command_, device.computeSetLayouts[0], VK_PIPELINE_BIND_POINT_COMPUTE, device.computeLayout,
                       binding::computeBufferSet);
        textures_.write(*command_, device.computeSetLayouts[1], VK_PIPELINE_BIND_POINT_COMPUTE, device.computeLayout,
                        binding::computeTextureSet);
        // Uses the same texture table as the line above but its own flag, so after a sampler
        // change only the sampled set is written again.
        textures_.writeImages(*command_, device.computeSetLayouts[2], device.computeLayout, binding::computeImageSet);
        // Zero groups in one dimension means no work, so the call ends here without an error,
        // after the pipeline check and the set updates.
        if (command_->failed() || groups.width == 0 || groups.height == 0 || groups.depth == 0) return;
        vkCmdDispatch(command_->commands(), groups.width, groups.height, groups.depth);
    }

    void endEncoding() override {
        if (ended_) return;
        ended_ = true;
        command_->encoderEnded();
    }

private:
    bool checkIndex(uint32_t index, uint32_t count) {
        if (index < count) return true;
        command_->fail("The compute argument index " + std::to_string(index) + " is out of range");
        return false;
    }

    bool live() const { return !ended_ && command_->recording(); }

    std::shared_ptr<VulkanCommandBuffer> command_;
    bool ended_ = false;
    bool dispatched_ = false;
    VulkanComputePipeline* pipeline_ = nullptr;
    BufferTable buffers_;
    TextureTable textures_;
};

// Encodes copies between buffers and textures and builds mipmaps. A copy method validates its
// arguments, moves the images from GENERAL to a transfer layout, copies, and moves them back.
class VulkanBlitEncoder final : public BlitEncoder {
public:
    explicit VulkanBlitEncoder(std::shared_ptr<VulkanCommandBuffer> command) : command_(std::move(command)) {}
    ~VulkanBlitEncoder() override {
        if (!ended_) endEncoding();
    }

    void setLabel(std::string) override {}

    // prepareCopy does the checks and fills copy and both pointers, which are valid only when it
    // returns true. The level being written is in the transfer layout only between the two
    // transitions.
    void copyFromBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset, std::size_t bytesPerRow,
                        const std::shared_ptr<Texture>& texture, const Region& region, uint32_t level) override {
        VkBufferImageCopy copy{};
        VulkanBuffer* vulkanBuffer = nullptr;
        VulkanTexture* vulkan = nullptr;
        if (!prepareCopy(buffer, offset, bytesPerRow, texture, region, level, copy, vulkanBuffer, vulkan)) return;
        VkCommandBuffer commands = command_->commands();
        transitionImage(commands, vulkan->image, vulkan->aspect(), level, 1, VK_IMAGE_LAYOUT_GENERAL,
                        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        vkCmdCopyBufferToImage(commands, vulkanBuffer->buffer, vulkan->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                               &copy);
        // Going back to GENERAL is required: descriptors and attachments name that layout, and the
        // next copy names it as the layout it starts from.
        transitionImage(commands, vulkan->image, vulkan->aspect(), level, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                        VK_IMAGE_LAYOUT_GENERAL);
    }

    // Mirror image of copyFromBuffer: the same checks and the same copy description, with the
    // texture level as transfer source.
    void copyFromTexture(const std::shared_ptr<Texture>& texture, const Region& region, uint32_t level,
                         const std::shared_ptr<Buffer>& buffer, std::size_t offset, std::size_t bytesPerRow) override {
        VkBufferImageCopy copy{};
        VulkanBuffer* vulkanBuffer = nullptr;
        VulkanTexture* vulkan = nullptr;
        if (!prepareCopy(buffer, offset, bytesPerRow, texture, region, level, copy, vulkanBuffer, vulkan)) return;
        VkCommandBuffer commands = command_->commands();
        transitionImage(commands, vulkan->image, vulkan->aspect(), level, 1, VK_IMAGE_LAYOUT_GENERAL,
                        VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        vkCmdCopyImageToBuffer(commands, vulkan->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, vulkanBuffer->buffer, 1,
                               &copy);
        transitionImage(commands, vulkan->image, vulkan->aspect(), level, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                        VK_IMAGE_LAYOUT_GENERAL);
    }

    // Copies the whole of mip level 0 and demands equal sizes. A null or foreign texture is not
    // reported here: the region becomes empty or the cast fails again in the overload below, which
    // raises the error.
    void copyFromTexture(const std::shared_ptr<Texture>& source, const std::shared_ptr<Texture>& destination) override {
        if (!live() || command_->failed()) return;
        auto* from = vulkanTexture(source);
        auto* to = vulkanTexture(destination);
        if (from && to && (from->width() != to->width() || from->height() != to->height())) {
            command_->fail("The textures cannot be copied into each other");
            return;
        }
        copyFromTexture(source, Region{0, 0, from ? from->width() : 0, from ? from->height() : 0}, destination, 0, 0);
    }

    // Copies a rectangle of mip level 0 to position (x, y) of another texture. Formats must be
    // identical and both textures single-sampled; nothing is scaled or converted.
    void copyFromTexture(const std::shared_ptr<Texture>& source, const Region& region,
                         const std::shared_ptr<Texture>& destination, uint32_t x, uint32_t y) override {
        if (!live() || command_->failed()) return;
        auto* from = vulkanTexture(source);
        auto* to = vulkanTexture(destination);
        // Compares by subtraction, because x + width could wrap around in 32 bits. The test on r.x
        // comes first so that t.width() - r.x cannot go below zero: in a texture 64 wide, x 60
        // with width 8 fails, since only 4 columns remain.
        const auto inside = [](const Region& r, const VulkanTexture& t) {
            return r.width > 0 && r.height > 0 && r.x <= t.width() && r.width <= t.width() - r.x &&
                   r.y <= t.height() && r.height <= t.height() - r.y;
        };
        if (!from || !to || from->pixelFormat() != to->pixelFormat() || from->sampleCount() != 1 ||
            to->sampleCount() != 1 || !inside(region, *from) || !inside({x, y, region.width, region.height}, *to)) {
            command_->fail("The textures cannot be copied into each other");
            return;
        }
        command_->retain(source);
        command_->retain(destination);
        // Orders the copy after work recorded earlier, so it has to come before the first
        // transition.
        command_->barrier();
        VkCommandBuffer commands = command_->commands();
        transitionImage(commands, from->image, from->aspect(), 0, 1, VK_IMAGE_LAYOUT_GENERAL,
                        VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        transitionImage(commands, to->image, to->aspect(), 0, 1, VK_IMAGE_LAYOUT_GENERAL,
                        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        VkImageCopy copy{};
        copy.srcSubresource = {from->aspect(), 0, 0, 1};
        copy.srcOffset = {int32_t(region.x), int32_t(region.y), 0};
        copy.dstSubresource = {to->aspect(), 0, 0, 1};
        copy.dstOffset = {int32_t(x), int32_t(y), 0};
        copy.extent = {region.width, region.height, 1};
        vkCmdCopyImage(commands, from->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to->image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
        transitionImage(commands, from->image, from->aspect(), 0, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                        VK_IMAGE_LAYOUT_GENERAL);
        transitionImage(commands, to->image, to->aspect(), 0, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                        VK_IMAGE_LAYOUT_GENERAL);
    }

    // Fills levels 1 and up, halving the level before it in each round; level 0 must already hold
    // its contents. A texture with a single level passes the checks and records nothing.
    void generateMipmaps(const std::shared_ptr<Texture>& texture) override {
        if (!live() || command_->failed()) return;
        auto* vulkan = vulkanTexture(texture);
        // Blitting from and to the same format with a linear filter needs all three features, and
        // formats differ in what the device supports. The comparison with needed requires the full
        // set, not just one bit.
        const VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT |
                                            VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
        if (!vulkan || vulkan->sampleCount() != 1 ||
            (command_->device().formatFeatures(vulkan->pixelFormat()) & needed) != needed) {
            command_->fail("Mipmaps cannot be generated for this texture");
            return;
        }
        command_->retain(texture);
        VkCommandBuffer commands = command_->commands();
        for (uint32_t level = 1; level < vulkan->mipmapLevelCount(); ++level) {
            transitionImage(commands, vulkan->image, VK_IMAGE_ASPECT_COLOR_BIT, level - 1, 1, VK_IMAGE_LAYOUT_GENERAL,
                            VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            transitionImage(commands, vulkan->image, VK_IMAGE_ASPECT_COLOR_BIT, level, 1, VK_IMAGE_LAYOUT_GENERAL,
                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
            VkImageBlit blit{};
            blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level - 1, 0, 1};
            // Corner 0 stays at the origin from the zero initialization, so corner 1 is the
            // level's size. Shifting can reach zero before the last level, hence the minimum of 1:
            // a 10 by 4 texture goes to 5 by 2, 2 by 1 and 1 by 1, where 4 >> 3 would give 0.
            blit.srcOffsets[1] = {int32_t(std::max(1u, vulkan->width() >> (level - 1))),
                                  int32_t(std::max(1u, vulkan->height() >> (level - 1))), 1};
            blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
            blit.dstOffsets[1] = {int32_t(std::max(1u, vulkan->width() >> level)),
                                  int32_t(std::max(1u, vulkan->height() >> level)), 1};
            vkCmdBlitImage(commands, vulkan->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, vulkan->image,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
            transitionImage(commands, vulkan->image, VK_IMAGE_ASPECT_COLOR_BIT, level - 1, 1,
                            VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL);
            // The level just written has to be in GENERAL again, since the next round takes it
            // from that layout to become the source.
            transitionImage(commands, vulkan->image, VK_IMAGE_ASPECT_COLOR_BIT, level, 1,
                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL);
        }
    }

    void endEncoding() override {
        if (ended_) return;
        ended_ = true;
        command_->encoderEnded();
    }

private:
    // Shared by both buffer copies. On success the objects are retained, the barrier is recorded
    // and copy describes the region; on failure the command is failed or already unusable, and the
    // caller must stop.
    bool prepareCopy(const std::shared_ptr<Buffer>& buffer, std::size_t offset, std::size_t bytesPerRow,
                     const std::shared_ptr<Texture>& texture, const Region& region, uint32_t level,
                     VkBufferImageCopy& copy, VulkanBuffer*& vulkanBuffer, VulkanTexture*& vulkan) {
        if (!live() || command_->failed()) return false;
        vulkanBuffer = dynamic_cast<VulkanBuffer*>(buffer.get());
        vulkan = vulkanTexture(texture);
        if (!vulkanBuffer || !vulkan || !vulkan->regionValid(region, level)) {
            command_->fail("Copy region out of range");
            return false;
        }
        const std::size_t pixel = bytesPerPixel(vulkan->pixelFormat());
        const uint64_t rowBytes = uint64_t(region.width) * pixel;
        // One past the last byte touched. The last row counts only its pixels, not the padding up
        // to bytesPerRow: 16 by 4 pixels of 4 bytes at offset 64 with 80 bytes per row end at 64 +
        // 3 * 80 + 64 = 368.
        const uint64_t end = uint64_t(offset) + uint64_t(bytesPerRow) * (region.height - 1) + rowBytes;
        // Rows may be padded but must not overlap, and the stride must be a whole number of pixels
        // because Vulkan takes it in texels. The offset must be a multiple of both 4 and the pixel
        // size.
        if (bytesPerRow < rowBytes || bytesPerRow % pixel != 0 || offset % 4 != 0 || offset % pixel != 0 ||
            end > vulkanBuffer->length()) {
            command_->fail("Copy region out of range");
            return false;
        }
        command_->retain(buffer);
        command_->retain(texture);
        command_->barrier();
        copy.bufferOffset = offset;
        // Converts the stride from bytes to texels, so 80 bytes per row at 4 bytes per pixel gives
        // 20.
        copy.bufferRowLength = uint32_t(bytesPerRow / pixel);
        // Zero tells Vulkan that the rows are packed according to the height of the copied extent.
        copy.bufferImageHeight = 0;
        copy.imageSubresource = {vulkan->aspect(), level, 0, 1};
        copy.imageOffset = {int32_t(region.x), int32_t(region.y), 0};
        copy.imageExtent = {region.width, region.height, 1};
        return true;
    }

    bool live() const { return !ended_ && command_->recording(); }

    std::shared_ptr<VulkanCommandBuffer> command_;
    bool ended_ = false;
};

}  // namespace

// Validates the whole pass before rendering begins and returns null if an attachment does not fit.
// The color attachments must fill the slots from 0 without gaps, and all attachments must share
// one size and one sample count.
std::shared_ptr<RenderEncoder> VulkanCommandBuffer::makeRenderCommandEncoder(const RenderPassDescriptor& pass) {
    if (!beginEncoder()) return nullptr;
    // Used for failures after beginEncoder() has succeeded: it clears encoderOpen_ so that the
    // abandoned encoder does not count as still open.
    auto reject = [&]() -> std::shared_ptr<RenderEncoder> {
        encoderOpen_ = false;
        return nullptr;
    };
    std::vector<PixelFormat> formats;
    std::array<VkRenderingAttachmentInfo, maxColorAttachments> colors{};
    uint32_t width = 0, height = 0, samples = 0;
    // The first texture asked about sets the pass size and later ones must equal it. A width of 0
    // marks the size as not yet known.
    auto sameExtent = [&](const VulkanTexture* texture) {
        if (width == 0) {
            width = texture->width();
            height = texture->height();
        }
        return texture->width() == width && texture->height() == height;
    };
    // Becomes true at the first empty slot. A texture after it is refused, which keeps the index
    // into colors equal to the index into formats, and lets formats.size() serve as the attachment
    // count.
    bool gap = false;
    for (std::size_t i = 0; i < pass.colorAttachments.size(); ++i) {
        const auto& attachment = pass.colorAttachments[i];
        if (!attachment.texture) {
            gap = true;
            continue;
        }
        auto* texture = vulkanTexture(attachment.texture);
        if (gap || !texture || !texture->attachment || isDepthFormat(texture->pixelFormat()) || !sameExtent(texture))
            return reject();
        // Zero marks the sample count as not yet known; the first attachment, color or depth, sets
        // it.
        if (samples == 0) samples = texture->sampleCount();
        if (texture->sampleCount() != samples) return reject();
        auto& info = colors[i];
        info.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        info.imageView = texture->levelView;
        info.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        info.loadOp = loadOp(attachment.loadAction);
        info.storeOp = storeOp(attachment.storeAction);
        info.clearValue.color = {{float(attachment.clearColor.red), float(attachment.clearColor.green),
                                  float(attachment.clearColor.blue), float(attachment.clearColor.alpha)}};
        // Resolving needs a multisampled source and a single-sampled target of the same format and
        // size. The target is written at the end of the pass, averaging the samples of each pixel.
        if (resolves(attachment.storeAction)) {
            auto* resolve = vulkanTexture(attachment.resolveTexture);
            if (!resolve || samples < 2 || resolve->sampleCount() != 1 ||
                resolve->pixelFormat() != texture->pixelFormat() || resolve->width() != width ||
                resolve->height() != height || !resolve->attachment)
                return reject();
            info.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
            info.resolveImageView = resolve->levelView;
            info.resolveImageLayout = VK_IMAGE_LAYOUT_GENERAL;
            retain(attachment.resolveTexture);
        }
        retain(attachment.texture);
        formats.push_back(texture->pixelFormat());
    }
    VkRenderingAttachmentInfo depth{};
    PixelFormat depthFormat = PixelFormat::Invalid;
    if (pass.depthAttachment.texture) {
        auto* texture = vulkanTexture(pass.depthAttachment.texture);
        // The depth texture goes through the same size and sample checks as the colors. In a pass
        // without color attachments it is the one that sets both values.
        if (!texture || !isDepthFormat(texture->pixelFormat()) || !texture->attachment || !sameExtent(texture))
            return reject();
        if (samples == 0) samples = texture->sampleCount();
        if (texture->sampleCount() != samples) return reject();
        depth.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        depth.imageView = texture->levelView;
        depth.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        depth.loadOp = loadOp(pass.depthAttachment.loadAction);
        depth.storeOp = storeOp(pass.depthAttachment.storeAction);
        depth.clearValue.depthStencil = {float(pass.depthAttachment.clearDepth), 0};
        depthFormat = texture->pixelFormat();
        retain(pass.depthAttachment.texture);
    }
    // No attachment has set a size, so a pass with neither color nor depth is refused.
    if (width == 0) return reject();

    // Recorded before beginRendering because Vulkan restricts pipeline barriers inside a rendering
    // pass.
    barrier();
    VkRenderingInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    info.renderArea = {{0, 0}, {width, height}};
    info.layerCount = 1;
    info.colorAttachmentCount = uint32_t(formats.size());
    info.pColorAttachments = colors.data();
    // depthFormat stays Invalid without a depth texture, and the null pointer then tells Vulkan
    // that there is no depth attachment.
    if (depthFormat != PixelFormat::Invalid) info.pDepthAttachment = &depth;
    device().fn.beginRendering(commands(), &info);
    // Must follow beginRendering, since the encoder owns the open pass from here and ends it. The
    // encoder shares ownership of this command buffer, which therefore has to be managed by a
    // shared_ptr already.
    return std::make_shared<VulkanRenderEncoder>(std::static_pointer_cast<VulkanCommandBuffer>(shared_from_this()),
                                                 std::move(formats), depthFormat, samples, width, height);
}

std::shared_ptr<ComputeEncoder> VulkanCommandBuffer::makeComputeCommandEncoder() {
    if (!beginEncoder()) return nullptr;
    // Separates the first dispatch from earlier work; the encoder adds further barriers only
    // between its own dispatches.
    barrier();
    return std::make_shared<VulkanComputeEncoder>(std::static_pointer_cast<VulkanCommandBuffer>(shared_from_this()));
}

// Records no barrier here, because the copy methods issue their own once their arguments have
// passed the checks.
std::shared_ptr<BlitEncoder> VulkanCommandBuffer::makeBlitCommandEncoder() {
    if (!beginEncoder()) return nullptr;
    return std::make_shared<VulkanBlitEncoder>(std::static_pointer_cast<VulkanCommandBuffer>(shared_from_this()));
}

}  // namespace snoozle::gpu::vk
