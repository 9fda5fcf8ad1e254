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

std::string LiveCatalog::hex(std::string_view digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const unsigned char byte : digest) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0xF]);
    }
    return text;
}

}  // namespace snoozle
