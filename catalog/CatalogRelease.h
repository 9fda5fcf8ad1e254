#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace snoozle {

// The signed catalog manifest: which effects exist, their names, and the archive of their resources.
struct CatalogRelease {
    struct Card {
        enum class Access { free, paid };

        std::string id;    // the saved name of the style the card stands for
        std::string name;  // the name shown for the style
        Access access = Access::free;
        std::optional<std::string> program;  // folder under "Programs/"
    };

    struct Archive {
        std::string sha256;
        int64_t bytes = 0;
        std::vector<std::string> chunks;
    };

    int64_t abi = 0;
    int64_t revision = 0;
    std::string paidVersion;
    std::vector<Card> cards;
    Archive archive;

    // 1 to 80 bytes, each a-z, 0-9 or '-'.
    static bool safeStem(std::string_view text);
};

}  // namespace snoozle
