#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace snoozle::platform {

// A signed 64-bit integer read from JSON: an integer, or a number whose value is integral and in
// range (7.0 and 1e2 read as 7 and 100). None for 7.5, strings, values outside 64 bits and the rest;
// -2^63 reads only when written as an integer.
std::optional<int64_t> jsonInt64(const nlohmann::json& value);

}  // namespace snoozle::platform
