/*
 * Recognises the request for a diagnostic report and writes it as plain text. run() works only the
 * sensor itself; the capture permission and device name come from the caller.
 */
#include "app/Diagnostics.h"

#include <charconv>
#include <cstring>

#include "gpu/Device.h"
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
    // 90 is written as "90" and becomes "90.0", while 90.5 and 1e+30 stay as they are. The "n"
    // keeps "nan" and "inf" from getting a decimal.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

void Diagnostics::run(LidSensor& sensor, bool capturePermitted, const std::optional<std::string>& gpuName,
                      std::ostream& out) {
    out << "Lid sensor: " << (sensor.connect() ? "available" : "unavailable") << '\n';
    // Tried even when connecting failed; without a reading the line is left out.
    if (const auto angle = sensor.read()) out << "Lid angle: " << formatAngle(*angle) << "\u00B0\n";
    out << "Screen capture permission: " << (capturePermitted ? "granted" : "not granted") << '\n';
    out << "Vulkan: " << (gpuName ? *gpuName : std::string("unavailable")) << '\n';
    out.flush();
    sensor.disconnect();
}

std::optional<std::string> Diagnostics::vulkanDeviceName() {
    if (const auto device = gpu::Device::systemDefault()) return device->name();
    return std::nullopt;
}

}  // namespace snoozle
