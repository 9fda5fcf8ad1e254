// Plate reader: any input either fails or yields frame ranges that tile the file exactly; then
// every frame is decoded (up to a budget of output bytes per input).
#include <cstdlib>

#include "effects/WeatherPlate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    const auto plate = snoozle::WeatherPlateData::read(file);
    if (!plate) return 0;
    std::size_t at = snoozle::WeatherPlateData::headerBytes;
    for (const auto& slice : plate->slices) {
        if (slice.offset != at + 4 || slice.length == 0) abort();
        at = slice.offset + slice.length;
    }
    if (at != size) abort();
    const std::size_t frameBytes = std::size_t(plate->width) * plate->height * 4;
    std::size_t budget = std::size_t(512) << 20;
    for (std::size_t i = 0; i < plate->slices.size() && budget >= frameBytes; ++i, budget -= frameBytes) {
        const auto pixels = plate->decodePixels(file, i);
        if (pixels && frameBytes > 0) {
            volatile uint8_t last = pixels[frameBytes - 1];  // the whole frame is there
            (void)last;
        }
    }
    return 0;
}
