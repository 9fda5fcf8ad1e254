#pragma once

#include <optional>
#include <string>

namespace snoozle {

// The signed release feed: a JSON document
//   {"payload": "<base64 of the entry's JSON bytes>", "signature": "<base64 Ed25519 signature of those bytes>"}
// whose entry is {"version": "1.2.0", "build": "42", "url": "https://…", "notes": "…"}.
struct ReleaseFeed {
    struct Entry {
        std::string version;
        std::string build;
        std::string url;    // the release page shown to the user (https only)
        std::string notes;
    };

    // The largest feed document read.
    static constexpr std::size_t maxBytes = 64 * 1024;

    // The entry of a feed document whose signature verifies with the raw 32-byte Ed25519 `publicKey`;
    // none when anything is malformed or the signature does not verify.
    static std::optional<Entry> verify(const std::string& document, const std::string& publicKey);
};

}  // namespace snoozle
