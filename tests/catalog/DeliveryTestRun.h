#pragma once

// Catalog and pack releases written straight into the releases folder of a backend run, signed with
// the run's key, and the client set up to reach that backend.

#include <QJsonArray>
#include <QJsonObject>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/CatalogError.h"
#include "catalog/CommerceTransport.h"
#include "catalog/Sha256.h"
#include "catalog/TemporaryFolder.h"
#include "platform/Paths.h"
#include "tests/catalog/BackendTestRun.h"
#include "tests/catalog/CatalogFixtures.h"

namespace snoozle::test {

namespace fs = std::filesystem;

// The built resources this binary started with.
inline const fs::path& builtResources() {
    static const fs::path folder = platform::applicationResources();
    return folder;
}

// The files of the built "Included/" that a catalog archive carries, as zip entries.
inline std::vector<ZipEntry> includedEntries() {
    std::vector<ZipEntry> entries;
    for (const auto& file : fs::recursive_directory_iterator(builtResources() / "Included")) {
        const std::string name = fs::relative(file.path(), builtResources()).string();
        if (!file.is_regular_file() || name == "Included/commerce.json" || name == "Included/catalog-seed.json") {
            continue;
        }
        entries.push_back({name, readFile(file.path())});
    }
    return entries;
}

// The generated test collection's files, as the entries of a collection pack archive.
inline std::vector<ZipEntry> collectionEntries() {
    const fs::path folder = SNOOZLE_TEST_COLLECTION;
    std::vector<ZipEntry> entries;
    for (const auto& file : fs::recursive_directory_iterator(folder))
        if (file.is_regular_file()) entries.push_back({fs::relative(file.path(), folder).string(), readFile(file.path())});
    std::sort(entries.begin(), entries.end(), [](const ZipEntry& a, const ZipEntry& b) { return a.name < b.name; });
    return entries;
}

inline SigningKey runKey() { return SigningKey::fromRawPrivate(readBytes(pkiFile("signing.key")).toStdString()); }

inline std::string sha(const std::string& bytes) { return Sha256::hexOf(bytes.data(), bytes.size()); }

// Points the client at the run's backend: its resources (with the built "Included/" files), pins and
// authority.
inline void useRunBackend() {
    const fs::path resources = runFolder("SNOOZLE_TEST_RESOURCES");
    builtResources();
    for (const auto& entry : includedEntries()) writeFile(resources / entry.name, entry.data);
    fs::create_directories(resources / "Included/Pins/backend.test");
    fs::copy_file(pkiFile("intermediate.cer"), resources / "Included/Pins/backend.test/intermediate.cer",
                  fs::copy_options::overwrite_existing);
    platform::setApplicationResourcesForTesting(resources);
    CommerceTransport::setTrustedRootsForTesting({pkiCertificate("root.cer")});
    BackendControl::reset();
}

// The pieces of `archive`, `pieceSize` bytes each.
inline std::vector<std::string> cut(const std::string& archive, size_t pieceSize) {
    std::vector<std::string> pieces;
    for (size_t at = 0; at < archive.size(); at += pieceSize) pieces.push_back(archive.substr(at, pieceSize));
    return pieces;
}

struct PublishedCatalog {
    nlohmann::json manifest;
    std::string envelope;
};

// Publishes catalog `revision` whose archive is `pieces`; `edit` may change the manifest before it is
// signed (the pieces are served under the manifest's final sha256).
template <typename Edit>
PublishedCatalog publishCatalog(int revision, const std::vector<std::string>& pieces, Edit edit,
                                const std::string& paidVersion = "1") {
    std::string whole;
    nlohmann::json chunks = nlohmann::json::array();
    for (const auto& piece : pieces) {
        whole += piece;
        chunks.push_back(sha(piece));
    }
    nlohmann::json manifest = nlohmann::json::parse(catalogManifest(revision, sha(whole), paidVersion));
    manifest["archive"] = {{"sha256", sha(whole)}, {"bytes", whole.size()}, {"chunks", chunks}};
    edit(manifest);
    const std::string text = manifest.dump();
    const std::string body = envelope(runKey(), text);
    const fs::path releases = runFolder("SNOOZLE_TEST_RELEASES");
    writeFile(releases / "catalog" / std::to_string(revision) / "envelope.json", body);
    const std::string served = manifest["archive"]["sha256"];
    for (size_t i = 0; i < pieces.size(); ++i) writeFile(releases / "archive" / served / std::to_string(i), pieces[i]);
    return {manifest, body};
}

inline PublishedCatalog publishCatalog(int revision, const std::vector<std::string>& pieces) {
    return publishCatalog(revision, pieces, [](nlohmann::json&) {});
}

// Publishes pack `version` of `archive` in chunks of `chunkSize`; `edit` may change the manifest.
template <typename Edit>
std::string publishPack(const std::string& version, const std::string& archive, size_t chunkSize, Edit edit) {
    nlohmann::json chunks = nlohmann::json::array();
    const auto pieces = cut(archive, chunkSize);
    for (const auto& piece : pieces) chunks.push_back(sha(piece));
    nlohmann::json manifest = {{"version", version}, {"bytes", archive.size()}, {"sha256", sha(archive)}, {"chunks", chunks}};
    edit(manifest);
    const std::string body = envelope(runKey(), manifest.dump());
    const fs::path folder = runFolder("SNOOZLE_TEST_RELEASES") / "pack" / version;
    writeFile(folder / "envelope.json", body);
    for (size_t i = 0; i < pieces.size(); ++i) writeFile(folder / "chunks" / std::to_string(i), pieces[i]);
    return body;
}

inline std::string publishPack(const std::string& version, const std::string& archive, size_t chunkSize) {
    return publishPack(version, archive, chunkSize, [](nlohmann::json&) {});
}

// The requests the backend saw for `path` ("/v1/catalog/archive"), as their query strings.
inline std::vector<std::string> queries(const std::string& path) {
    std::vector<std::string> result;
    for (const auto& request : BackendControl::requests()) {
        const QJsonObject object = request.toObject();
        if (object.value("path").toString().toStdString() == path) {
            result.push_back(object.value("query").toString().toStdString());
        }
    }
    return result;
}

// Names in `folder` that are temporary folders.
inline std::vector<std::string> temporaryFolders(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (TemporaryFolder::isName(it->path().filename().string())) names.push_back(it->path().filename().string());
    }
    return names;
}

inline std::string kindOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CatalogError& e) {
        switch (e.kind()) {
        case CatalogError::Kind::corruptFile: return "corrupt-file";
        case CatalogError::Kind::badServerResponse: return "bad-server-response";
        case CatalogError::Kind::decoding: return "decoding";
        case CatalogError::Kind::keyConstruction: return "key-construction";
        case CatalogError::Kind::pack: return "pack: " + e.message();
        case CatalogError::Kind::cancelled: return "cancelled";
        case CatalogError::Kind::fileSystem: return "file-system";
        case CatalogError::Kind::badURL: return "bad-URL";
        case CatalogError::Kind::secureConnectionFailed: return "secure-connection-failed";
        case CatalogError::Kind::transport: return "transport";
        }
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "?";
}

}  // namespace snoozle::test
