#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalog/CatalogRelease.h"
#include "lid/EffectMode.h"
#include "lid/FoldStyle.h"

namespace snoozle {

// The catalog in memory: a verified release, the folder of its resources, its cards by id.
// Immutable once built.
class CatalogSnapshot {
public:
    CatalogSnapshot(CatalogRelease release, std::filesystem::path resources);

    const CatalogRelease& release() const { return release_; }
    // The folder that holds the catalog's "Included/" (and "Programs/").
    const std::filesystem::path& resources() const { return resources_; }
    const std::map<std::string, CatalogRelease::Card>& byID() const { return byID_; }

    // One mode per card whose id is exactly the saved name of the style it parses to, in card order.
    std::vector<EffectMode> modes() const;
    // The card filed under the style's saved name.
    std::optional<CatalogRelease::Card> card(const FoldStyle& style) const;

private:
    CatalogRelease release_;
    std::filesystem::path resources_;
    std::map<std::string, CatalogRelease::Card> byID_;
};

}  // namespace snoozle
