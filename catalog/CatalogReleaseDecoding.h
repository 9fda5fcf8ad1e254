#pragma once

#include <string_view>

#include "catalog/CatalogRelease.h"

namespace snoozle {

// Decodes a release manifest and applies its limits, without any signature check. Only
// CatalogRelease::verified (after the signature) and the fuzz target call it.
CatalogRelease decodeCheckedRelease(std::string_view manifest);

}  // namespace snoozle
