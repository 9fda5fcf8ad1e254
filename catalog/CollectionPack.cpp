#include "catalog/CollectionPack.h"

namespace snoozle {

std::optional<std::filesystem::path> CollectionPack::installed() {
    // No pack is installed by this build yet.
    return std::nullopt;
}

}  // namespace snoozle
