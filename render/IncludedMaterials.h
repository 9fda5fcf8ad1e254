#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "gpu/Gpu.h"
#include "lid/FoldStyle.h"
#include "render/BlenderMesh.h"

namespace snoozle {

class LiveEffectClock;

// Draws the built-in "Curtains" and "Origami" in two passes: the style into a half-float scene
// texture of the drawable's size, then the scene composited over the desktop into the drawable.
class IncludedMaterials final {
public:
    // The three-dimensional origami sheet.
    struct FoldedSheet {
        BlenderMesh mesh;
        std::shared_ptr<gpu::DepthState> depth;
        uint32_t samples;
    };

    // library: the built-in shader library; directory: the built-in materials folder.
    // Throws CorruptFileError (missing function, unreadable mesh), gpu::Error (pipelines, images)
    // or RendererError (no depth state).
    IncludedMaterials(std::shared_ptr<gpu::Device> device, const std::shared_ptr<gpu::Library>& library,
                      const std::filesystem::path& directory);

    // True when the style was drawn into `destination` (colour attachment 0 is the drawable).
    bool encode(gpu::CommandBuffer& command, const std::shared_ptr<gpu::Texture>& source,
                const gpu::RenderPassDescriptor& destination, const FoldStyle& style, float progress, float strength,
                float velocity, float aspect, LiveEffectClock* clock);

    // Drops the per-frame textures.
    void releaseFrameTextures();

    const std::shared_ptr<gpu::RenderPipeline>& curtains() const { return curtains_; }
    const std::shared_ptr<gpu::RenderPipeline>& origami() const { return origami_; }
    const std::shared_ptr<gpu::RenderPipeline>& composite() const { return composite_; }
    const std::shared_ptr<gpu::Texture>& paper() const { return paper_; }
    const std::shared_ptr<gpu::Sampler>& paperSampler() const { return paperSampler_; }
    const std::optional<FoldedSheet>& foldedSheet() const { return foldedSheet_; }
    const std::shared_ptr<gpu::Texture>& scene() const { return scene_; }
    const std::shared_ptr<gpu::Texture>& meshColor() const { return meshColor_; }
    const std::shared_ptr<gpu::Texture>& meshDepth() const { return meshDepth_; }

private:
    std::shared_ptr<gpu::Texture> attachment(const gpu::Texture& target, gpu::PixelFormat format) const;

    std::shared_ptr<gpu::Device> device_;
    std::shared_ptr<gpu::RenderPipeline> curtains_;
    std::shared_ptr<gpu::RenderPipeline> origami_;
    std::shared_ptr<gpu::RenderPipeline> composite_;
    std::shared_ptr<gpu::Texture> paper_;
    std::shared_ptr<gpu::Sampler> paperSampler_;  // repeating, trilinear: the sheet's grain
    std::optional<FoldedSheet> foldedSheet_;
    std::shared_ptr<gpu::Texture> scene_;
    std::shared_ptr<gpu::Texture> meshColor_;
    std::shared_ptr<gpu::Texture> meshDepth_;
};

}  // namespace snoozle
