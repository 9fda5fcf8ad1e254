#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/Buffer.h"
#include "gpu/Device.h"
#include "gpu/RenderEncoder.h"

namespace snoozle {

class LiveEffectClock;

// Splits a mesh's index list into tracks that move on their own once the progress passes a point.
struct MeshTiming {
    struct Track {
        uint32_t count = 0;
        std::optional<std::vector<float>> stops;
        std::optional<float> release;
        std::optional<float> exitSpeed;
    };

    double duration = 0;  // seconds of physical time per unit of progress
    std::optional<float> gravity;
    std::vector<Track> tracks;

    static constexpr std::size_t maxFileBytes = 4u << 20;

    // The timing JSON; none when it is not JSON of that shape (the rules are `covers`).
    static std::optional<MeshTiming> decode(std::string_view json);
    bool covers(uint64_t indexCount) const;
};

// One indexed draw of a pose-animated mesh.
struct MeshDraw {
    uint32_t firstIndex;  // in indices, not bytes
    uint32_t indexCount;
    uint32_t poseIndex;
    float fraction;
    float drop;
};

// The parsed "MCV1" mesh and its timing, before any GPU object exists.
struct BlenderMeshData {
    static constexpr std::size_t headerBytes = 40;
    static constexpr std::size_t vertexBytes = 16;
    static constexpr uint64_t maxFileBytes = uint64_t(1) << 30;

    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t frameCount = 0;
    std::array<float, 4> material{};  // (material 1 … 3, 0)
    std::array<float, 4> tint{};      // (red, green, blue, 1)
    std::vector<uint32_t> indices;
    std::vector<uint8_t> poses;       // frameCount × vertexCount × 16 bytes
    std::optional<MeshTiming> timing;

    std::size_t poseBytes() const { return std::size_t(vertexCount) * vertexBytes; }

    // The file bytes; none on a short or oversized file, wrong magic, bad counts, a size that is not
    // exact, or an index at or past the vertex count.
    static std::optional<BlenderMeshData> read(std::span<const uint8_t> bytes);
    // The file and, with a timing extension, the timing file beside it (its extension replaced).
    static std::optional<BlenderMeshData> read(const std::filesystem::path& file,
                                               std::optional<std::string_view> timingExtension = std::nullopt);

    // Pose index and blend fraction of a progress.
    static std::pair<uint32_t, float> poseOf(float progress, uint32_t frameCount);

    // The draws at a progress: one for the whole mesh without a clock or timing, else one per track.
    // With a clock and timing it advances the clock's track crossings and sets its `lastFeed`.
    std::vector<MeshDraw> plan(float progress, LiveEffectClock* clock) const {
        return plan(progress, clock, indexCount, frameCount, timing);
    }
    static std::vector<MeshDraw> plan(float progress, LiveEffectClock* clock, uint32_t indexCount,
                                      uint32_t frameCount, const std::optional<MeshTiming>& timing);
};

// A pose-animated mesh in two GPU buffers, drawn at a progress by blending the poses around it.
struct BlenderMesh {
    std::shared_ptr<gpu::Buffer> poses;    // labelled "<name> poses"
    std::shared_ptr<gpu::Buffer> indices;  // labelled "<name> triangles"
    std::size_t poseBytes = 0;
    uint32_t frameCount = 0;
    uint32_t indexCount = 0;
    std::array<float, 4> material{};
    std::array<float, 4> tint{};
    std::optional<MeshTiming> timing;

    // The mesh file (and its timing file with the extension given); none when anything fails.
    // The mesh name is the file name without its extension.
    static std::optional<BlenderMesh> load(gpu::Device& device, const std::filesystem::path& file,
                                           std::optional<std::string_view> timingExtension = std::nullopt);
    // GPU buffers for a parsed mesh; none when the device cannot make them.
    static std::optional<BlenderMesh> make(gpu::Device& device, const BlenderMeshData& data, const std::string& name);

    // Encodes the mesh's draws into an encoder whose pipeline, depth state and targets are set.
    void draw(gpu::RenderEncoder& encoder, float progress, LiveEffectClock* clock) const;
};

}  // namespace snoozle
