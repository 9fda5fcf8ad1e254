#include "catalog/CatalogRelease.h"

namespace snoozle {

bool CatalogRelease::safeStem(std::string_view text) {
    if (text.empty() || text.size() > 80) return false;
    for (const unsigned char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace snoozle
