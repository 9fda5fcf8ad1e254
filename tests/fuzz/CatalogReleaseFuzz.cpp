// Release manifests: decode and apply every limit; an accepted release must hold them.
#include <cstdlib>
#include <set>

#include "catalog/CatalogError.h"
#include "catalog/CatalogReleaseDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const auto release = snoozle::decodeCheckedRelease(std::string_view(reinterpret_cast<const char*>(data), size));
        if (release.abi != 1 || release.revision <= 0 || release.cards.empty()) abort();
        const auto& archive = release.archive;
        if (archive.bytes < 1 || archive.bytes > snoozle::CatalogRelease::maxArchiveBytes) abort();
        // Division rounded up: pieceBytes + 1 bytes make two pieces, exactly pieceBytes make one.
        // The chunk list must have one entry per piece, and a SHA-256 in hex has 64 digits.
        const auto pieces = (archive.bytes + snoozle::CatalogRelease::pieceBytes - 1) / snoozle::CatalogRelease::pieceBytes;
        if (static_cast<int64_t>(archive.chunks.size()) != pieces || archive.sha256.size() != 64) abort();
        std::set<std::string> ids;
        for (const auto& card : release.cards) {
            // insert reports false for an id already seen, so duplicates abort.
            if (!ids.insert(card.id).second || card.name.empty()) abort();
            // A card may lack a program; a present one must pass safeStem.
            if (card.program && !snoozle::CatalogRelease::safeStem(*card.program)) abort();
        }
    } catch (const snoozle::CatalogError&) {
    }
    return 0;
}
