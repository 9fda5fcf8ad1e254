#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace snoozle {

// A decoded property list value (XML "plist" or binary "bplist00"). Dates keep their seconds
// since 2001 as a real.
struct PropertyList {
    struct Date {
        double seconds;
    };
    using Array = std::vector<PropertyList>;
    using Dictionary = std::map<std::string, PropertyList>;
    using Data = std::vector<uint8_t>;

    std::variant<bool, int64_t, double, std::string, Data, Date, Array, Dictionary> value;

    static constexpr int maxDepth = 64;
    static constexpr std::size_t maxObjects = 1u << 20;

    // Either encoding, chosen by the leading bytes; none on any malformed, oversized or cyclic input.
    static std::optional<PropertyList> decode(std::span<const uint8_t> bytes);
    static std::optional<PropertyList> decodeXML(std::span<const uint8_t> bytes);
    static std::optional<PropertyList> decodeBinary(std::span<const uint8_t> bytes);

    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&value); }
    const PropertyList* find(const std::string& key) const;
    std::optional<int64_t> integer() const;
    // A real, or an integer read as a real.
    std::optional<double> real() const;
    const Data* data() const { return std::get_if<Data>(&value); }
};

}  // namespace snoozle
