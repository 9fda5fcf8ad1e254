#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace snoozle {

// The texture list of a catalog program folder ("textures.json"): file names in slot order, the
// first bound as fragment texture 1.
struct ProgramTextures {
    static constexpr std::size_t maxNames = 8;

    class Error : public std::runtime_error {
    public:
        enum class Kind {
            decoding,     // not a JSON array of strings
            corruptFile,  // more than 8 names, or a name that is not a safe stem with "png", "jpg" or "ktx"
        };
        Error(Kind kind, const std::string& what) : std::runtime_error(what), kind(kind) {}
        Kind kind;
    };

    // The names; throws Error.
    static std::vector<std::string> parse(std::string_view json);
    // A safe stem (1 to 80 of a-z, 0-9, "-"), a dot and exactly "png", "jpg" or "ktx".
    static bool validName(std::string_view name);
};

}  // namespace snoozle
