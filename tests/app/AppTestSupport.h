/*
 * Gives the model tests short ways to name modes, build a small catalog and count signals.
 */
#pragma once

#include <QObject>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalog/CatalogRelease.h"
#include "catalog/CatalogSnapshot.h"
#include "lid/EffectMode.h"
#include "lid/FoldStyle.h"

namespace snoozle::test {

// The result is dereferenced unchecked, so raw must be a name that fromRawValue accepts; the same
// holds for style.
inline EffectMode mode(std::string_view raw) { return *EffectMode::fromRawValue(raw); }
inline FoldStyle style(std::string_view raw) { return *FoldStyle::fromRawValue(raw); }

// A catalog with one card per saved name, in order.
inline CatalogSnapshot catalogWith(const std::vector<std::string>& ids) {
    CatalogRelease release;
    release.revision = 1;
    for (const auto& id : ids) {
        CatalogRelease::Card card;
        card.id = id;
        card.name = "Card " + id;
        release.cards.push_back(card);
    }
    return CatalogSnapshot(release, std::filesystem::temp_directory_path());
}

// Counts the emissions of one signal.
class SignalCounter {
public:
    template <typename Object, typename Signal>
    SignalCounter(Object* object, Signal signal) {
        // The lambda keeps this, so a counter must stay in place while its object can still emit.
        QObject::connect(object, signal, [this] { ++count; });
    }
    int count = 0;
};

}  // namespace snoozle::test
