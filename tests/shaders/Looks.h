#pragma once

#include <vector>

namespace snoozle::test {

struct Look {
    const char* stem;      // the style's file stem (raw value in lower case, spaces as hyphens)
    bool strength = true;  // the look follows the strength (the built-in curtains do not)
};

// The finished looks of the release collection, drawn by the engine.
inline const std::vector<Look>& collectionLooks() {
    static const std::vector<Look> looks{
        // Full-screen styles.
        {"burn"}, {"matrix"}, {"crt"}, {"blinds"}, {"flood"}, {"flood-studio"}, {"inferno"},
        {"northern-lights-v2"}, {"eclipse"}, {"hyperspace"}, {"pit-stop"}, {"ghost"}, {"beer"}, {"wine"},
        {"wine-studio"}, {"vacuum"}, {"atlas"}, {"ink-v2"}, {"aura"}, {"telemetry"}, {"blockfall"},
        {"minecraft"}, {"slime"}, {"spectral"}, {"curtains", false}, {"007"},
        // Generic fold modes on a pack card.
        {"shade"}, {"frost"}, {"bloom"}, {"warp"}, {"credits"}, {"prism"}, {"dissolve"}, {"duo"},
        // Doors.
        {"stone-gate"}, {"blast-doors-v2"}, {"stone-gate-v2"}, {"specter-trap"}, {"specter-trap-v2"},

        // Cloth.
        {"zipper", false}, {"zipper-v2"}, {"silk-v2"}, {"silk-studio"}, {"mercury-v2"},

        // Blocks.
        {"bricks"}, {"bricks-studio"}, {"blockfall-studio"}, {"blinds-studio"}, {"slime-v2"},

        // Balls.
        // The camera material takes no strength.
        {"basketball-v2", false}, {"basketball-studio"}, {"football", false}, {"football-v2"},

        // Paper.
        {"origami"}, {"origami-studio"}, {"paper"}, {"paper-crane"}, {"mirror-v2"},

        // Weather.
        {"sandstorm-v3"}, {"sandstorm-studio"}, {"dust-v2"}, {"spruce"}, {"spruce-v2"}, {"garland"},

        // Ice.
        {"frozen"}, {"frozen-v2"}, {"winter"}, {"snowfall"}, {"snowfall-v2"},

        // Liquids.
        {"blood-v2"}, {"blood-studio"}, {"venom", false}, {"venom-studio"},

    };
    return looks;
}

}  // namespace snoozle::test
