#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace snoozle {

using Float4 = std::array<float, 4>;

// Pendulums of the garland strands' sway rows, kicked by the vertical motion of their supports.
struct GarlandSway {
    static constexpr int frames = 121;
    static constexpr int entriesPerFrame = 69;
    static constexpr std::size_t tableEntries = std::size_t(frames) * entriesPerFrame;  // 8,349
    static constexpr std::size_t tableBytes = tableEntries * 16;                        // 133,584
    static constexpr int rowCount = 18;

    struct Last {
        double time;
        std::array<float, 3> heights;
    };

    // The baked sway rows at a progress; `table` holds `tableEntries` entries.
    static std::vector<Float4> sample(std::span<const Float4> table, float progress);
    // Integrates the pendulums up to `time` and swings each row's end about its pivot.
    // `rows` holds 13 to 18 entries.
    void advance(std::span<Float4> rows, double time);

    std::optional<Last> last;
    std::array<float, 3> speed{0, 0, 0};
    std::array<std::array<float, 2>, rowCount> state{};
};

}  // namespace snoozle
