/*
 * Downloads a pack, checks it and puts it in place as a folder named after its version. The signed
 * envelope comes first and supplies the hashes for the chunks, which are appended to one archive;
 * the archive is unpacked and trial-loaded in a staging folder, and that folder is then moved or
 * swapped in. Failures of the unpacking and trial steps are held in a mutex-guarded map for the
 * life of the process, which delays the next download of the same version.
 */
#include <QUrlQuery>

#include <chrono>
#include <map>
#include <mutex>

#include "catalog/ArchiveExtractor.h"
#include "catalog/CatalogEngineCheck.h"
#include "catalog/CatalogEnvelope.h"
#include "catalog/CollectionPack.h"
#include "catalog/CommerceTransport.h"
#include "catalog/DeliveryFiles.h"
#include "catalog/LiveCatalog.h"
#include "catalog/Sha256.h"
#include "catalog/TemporaryFolder.h"
#include "platform/Paths.h"

namespace snoozle {
namespace {

using Clock = std::chrono::steady_clock;

// The most one chunk answer may hold, 67,108,864 bytes; a longer body ends the request with the
// corrupt-file error.
constexpr qint64 maxChunkBytes = 64 * 1024 * 1024;

// Versions whose complete download could not be unpacked or loaded, with the error and when to try again.
struct Failure {
    std::exception_ptr error;
    Clock::time_point retryAt;
    // Zero marks a new entry, from which rememberFailure() starts at 10 minutes.
    std::chrono::minutes wait{0};
};

std::mutex failuresMutex;
// Keyed by target folder and version, so a failure in one folder does not hold back an install
// into another.
std::map<std::pair<std::filesystem::path, std::string>, Failure> failures;

// Doubles the wait on each failure in a row: 10, 20, 40 and so on up to 1280 minutes, where the
// next doubling, 2560, is cut to 1440.
void rememberFailure(const std::filesystem::path& in, const std::string& version, std::exception_ptr error) {
    std::lock_guard guard(failuresMutex);
    Failure& failure = failures[{in, version}];
    failure.wait = failure.wait.count() == 0 ? std::chrono::minutes(10)
                                             : std::min<std::chrono::minutes>(failure.wait * 2, std::chrono::hours(24));
    failure.error = error;
    failure.retryAt = Clock::now() + failure.wait;
}

// An entry whose time has passed stays in the map but no longer throws. Its wait is still there
// for the next failure to double. The error is copied under the lock and rethrown after the lock
// is released.
void throwRememberedFailure(const std::filesystem::path& in, const std::string& version) {
    std::exception_ptr error;
    {
        std::lock_guard guard(failuresMutex);
        const auto it = failures.find({in, version});
        if (it != failures.end() && Clock::now() < it->second.retryAt) error = it->second.error;
    }
    if (error) std::rethrow_exception(error);
}

void forgetFailure(const std::filesystem::path& in, const std::string& version) {
    std::lock_guard guard(failuresMutex);
    failures.erase({in, version});
}

QByteArray fetch(const CommerceConfig& config, const QUrlQuery& query, const std::stop_token& stop, qint64 maxBody) {
    QUrl url = config.endpoint("v1/pack");
    url.setQuery(query);
    CommerceTransport::Request request;
    request.url = url;
    request.timeout = delivery::requestTimeout();
    request.stop = stop;
    request.maxBodyBytes = maxBody;
    const auto response = CommerceTransport::shared().data(request);
    // The transport does not follow redirects, so a 3xx answer ends here too.
    if (response.status != 200) throw CatalogError::pack(PackError::download);
    return response.body;
}

}  // namespace

void CollectionPack::forgetFailuresForTesting() {
    std::lock_guard guard(failuresMutex);
    failures.clear();
}

void CollectionPack::install(const std::filesystem::path& in, const std::optional<std::string>& version,
                             const std::optional<CatalogSnapshot>& snapshot,
                             const std::function<void(double)>& progress, std::stop_token stop) {
    CommerceConfig config = CommerceConfig::read(platform::applicationResources(), LiveCatalog::production());
    if (version) {
        config.version = *version;
    } else if (snapshot) {
        config.version = snapshot->release().paidVersion;
    }
    if (!usableVersion(config.version)) throw CatalogError::pack(PackError::version);
    // Passing the settled version keeps installed() from choosing the active catalog's version
    // instead. An installed pack returns here even while a failure is remembered for it.
    if (installed(in, config.version)) return;
    throwRememberedFailure(in, config.version);

    QUrlQuery query;
    query.addQueryItem("version", QString::fromStdString(config.version));
    delivery::reportStage("envelope");
    const QByteArray envelopeBytes = fetch(config, query, stop, qint64(CatalogEnvelope::maxBytes));
    const std::string envelopeText = envelopeBytes.toStdString();
    // Verified before the first chunk is requested, so the hashes and the size used below come
    // from signed text.
    const Manifest manifest = verify(Envelope::decode(envelopeText), config);

    std::error_code ec;
    std::filesystem::create_directories(in, ec);
    if (ec) throw CatalogError::fileSystem("cannot create " + in.string() + ": " + ec.message());
    TemporaryFolder temp(in);
    const auto zip = temp.path() / "collection.zip";
    const auto staging = temp.path() / "collection";
    {
        delivery::AppendFile file(zip);
        Sha256 whole;
        int64_t received = 0;
        delivery::reportStage("chunks");
        for (size_t i = 0; i < manifest.chunks.size(); ++i) {
            if (stop.stop_requested()) throw CatalogError::cancelled();
            QUrlQuery chunkQuery = query;
            chunkQuery.addQueryItem("chunk", QString::number(i));
            const QByteArray chunk = fetch(config, chunkQuery, stop, maxChunkBytes);
            // Checked before the append, so a wrong chunk ends the install without requesting the
            // rest.
            if (Sha256::hexOf(chunk.constData(), size_t(chunk.size())) != manifest.chunks[i]) {
                throw CatalogError::corruptFile();
            }
            file.append(chunk.constData(), size_t(chunk.size()));
            whole.add(chunk.constData(), size_t(chunk.size()));
            received += chunk.size();
            // verify() has refused sizes of 0 or less, so the division is sound: 3,000,000 of
            // 12,000,000 bytes gives 0.25.
            if (progress) progress(double(received) / double(manifest.bytes));
        }
        // The chunk hashes do not cover the total size or the hash of the joined file, so both are
        // compared here. This error is not remembered, and the next call may download again at
        // once.
        if (received != manifest.bytes || LiveCatalog::hex(whole.finish()) != manifest.sha256) {
            throw CatalogError::corruptFile();
        }
        delivery::reportStage("fsync");
        file.flush();
    }

    try {
        try {
            delivery::reportStage("extraction");
            ArchiveExtractor::extract(zip, staging);
        } catch (const ArchiveExtractor::Refused&) {
            // Translated inside the outer try, so the remembered error is the pack error and not
            // the extractor's own type.
            throw CatalogError::pack(PackError::cannotOpen);
        }
        delivery::reportStage("trial load");
        CatalogEngineCheck::pack(staging, snapshot);
    } catch (...) {
        rememberFailure(in, config.version, std::current_exception());
        throw;
    }
    forgetFailure(in, config.version);

    delivery::reportStage("release.json");
    // Written only after the trial load, because installed() needs this file to accept a folder.
    // The text is the envelope as received, so the later verification sees the same signed
    // manifest.
    if (!platform::writeFileAtomically(staging / "release.json", envelopeText)) {
        throw CatalogError::fileSystem("cannot write " + (staging / "release.json").string());
    }
    delivery::syncFolder(staging);
    const auto destination = in / config.version;
    // Another install may have finished during the download; its folder is kept and the staged
    // copy is dropped.
    if (installed(in, config.version)) return;
    delivery::reportStage("exchange");
    if (!delivery::moveUnlessPresent(staging, destination)) {
        // A broken folder of that version: swap the staged copy in; the old one goes with the temporary
        // folder.
        delivery::exchange(staging, destination);
    }
    delivery::syncFolder(in);
}

}  // namespace snoozle
