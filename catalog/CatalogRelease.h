#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/CatalogEnvelope.h"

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

    // The release of an envelope signed by the raw 32-byte Ed25519 `key`, decoded and within every limit.
    // Throws the CatalogError of the first failing step: key-construction for a key that cannot be
    // built, corrupt-file for a bad signature, decoding for a manifest that does not decode, and
    // corrupt-file for a limit.
    static CatalogRelease verified(const CatalogEnvelope& envelope, std::string_view key);

    // The pieces an archive of `bytes` bytes is served in.
    static constexpr int64_t pieceBytes = 8 * 1024 * 1024;
    static constexpr int64_t maxArchiveBytes = 1024 * 1024 * 1024;
};

}  // namespace snoozle
