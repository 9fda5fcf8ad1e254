/*
 * Creates and destroys the Vulkan objects behind buffers, textures, samplers, shader libraries and
 * pipelines, and copies texel data between textures and host memory. The device's make methods
 * check a descriptor, translate it to Vulkan structures and return a shared object whose
 * destructor releases the handles. Buffer, texture and sampler creation report failure by
 * returning null, while libraries and pipelines throw Error. Textures are moved to the general
 * layout once at creation, and later copies put the touched level back in that layout. Functions
 * come from a library and share its shader modules, and pipelines are then built from those
 * functions and the device's pipeline layouts.
 */
#include <algorithm>
#include <cstring>

#include "gpu/vulkan/VulkanBackend.h"

namespace snoozle::gpu::vk {

// MARK: buffers

VulkanBuffer::~VulkanBuffer() {
    // The buffer goes before the memory it is bound to. Freeing the memory also ends its host
    // mapping, so the mapped pointer is dead from here on.
    if (buffer) vkDestroyBuffer(handle, buffer, nullptr);
    if (memory) vkFreeMemory(handle, memory, nullptr);
}

// Makes a zero-filled, host-mapped buffer usable as storage, as indices and at both ends of a
// copy. A zero length gives null, since Vulkan does not allow empty buffers, so callers must
// handle null even when the device has memory to spare.
std::shared_ptr<Buffer> VulkanDevice::makeBuffer(std::size_t length) {
    if (length == 0) return nullptr;
    VkBuffer buffer;
    VkDeviceMemory memoryHandle;
    void* mapped;
    if (!makeHostBuffer(length,
                        VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                            VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                        buffer, memoryHandle, mapped))
        return nullptr;
    // Fresh device memory has unspecified contents, so it is cleared to make the first read
    // predictable.
    std::memset(mapped, 0, length);
    return std::make_shared<VulkanBuffer>(self(), buffer, memoryHandle, mapped, length);
}

// Builds on the zero-filled overload, then copies the caller's bytes through the mapping. A null
// pointer for bytes is allowed and leaves the buffer zeroed; a zero length still gives null.
std::shared_ptr<Buffer> VulkanDevice::makeBuffer(const void* bytes, std::size_t length) {
    auto buffer = makeBuffer(length);
    if (buffer && bytes) std::memcpy(buffer->contents(), bytes, length);
    return buffer;
}

// MARK: textures

std::shared_ptr<Texture> VulkanDevice::makeTexture(const TextureDescriptor& descriptor) {
    return VulkanTexture::create(self(), descriptor);
}

// Validates the descriptor, derives image usage from what the format supports, then builds image,
// memory and views and runs one layout transition. Any failure gives null. Unlike makeBuffer,
// nothing is cleared, so the texels are undefined until something writes them.
std::shared_ptr<VulkanTexture> VulkanTexture::create(const std::shared_ptr<VulkanDevice>& device,
                                                     const TextureDescriptor& descriptor) {
    const VkFormat format = toVkFormat(descriptor.pixelFormat);
    if (format == VK_FORMAT_UNDEFINED || descriptor.width == 0 || descriptor.height == 0 ||
        descriptor.width > device->maxTextureSize() || descriptor.height > device->maxTextureSize())
        return nullptr;
    const bool multisample = descriptor.sampleCount > 1;
    // The sample count and the texture type must agree: 4 samples with a plain 2D type is refused,
    // and so is 1 sample with the multisample type.
    if (multisample != (descriptor.textureType == TextureType::Type2DMultisample)) return nullptr;
    if (!device->supportsTextureSampleCount(descriptor.sampleCount)) return nullptr;
    // At least one level is needed, no more than the full chain for this size, and exactly one for
    // a multisample image because Vulkan does not allow those to have mipmaps.
    if (descriptor.mipmapLevelCount == 0 ||
        descriptor.mipmapLevelCount > fullMipmapLevelCount(descriptor.width, descriptor.height) ||
        (multisample && descriptor.mipmapLevelCount != 1))
        return nullptr;

    const VkFormatFeatureFlags features = device->formatFeatures(descriptor.pixelFormat);
    const bool depth = isDepthFormat(descriptor.pixelFormat);
    // Both transfer bits are set on every texture because replaceRegion and getBytes copy through
    // staging buffers. The other bits are added only where the format's optimal features allow
    // them, whatever the caller asked for.
    VkImageUsageFlags usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    bool attachment = false, storage = false;
    if (depth && (features & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)) {
        usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
        attachment = true;
    } else if (!depth && (features & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT)) {
        // Every colour texture can be a render target: the image kernels draw into shaderWrite textures.
        usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        attachment = true;
    }
    // Storage use is added only on request, and a format or sample count that cannot offer it does
    // not fail the call. The outcome is kept in the texture's storage flag, so that flag, not the
    // descriptor, tells whether shader writes are possible.
    if ((descriptor.usage & TextureUsageShaderWrite) && !multisample && (features & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT)) {
        usage |= VK_IMAGE_USAGE_STORAGE_BIT;
        storage = true;
    }
    // Unlike storage, a render target or shader read request that the format cannot satisfy is an
    // outright failure.
    if ((descriptor.usage & TextureUsageRenderTarget) && !attachment) return nullptr;
    if (!(usage & VK_IMAGE_USAGE_SAMPLED_BIT) && (descriptor.usage & TextureUsageShaderRead)) return nullptr;

    // The object exists before any Vulkan handle does, so each early return below lets the
    // destructor release whatever was built up to that point.
    auto texture = std::make_shared<VulkanTexture>();
    // The shared pointer keeps the device alive as long as the texture, which is what makes the
    // raw owner pointer and the copied device handle valid in later calls and in the destructor.
    texture->keepAlive = device;
    texture->owner = device.get();
    texture->handle = device->device;
    texture->descriptor = descriptor;
    texture->storage = storage;
    texture->attachment = attachment;

    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {descriptor.width, descriptor.height, 1};
    info.mipLevels = descriptor.mipmapLevelCount;
    info.arrayLayers = 1;
    // Vulkan's sample count bits have the same numeric value as the count, so 4 samples is bit 0x4
    // and a cast is enough. The same property lets the mask test below use info.samples directly.
    info.samples = static_cast<VkSampleCountFlagBits>(descriptor.sampleCount);
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // The feature flags describe each use on its own. This query asks whether the format takes the
    // whole combination of usage bits, and whether the wanted sample count is available with it.
    VkImageFormatProperties formatProperties{};
    if (vkGetPhysicalDeviceImageFormatProperties(device->physical, format, VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL,
                                                 usage, 0, &formatProperties) != VK_SUCCESS ||
        !(formatProperties.sampleCounts & info.samples))
        return nullptr;
    if (vkCreateImage(device->device, &info, nullptr, &texture->image) != VK_SUCCESS) {
        // The output handle is not meaningful after a failed call, so it is reset to null to stop
        // the destructor from destroying it. The later failure paths do the same.
        texture->image = VK_NULL_HANDLE;
        return nullptr;
    }
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device->device, texture->image, &requirements);
    int32_t type = device->memoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    // Device-local memory is preferred, but any type the image accepts will do when there is none.
    if (type < 0) type = device->memoryType(requirements.memoryTypeBits, 0);
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = uint32_t(type);
    // A type of -1 would have turned into a huge index in the cast above. The sign test comes
    // first, so such an index never reaches the allocation.
    if (type < 0 || vkAllocateMemory(device->device, &allocate, nullptr, &texture->memory) != VK_SUCCESS) {
        texture->memory = VK_NULL_HANDLE;
        return nullptr;
    }
    if (vkBindImageMemory(device->device, texture->image, texture->memory, 0) != VK_SUCCESS) return nullptr;

    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = texture->image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = format;
    // This view spans the full mip chain, for sampling with level selection.
    view.subresourceRange = {texture->aspect(), 0, descriptor.mipmapLevelCount, 0, 1};
    if (vkCreateImageView(device->device, &view, nullptr, &texture->sampledView) != VK_SUCCESS) {
        texture->sampledView = VK_NULL_HANDLE;
        return nullptr;
    }
    // The second view reuses the same structure narrowed to level 0, because a view used as an
    // attachment must cover exactly one level.
    view.subresourceRange.levelCount = 1;
    if (vkCreateImageView(device->device, &view, nullptr, &texture->levelView) != VK_SUCCESS) {
        texture->levelView = VK_NULL_HANDLE;
        return nullptr;
    }

    // Every texture lives in the general layout; the layer orders passes with memory barriers.
    const VkImage image = texture->image;
    const VkImageAspectFlags aspect = texture->aspect();
    const uint32_t levels = descriptor.mipmapLevelCount;
    // Transitions all levels together. Undefined as the old layout tells Vulkan there are no
    // contents to preserve, and a zero source mask fits because no earlier work touched the image.
    // The destination side covers all stages and memory accesses, so whatever uses the texture
    // next is ordered after the transition.
    const bool ok = device->runOnce([&](VkCommandBuffer commands) {
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = 0;
        barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image;
        barrier.subresourceRange = {aspect, 0, levels, 0, 1};
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &barrier);
    });
    if (!ok) return nullptr;
    return texture;
}

// Views are destroyed before the image they refer to, and the image before its memory. The image
// is skipped when ownsImage is false, so a texture can wrap an image whose lifetime is managed
// elsewhere.
VulkanTexture::~VulkanTexture() {
    if (levelView) vkDestroyImageView(handle, levelView, nullptr);
    if (sampledView) vkDestroyImageView(handle, sampledView, nullptr);
    if (image && ownsImage) vkDestroyImage(handle, image, nullptr);
    if (memory) vkFreeMemory(handle, memory, nullptr);
}

VkImageAspectFlags VulkanTexture::aspect() const {
    return isDepthFormat(descriptor.pixelFormat) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

// Accepts only non-empty regions that lie fully inside an existing level of a single-sampled
// texture. Level sizes halve, round down and stop at 1: a width of 5 gives 5, 2, 1.
bool VulkanTexture::regionValid(const Region& region, uint32_t level) const {
    if (level >= descriptor.mipmapLevelCount || descriptor.sampleCount != 1) return false;
    const uint64_t width = std::max<uint32_t>(1, descriptor.width >> level);
    const uint64_t height = std::max<uint32_t>(1, descriptor.height >> level);
    // The sums are done in 64 bits so that a large origin cannot wrap past the check: x =
    // 4294967295 with width 2 gives 4294967297 and fails, where 32-bit arithmetic would give 1 and
    // pass.
    return region.width > 0 && region.height > 0 && uint64_t(region.x) + region.width <= width &&
           uint64_t(region.y) + region.height <= height;
}

namespace {

// Describes a copy between one region of one level and the start of a staging buffer. Row length
// and image height stay zero, which Vulkan reads as tightly packed rows, so the callers must pack
// and unpack rows to match.
VkBufferImageCopy copyRegion(const VulkanTexture& texture, const Region& region, uint32_t level) {
    VkBufferImageCopy copy{};
    copy.bufferOffset = 0;
    copy.imageSubresource = {texture.aspect(), level, 0, 1};
    copy.imageOffset = {int32_t(region.x), int32_t(region.y), 0};
    copy.imageExtent = {region.width, region.height, 1};
    return copy;
}

}  // namespace

// Uploads through a temporary staging buffer. Returns false for null bytes, a region outside the
// level or a stride shorter than a row, and also when the staging buffer or the submission fails.
bool VulkanTexture::replaceRegion(const Region& region, uint32_t mipmapLevel, const void* bytes, std::size_t bytesPerRow) {
    if (!bytes || !regionValid(region, mipmapLevel)) return false;
    const std::size_t rowBytes = std::size_t(region.width) * bytesPerPixel(descriptor.pixelFormat);
    if (bytesPerRow < rowBytes) return false;
    VkBuffer staging;
    VkDeviceMemory stagingMemory;
    void* mapped;
    if (!owner->makeHostBuffer(rowBytes * region.height, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, staging, stagingMemory, mapped))
        return false;
    // Drops the caller's row padding, as copyRegion expects packed rows. With 3 pixels of 4 bytes
    // and a stride of 16, rowBytes is 12, so row 1 is read at offset 16 and written at offset 12.
    for (uint32_t row = 0; row < region.height; ++row) {
        std::memcpy(static_cast<uint8_t*>(mapped) + row * rowBytes, static_cast<const uint8_t*>(bytes) + row * bytesPerRow,
                    rowBytes);
    }
    const auto copy = copyRegion(*this, region, mipmapLevel);
    // Only the addressed level leaves the general layout, and it returns there in the same command
    // buffer, so other code can go on assuming that layout. The staging buffer is destroyed
    // straight afterwards, so this depends on runOnce returning only once the GPU is done with it.
    const bool ok = owner->runOnce([&](VkCommandBuffer commands) {
        transitionImage(commands, image, aspect(), mipmapLevel, 1, VK_IMAGE_LAYOUT_GENERAL,
                        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        vkCmdCopyBufferToImage(commands, staging, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
        transitionImage(commands, image, aspect(), mipmapLevel, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                        VK_IMAGE_LAYOUT_GENERAL);
    });
    vkDestroyBuffer(handle, staging, nullptr);
    vkFreeMemory(handle, stagingMemory, nullptr);
    return ok;
}

// The reverse of replaceRegion, with the same checks: the GPU copies into a packed staging buffer,
// then the rows are spread out at the caller's stride. Padding between the caller's rows is left
// untouched.
bool VulkanTexture::getBytes(void* bytes, std::size_t bytesPerRow, const Region& region, uint32_t mipmapLevel) const {
    if (!bytes || !regionValid(region, mipmapLevel)) return false;
    const std::size_t rowBytes = std::size_t(region.width) * bytesPerPixel(descriptor.pixelFormat);
    if (bytesPerRow < rowBytes) return false;
    VkBuffer staging;
    VkDeviceMemory stagingMemory;
    void* mapped;
    if (!owner->makeHostBuffer(rowBytes * region.height, VK_BUFFER_USAGE_TRANSFER_DST_BIT, staging, stagingMemory, mapped))
        return false;
    const auto copy = copyRegion(*this, region, mipmapLevel);
    const bool ok = owner->runOnce([&](VkCommandBuffer commands) {
        transitionImage(commands, image, aspect(), mipmapLevel, 1, VK_IMAGE_LAYOUT_GENERAL,
                        VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging, 1, &copy);
        transitionImage(commands, image, aspect(), mipmapLevel, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                        VK_IMAGE_LAYOUT_GENERAL);
    });
    // The output is written only when the submission succeeded, so a failed call leaves the
    // caller's memory as it was.
    if (ok) {
        for (uint32_t row = 0; row < region.height; ++row) {
            std::memcpy(static_cast<uint8_t*>(bytes) + row * bytesPerRow,
                        static_cast<const uint8_t*>(mapped) + row * rowBytes, rowBytes);
        }
    }
    vkDestroyBuffer(handle, staging, nullptr);
    vkFreeMemory(handle, stagingMemory, nullptr);
    return ok;
}

// MARK: samplers and depth states

namespace {

VkSamplerAddressMode addressMode(SamplerAddressMode mode) {
    switch (mode) {
        case SamplerAddressMode::ClampToEdge: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        case SamplerAddressMode::Repeat: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
        case SamplerAddressMode::MirrorRepeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        // Vulkan has no clamp-to-zero mode. It is made from clamp-to-border together with the
        // transparent black border colour set in makeSampler.
        case SamplerAddressMode::ClampToZero: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    }
    // Reached only by a value outside the enumerators, which then behaves as clamp to edge.
    return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
}

VkFilter filter(SamplerFilter value) { return value == SamplerFilter::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST; }

}  // namespace

VulkanSampler::~VulkanSampler() {
    if (sampler) vkDestroySampler(handle, sampler, nullptr);
}

// Translates the descriptor, then overrides the parts Vulkan forbids for unnormalized coordinates.
// The sampler object is given the descriptor as requested, so it can differ from the state
// actually in effect.
std::shared_ptr<Sampler> VulkanDevice::makeSampler(const SamplerDescriptor& descriptor) {
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = filter(descriptor.magFilter);
    info.minFilter = filter(descriptor.minFilter);
    info.mipmapMode = descriptor.mipFilter == SamplerMipFilter::Linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                                       : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = addressMode(descriptor.sAddressMode);
    info.addressModeV = addressMode(descriptor.tAddressMode);
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    info.minLod = 0;
    // Vulkan has no "not mipmapped" filter. With both LOD limits at 0 the level of detail is
    // pinned to the base level, while other filters get no upper limit.
    info.maxLod = descriptor.mipFilter == SamplerMipFilter::NotMipmapped ? 0.0f : VK_LOD_CLAMP_NONE;
    info.unnormalizedCoordinates = descriptor.normalizedCoordinates ? VK_FALSE : VK_TRUE;
    // Vulkan accepts unnormalized coordinates only with equal min and mag filters, nearest mip
    // mode, both LOD limits at 0 and edge or border addressing. The mag filter therefore wins over
    // the requested min filter, and repeat or mirror turns into clamp to edge.
    if (!descriptor.normalizedCoordinates) {
        info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
        info.maxLod = 0;
        info.minFilter = info.magFilter;
        if (info.addressModeU != VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER) info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        if (info.addressModeV != VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER) info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    }
    VkSampler sampler = VK_NULL_HANDLE;
    if (vkCreateSampler(device, &info, nullptr, &sampler) != VK_SUCCESS) return nullptr;
    return std::make_shared<VulkanSampler>(self(), sampler, descriptor);
}

// No Vulkan object is needed here, because render pipelines leave depth test, depth write and
// compare op as dynamic state.
std::shared_ptr<DepthState> VulkanDevice::makeDepthState(const DepthStencilDescriptor& descriptor) {
    return std::make_shared<VulkanDepthState>(descriptor);
}

// MARK: libraries

std::shared_ptr<Library> VulkanDevice::makeLibrary(std::span<const std::byte> data, const std::string& name) {
    auto library = std::make_shared<VulkanLibrary>();
    library->device = self();
    library->name_ = name;
    // Parsing yields the SPIR-V modules and the function table that the lookups below use.
    library->file = ShaderLibraryFile::parse(data, name);
    // Modules are pushed in file order because function entries refer to them by index. If one is
    // rejected, the throw releases the library, whose destructor destroys the modules already
    // added.
    for (const auto& words : library->file.modules) {
        VkShaderModuleCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        // codeSize is in bytes while the module is stored as 32-bit words, so 100 words give 400.
        info.codeSize = words.size() * 4;
        info.pCode = words.data();
        VkShaderModule module = VK_NULL_HANDLE;
        if (vkCreateShaderModule(device, &info, nullptr, &module) != VK_SUCCESS)
            throw Error("Shader library \"" + name + "\" has a module the device rejects");
        library->modules.push_back(module);
    }
    return library;
}

VulkanLibrary::~VulkanLibrary() {
    for (auto module : modules) vkDestroyShaderModule(device->device, module, nullptr);
}

std::vector<std::string> VulkanLibrary::functionNames() const {
    std::vector<std::string> names;
    for (const auto& function : file.functions) names.push_back(function.name);
    return names;
}

// Finds the first entry with this exact name, or gives null when there is none. The pipeline
// builders later turn a null function into an Error.
std::shared_ptr<Function> VulkanLibrary::makeFunction(const std::string& functionName) const {
    for (const auto& entry : file.functions) {
        if (entry.name != functionName) continue;
        auto function = std::make_shared<VulkanFunction>();
        // The function holds its library so that the shared module, destroyed only by the
        // library's destructor, stays valid while the function lives. shared_from_this requires
        // the library to be owned by a shared_ptr, as makeLibrary arranges.
        function->library = std::static_pointer_cast<const VulkanLibrary>(shared_from_this());
        function->name_ = entry.name;
        function->entryPoint = entry.entryPoint;
        function->stage_ = entry.stage;
        function->variant_ = entry.variant;
        // Several functions may point at the same module and differ only in entry point or
        // variant.
        function->module = modules[entry.module];
        return function;
    }
    return nullptr;
}

// MARK: pipelines

namespace {

// Specialization constant 0 of a function with a variant; none for variant 0.
class VariantConstant {
public:
    // Describes one 4-byte value at offset 0, bound to constant id 0. The structures point into
    // this object, which is why copying is deleted and why it must outlive the pipeline creation
    // call that reads it.
    explicit VariantConstant(uint32_t value) : value_(value) {
        entry_ = {0, 0, sizeof(uint32_t)};
        info_ = {1, &entry_, sizeof(uint32_t), &value_};
    }
    VariantConstant(const VariantConstant&) = delete;
    VariantConstant& operator=(const VariantConstant&) = delete;
    // Null means no specialization, so for variant 0 the shader keeps the default its constant was
    // compiled with.
    const VkSpecializationInfo* info() const { return value_ ? &info_ : nullptr; }

private:
    uint32_t value_;
    VkSpecializationMapEntry entry_{};
    VkSpecializationInfo info_{};
};

VkBlendFactor blendFactor(BlendFactor factor) {
    switch (factor) {
        case BlendFactor::Zero: return VK_BLEND_FACTOR_ZERO;
        case BlendFactor::One: return VK_BLEND_FACTOR_ONE;
        case BlendFactor::SourceColor: return VK_BLEND_FACTOR_SRC_COLOR;
        case BlendFactor::OneMinusSourceColor: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
        case BlendFactor::SourceAlpha: return VK_BLEND_FACTOR_SRC_ALPHA;
        case BlendFactor::OneMinusSourceAlpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DestinationColor: return VK_BLEND_FACTOR_DST_COLOR;
        case BlendFactor::OneMinusDestinationColor: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
        case BlendFactor::DestinationAlpha: return VK_BLEND_FACTOR_DST_ALPHA;
        case BlendFactor::OneMinusDestinationAlpha: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    }
    return VK_BLEND_FACTOR_ONE;
}

VkBlendOp blendOp(BlendOperation op) {
    switch (op) {
        case BlendOperation::Add: return VK_BLEND_OP_ADD;
        case BlendOperation::Subtract: return VK_BLEND_OP_SUBTRACT;
        case BlendOperation::ReverseSubtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
        case BlendOperation::Min: return VK_BLEND_OP_MIN;
        case BlendOperation::Max: return VK_BLEND_OP_MAX;
    }
    return VK_BLEND_OP_ADD;
}

// Checks that a function is present, belongs to this backend and has the right stage. The cast
// gives null both for an empty pointer and for a foreign type, so both end in the same error. The
// returned pointer is borrowed and lasts only as long as the caller's shared pointer.
const VulkanFunction* vulkanFunction(const std::shared_ptr<Function>& function, FunctionStage stage, const char* role) {
    auto* vulkan = dynamic_cast<const VulkanFunction*>(function.get());
    if (!vulkan) throw Error(std::string("No ") + role + " function");
    if (vulkan->stage() != stage) throw Error("Function \"" + vulkan->name() + "\" is not a " + role + " function");
    return vulkan;
}

}  // namespace

// Builds a graphics pipeline for dynamic rendering. The Vulkan structures refer to each other and
// to local vectors by pointer, so all of them are kept at function scope until the create call has
// run. The fragment function is optional, but a bad stage, sample count or attachment list throws.
std::shared_ptr<RenderPipeline> VulkanDevice::makeRenderPipeline(const RenderPipelineDescriptor& descriptor) {
    const auto* vertex = vulkanFunction(descriptor.vertexFunction, FunctionStage::Vertex, "vertex");
    const VulkanFunction* fragment =
        descriptor.fragmentFunction ? vulkanFunction(descriptor.fragmentFunction, FunctionStage::Fragment, "fragment")
                                    : nullptr;
    if (!supportsTextureSampleCount(descriptor.rasterSampleCount))
        throw Error("Unsupported sample count " + std::to_string(descriptor.rasterSampleCount));

    std::vector<VkPipelineShaderStageCreateInfo> stages;
    VkPipelineShaderStageCreateInfo stage{};
    stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stage.stage = VK_SHADER_STAGE_VERTEX_BIT;
    stage.module = vertex->module;
    stage.pName = vertex->entryPoint.c_str();
    const VariantConstant vertexVariant(vertex->variant_);
    stage.pSpecializationInfo = vertexVariant.info();
    stages.push_back(stage);
    // Declared outside the branch because the stage entry keeps a pointer to it until the pipeline
    // is created. Without a fragment function it is built with 0 and goes unused.
    const VariantConstant fragmentVariant(fragment ? fragment->variant_ : 0);
    if (fragment) {
        stage.stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stage.module = fragment->module;
        stage.pName = fragment->entryPoint.c_str();
        stage.pSpecializationInfo = fragmentVariant.info();
        stages.push_back(stage);
    }

    // No bindings or attributes are declared, so vertex shaders cannot take vertex attributes and
    // must fetch or compute their data themselves.
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    // Topology is dynamic, but the value here still fixes the topology class. Draws must stay with
    // triangle kinds unless the device reports unrestricted dynamic topology.
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // The rectangles themselves are dynamic, but their number is not and has to be given here.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(descriptor.rasterSampleCount);
    VkPipelineDepthStencilStateCreateInfo depth{};
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depth.depthCompareOp = VK_COMPARE_OP_ALWAYS;

    std::vector<VkFormat> colorFormats;
    std::vector<VkPipelineColorBlendAttachmentState> blends;
    // Collects formats and blend states up to the first invalid format. Formats in slots 0 and 1
    // followed by invalid ones give two attachments; formats in slots 0 and 2 with slot 1 invalid
    // throw. With none at all the pipeline has no colour output.
    for (std::size_t i = 0; i < descriptor.colorAttachments.size(); ++i) {
        const auto& attachment = descriptor.colorAttachments[i];
        if (attachment.pixelFormat == PixelFormat::Invalid) {
            // Attachments are used from 0 up, with no gaps.
            for (std::size_t j = i + 1; j < descriptor.colorAttachments.size(); ++j) {
                if (descriptor.colorAttachments[j].pixelFormat != PixelFormat::Invalid)
                    throw Error("Render pipeline colour attachments must be contiguous");
            }
            break;
        }
        if (isDepthFormat(attachment.pixelFormat)) throw Error("A depth format cannot be a colour attachment");
        colorFormats.push_back(toVkFormat(attachment.pixelFormat));
        VkPipelineColorBlendAttachmentState blend{};
        blend.blendEnable = attachment.blendingEnabled ? VK_TRUE : VK_FALSE;
        blend.srcColorBlendFactor = blendFactor(attachment.sourceRGBBlendFactor);
        blend.dstColorBlendFactor = blendFactor(attachment.destinationRGBBlendFactor);
        blend.colorBlendOp = blendOp(attachment.rgbBlendOperation);
        blend.srcAlphaBlendFactor = blendFactor(attachment.sourceAlphaBlendFactor);
        blend.dstAlphaBlendFactor = blendFactor(attachment.destinationAlphaBlendFactor);
        blend.alphaBlendOp = blendOp(attachment.alphaBlendOperation);
        // The mask bits pass to Vulkan unchanged, limited to the four colour components it
        // defines.
        blend.colorWriteMask = attachment.writeMask & 0xF;
        blends.push_back(blend);
    }
    VkPipelineColorBlendStateCreateInfo blend{};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    // This count and the one in the rendering info must match. They do because the loop adds one
    // format and one blend state per attachment.
    blend.attachmentCount = static_cast<uint32_t>(blends.size());
    blend.pAttachments = blends.data();

    // These states are not baked in, so command recording must set all of them before drawing with
    // the pipeline.
    const VkDynamicState dynamics[] = {VK_DYNAMIC_STATE_VIEWPORT,           VK_DYNAMIC_STATE_SCISSOR,
                                       VK_DYNAMIC_STATE_CULL_MODE,          VK_DYNAMIC_STATE_FRONT_FACE,
                                       VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY, VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE,
                                       VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE, VK_DYNAMIC_STATE_DEPTH_COMPARE_OP};
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = static_cast<uint32_t>(std::size(dynamics));
    dynamic.pDynamicStates = dynamics;

    // With no render pass object, the attachment formats are supplied through this structure on
    // the pNext chain. They have to match the attachments in use when the pipeline is bound for
    // drawing.
    VkPipelineRenderingCreateInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
    rendering.colorAttachmentCount = static_cast<uint32_t>(colorFormats.size());
    rendering.pColorAttachmentFormats = colorFormats.data();
    rendering.depthAttachmentFormat = toVkFormat(descriptor.depthAttachmentPixelFormat);

    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.pNext = &rendering;
    info.stageCount = static_cast<uint32_t>(stages.size());
    info.pStages = stages.data();
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = renderLayout;

    auto pipeline = std::make_shared<VulkanRenderPipeline>();
    pipeline->device = self();
    pipeline->descriptor_ = descriptor;
    pipeline->setLabel(descriptor.label);
    if (vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline->pipeline) != VK_SUCCESS) {
        // Reset so that the destructor, which runs as the throw releases the object, skips a
        // handle that was never made.
        pipeline->pipeline = VK_NULL_HANDLE;
        throw Error("Render pipeline \"" + vertex->name() + "\" + \"" + (fragment ? fragment->name() : "") +
                    "\" cannot be built");
    }
    return pipeline;
}

VulkanRenderPipeline::~VulkanRenderPipeline() {
    if (pipeline) vkDestroyPipeline(device->device, pipeline, nullptr);
}

// The compute counterpart: one stage, the compute layout and the same variant handling. A missing
// function, one of another stage or a failed build throws.
std::shared_ptr<ComputePipeline> VulkanDevice::makeComputePipeline(const std::shared_ptr<Function>& function) {
    const auto* kernel = vulkanFunction(function, FunctionStage::Compute, "compute");
    VkComputePipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = kernel->module;
    info.stage.pName = kernel->entryPoint.c_str();
    // Kept at function scope, since info points at it until the create call below.
    const VariantConstant variant(kernel->variant_);
    info.stage.pSpecializationInfo = variant.info();
    info.layout = computeLayout;
    auto pipeline = std::make_shared<VulkanComputePipeline>();
    pipeline->device = self();
    pipeline->function_ = function;
    pipeline->setLabel(kernel->name());
    if (vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline->pipeline) != VK_SUCCESS) {
        pipeline->pipeline = VK_NULL_HANDLE;
        throw Error("Compute pipeline \"" + kernel->name() + "\" cannot be built");
    }
    return pipeline;
}

VulkanComputePipeline::~VulkanComputePipeline() {
    if (pipeline) vkDestroyPipeline(device->device, pipeline, nullptr);
}

}  // namespace snoozle::gpu::vk
