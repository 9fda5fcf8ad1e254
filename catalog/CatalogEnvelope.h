#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace snoozle {

// A signed catalog document: the release manifest as text and an Ed25519 signature over its UTF-8 bytes.
struct CatalogEnvelope {
    // Envelopes larger than this are refused unread.
    static constexpr std::size_t maxBytes = 4 * 1024 * 1024;

    std::string manifest;   // exactly the signed text
    std::string signature;  // raw bytes

    // From the JSON object {"manifest": text, "signature": standard base64}; other members are ignored.
    // Throws the corrupt-file CatalogError over maxBytes, else the decoding one.
    static CatalogEnvelope decode(std::string_view bytes);
};

}  // namespace snoozle
