/*
 * Blurs an image on the CPU as a yardstick for other blurs, rows first into a buffer of doubles
 * and then columns from that buffer, so nothing is rounded to 8 bits between the passes or in the
 * result.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace snoozle::test {

// The Gaussian blur of a 4-channel 8-bit image with clamped edges, separable, in doubles; the
// kernel reaches 3 sigma (at most 255 pixels), as the GPU kernels cut it.
inline std::vector<double> gaussianReference(const std::vector<std::uint8_t>& image, int width, int height,
                                             double sigma) {
    // Sigma 1.5 gives ceil(4.5) = 5, so 11 taps; sigma 100 would give 300 and is cut to 255.
    const int radius = std::min(255, int(std::ceil(3.0 * sigma)));
    // Only the centre and one side are stored; both passes look up weights[|k|].
    std::vector<double> weights(radius + 1);
    double total = 0;
    for (int k = 0; k <= radius; ++k) {
        weights[k] = std::exp(-double(k) * k / (2 * sigma * sigma));
        // Weights off the centre serve both +k and -k, so they count twice. After the division the
        // full kernel sums to 1 and a flat image keeps its value.
        total += k == 0 ? weights[k] : 2 * weights[k];
    }
    for (auto& w : weights) w /= total;
    // Generic because the first pass reads bytes and the second doubles. Clamping repeats the
    // border pixel for taps beyond the edge.
    auto at = [&](const auto& data, int x, int y, int c) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return double(data[(std::size_t(y) * width + x) * 4 + c]);
    };
    std::vector<double> horizontal(image.size()), out(image.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int k = -radius; k <= radius; ++k) sum += weights[std::abs(k)] * at(image, x + k, y, c);
                horizontal[(std::size_t(y) * width + x) * 4 + c] = sum;
            }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int k = -radius; k <= radius; ++k) sum += weights[std::abs(k)] * at(horizontal, x, y + k, c);
                out[(std::size_t(y) * width + x) * 4 + c] = sum;
            }
    return out;
}

}  // namespace snoozle::test
