#include "platform/JsonInteger.h"

#include <cmath>
#include <limits>

namespace snoozle::platform {

std::optional<int64_t> jsonInt64(const nlohmann::json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
    if (value.is_number_unsigned()) {
        const auto number = value.get<uint64_t>();
        if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(number);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Integer literals past 64 bits arrive here rounded, so -2^63 (which -9223372036854775809 rounds
        // to) is refused as a float; as an integer literal it reads above.
        if (!std::isfinite(number) || std::trunc(number) != number || number <= -9223372036854775808.0 ||
            number >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<int64_t>(number);
    }
    return std::nullopt;
}

}  // namespace snoozle::platform
