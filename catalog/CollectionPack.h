#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/CatalogError.h"
#include "catalog/CatalogSnapshot.h"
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

    // The pack folder "SandboxCollection" under the application support folder (not created here).
    static const std::filesystem::path& root();

    // `in`/<version> when its "release.json" verifies for that version and it has "Collection.metallib";
    // none otherwise. The version is `version`, else the active catalog's pack version, else the
    // configuration's. Safe from any thread; never throws.
    static std::optional<std::filesystem::path> installed(const std::filesystem::path& in,
                                                          const std::optional<std::string>& version);
    // The lookup in `root()` for the active catalog's version.
    static std::optional<std::filesystem::path> installed();

    // Downloads, checks, unpacks and trial-loads the pack of `version` (else the snapshot's pack version,
    // else the configuration's) and moves it into `in`/<version>; returns at once when it is installed
    // already. `progress` gets the fraction received after each chunk. Blocks the calling worker thread;
    // `stop` ends it with the cancelled CatalogError, also during a request. Throws CatalogError, or
    // what building the trial engine throws. After a failed unpacking or trial load of a complete
    // download, the same version throws that error again without a request for a while (10 minutes,
    // doubling up to a day).
    static void install(const std::filesystem::path& in, const std::optional<std::string>& version,
                        const std::optional<CatalogSnapshot>& snapshot, const std::function<void(double)>& progress,
                        std::stop_token stop = {});

    // A version names a folder: 1 to 24 ASCII digits.
    static bool usableVersion(const std::string& version);

    // Tests only: forgets every remembered failure.
    static void forgetFailuresForTesting();
};

}  // namespace snoozle
