/*
 * Keeps the current catalog in one mutex-guarded slot and picks the catalog to start with. The
 * first active call fills the slot through restored, which verifies the bundled seed and the
 * cached release with the configured key and chooses between them. Later calls copy the slot until
 * replaceActive changes it. The production flag selects the configuration, so it must be set
 * before that first call.
 */
#include "catalog/LiveCatalog.h"

#include <QFile>

#include <atomic>

#include "catalog/CatalogEnvelope.h"
#include "catalog/CatalogRelease.h"
#include "catalog/CommerceConfig.h"
#include "catalog/CommerceTransport.h"
#include "platform/Paths.h"

namespace snoozle {
namespace {

// The flag tells "not tried yet" from "tried and found nothing", so an empty result is not looked
// up again.
struct ActiveSlot {
    bool restored = false;
    std::optional<CatalogSnapshot> snapshot;
};

// Guarded by LiveCatalog::lock().
ActiveSlot& activeSlot() {
    static ActiveSlot slot;
    return slot;
}

std::atomic<bool> productionFlag{false};

std::optional<std::string> readFile(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll can return partial data on a read error, so the error state decides.
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes.toStdString();
}

// A file that cannot be read, decoded or verified gives none, which lets restored fall back to the
// other candidate.
std::optional<CatalogRelease> trustedRelease(const std::filesystem::path& file, const std::string& key) {
    try {
        const auto bytes = readFile(file);
        if (!bytes) return std::nullopt;
        return CatalogRelease::verified(CatalogEnvelope::decode(*bytes), key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

const std::filesystem::path& LiveCatalog::root() {
    static const std::filesystem::path folder = platform::applicationSupport() / "SandboxCatalog";
    return folder;
}

std::mutex& LiveCatalog::lock() {
    static std::mutex mutex;
    return mutex;
}

std::optional<CatalogSnapshot> LiveCatalog::active() {
    std::lock_guard guard(lock());
    ActiveSlot& slot = activeSlot();
    if (!slot.restored) {
        slot.restored = true;
        // Runs with the lock held, and the mutex is not recursive, so restored must not call
        // active or replaceActive.
        slot.snapshot = restored(root(), platform::applicationResources());
    }
    return slot.snapshot;
}

void LiveCatalog::replaceActive(CatalogSnapshot snapshot) {
    std::lock_guard guard(lock());
    // Without this, a first active call after the replacement would overwrite it with the catalog
    // from disk.
    activeSlot().restored = true;
    activeSlot().snapshot = std::move(snapshot);
}

void LiveCatalog::setProduction(bool production) {
    productionFlag = production;
    CommerceTransport::setProduction(production);
}

bool LiveCatalog::production() { return productionFlag.load(); }

std::optional<CatalogSnapshot> LiveCatalog::restored(const std::filesystem::path& root,
                                                     const std::filesystem::path& bundle) {
    std::string key;
    try {
        key = CommerceConfig::read(platform::applicationResources(), production()).publicKey;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto seed = trustedRelease(bundle / "Included" / "catalog-seed.json", key);
    if (const auto cached = trustedRelease(root / "active.json", key)) {
        // A tie goes to the cache: cached 7 beats seed 7 but loses to seed 8.
        if (!seed || cached->revision >= seed->revision) {
            // An equal archive hash means the bundle already holds the same content, so no
            // unpacked folder is needed.
            const auto folder =
                seed && seed->archive.sha256 == cached->archive.sha256 ? bundle : root / cached->archive.sha256;
            std::error_code ec;
            if (std::filesystem::exists(folder / "Included" / "Included.metallib", ec)) {
                return CatalogSnapshot(*cached, folder);
            }
        }
    }
    if (seed) return CatalogSnapshot(*seed, bundle);
    return std::nullopt;
}

std::string LiveCatalog::hex(std::string_view digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    // Unsigned bytes keep the shift in the range 0 to 15; 0xAF gives digits 10 and 15, "af".
    for (const unsigned char byte : digest) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0xF]);
    }
    return text;
}

}  // namespace snoozle
