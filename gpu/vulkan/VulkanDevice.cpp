/*
 * Chooses a physical device, opens a logical device with a single graphics and compute queue, and
 * builds the objects shared by the rest of the backend. Control runs from systemDefault() to
 * create(), which ranks the candidates and loads entry points, and then to setUp(), which makes
 * layouts, the one-time pool and fence, the pipeline cache and the dummies. Afterwards the device
 * serves memory, format and submission requests from its users. Queue calls share one mutex and
 * one-time recordings another, taken in the order once, then queue. The destructor waits for the
 * GPU, saves the cache and destroys the children before the VkDevice.
 */
#include <algorithm>
#include <cstring>
#include <mutex>

#include "gpu/vulkan/VulkanBackend.h"

namespace snoozle::gpu {

// Callers share one device. The weak_ptr does not keep it alive, so it goes away with its last
// user and a later call builds a new one. The lock is held across create(), so two threads calling
// at once cannot open two devices. After a failure current stays empty and the next call tries
// again.
std::shared_ptr<Device> Device::systemDefault() {
    static std::mutex mutex;
    static std::weak_ptr<vk::VulkanDevice> current;
    std::lock_guard lock(mutex);
    if (auto device = current.lock()) return device;
    auto device = vk::VulkanDevice::create();
    current = device;
    return device;
}

namespace vk {

// Invalid gives VK_FORMAT_UNDEFINED, and so does a value outside the enumerators through the final
// return. A new PixelFormat needs a case here, or images of that format will be asked for as
// undefined.
VkFormat toVkFormat(PixelFormat format) {
    switch (format) {
        case PixelFormat::Invalid: return VK_FORMAT_UNDEFINED;
        case PixelFormat::R8Unorm: return VK_FORMAT_R8_UNORM;
        case PixelFormat::R16Float: return VK_FORMAT_R16_SFLOAT;
        case PixelFormat::R32Float: return VK_FORMAT_R32_SFLOAT;
        case PixelFormat::RG16Float: return VK_FORMAT_R16G16_SFLOAT;
        case PixelFormat::RG32Float: return VK_FORMAT_R32G32_SFLOAT;
        case PixelFormat::RGBA8Unorm: return VK_FORMAT_R8G8B8A8_UNORM;
        case PixelFormat::RGBA8Unorm_sRGB: return VK_FORMAT_R8G8B8A8_SRGB;
        case PixelFormat::BGRA8Unorm: return VK_FORMAT_B8G8R8A8_UNORM;
        case PixelFormat::BGRA8Unorm_sRGB: return VK_FORMAT_B8G8R8A8_SRGB;
        case PixelFormat::RGBA16Float: return VK_FORMAT_R16G16B16A16_SFLOAT;
        case PixelFormat::RGBA32Float: return VK_FORMAT_R32G32B32A32_SFLOAT;
        case PixelFormat::Depth32Float: return VK_FORMAT_D32_SFLOAT;
    }
    return VK_FORMAT_UNDEFINED;
}

// Waits for all earlier commands and blocks all later ones, which is broad but correct whatever
// stage touched the image. `from` must be the layout the levels are really in, or
// VK_IMAGE_LAYOUT_UNDEFINED if their contents may be lost. Record it outside beginRendering and
// endRendering, where layout changes are not allowed.
void transitionImage(VkCommandBuffer commands, VkImage image, VkImageAspectFlags aspect, uint32_t first,
                     uint32_t count, VkImageLayout from, VkImageLayout to) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    // Only writes need to be made available; for earlier reads, the stage dependency alone is
    // enough.
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    // No ownership transfer is needed, because the device has a single queue.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    // Covers array layer 0 only. With first = 2 and count = 1, just mip level 2 changes layout and
    // the other levels keep theirs.
    barrier.subresourceRange = {aspect, first, count, 0, 1};
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
}

namespace {

bool hasExtension(const std::vector<VkExtensionProperties>& extensions, const char* name) {
    for (const auto& extension : extensions) {
        if (std::strcmp(extension.extensionName, name) == 0) return true;
    }
    return false;
}

// Higher is preferred. Unknown types get 0 but remain candidates, so such a device is still used
// when there is nothing better.
int deviceRank(VkPhysicalDeviceType type) {
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
        case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
        default: return 0;
    }
}

// Makes `count` bindings numbered from 0, with one descriptor each. A count of 4 gives bindings 0
// to 3, so a slot number in the binding model is also the binding number in the shader.
VkDescriptorSetLayout makeSetLayout(VkDevice device, VkDescriptorType type, VkShaderStageFlags stages, uint32_t count) {
    std::vector<VkDescriptorSetLayoutBinding> bindings(count);
    for (uint32_t i = 0; i < count; ++i) {
        bindings[i].binding = i;
        bindings[i].descriptorType = type;
        bindings[i].descriptorCount = 1;
        bindings[i].stageFlags = stages;
    }
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = count;
    info.pBindings = bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    vkCreateDescriptorSetLayout(device, &info, nullptr, &layout);
    return layout;
}

// Declares no push constant ranges, so shader data has to arrive through the three descriptor
// sets.
VkPipelineLayout makePipelineLayout(VkDevice device, const std::array<VkDescriptorSetLayout, 3>& sets) {
    VkPipelineLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = 3;
    info.pSetLayouts = sets.data();
    VkPipelineLayout layout = VK_NULL_HANDLE;
    vkCreatePipelineLayout(device, &info, nullptr, &layout);
    return layout;
}

}  // namespace

std::shared_ptr<VulkanDevice> VulkanDevice::create() {
    auto instance = Instance::shared();
    if (!instance) return nullptr;
    uint32_t count = 0;
    if (vkEnumeratePhysicalDevices(instance->handle, &count, nullptr) != VK_SUCCESS || count == 0) return nullptr;
    std::vector<VkPhysicalDevice> physicals(count);
    vkEnumeratePhysicalDevices(instance->handle, &count, physicals.data());

    struct Candidate {
        VkPhysicalDevice physical;
        uint32_t family;
        bool core13;
        int rank;
    };
    std::vector<Candidate> candidates;
    for (auto physical : physicals) {
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(physical, &properties);
        // Below 1.2 the device is skipped even if it offers the extensions looked for next.
        if (properties.apiVersion < VK_API_VERSION_1_2) continue;
        uint32_t extensionCount = 0;
        vkEnumerateDeviceExtensionProperties(physical, nullptr, &extensionCount, nullptr);
        std::vector<VkExtensionProperties> extensions(extensionCount);
        vkEnumerateDeviceExtensionProperties(physical, nullptr, &extensionCount, extensions.data());
        // On 1.3 dynamic rendering and extended dynamic state are core. A 1.2 device qualifies
        // only if it has both as extensions.
        const bool core13 = properties.apiVersion >= VK_API_VERSION_1_3;
        if (!core13 && !(hasExtension(extensions, VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME) &&
                         hasExtension(extensions, VK_EXT_EXTENDED_DYNAMIC_STATE_EXTENSION_NAME)))
            continue;
        uint32_t familyCount = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(physical, &familyCount, nullptr);
        std::vector<VkQueueFamilyProperties> families(familyCount);
        vkGetPhysicalDeviceQueueFamilyProperties(physical, &familyCount, families.data());
        // Takes the first family that can do both graphics and compute. The break keeps it to one
        // candidate per physical device, and a device without such a family adds none.
        for (uint32_t f = 0; f < familyCount; ++f) {
            if ((families[f].queueFlags & VK_QUEUE_GRAPHICS_BIT) && (families[f].queueFlags & VK_QUEUE_COMPUTE_BIT)) {
                candidates.push_back({physical, f, core13, deviceRank(properties.deviceType)});
                break;
            }
        }
    }
    if (candidates.empty()) return nullptr;
    // Among equal ranks max_element returns the first, so enumeration order decides. With ranks 3,
    // 4, 4 the second device is chosen.
    const auto best = *std::max_element(candidates.begin(), candidates.end(),
                                        [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });

    // The constructor is private, which rules out make_shared. The object must be in a shared_ptr
    // before setUp() runs, because setUp() calls self().
    std::shared_ptr<VulkanDevice> device(new VulkanDevice());
    device->instance = instance;
    device->physical = best.physical;
    device->queueFamily = best.family;
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(best.physical, &properties);
    device->name_ = properties.deviceName;
    device->limits = properties.limits;
    vkGetPhysicalDeviceMemoryProperties(best.physical, &device->memory);

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = best.family;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;

    // Two alternative feature chains are prepared and only one is passed to vkCreateDevice. On 1.3
    // this struct is enough, since extended dynamic state has no feature bit there. On 1.2 the two
    // extension structs are linked together instead.
    VkPhysicalDeviceVulkan13Features features13{};
    features13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    features13.dynamicRendering = VK_TRUE;
    VkPhysicalDeviceDynamicRenderingFeaturesKHR dynamicRendering{};
    dynamicRendering.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES_KHR;
    dynamicRendering.dynamicRendering = VK_TRUE;
    VkPhysicalDeviceExtendedDynamicStateFeaturesEXT dynamicState{};
    dynamicState.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTENDED_DYNAMIC_STATE_FEATURES_EXT;
    dynamicState.extendedDynamicState = VK_TRUE;
    dynamicRendering.pNext = &dynamicState;
    std::vector<const char*> extensions;
    {
        uint32_t extensionCount = 0;
        vkEnumerateDeviceExtensionProperties(best.physical, nullptr, &extensionCount, nullptr);
        std::vector<VkExtensionProperties> available(extensionCount);
        vkEnumerateDeviceExtensionProperties(best.physical, nullptr, &extensionCount, available.data());
        // Presentation only where the instance can make window surfaces; headless use needs neither.
        if (instance->xcbSurface && hasExtension(available, VK_KHR_SWAPCHAIN_EXTENSION_NAME)) {
            extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
            device->swapchainEnabled = true;
        }
        // Captured frames are read by the GPU straight from the shared memory they were composed in.
        if (hasExtension(available, VK_EXT_EXTERNAL_MEMORY_HOST_EXTENSION_NAME)) {
            VkPhysicalDeviceExternalMemoryHostPropertiesEXT host{};
            host.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTERNAL_MEMORY_HOST_PROPERTIES_EXT;
            VkPhysicalDeviceProperties2 properties2{};
            properties2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
            properties2.pNext = &host;
            vkGetPhysicalDeviceProperties2(best.physical, &properties2);
            extensions.push_back(VK_EXT_EXTERNAL_MEMORY_HOST_EXTENSION_NAME);
            // Also serves as the sign that the extension is enabled: a nonzero value is what makes
            // the code below load the host pointer query.
            device->hostPointerAlignment = host.minImportedHostPointerAlignment;
        }
    }
    if (!best.core13) {
        extensions.push_back(VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME);
        extensions.push_back(VK_EXT_EXTENDED_DYNAMIC_STATE_EXTENSION_NAME);
    }
    VkDeviceCreateInfo create{};
    create.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    create.pNext = best.core13 ? static_cast<void*>(&features13) : static_cast<void*>(&dynamicRendering);
    create.queueCreateInfoCount = 1;
    create.pQueueCreateInfos = &queueInfo;
    create.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    create.ppEnabledExtensionNames = extensions.data();
    if (vkCreateDevice(best.physical, &create, nullptr, &device->device) != VK_SUCCESS) {
        // A null handle makes the destructor return at once instead of calling Vulkan on a device
        // that was never created.
        device->device = VK_NULL_HANDLE;
        return nullptr;
    }
    vkGetDeviceQueue(device->device, best.family, 0, &device->queue);

    // Fetches a function under the core name on 1.3 and the suffixed name otherwise. The 1.2 path
    // enables the extensions, so their suffixed names are the ones available there. The signatures
    // match, which is why both fit the same core pointer type.
    auto load = [&](const char* core, const char* extension) {
        return vkGetDeviceProcAddr(device->device, best.core13 ? core : extension);
    };
    auto& fn = device->fn;
    fn.beginRendering = reinterpret_cast<PFN_vkCmdBeginRendering>(load("vkCmdBeginRendering", "vkCmdBeginRenderingKHR"));
    fn.endRendering = reinterpret_cast<PFN_vkCmdEndRendering>(load("vkCmdEndRendering", "vkCmdEndRenderingKHR"));
    fn.setCullMode = reinterpret_cast<PFN_vkCmdSetCullMode>(load("vkCmdSetCullMode", "vkCmdSetCullModeEXT"));
    fn.setFrontFace = reinterpret_cast<PFN_vkCmdSetFrontFace>(load("vkCmdSetFrontFace", "vkCmdSetFrontFaceEXT"));
    fn.setPrimitiveTopology = reinterpret_cast<PFN_vkCmdSetPrimitiveTopology>(
        load("vkCmdSetPrimitiveTopology", "vkCmdSetPrimitiveTopologyEXT"));
    fn.setDepthTestEnable = reinterpret_cast<PFN_vkCmdSetDepthTestEnable>(
        load("vkCmdSetDepthTestEnable", "vkCmdSetDepthTestEnableEXT"));
    fn.setDepthWriteEnable = reinterpret_cast<PFN_vkCmdSetDepthWriteEnable>(
        load("vkCmdSetDepthWriteEnable", "vkCmdSetDepthWriteEnableEXT"));
    fn.setDepthCompareOp = reinterpret_cast<PFN_vkCmdSetDepthCompareOp>(
        load("vkCmdSetDepthCompareOp", "vkCmdSetDepthCompareOpEXT"));
    if (device->hostPointerAlignment)
        device->getHostPointerProperties = reinterpret_cast<PFN_vkGetMemoryHostPointerPropertiesEXT>(
            vkGetDeviceProcAddr(device->device, "vkGetMemoryHostPointerPropertiesEXT"));
    // From here on, leaving early is handled by the destructor, which destroys the VkDevice and
    // skips handles that are still null.
    if (!fn.beginRendering || !fn.endRendering || !fn.setCullMode || !fn.setFrontFace || !fn.setPrimitiveTopology ||
        !fn.setDepthTestEnable || !fn.setDepthWriteEnable || !fn.setDepthCompareOp)
        return nullptr;
    if (!device->setUp()) return nullptr;
    return device;
}

// Runs once from create(), after the VkDevice and its entry points are ready. The order matters:
// pipeline layouts need the set layouts, and the dummies come last because they are made through
// the device's own factory methods.
bool VulkanDevice::setUp() {
    const auto buffers = binding::bufferSlots, textures = binding::textureSlots;
    // The index given here becomes the set number in the pipeline layout. Vertex and fragment
    // buffers have separate sets, so the same buffer slot can hold different buffers in the two
    // stages.
    renderSetLayouts[0] = makeSetLayout(device, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_SHADER_STAGE_VERTEX_BIT, buffers);
    renderSetLayouts[1] = makeSetLayout(device, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_SHADER_STAGE_FRAGMENT_BIT, buffers);
    renderSetLayouts[2] =
        makeSetLayout(device, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT, textures);
    computeSetLayouts[0] = makeSetLayout(device, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_SHADER_STAGE_COMPUTE_BIT, buffers);
    computeSetLayouts[1] =
        makeSetLayout(device, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_COMPUTE_BIT, textures);
    // Storage images use a different descriptor type from sampled textures, so compute has a set
    // for each, both sized by the texture slot count.
    computeSetLayouts[2] = makeSetLayout(device, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, VK_SHADER_STAGE_COMPUTE_BIT, textures);
    // The helpers return a handle rather than a result code, so failure is detected here by a null
    // handle.
    for (auto layout : renderSetLayouts) if (!layout) return false;
    for (auto layout : computeSetLayouts) if (!layout) return false;
    renderLayout = makePipelineLayout(device, renderSetLayouts);
    computeLayout = makePipelineLayout(device, computeSetLayouts);
    if (!renderLayout || !computeLayout) return false;

    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = queueFamily;
    if (vkCreateCommandPool(device, &poolInfo, nullptr, &oncePool_) != VK_SUCCESS) return false;
    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    if (vkCreateFence(device, &fenceInfo, nullptr, &onceFence_) != VK_SUCCESS) return false;

    // The pipeline cache, from the file of an earlier process when it holds trusted data.
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(physical, &properties);
    cacheFile = PipelineCacheFile::forDevice(properties);
    // No cache file, or nothing loaded from it, gives an empty vector, and the cache then starts
    // out empty.
    const std::vector<std::uint8_t> saved = cacheFile ? cacheFile->load() : std::vector<std::uint8_t>{};
    VkPipelineCacheCreateInfo cacheInfo{};
    cacheInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    cacheInfo.initialDataSize = saved.size();
    cacheInfo.pInitialData = saved.empty() ? nullptr : saved.data();
    savedCacheSize_ = saved.size();
    // If creation with the saved data fails, it is tried again without any. If that fails too, the
    // handle stays null and setup goes on, because Vulkan accepts a null cache when building
    // pipelines. The cache affects speed, not whether the device works.
    if (vkCreatePipelineCache(device, &cacheInfo, nullptr, &pipelineCache) != VK_SUCCESS) {
        savedCacheSize_ = 0;
        cacheInfo.initialDataSize = 0;
        cacheInfo.pInitialData = nullptr;
        if (vkCreatePipelineCache(device, &cacheInfo, nullptr, &pipelineCache) != VK_SUCCESS)
            pipelineCache = VK_NULL_HANDLE;
    }

    auto self = this->self();
    dummyBuffer = std::static_pointer_cast<VulkanBuffer>(makeBuffer(256));
    defaultSampler = std::static_pointer_cast<VulkanSampler>(makeSampler(SamplerDescriptor::linearClamp()));
    auto descriptor = TextureDescriptor::texture2D(PixelFormat::RGBA8Unorm, 1, 1, false);
    dummyTexture = VulkanTexture::create(self, descriptor);
    // The same 1x1 descriptor is reused with write usage added, so the second texture can be bound
    // as a storage image.
    descriptor.usage = TextureUsageShaderRead | TextureUsageShaderWrite;
    dummyImage = VulkanTexture::create(self, descriptor);
    if (!dummyBuffer || !defaultSampler || !dummyTexture || !dummyImage || !dummyImage->storage) return false;
    const uint32_t zero = 0;
    // One RGBA8 pixel is 4 bytes, so the single zero word fills the whole texture and is also the
    // row pitch.
    dummyTexture->replaceRegion(Region::make2D(0, 0, 1, 1), 0, &zero, 4);
    dummyImage->replaceRegion(Region::make2D(0, 0, 1, 1), 0, &zero, 4);
    std::memset(dummyBuffer->contents(), 0, dummyBuffer->length());
    // The device owns its dummies: they must not keep it alive.
    dummyBuffer->device_.reset();
    defaultSampler->device_.reset();
    dummyTexture->keepAlive.reset();
    dummyImage->keepAlive.reset();
    return true;
}

// Writes the pipeline cache to its file if pipelines were built since the last call.
// exchange(false) both tests and clears the flag, so of several callers at once only one goes on.
void VulkanDevice::savePipelineCache() {
    if (!pipelineCache || !cacheFile || !pipelinesBuilt.exchange(false)) return;
    // The first query asks for the size only, and the second fills a buffer of that size.
    std::size_t size = 0;
    if (vkGetPipelineCacheData(device, pipelineCache, &size, nullptr) != VK_SUCCESS || size == 0) return;
    std::lock_guard lock(cacheSaveMutex_);
    if (size == savedCacheSize_) return;  // nothing new compiled
    std::vector<std::uint8_t> data(size);
    if (vkGetPipelineCacheData(device, pipelineCache, &size, data.data()) != VK_SUCCESS) return;
    // The second query reports how many bytes it really wrote, so the vector is cut to that before
    // saving.
    data.resize(size);
    // The size is remembered only after a successful write. After a failed one, the size
    // comparison above does not hold back a later attempt.
    if (cacheFile->save(data)) savedCacheSize_ = size;
}

// Children go before the VkDevice, and pipeline layouts before the set layouts they were made
// from. Handles are tested one by one because setup may have stopped partway.
VulkanDevice::~VulkanDevice() {
    if (!device) return;
    // Objects must not be destroyed while the GPU still uses them, so all submitted work is waited
    // for first.
    vkDeviceWaitIdle(device);
    // Must come before the cache is destroyed, since the data is read out of it.
    savePipelineCache();
    if (pipelineCache) vkDestroyPipelineCache(device, pipelineCache, nullptr);
    // The dummies reference this device only through their raw handles at this point.
    dummyBuffer.reset();
    dummyTexture.reset();
    dummyImage.reset();
    defaultSampler.reset();
    if (onceFence_) vkDestroyFence(device, onceFence_, nullptr);
    if (oncePool_) vkDestroyCommandPool(device, oncePool_, nullptr);
    if (renderLayout) vkDestroyPipelineLayout(device, renderLayout, nullptr);
    if (computeLayout) vkDestroyPipelineLayout(device, computeLayout, nullptr);
    for (auto layout : renderSetLayouts) if (layout) vkDestroyDescriptorSetLayout(device, layout, nullptr);
    for (auto layout : computeSetLayouts) if (layout) vkDestroyDescriptorSetLayout(device, layout, nullptr);
    vkDestroyDevice(device, nullptr);
}

// A count is accepted only if colour attachments, depth attachments and sampled colour images all
// support it.
bool VulkanDevice::supportsTextureSampleCount(uint32_t count) const {
    if (count == 1) return true;
    const VkSampleCountFlags flags = limits.framebufferColorSampleCounts & limits.framebufferDepthSampleCounts &
                                     limits.sampledImageColorSampleCounts;
    // Vulkan's sample count bits equal the counts themselves, so a power of two can be tested
    // directly against the flags. For 4, 4 & 3 is 0 and bit 4 is looked up. For 6, 6 & 5 is 4, so
    // it is refused. Zero passes the first two tests but matches no flag.
    return (count & (count - 1)) == 0 && count <= 64 && (flags & count);
}

// For example, typeBits 6 allows types 1 and 2. If type 1 is only host-visible and type 2 is
// host-visible and coherent, asking for both flags skips type 0 by its bit, rejects type 1 by its
// flags and returns 2.
int32_t VulkanDevice::memoryType(uint32_t typeBits, VkMemoryPropertyFlags wanted) const {
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        if ((typeBits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & wanted) == wanted) return int32_t(i);
    }
    return -1;
}

// At least 16 bytes, or more if the device demands it: a limit of 4 gives 16 and a limit of 64
// gives 64. Vulkan limits of this kind are powers of two, so the larger value satisfies both.
std::size_t VulkanDevice::storageAlignment() const {
    return std::max<std::size_t>(16, limits.minStorageBufferOffsetAlignment);
}

// Reports features for optimal tiling only, so the answer does not apply to linear images.
VkFormatFeatureFlags VulkanDevice::formatFeatures(PixelFormat format) const {
    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(physical, toVkFormat(format), &properties);
    return properties.optimalTilingFeatures;
}

// On success the caller owns both handles and the memory stays mapped. On failure whatever was
// made is released and both handles are null, so there is nothing to clean up.
bool VulkanDevice::makeHostBuffer(std::size_t length, VkBufferUsageFlags usage, VkBuffer& buffer,
                                  VkDeviceMemory& memoryOut, void*& mapped) {
    buffer = VK_NULL_HANDLE;
    memoryOut = VK_NULL_HANDLE;
    mapped = nullptr;
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    // Vulkan does not allow a buffer of size 0, so a request for 0 bytes still creates one of 4.
    info.size = std::max<std::size_t>(length, 4);
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(device, &info, nullptr, &buffer) != VK_SUCCESS) {
        buffer = VK_NULL_HANDLE;
        return false;
    }
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, buffer, &requirements);
    // Coherent memory lets the CPU and GPU see each other's writes without explicit flush or
    // invalidate calls.
    const int32_t type = memoryType(requirements.memoryTypeBits,
                                    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = uint32_t(type);
    // type is tested first, so an allocation is never attempted with the index that -1 would turn
    // into.
    if (type < 0 || vkAllocateMemory(device, &allocate, nullptr, &memoryOut) != VK_SUCCESS) {
        vkDestroyBuffer(device, buffer, nullptr);
        buffer = VK_NULL_HANDLE;
        memoryOut = VK_NULL_HANDLE;
        return false;
    }
    if (vkBindBufferMemory(device, buffer, memoryOut, 0) != VK_SUCCESS ||
        vkMapMemory(device, memoryOut, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS) {
        vkDestroyBuffer(device, buffer, nullptr);
        // Freeing memory also unmaps it, so no separate unmap is needed.
        vkFreeMemory(device, memoryOut, nullptr);
        buffer = VK_NULL_HANDLE;
        memoryOut = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

VkResult VulkanDevice::submit(const VkSubmitInfo& info, VkFence fence) {
    std::lock_guard lock(queueMutex_);
    return vkQueueSubmit(queue, 1, &info, fence);
}

VkResult VulkanDevice::present(const VkPresentInfoKHR& info) {
    std::lock_guard lock(queueMutex_);
    return vkQueuePresentKHR(queue, &info);
}

// Works in two steps: first it waits until every submissionQueued() has been matched by a
// submissionDone(), then it waits for the GPU. The first lock is released before the queue lock is
// taken, so the two are never held together. Calling it from a thread that still owes a
// submissionDone() would wait forever.
void VulkanDevice::waitQueueIdle() {
    {
        std::unique_lock lock(submissionMutex_);
        submissionsDone_.wait(lock, [&] { return submissionsQueued_ == 0; });
    }
    std::lock_guard lock(queueMutex_);
    vkQueueWaitIdle(queue);
}

// Each call must be paired with exactly one submissionDone(), also when the submission fails, or
// waitQueueIdle() never gets past its count.
void VulkanDevice::submissionQueued() {
    std::lock_guard lock(submissionMutex_);
    ++submissionsQueued_;
}

void VulkanDevice::submissionDone() {
    {
        std::lock_guard lock(submissionMutex_);
        --submissionsQueued_;
    }
    // Notifies after the lock is released, so a woken thread need not wait for it. notify_all is
    // used because several threads may be waiting; each checks the count again for itself.
    submissionsDone_.notify_all();
}

// Blocks the calling thread until the GPU has finished, and other callers queue up behind
// onceMutex_. record() must not call runOnce() again, because the mutex is not recursive and the
// thread would deadlock.
bool VulkanDevice::runOnce(const std::function<void(VkCommandBuffer)>& record) {
    std::lock_guard lock(onceMutex_);
    VkCommandBufferAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = oncePool_;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    if (vkAllocateCommandBuffers(device, &allocate, &commands) != VK_SUCCESS) return false;
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(commands, &begin);
    // Makes writes from work submitted earlier to this queue visible to whatever record() adds, so
    // callers need no barrier of their own against it.
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1,
                         &barrier, 0, nullptr, 0, nullptr);
    record(commands);
    // Adds host reads to the destination, so that after the fence wait the CPU can read what the
    // commands wrote to mapped memory.
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT | VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                         VK_PIPELINE_STAGE_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0, nullptr, 0,
                         nullptr);
    bool ok = vkEndCommandBuffer(commands) == VK_SUCCESS;
    if (ok) {
        VkSubmitInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        info.commandBufferCount = 1;
        info.pCommandBuffers = &commands;
        // The fence is reused and is still signaled from the previous run. Without the reset the
        // wait below would return before the new work had finished.
        vkResetFences(device, 1, &onceFence_);
        // The wait happens only if the submit succeeded. After a failed submit nothing would
        // signal the fence, and a wait without a time limit would never return.
        ok = submit(info, onceFence_) == VK_SUCCESS &&
             vkWaitForFences(device, 1, &onceFence_, VK_TRUE, UINT64_MAX) == VK_SUCCESS;
    }
    vkFreeCommandBuffers(device, oncePool_, 1, &commands);
    return ok;
}

}  // namespace vk
}  // namespace snoozle::gpu
