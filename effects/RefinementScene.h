#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "gpu/Buffer.h"
#include "gpu/Device.h"
#include "gpu/RenderEncoder.h"
#include "gpu/Texture.h"

namespace snoozle {

class LiveEffectClock;

// A point in layout space: both coordinates 0 to 1, x to the right, y downward.
struct LayoutPoint {
    float x = 0;
    float y = 0;
};

// The number-sorting scene's layout: bins (the dials) and the two groups of numbers to sort.
struct RefinementLayout {
    struct Sort {
        float find = 0;    // progress at which the group is found
        float fenced = 0;  // ... fenced in
        float send = 0;    // ... sent to its bin
        float land = 0;    // ... lands
        float filed = 0;   // ... filed
        int bin = 0;       // index into `bins` of the right bin
        std::vector<LayoutPoint> cells;

        // Whether a stroke (a click or a lasso, in layout space) marks this group.
        bool containsSelection(const std::vector<LayoutPoint>& points) const;
    };

    float aspect = 1;         // width / height of the layout space
    double duration = 1;      // seconds from progress 0 to 1
    double idleDuration = 1;  // seconds of one idle loop
    int cellSize = 4;         // side of the aperture texture
    std::array<float, 2> phosphors{};
    std::vector<std::array<float, 4>> bins;  // min x, min y, max x, max y
    std::vector<Sort> sorts;

    // The layout JSON: every key required, "bins" entries of exactly 4 numbers, "cells" and
    // "phosphors" of exactly 2; none otherwise. Says nothing about `isValid`.
    static std::optional<RefinementLayout> decode(std::string_view json);
    bool isValid() const;
    // The first bin containing the point, edges included.
    std::optional<int> bin(LayoutPoint point) const;
};

// An interactive sorting run, replaced by the controller after each operation.
struct RefinementSession {
    enum class Step {
        finding,   // the user must mark the current group
        choosing,  // the group is marked; the user must pick its bin
        filing,    // the group flies to its bin while `advance` moves the progress on
        complete,  // every group is filed
    };

    Step step = Step::finding;
    int index = 0;        // the current sort
    float progress = 0;   // the scene progress shown
    bool missed = false;  // the last attempt missed

    // A new run: finding sort 0, at its "find".
    static RefinementSession start(const RefinementLayout& layout);
    // While filing, moves the progress on toward the next group's "find" (or 1 after the last).
    void advance(double seconds, const RefinementLayout& layout);

    bool operator==(const RefinementSession&) const = default;
};

// A scene file ("MDR1") parsed, before any GPU object exists. The sections are views into the
// bytes given to `read`.
struct RefinementSceneData {
    static constexpr std::size_t headerBytes = 28;
    static constexpr std::size_t vertexBytes = 20, poseBytes = 32, offsetBytes = 4;

    RefinementLayout layout;
    uint32_t vertexCount = 0, indexCount = 0, partCount = 0, poseCount = 0, idleFrameCount = 0;
    std::span<const uint8_t> vertices, indices, poses, offsets;
    std::vector<std::span<const uint8_t>> apertureLevels;  // cellSize², (cellSize / 2)², … 1, 4 bytes a pixel

    // None on any range, length, layout or index failure; every index is below the vertex count.
    static std::optional<RefinementSceneData> read(std::span<const uint8_t> file);
};

// The number-sorting scene: one indexed draw of posed parts over a screen of numbers.
struct RefinementScene {
    RefinementLayout layout;
    std::shared_ptr<gpu::Buffer> vertices, indices, poses, offsets;
    std::shared_ptr<gpu::Texture> aperture;  // RGBA8Unorm, full mip chain from the file
    std::vector<std::vector<float>> flights;  // per sort, [send, filed]
    std::array<uint32_t, 4> counts{};         // F, P, O, 0
    uint32_t indexCount = 0;

    static std::optional<RefinementScene> load(gpu::Device& device, const std::filesystem::path& file);
    static std::optional<RefinementScene> make(gpu::Device& device, const RefinementSceneData& data);

    // Encodes the draw into an encoder whose pipeline is set; `aspect` is the target's width /
    // height. With a clock it records (progress, now) as the clock's last feed.
    void draw(gpu::RenderEncoder& encoder, float progress, float aspect, LiveEffectClock* clock,
              bool handSorting) const;
};

}  // namespace snoozle
