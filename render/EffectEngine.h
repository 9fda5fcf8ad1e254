#pragma once

#include <QImage>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "catalog/CatalogSnapshot.h"
#include "gpu/Gpu.h"
#include "lid/EffectMode.h"
#include "lid/FoldStyle.h"
#include "render/IncludedMaterials.h"

namespace snoozle {

class LiveEffectClock;
class RefinementScene;

// The GPU state every renderer shares (device, queue, generic fold pipeline, blur pyramid) and the
// choice, per frame, of what draws a style: a catalog program, the built-in materials, the spectral
// renderer, the catalog renderer or the generic fold. Immutable in what it can draw once built.
class EffectEngine final {
public:
    // What the engine asks of the catalog's renderers.
    class SpectralRenderer {
    public:
        virtual ~SpectralRenderer() = default;
        virtual bool encode(gpu::CommandBuffer& command, const std::shared_ptr<gpu::Texture>& source,
                            const gpu::RenderPassDescriptor& destination, float progress, float strength,
                            float velocity, LiveEffectClock* clock) = 0;
        virtual void dropTextures() = 0;  // its light, highlights, bloom and columns
    };
    class CatalogRenderer {
    public:
        virtual ~CatalogRenderer() = default;
        virtual bool encode(gpu::CommandBuffer& command, const std::shared_ptr<gpu::Texture>& source,
                            const gpu::RenderPassDescriptor& destination, const FoldStyle& style, float progress,
                            float strength, float velocity, LiveEffectClock* clock, bool handSorting) = 0;
        virtual void releaseTextures() = 0;
        // Loads the heavy assets of a style ahead of its first frame; without a surface style the
        // style's own. True when everything the style needs is loaded.
        virtual bool prepareAssets(const FoldStyle& style, const std::optional<FoldStyle>& surfaceStyle) = 0;
        virtual bool contains(const FoldStyle& style) const = 0;
        virtual bool exactPlates() const = 0;
        virtual void setExactPlates(bool exact) = 0;
        // The loaded number-sorting scene, if any.
        virtual const RefinementScene* refinement() const = 0;
        // `source` now holds a new picture: what was made from it is made again.
        virtual void sourceContentsChanged(const gpu::Texture& source) = 0;
    };
    class ProgramRenderer {
    public:
        virtual ~ProgramRenderer() = default;
        virtual void prepare() = 0;  // loads the textures; throws when it cannot
        virtual void dropTextures() = 0;
        virtual const std::shared_ptr<gpu::RenderPipeline>& pipeline() const = 0;
        virtual std::vector<std::shared_ptr<gpu::Texture>> textures() const = 0;
    };
    // How the engine builds the catalog's renderers; an empty factory leaves that renderer out.
    struct CatalogRenderers {
        // Device, main library, output format and the pack folder.
        using Renderer = std::function<std::unique_ptr<CatalogRenderer>(
            const std::shared_ptr<gpu::Device>&, const std::shared_ptr<gpu::Library>&, gpu::PixelFormat,
            const std::filesystem::path&)>;
        using Spectral = std::function<std::unique_ptr<SpectralRenderer>(
            const std::shared_ptr<gpu::Device>&, const std::shared_ptr<gpu::Library>&, gpu::PixelFormat,
            const std::filesystem::path&)>;
        // Device, program folder and the library that supplies the vertex function.
        using Program = std::function<std::unique_ptr<ProgramRenderer>(
            const std::shared_ptr<gpu::Device>&, const std::filesystem::path&, const std::shared_ptr<gpu::Library>&)>;
        Spectral spectral;
        Renderer catalog;
        Program program;
    };

    // pack: the installed collection pack's folder; shaderLibrary: a loaded main library, else it is
    // read from the pack or the built-in materials folder; snapshot: the catalog to draw for.
    // Throws RendererError (no queue) or what loading the libraries, pipelines and materials throws.
    EffectEngine(std::shared_ptr<gpu::Device> device, std::optional<std::filesystem::path> pack,
                 std::shared_ptr<gpu::Library> shaderLibrary, std::optional<CatalogSnapshot> snapshot,
                 const CatalogRenderers& renderers = {});
    ~EffectEngine();
    EffectEngine(const EffectEngine&) = delete;
    EffectEngine& operator=(const EffectEngine&) = delete;

    // True when the style was drawn into `destination`; never throws.
    bool encode(gpu::CommandBuffer& command, const std::shared_ptr<gpu::Texture>& source,
                const gpu::RenderPassDescriptor& destination, const FoldStyle& style, float progress, float strength,
                float velocity, float aspect, LiveEffectClock* clock, bool handSorting);

    // Draws one frame into the BGRA8 texture `output`, waits for the GPU and reads it back
    // (QImage::Format_RGB32). Throws RendererError when nothing can be drawn; a GPU error as gpu::Error.
    QImage renderImage(const std::shared_ptr<gpu::Texture>& source, const std::shared_ptr<gpu::Texture>& output,
                       const FoldStyle& style, float progress, float velocity, LiveEffectClock* clock);

    // The modes this engine can draw; none without the catalog renderer.
    std::optional<std::unordered_set<EffectMode>> installedModes() const;

    // Frees every per-frame texture.
    void releaseFrameTextures();

    // `source` now holds a new picture: what was made from it (the blur pyramid) is made again
    // the next time it is drawn. A source the engine has not seen before needs no call.
    void sourceContentsChanged(const gpu::Texture& source);
    // Times the blur pyramid was encoded.
    std::size_t pyramidBuilds() const { return pyramidBuilds_; }

    const std::shared_ptr<gpu::Device>& device() const { return device_; }
    const std::shared_ptr<gpu::CommandQueue>& commands() const { return commands_; }
    const std::shared_ptr<gpu::RenderPipeline>& pipeline() const { return pipeline_; }
    const std::shared_ptr<gpu::RenderPipeline>& freeFold() const { return freeFold_; }
    IncludedMaterials* included() const { return included_.get(); }
    CatalogRenderer* catalog() const { return catalog_.get(); }
    const std::optional<CatalogSnapshot>& snapshot() const { return snapshot_; }
    const std::optional<FoldStyle>& usingProgram() const { return usingProgram_; }
    // Whether a catalog program for the style was loaded.
    bool hasProgram(const FoldStyle& style) const { return programs_.contains(style); }
    const std::shared_ptr<gpu::Texture>& smallTexture() const { return smallTexture_; }
    const std::vector<std::shared_ptr<gpu::Texture>>& blurTextures() const { return blurTextures_; }
    std::vector<float> blurSigmas() const;

private:
    void prepareBlurTextures(const std::shared_ptr<gpu::Texture>& source);
    void dropHeavyTextures();  // the spectral and catalog renderers' textures

    std::shared_ptr<gpu::Device> device_;
    std::shared_ptr<gpu::CommandQueue> commands_;
    std::shared_ptr<gpu::RenderPipeline> pipeline_;
    std::shared_ptr<gpu::RenderPipeline> freeFold_;
    std::unique_ptr<SpectralRenderer> spectral_;
    std::unique_ptr<CatalogRenderer> catalog_;
    std::unique_ptr<IncludedMaterials> included_;
    std::optional<CatalogSnapshot> snapshot_;
    std::unordered_map<FoldStyle, std::unique_ptr<ProgramRenderer>> programs_;
    std::optional<FoldStyle> usingProgram_;
    bool programFailed_ = false;  // the current program's prepare() threw
    std::unique_ptr<gpu::ImageBilinearScale> downsample_;
    std::vector<std::unique_ptr<gpu::ImageGaussianBlur>> blurs_;
    std::shared_ptr<gpu::Texture> smallTexture_;
    std::vector<std::shared_ptr<gpu::Texture>> blurTextures_;
    // What the pyramid in blurTextures_ was made from; it is reused while that source is drawn.
    std::weak_ptr<gpu::Texture> pyramidSource_;
    bool pyramidValid_ = false;
    std::size_t pyramidBuilds_ = 0;
    bool hasPack_ = false;
};

}  // namespace snoozle
