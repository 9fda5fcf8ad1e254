/*
 * Indexes the cards of a release by id, and goes between cards and fold styles through the saved
 * name.
 */
#include "catalog/CatalogSnapshot.h"

namespace snoozle {

CatalogSnapshot::CatalogSnapshot(CatalogRelease release, std::filesystem::path resources)
    : release_(std::move(release)), resources_(std::move(resources)) {
    for (const auto& card : release_.cards) byID_.emplace(card.id, card);
}

std::vector<EffectMode> CatalogSnapshot::modes() const {
    std::vector<EffectMode> result;
    for (const auto& card : release_.cards) {
        const auto style = FoldStyle::fromSavedName(card.id);
        // A mode is made only when its style leads back to the same card id, so card() can find it
        // again.
        if (!style || style->cardID() != card.id) continue;
        result.emplace_back(*style);
    }
    return result;
}

std::optional<CatalogRelease::Card> CatalogSnapshot::card(const FoldStyle& style) const {
    const auto it = byID_.find(style.cardID());
    if (it == byID_.end()) return std::nullopt;
    return it->second;
}

}  // namespace snoozle
