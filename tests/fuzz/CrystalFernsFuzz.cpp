// Crystal reader: any input either fails or yields 257 non-decreasing counts ending at the blade
// count and exactly 32 bytes per blade.
#include <cmath>
#include <cstdlib>

#include "effects/CrystalFerns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto ferns = snoozle::CrystalFernsData::read(std::span<const uint8_t>(data, size));
    if (!ferns) return 0;
    if (ferns->counts.size() != 257 || ferns->counts.back() != ferns->bladeCount || ferns->bladeCount == 0) abort();
    for (std::size_t k = 1; k < 257; ++k)
        if (ferns->counts[k] < ferns->counts[k - 1]) abort();
    if (ferns->blades.size() != std::size_t(ferns->bladeCount) * 32) abort();
    for (float p : {-1.0f, 0.0f, 1e-9f, 0.5f, 1.0f, 2.0f, NAN, INFINITY})
        if (ferns->visibleBlades(p) > ferns->bladeCount) abort();
    return 0;
}
