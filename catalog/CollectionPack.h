#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/CatalogError.h"
#include "catalog/CommerceConfig.h"

namespace snoozle {

// The effect collection pack: its signed envelope, manifest and verification, and the installed pack.
struct CollectionPack {
    // Failures of the pack itself are CatalogErrors of kind pack carrying these messages.
    using PackError = snoozle::PackError;

    // The signed description of a pack: the first answer of the pack endpoint and "release.json".
    struct Envelope {
        std::string manifest;   // exactly the signed text
        std::string signature;  // raw bytes

        // From the JSON object {"manifest": text, "signature": standard base64}; other members are
        // ignored. Throws the corrupt-file CatalogError for more than CatalogEnvelope::maxBytes, else
        // the decoding one.
        static Envelope decode(std::string_view bytes);
    };

    struct Manifest {
        std::string version;
        int64_t bytes = 0;
        std::string sha256;
        std::vector<std::string> chunks;

        // Decodes {"version", "bytes", "sha256", "chunks"}; other members are ignored. Throws the
        // decoding CatalogError.
        static Manifest decode(std::string_view text);
    };

    // The manifest of an envelope signed with config.publicKey, for the version config.version.
    // Throws, in this order: key-construction; PackError::signature; decoding; PackError::version
    // (another version, no chunks, or bytes not above 0).
    static Manifest verify(const Envelope& envelope, const CommerceConfig& config);

    // The folder of the installed pack that goes with the active catalog, when it verifies and has
    // its shader library; none otherwise. Safe from any thread; never throws.
    static std::optional<std::filesystem::path> installed();
};

}  // namespace snoozle
