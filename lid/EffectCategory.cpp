/*
 * Keeps the stored name and the heading of each gallery category in one table, read by enum value
 * for output and searched by name for parsing.
 */
#include "lid/EffectCategory.h"

#include <QCoreApplication>

#include <array>

namespace snoozle {

namespace {

struct CategoryRow {
    EffectCategory category;
    std::string_view rawValue;
    const char* heading;
};

// Rows must stay in the enum's declaration order, since categoryRow() uses the enum value as the
// index: playful is 4 and reads the fifth row.
constexpr std::array<CategoryRow, 5> categoryRows{{
    {EffectCategory::all, "all", QT_TRANSLATE_NOOP("EffectCategory", "Effects")},
    {EffectCategory::favorites, "favorites", QT_TRANSLATE_NOOP("EffectCategory", "Favorites")},
    {EffectCategory::materials, "materials", QT_TRANSLATE_NOOP("EffectCategory", "Materials")},
    {EffectCategory::lightAndMotion, "lightAndMotion", QT_TRANSLATE_NOOP("EffectCategory", "Light & motion")},
    {EffectCategory::playful, "playful", QT_TRANSLATE_NOOP("EffectCategory", "Playful")},
}};

constexpr const CategoryRow& categoryRow(EffectCategory category) {
    return categoryRows[static_cast<std::size_t>(category)];
}

}  // namespace

std::string_view rawValue(EffectCategory category) { return categoryRow(category).rawValue; }

// Case matters, so "Playful" gives nullopt where "playful" matches.
std::optional<EffectCategory> effectCategoryFromRawValue(std::string_view raw) {
    for (const CategoryRow& r : categoryRows) {
        if (r.rawValue == raw) return r.category;
    }
    return std::nullopt;
}

QString heading(EffectCategory category) {
    // Translated on each call, so the heading follows the translators installed at that moment.
    return QCoreApplication::translate("EffectCategory", categoryRow(category).heading);
}

// Built on first use and kept, so the reference stays valid for callers.
const std::vector<EffectCategory>& allEffectCategories() {
    static const std::vector<EffectCategory> all{EffectCategory::all, EffectCategory::favorites,
                                                 EffectCategory::materials, EffectCategory::lightAndMotion,
                                                 EffectCategory::playful};
    return all;
}

}  // namespace snoozle
