#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace snoozle {

// Turns the stream of lid-angle samples into the effect's progress.
struct FoldState {
    // The lid-angle feature report (id 1, angle as little-endian 16-bit whole degrees) to degrees.
    static std::optional<double> decodeReport(std::span<const uint8_t> report);
};

}  // namespace snoozle
