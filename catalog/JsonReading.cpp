/*
 * Turns JSON text into checked values, with each type mismatch reported as a decoding
 * CatalogError. parseObject yields the root, and the typed readers take members from it, mostly
 * through member, which rejects a missing key. The array and object readers return references into
 * the caller's document, so that document must outlive them.
 */
#include "catalog/JsonReading.h"

#include "catalog/CatalogError.h"
#include "platform/JsonInteger.h"

namespace snoozle::json_reading {

nlohmann::json parseObject(std::string_view text) {
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& error) {
        // Callers then handle one error type and never see the library's own exceptions.
        throw CatalogError::decoding(error.what());
    }
    if (!value.is_object()) throw CatalogError::decoding("the document is not a JSON object");
    return value;
}

const nlohmann::json& member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) throw CatalogError::decoding("expected an object");
    // Uses find because operator[] on a const object is undefined for a missing key.
    const auto it = object.find(key);
    if (it == object.end()) throw CatalogError::decoding(std::string("missing member \"") + key + "\"");
    return *it;
}

// The name in what serves only the error text; stringMember passes the key for it.
std::string string(const nlohmann::json& value, const char* what) {
    if (!value.is_string()) throw CatalogError::decoding(std::string(what) + " is not a string");
    return value.get<std::string>();
}

std::string stringMember(const nlohmann::json& object, const char* key) {
    return string(member(object, key), key);
}

std::optional<std::string> optionalStringMember(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    // A present value of another type, such as 5, still throws in string below.
    if (it == object.end() || it->is_null()) return std::nullopt;
    return string(*it, key);
}

int64_t integerMember(const nlohmann::json& object, const char* key) {
    const auto value = platform::jsonInt64(member(object, key));
    // An empty result from the conversion becomes an error here, so callers never get a substitute
    // number.
    if (!value) throw CatalogError::decoding(std::string("\"") + key + "\" is not a 64-bit integer");
    return *value;
}

const nlohmann::json& arrayMember(const nlohmann::json& object, const char* key) {
    const auto& value = member(object, key);
    if (!value.is_array()) throw CatalogError::decoding(std::string("\"") + key + "\" is not an array");
    return value;
}

const nlohmann::json& objectMember(const nlohmann::json& object, const char* key) {
    const auto& value = member(object, key);
    if (!value.is_object()) throw CatalogError::decoding(std::string("\"") + key + "\" is not an object");
    return value;
}

}  // namespace snoozle::json_reading
