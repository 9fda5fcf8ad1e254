/*
 * Declares the gallery's filter categories with their conversions to and from stored names; the
 * enum order matters because the lookup table is indexed by it.
 */
#pragma once

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace snoozle {

// The gallery filter.
enum class EffectCategory { all, favorites, materials, lightAndMotion, playful };

std::string_view rawValue(EffectCategory category);
std::optional<EffectCategory> effectCategoryFromRawValue(std::string_view raw);  // exact match only
QString heading(EffectCategory category);                                        // translated
const std::vector<EffectCategory>& allEffectCategories();

}  // namespace snoozle
