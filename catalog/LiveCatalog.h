#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/CatalogSnapshot.h"

namespace snoozle {

// The process-wide current catalog, guarded by the one catalog lock. Readers copy it and work on
// the copy; only catalog activation replaces it.
struct LiveCatalog {
    static std::mutex& lock();

    // A copy of the current catalog, taken under the lock.
    static std::optional<CatalogSnapshot> active();

    // Makes `snapshot` the current catalog.
    static void replaceActive(CatalogSnapshot snapshot);

    // A digest as lowercase hexadecimal text, two digits per byte in byte order.
    static std::string hex(std::string_view digest);
};

}  // namespace snoozle
