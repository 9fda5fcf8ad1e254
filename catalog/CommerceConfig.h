#pragma once

#include <QUrl>

#include <filesystem>
#include <string>
#include <string_view>

namespace snoozle {

// The backend configuration among the application's resources: the backend's address, the key that
// signs catalogs and packs, and the default collection pack version.
struct CommerceConfig {
    QUrl site;              // absolute; request paths go below its own path
    std::string publicKey;  // raw bytes, 32 for a usable key (checked when a signature is verified)
    std::string version;    // default collection pack version

    // "commerce-production.json" in production, else "commerce.json"; neither falls back to the other.
    static const char* fileName(bool production);

    // Reads `resources`/"Included"/fileName(production). Throws the file-system CatalogError when the
    // file cannot be read and the decoding one when it does not decode.
    static CommerceConfig read(const std::filesystem::path& resources, bool production);

    // Decodes {"site": URL, "publicKey": standard base64, "version": string}; other members are ignored.
    static CommerceConfig decode(std::string_view json);

    // `site` with `path` ("v1/pack") appended below its own path, joined by one "/".
    QUrl endpoint(std::string_view path) const;
};

}  // namespace snoozle
