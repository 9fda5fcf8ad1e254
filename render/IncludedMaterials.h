#pragma once

#include <cstddef>
#include <cstdint>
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
// The three-dimensional sheet's multisampled targets are kept within `meshTargetBytes`: on a taller
// drawable they hold a band of rows, and the sheet is drawn band by band, each band resolved and
// copied into its rows of the scene.
class IncludedMaterials final {
public:
    static constexpr std::size_t defaultMeshTargetBytes = std::size_t(48) << 20;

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
    const std::shared_ptr<gpu::Texture>& sceneBand() const { return sceneBand_; }

    // The most the multisampled colour and depth targets may take together.
    std::size_t meshTargetBytes = defaultMeshTargetBytes;

    // Rows of a width x height drawable the sheet's targets hold (all of them, or an even number).
    uint32_t bandRows(uint32_t width, uint32_t height) const;

private:
    std::shared_ptr<gpu::Texture> attachment(uint32_t width, uint32_t height, gpu::PixelFormat format) const;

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
    std::shared_ptr<gpu::Texture> sceneBand_;  // the resolved band, when the sheet is drawn in bands
};

}  // namespace snoozle
