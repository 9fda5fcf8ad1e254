#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gpu/Gpu.h"

namespace snoozle {

// One pose of the winter art; the layout of WinterPose in shaders/WinterBytes.glsl.
struct WinterPose {
    std::array<float, 4> x{}, y{}, z{}, deformation{};
};
static_assert(sizeof(WinterPose) == 64);
static_assert(offsetof(WinterPose, x) == 0);
static_assert(offsetof(WinterPose, y) == 16);
static_assert(offsetof(WinterPose, z) == 32);
static_assert(offsetof(WinterPose, deformation) == 48);

// One prop of the winter art; the layout of WinterProp in shaders/WinterBytes.glsl.
struct WinterProp {
    std::array<float, 4> cues{}, tint{}, lamp{};
};
static_assert(sizeof(WinterProp) == 48);
static_assert(offsetof(WinterProp, cues) == 0);
static_assert(offsetof(WinterProp, tint) == 16);
static_assert(offsetof(WinterProp, lamp) == 32);

// A piece of winter art: geometry, its groups, props and poses.
struct WinterArt {
    std::string name;
    std::shared_ptr<gpu::Buffer> points;
    std::shared_ptr<gpu::Buffer> indices;
    std::array<uint32_t, 4> groups{};
    int opaqueGroupCount = 0;
    std::vector<WinterProp> props;
    std::vector<WinterPose> frames;
    int frameCount = 0;
    float duration = 0;
    bool castsShadow = false;
};

// The render state of the layered winter scene: a copy pass, the desktop backdrop, the surface drawn
// opaque and as glass, additive halos and a cast shadow, their depth states and working textures.
class WinterStage final {
public:
    // Throws gpu::Error when a pipeline or depth state cannot be made.
    WinterStage(std::shared_ptr<gpu::Device> device, const gpu::Library& library, gpu::PixelFormat outputFormat,
                std::filesystem::path directory);

    // Drops the art and the working textures.
    void clear();

    const std::filesystem::path& directory() const { return directory_; }
    uint32_t samples() const { return samples_; }
    gpu::PixelFormat outputFormat() const { return outputFormat_; }
    const std::shared_ptr<gpu::RenderPipeline>& copy() const { return copy_; }
    const std::shared_ptr<gpu::RenderPipeline>& backdrop() const { return backdrop_; }
    const std::shared_ptr<gpu::RenderPipeline>& surface() const { return surface_; }
    const std::shared_ptr<gpu::RenderPipeline>& glass() const { return glass_; }
    const std::shared_ptr<gpu::RenderPipeline>& halo() const { return halo_; }
    const std::shared_ptr<gpu::RenderPipeline>& castShadow() const { return castShadow_; }
    const std::shared_ptr<gpu::DepthState>& depthTest() const { return depthTest_; }
    const std::shared_ptr<gpu::DepthState>& glassDepth() const { return glassDepth_; }

    std::optional<WinterArt> art;
    std::shared_ptr<gpu::Texture> shadow, color, depth;

private:
    std::shared_ptr<gpu::Device> device_;
    std::filesystem::path directory_;
    uint32_t samples_ = 1;
    gpu::PixelFormat outputFormat_;
    std::shared_ptr<gpu::RenderPipeline> copy_, backdrop_, surface_, glass_, halo_, castShadow_;
    std::shared_ptr<gpu::DepthState> depthTest_, glassDepth_;
};

}  // namespace snoozle
