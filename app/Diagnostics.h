#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace snoozle {

class LidSensor;

// The one-shot "--diagnose" report: sensor, angle, capture permission and GPU, one line each.
struct Diagnostics {
    static bool requested(int argc, const char* const* argv);

    // Angle in the shortest form that reads back to the same double, with at least one decimal.
    static std::string formatAngle(double degrees);

    // Writes the report using the given sensor (connected, read once and disconnected).
    static void run(LidSensor& sensor, bool capturePermitted, const std::optional<std::string>& gpuName,
                    std::ostream& out);

    // The name of the first Vulkan device, or none when Vulkan has no device.
    static std::optional<std::string> vulkanDeviceName();
};

}  // namespace snoozle
