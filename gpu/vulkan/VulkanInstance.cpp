/*
 * Creates the process's shared Vulkan instance and collects the warnings and errors that arrive
 * through its debug messenger. Instance::shared() checks what the loader offers, creates the
 * instance with the extensions it found, and then records whether the validation layer is loaded.
 * The messenger calls onMessage, which appends to one log per process, and the functions in the
 * validation namespace read or empty that log. The log has its own mutex and outlives any single
 * instance, so messages from instance destruction are still kept.
 */
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "gpu/Validation.h"
#include "gpu/vulkan/VulkanBackend.h"

namespace snoozle::gpu {

namespace {

// The mutex guards both other fields. active is false until Instance::shared() has created an
// instance, and each later creation overwrites it.
struct ValidationLog {
    std::mutex mutex;
    std::vector<std::string> messages;
    bool active = false;
};

ValidationLog& validationLog() {
    static ValidationLog log;
    return log;
}

// Vulkan can call this from whichever thread made the offending call, so the log is locked for the
// append. The text is copied into a string because the callback data is valid only during the
// call. Returning VK_FALSE lets the Vulkan call that triggered the message carry on.
VKAPI_ATTR VkBool32 VKAPI_CALL onMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                         VkDebugUtilsMessageTypeFlagsEXT, const VkDebugUtilsMessengerCallbackDataEXT* data,
                                         void*) {
    // The loader reports through the same messenger (which layers it adds, and so on): not validation.
    if (data && data->pMessageIdName && std::strcmp(data->pMessageIdName, "Loader Message") == 0) return VK_FALSE;
    if (severity & (VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT)) {
        auto& log = validationLog();
        std::lock_guard lock(log.mutex);
        log.messages.emplace_back(data && data->pMessage ? data->pMessage : "(no message)");
    }
    return VK_FALSE;
}

// Used twice with the same contents: chained into instance creation and passed to the messenger
// itself, so both report through onMessage with the same filters.
VkDebugUtilsMessengerCreateInfoEXT messengerInfo() {
    VkDebugUtilsMessengerCreateInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                       VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    info.pfnUserCallback = onMessage;
    return info;
}

}  // namespace

namespace validation {

bool layerActive() {
    auto& log = validationLog();
    std::lock_guard lock(log.mutex);
    return log.active;
}

// Returns a copy made under the lock, so the caller can walk it while other threads keep logging.
std::vector<std::string> messages() {
    auto& log = validationLog();
    std::lock_guard lock(log.mutex);
    return log.messages;
}

// Leaves active alone, since that describes the instance and not the messages.
void clear() {
    auto& log = validationLog();
    std::lock_guard lock(log.mutex);
    log.messages.clear();
}

}  // namespace validation

namespace vk {

std::shared_ptr<Instance> Instance::shared() {
    static std::mutex mutex;
    // A weak pointer, so the instance is destroyed when its last user lets go, and the next call
    // builds a new one. The mutex is held through the whole creation, so two threads calling at
    // once get the same instance.
    static std::weak_ptr<Instance> current;
    std::lock_guard lock(mutex);
    if (auto instance = current.lock()) return instance;

    // Each list is fetched in two calls: the first, with a null array, gives the count, and the
    // second fills an array of that size.
    uint32_t layerCount = 0;
    vkEnumerateInstanceLayerProperties(&layerCount, nullptr);
    std::vector<VkLayerProperties> layers(layerCount);
    vkEnumerateInstanceLayerProperties(&layerCount, layers.data());
    uint32_t extensionCount = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> extensions(extensionCount);
    vkEnumerateInstanceExtensionProperties(nullptr, &extensionCount, extensions.data());
    bool debugUtils = false, surface = false, xcbSurface = false;
    for (const auto& extension : extensions) {
        if (std::strcmp(extension.extensionName, VK_EXT_DEBUG_UTILS_EXTENSION_NAME) == 0) debugUtils = true;
        if (std::strcmp(extension.extensionName, "VK_KHR_surface") == 0) surface = true;
        if (std::strcmp(extension.extensionName, "VK_KHR_xcb_surface") == 0) xcbSurface = true;
    }

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "Snoozle";
    app.pEngineName = "Snoozle";
    app.apiVersion = VK_API_VERSION_1_3;
    std::vector<const char*> enabled;
    // Asking for an extension that is not present makes vkCreateInstance fail, so each name is
    // added only after it was seen in the list.
    if (debugUtils) enabled.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    // Window presentation when the loader offers it; everything else works without.
    const bool presentable = surface && xcbSurface;
    if (presentable) {
        enabled.push_back("VK_KHR_surface");
        enabled.push_back("VK_KHR_xcb_surface");
    }
    const auto debugInfo = messengerInfo();
    VkInstanceCreateInfo create{};
    create.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    create.pApplicationInfo = &app;
    create.enabledExtensionCount = static_cast<uint32_t>(enabled.size());
    create.ppEnabledExtensionNames = enabled.data();
    // The messenger cannot exist before the instance does. Chaining its settings here covers
    // messages raised inside vkCreateInstance and vkDestroyInstance.
    if (debugUtils) create.pNext = &debugInfo;

    auto instance = std::make_shared<Instance>();
    // current is still empty on this path, so the next call tries again from the start.
    if (vkCreateInstance(&create, nullptr, &instance->handle) != VK_SUCCESS) return nullptr;
    instance->xcbSurface = presentable;
    if (debugUtils) {
        // The loader does not export extension functions directly, so they are looked up through
        // the instance.
        auto makeMessenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance->handle, "vkCreateDebugUtilsMessengerEXT"));
        if (makeMessenger) makeMessenger(instance->handle, &debugInfo, nullptr, &instance->messenger);
    }
    // The layer may come from VK_INSTANCE_LAYERS rather than our own list: report whether it is loaded.
    bool validationLoaded = false;
    // Both conditions are needed: the layer must be installed and the variable must name it. A
    // substring search is used because the variable can hold a list of layers.
    if (const char* requested = std::getenv("VK_INSTANCE_LAYERS")) {
        for (const auto& layer : layers) {
            if (std::strcmp(layer.layerName, "VK_LAYER_KHRONOS_validation") == 0 &&
                std::strstr(requested, "VK_LAYER_KHRONOS_validation"))
                validationLoaded = true;
        }
    }
    {
        auto& log = validationLog();
        std::lock_guard logLock(log.mutex);
        log.active = validationLoaded;
    }
    current = instance;
    return instance;
}

Instance::~Instance() {
    // The messenger belongs to the instance, so it has to go first.
    if (messenger) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(handle, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(handle, messenger, nullptr);
    }
    if (handle) vkDestroyInstance(handle, nullptr);
}

}  // namespace vk
}  // namespace snoozle::gpu
