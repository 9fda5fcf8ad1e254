#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace snoozle::json_reading {

// Reading the catalog's JSON documents; every failure throws the decoding CatalogError.
// Members other than those asked for are ignored.

nlohmann::json parseObject(std::string_view text);
const nlohmann::json& member(const nlohmann::json& object, const char* key);
std::string string(const nlohmann::json& value, const char* what);
std::string stringMember(const nlohmann::json& object, const char* key);
// Absent or null reads as none.
std::optional<std::string> optionalStringMember(const nlohmann::json& object, const char* key);
int64_t integerMember(const nlohmann::json& object, const char* key);
const nlohmann::json& arrayMember(const nlohmann::json& object, const char* key);
const nlohmann::json& objectMember(const nlohmann::json& object, const char* key);

}  // namespace snoozle::json_reading
