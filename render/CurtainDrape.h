#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "gpu/Device.h"
#include "gpu/Texture.h"

namespace snoozle {

// The rig of a swinging curtain: a per-texel weight field for the curtain shader and two damped
// spring modes, one for the hem and one for the pleats.
struct CurtainDrape {
    struct Mode {
        double period;        // seconds of one undamped swing
        double dampingRatio;
        double excursion;     // offset at which the output weight reaches tanh 1
    };

    // The rig file decoded and checked, before any GPU object exists.
    struct Data {
        Mode hem;
        Mode pleats;
        int columns;
        int rows;
        std::vector<uint8_t> displacements;  // rows × columns texels of four little-endian halfs
    };

    static constexpr int minSide = 2;
    static constexpr int maxSide = 512;
    static constexpr std::size_t maxFileBytes = 16u << 20;

    // Property list (XML or binary) bytes to a checked rig; none on any decode or rule failure.
    static std::optional<Data> read(std::span<const uint8_t> bytes);
    static std::optional<Data> read(const std::filesystem::path& file);

    // The rig with its field texture (RGBA 16-bit float, columns × rows, shader read, label
    // "Weighted hem and pleat flex"); none when the file fails or the texture cannot be made.
    static std::optional<CurtainDrape> load(gpu::Device& device, const std::filesystem::path& file);
    static std::optional<CurtainDrape> make(gpu::Device& device, const Data& data);

    Mode hem;
    Mode pleats;
    std::shared_ptr<gpu::Texture> field;
};

// Hem and pleat springs advanced with the speed at which the curtain travels.
class CurtainSway {
public:
    class Oscillator {
    public:
        // Exact step of an under-damped spring in the frame of the moving curtain.
        float advance(const CurtainDrape::Mode& mode, double carrierVelocity, double dt);
        double offset = 0;
        double velocity = 0;
    };

    struct Previous {
        double track;
        double time;
    };

    // One frame: the curtain at `track` (the progress) at time `now`.
    std::array<float, 2> step(double track, double now, const CurtainDrape::Mode& hem,
                              const CurtainDrape::Mode& pleats);
    bool isMoving() const;

    std::optional<Previous> previous;
    Oscillator hemState;
    Oscillator pleatState;
    std::array<float, 2> weights{0, 0};
};

}  // namespace snoozle
