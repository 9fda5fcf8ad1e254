/*
 * Runs jsonInt64() over a table of JSON texts and compares the result with the expected integer,
 * or with no value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/JsonInteger.h"

namespace snoozle::platform {
namespace {

TEST(JsonInteger, IntegralNumbersWithin64Bits) {
    // Numbers with a point or exponent, and integers beyond 64 bits, parse as doubles, so 7.0 is
    // accepted by value. 18446744073709551615 still fits an unsigned 64-bit integer and has to be
    // refused for its range.
    const struct {
        const char* json;
        std::optional<int64_t> value;
    } cases[] = {
        {"7", 7},
        {"-5", -5},
        {"0", 0},
        {"7.0", 7},
        {"1e2", 100},
        {"-0.0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"-9.223372036854775808e18", std::nullopt},  // what -9223372036854775809 rounds to
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"9.223372036854775808e18", std::nullopt},
        {"1e19", std::nullopt},
        {"1e400", std::nullopt},
        {"7.5", std::nullopt},
        {"1e-1", std::nullopt},
        {"\"7\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[7]", std::nullopt},
    };
    for (const auto& c : cases) {
        // Exceptions are turned off, so a number too large for a double, such as 1e400, arrives as
        // a discarded value and must give no result.
        const auto value = nlohmann::json::parse(c.json, nullptr, false);
        EXPECT_EQ(jsonInt64(value), c.value) << c.json;
    }
}

}  // namespace
}  // namespace snoozle::platform
