/*
 * Looks for a release newer than the one the caller has and returns it only once an effect engine
 * has been built from it. The signed envelope is fetched and verified first, because the digest in
 * it decides where the resources come from: the bundle, a folder under root named by that digest,
 * or a download. A download is assembled and tried in a temporary folder before it takes the cache
 * name. No result means there is nothing newer; failures are thrown.
 */
#include <QFile>
#include <QUrlQuery>

#include "catalog/ArchiveExtractor.h"
#include "catalog/CatalogEngineCheck.h"
#include "catalog/CatalogEnvelope.h"
#include "catalog/CatalogError.h"
#include "catalog/CatalogRelease.h"
#include "catalog/CommerceConfig.h"
#include "catalog/CommerceTransport.h"
#include "catalog/DeliveryFiles.h"
#include "catalog/LiveCatalog.h"
#include "catalog/Sha256.h"
#include "catalog/TemporaryFolder.h"
#include "platform/Paths.h"
#include "render/RendererError.h"

namespace snoozle {
namespace {

// Must not be smaller than CatalogRelease::pieceBytes, also 8 MiB, or a full piece would be
// refused.
constexpr qint64 maxPieceBytes = 8 * 1024 * 1024;

// Any failure here, from a missing file to a bad signature, just means there is no seed, and fetch
// goes on to the cache or a download.
std::optional<CatalogRelease> seedRelease(const std::filesystem::path& bundle, const std::string& key) {
    QFile file(QString::fromStdString((bundle / "Included" / "catalog-seed.json").string()));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    try {
        return CatalogRelease::verified(CatalogEnvelope::decode(file.readAll().toStdString()), key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

CommerceTransport::Request get(QUrl url, const QUrlQuery& query, const std::stop_token& stop, qint64 maxBody) {
    url.setQuery(query);
    CommerceTransport::Request request;
    request.url = url;
    request.timeout = delivery::requestTimeout();
    request.stop = stop;
    request.maxBodyBytes = maxBody;
    return request;
}

// Downloads, checks and unpacks the archive of `release` into `cache`, unless something appears there
// meanwhile.
void download(const CatalogRelease& release, const CommerceConfig& config, const std::filesystem::path& root,
              const std::filesystem::path& cache, const std::stop_token& stop) {
    const auto& archive = release.archive;
    const CommerceTransport& transport = CommerceTransport::shared();
    TemporaryFolder temp(root);
    const auto zip = temp.path() / "public.zip";
    const auto resources = temp.path() / "Resources";
    {
        delivery::AppendFile file(zip);
        Sha256 whole;
        int64_t written = 0;
        delivery::reportStage("pieces");
        for (size_t i = 0; i < archive.chunks.size(); ++i) {
            if (stop.stop_requested()) throw CatalogError::cancelled();
            QUrlQuery query;
            query.addQueryItem("sha", QString::fromStdString(archive.sha256));
            query.addQueryItem("chunk", QString::number(i));
            // Caps the answer at what the archive still lacks: with 20 MiB in pieces of 8, 8 and
            // 4, the third request allows min(8, 20 - 16) = 4 MiB.
            const qint64 room = std::max<int64_t>(0, archive.bytes - written);
            const auto response = transport.data(
                get(config.endpoint("v1/catalog/archive"), query, stop, std::min(maxPieceBytes, room)));
            if (response.status != 200) throw CatalogError::corruptFile();
            const QByteArray& body = response.body;
            // Hashed before it is appended, so bytes that differ from the manifest never reach the
            // zip.
            if (Sha256::hexOf(body.constData(), size_t(body.size())) != archive.chunks[i]) {
                throw CatalogError::corruptFile();
            }
            if (body.size() > maxPieceBytes || written + body.size() > archive.bytes) throw CatalogError::corruptFile();
            file.append(body.constData(), size_t(body.size()));
            whole.add(body.constData(), size_t(body.size()));
            written += body.size();
        }
        // Matching pieces say nothing about the declared size, so the total length and the digest
        // of the whole are compared as well.
        if (written != archive.bytes || LiveCatalog::hex(whole.finish()) != archive.sha256) {
            throw CatalogError::corruptFile();
        }
        delivery::reportStage("fsync");
        file.flush();
    }
    try {
        delivery::reportStage("extraction");
        ArchiveExtractor::extract(zip, resources);
    } catch (const ArchiveExtractor::Refused&) {
        throw CatalogError::corruptFile();
    }
    delivery::reportStage("trial load");
    LiveCatalog::validate(CatalogSnapshot(release, resources));
    delivery::reportStage("move");
    if (delivery::moveUnlessPresent(resources, cache)) delivery::syncFolder(root);
}

}  // namespace

void LiveCatalog::validate(const CatalogSnapshot& snapshot) { CatalogEngineCheck::catalog(snapshot); }

std::optional<LiveCatalog::Prepared> LiveCatalog::fetch(int64_t after, const std::filesystem::path& root,
                                                        const std::filesystem::path& bundle, std::stop_token stop) {
    const CommerceConfig config = CommerceConfig::read(platform::applicationResources(), production());

    QUrlQuery query;
    query.addQueryItem("abi", "1");
    auto request = get(config.endpoint("v1/catalog"), query, stop, qint64(CatalogEnvelope::maxBytes));
    // The revision serves as the entity tag, in the quotes HTTP requires: after = 41 sends "41",
    // and a 304 means nothing changed.
    request.headers.append({"If-None-Match", "\"" + QByteArray::number(qlonglong(after)) + "\""});
    delivery::reportStage("envelope");
    const auto response = CommerceTransport::shared().data(request);
    if (response.status == 304) return std::nullopt;
    if (response.status != 200) throw CatalogError::badServerResponse("status " + std::to_string(response.status));

    std::string envelope = response.body.toStdString();
    const CatalogRelease release = CatalogRelease::verified(CatalogEnvelope::decode(envelope), config.publicKey);
    // An older release still carries a valid signature, so without this test a stale answer could
    // take the catalog back.
    if (release.revision <= after) return std::nullopt;

    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec) throw CatalogError::fileSystem("cannot create " + root.string() + ": " + ec.message());
    TemporaryFolder::sweep(root);

    std::filesystem::path folder;
    const auto seed = seedRelease(bundle, config.publicKey);
    // The same archive digest means the same resources, even under a different revision, so
    // nothing needs downloading.
    if (seed && seed->archive.sha256 == release.archive.sha256) {
        folder = bundle;
    } else {
        folder = root / release.archive.sha256;
        if (std::filesystem::symlink_status(folder, ec).type() != std::filesystem::file_type::not_found) {
            // A folder from before that cannot be drawn from is set aside and downloaded again once.
            try {
                CatalogSnapshot snapshot(release, folder);
                validate(snapshot);
                return Prepared{std::move(snapshot), std::move(envelope)};
            } catch (const RendererError&) {
                // A missing GPU device says nothing about the folder, so it is kept.
                throw;
            } catch (const std::exception&) {
                // Renaming first frees the name in one step; if the deletion then fails or is cut
                // short, no half-empty folder is left under the digest.
                const auto aside = root / TemporaryFolder::newName();
                std::filesystem::rename(folder, aside, ec);
                if (ec) throw CatalogError::fileSystem("cannot move " + folder.string() + ": " + ec.message());
                std::filesystem::remove_all(aside, ec);
            }
        }
        if (std::filesystem::symlink_status(folder, ec).type() == std::filesystem::file_type::not_found) {
            download(release, config, root, folder, stop);
        }
    }
    CatalogSnapshot snapshot(release, folder);
    // Needed for the bundle, or for a folder that something else put in place during the download,
    // neither of which has been tried yet.
    validate(snapshot);
    return Prepared{std::move(snapshot), std::move(envelope)};
}

}  // namespace snoozle
