#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "gpu/Buffer.h"
#include "gpu/Device.h"
#include "gpu/RenderEncoder.h"
#include "render/FrameBytes.h"

namespace snoozle {

class LiveEffectClock;

// A crystal file ("CFN2" or "CFN3") parsed, before any GPU object exists.
struct CrystalFernsData {
    static constexpr std::size_t countEntries = 257;
    static constexpr std::size_t bladeBytes = 32;

    uint32_t bladeCount = 0;
    std::array<float, 4> silver{};
    std::array<float, 4> optics{};
    std::array<float, 4> pane{0, 0, 0, 1};  // from a "CFN3" header
    std::vector<uint32_t> counts;           // blades visible at each of the 257 growth steps
    std::vector<uint8_t> blades;            // bladeCount records of 32 bytes

    // None on a wrong magic, a short file, no blades, a length that is not exact, counts that
    // decrease or a last count other than the blade count.
    static std::optional<CrystalFernsData> read(std::span<const uint8_t> file);

    // Growth step of a progress: 0 at 0 and below (and for NaN), ceil(progress × 256) up to 256.
    static uint32_t growthStep(float progress);
    uint32_t visibleBlades(float progress) const { return counts[growthStep(progress)]; }
};

// Crystal ferns: many 16-vertex blades drawn as instances of one shape, as many as have grown.
struct CrystalFerns {
    std::shared_ptr<gpu::Buffer> blades;  // "Blender frost blades"
    std::shared_ptr<gpu::Buffer> faces;   // "Crystal face strips"
    std::vector<uint32_t> counts;
    std::array<float, 4> silver{};
    std::array<float, 4> optics{};
    std::array<float, 4> pane{0, 0, 0, 1};

    // Two strips of three quads over a blade's 4 × 4 vertices, the same for every file.
    static const std::array<uint16_t, 36>& faceIndices();

    // None when the file cannot be read or parsed or a buffer cannot be made.
    static std::optional<CrystalFerns> load(gpu::Device& device, const std::filesystem::path& file);
    static std::optional<CrystalFerns> make(gpu::Device& device, const CrystalFernsData& data);

    // One instanced draw of the visible blades into an encoder whose pipeline is set; nothing at
    // all (no binding either) while none is visible.
    void draw(gpu::RenderEncoder& encoder, const FrameParameters& uniforms, const EffectTiming& timing,
              const LiveEffectClock* clock, uint32_t width, uint32_t height) const;
};

}  // namespace snoozle
