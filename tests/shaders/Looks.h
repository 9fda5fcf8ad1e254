#pragma once

#include <vector>

#include "tests/shaders/LookRenderer.h"

namespace snoozle::test {

// The finished looks of the collection library, by the file stem of their style.
inline const std::vector<Look>& collectionLooks() {
    static const std::vector<Look> looks{
        {"burn", "burnFragment"},
        {"matrix", "matrixFragment", 0, 1.0f},
        {"crt", "crtFragment", 0, 0.35f},
        {"blinds", "blindsFragment"},
        {"flood", "floodFragment", 0, 0.35f},
        {"flood-studio", "lagoonFragment"},
        {"inferno", "infernoFragment", 0, 0.35f},
        {"northern-lights-v2", "polarLightFragment"},
        {"eclipse", "eclipseFragment", 0, 0.35f},
        {"hyperspace", "hyperspaceFragment", 0, 0.65f, true},
        {"pit-stop", "pitstopFragment"},
        {"ghost", "frozenV2Studio"},
        {"beer", "beerFragment"},
        {"wine", "wineStudio"},
        {"wine-studio", "wineCellarFragment"},
        {"vacuum", "vacuumFragment"},
        {"atlas", "atlasFragment"},
        {"ink-v2", "inkV2Studio"},
        {"aura", "auraFragment", 0, 0.35f},
        {"telemetry", "telemetryFragment", 0, 0.35f},
        {"blockfall", "blockfallFragment"},
        {"007", "agentFragment"},
        {"minecraft", "minecraftFragment", 0, 0.35f},
        {"slime", "slimeStudio"},
        {"spectral", "spectralRibbons", 0, 0, false, true, true},
        {"curtains", "curtainsFragment", 0, 0, false, false},
        {"shade", "", 1},
        {"frost", "", 4},
        {"bloom", "", 5},
        {"warp", "", 6},
        {"credits", "", 7},
        {"prism", "", 8},
        {"dissolve", "", 9},
        {"duo", "", 3},
    };
    return looks;
}

}  // namespace snoozle::test
