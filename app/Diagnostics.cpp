#include "app/Diagnostics.h"

#include <vulkan/vulkan.h>

#include <charconv>
#include <cstring>
#include <vector>

#include "lid/LidSensor.h"

namespace snoozle {

bool Diagnostics::requested(int argc, const char* const* argv) {
    for (int i = 0; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], "--diagnose") == 0) return true;
    }
    return false;
}

std::string Diagnostics::formatAngle(double degrees) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, degrees);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

void Diagnostics::run(LidSensor& sensor, bool capturePermitted, const std::optional<std::string>& gpuName,
                      std::ostream& out) {
    out << "Lid sensor: " << (sensor.connect() ? "available" : "unavailable") << '\n';
    if (const auto angle = sensor.read()) out << "Lid angle: " << formatAngle(*angle) << "\u00B0\n";
    out << "Screen capture permission: " << (capturePermitted ? "granted" : "not granted") << '\n';
    out << "Vulkan: " << (gpuName ? *gpuName : std::string("unavailable")) << '\n';
    out.flush();
    sensor.disconnect();
}

std::optional<std::string> Diagnostics::vulkanDeviceName() {
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "Snoozle";
    app.apiVersion = VK_API_VERSION_1_2;
    VkInstanceCreateInfo create{};
    create.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    create.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    if (vkCreateInstance(&create, nullptr, &instance) != VK_SUCCESS) return std::nullopt;
    uint32_t count = 0;
    std::optional<std::string> name;
    if (vkEnumeratePhysicalDevices(instance, &count, nullptr) == VK_SUCCESS && count > 0) {
        std::vector<VkPhysicalDevice> devices(count);
        vkEnumeratePhysicalDevices(instance, &count, devices.data());
        if (count > 0) {
            VkPhysicalDeviceProperties properties{};
            vkGetPhysicalDeviceProperties(devices[0], &properties);
            name = properties.deviceName;
        }
    }
    vkDestroyInstance(instance, nullptr);
    return name;
}

}  // namespace snoozle
