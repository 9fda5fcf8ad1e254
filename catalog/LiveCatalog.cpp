#include "catalog/LiveCatalog.h"

namespace snoozle {
namespace {

// Guarded by LiveCatalog::lock().
std::optional<CatalogSnapshot>& activeSlot() {
    static std::optional<CatalogSnapshot> slot;
    return slot;
}

}  // namespace

std::mutex& LiveCatalog::lock() {
    static std::mutex mutex;
    return mutex;
}

std::optional<CatalogSnapshot> LiveCatalog::active() {
    std::lock_guard guard(lock());
    return activeSlot();
}

void LiveCatalog::replaceActive(CatalogSnapshot snapshot) {
    std::lock_guard guard(lock());
    activeSlot() = std::move(snapshot);
}

}  // namespace snoozle
