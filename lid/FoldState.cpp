#include "lid/FoldState.h"

namespace snoozle {

std::optional<double> FoldState::decodeReport(std::span<const uint8_t> report) {
    if (report.size() < 3) return std::nullopt;
    if (report[0] != 1) return std::nullopt;
    const unsigned v = report[1] + 256u * report[2];
    if (v > 360) return std::nullopt;
    return static_cast<double>(v);
}

}  // namespace snoozle
