#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "catalog/CatalogSnapshot.h"

namespace snoozle {

// The process-wide current catalog, guarded by the one catalog lock, and the catalog folder under the
// application support folder. Readers copy the catalog and work on the copy; only catalog activation
// replaces it.
struct LiveCatalog {
    // A fetched catalog ready to activate: its snapshot and the catalog answer's body as received.
    struct Prepared {
        CatalogSnapshot snapshot;
        std::string envelope;
    };

    // The catalog folder "SandboxCatalog" beside the collection pack folder.
    static const std::filesystem::path& root();

    // Guards the current catalog only; nothing else is locked while it is held.
    static std::mutex& lock();

    // A copy of the current catalog, taken under the lock. The first call restores it from `root()` and
    // the application's resources, inside the lock.
    static std::optional<CatalogSnapshot> active();

    // Makes `snapshot` the current catalog.
    static void replaceActive(CatalogSnapshot snapshot);

    // Which backend configuration the catalog code reads ("commerce-production.json" when true); set
    // by the application before first use. Also sets the transport's.
    static void setProduction(bool production);
    static bool production();

    // The catalog to start with: the cached "active.json" with its folder, unless the seed among
    // `bundle`'s resources is newer or the folder has gone; else the seed; none without a trusted
    // configuration. Never throws.
    static std::optional<CatalogSnapshot> restored(const std::filesystem::path& root,
                                                   const std::filesystem::path& bundle);

    // Throws when no effect engine can be built from the snapshot's folder alone: RendererError
    // unavailable without a GPU, else the engine's error.
    static void validate(const CatalogSnapshot& snapshot);

    // Asks the backend for a catalog newer than revision `after` and returns it downloaded, verified,
    // unpacked into `root`/<archive sha256> and validated; none when there is nothing newer. Blocks the
    // calling worker thread. `stop` ends it with the cancelled CatalogError, also during a request.
    // Throws CatalogError, or what `validate` throws.
    static std::optional<Prepared> fetch(int64_t after, const std::filesystem::path& root,
                                         const std::filesystem::path& bundle, std::stop_token stop = {});

    // A digest as lowercase hexadecimal text, two digits per byte in byte order.
    static std::string hex(std::string_view digest);
};

}  // namespace snoozle
