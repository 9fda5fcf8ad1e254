/*
 * Keeps the heavy assets of one selection in memory at a time and swaps them as the selection
 * changes. Maps keyed by FoldStyle say which files a style has, while optionals hold what was
 * loaded from them, often paired with the style they were loaded for so that a repeated request
 * needs no reload. prepareAssets fills those optionals and reports whether the selection is
 * complete. The working targets are a separate group, which prepare makes and releaseTextures
 * drops while the loaded meshes and plates stay. The fields failedPreparation_ and rejectedGlow_
 * keep a file that failed to load from being reopened on each call.
 */
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "effects/CatalogBytes.h"
#include "effects/CrystalFerns.h"
#include "effects/RefinementScene.h"
#include "effects/WeatherPlate.h"
#include "effects/WinterStage.h"
#include "gpu/Gpu.h"
#include "lid/FoldStyle.h"
#include "render/BlenderMesh.h"
#include "render/CurtainDrape.h"
#include "render/EffectEngine.h"
#include "render/FrameBytes.h"
#include "render/SlimeRig.h"

namespace snoozle {

// Draws every catalog style from one shader library and one flat asset folder. Construction builds
// a pipeline for each style whose fragment the library has, the shared composite pipelines and
// filters, names each style's asset files and loads the few textures all styles share.
class CatalogEffect final : public EffectEngine::CatalogRenderer {
public:
    // One detail texture of a style: a file of the asset folder bound as fragment texture `slot`.
    struct DetailMap {
        std::string file;
        int slot = 0;
        // Goes to the loader as its generateMipmaps option; colour space and origin are not stored
        // here but chosen in prepareKinds.
        bool mipmaps = false;
        // File, slot and mipmap choice count together, so one file bound to two slots gives two
        // unequal entries.
        friend bool operator==(const DetailMap&, const DetailMap&) = default;
    };

    // The constructor is private, so the two static makers are the way to create one. The
    // description is stored in the runtime_error base, which lets a general std::exception handler
    // print it too.
    class RendererError : public std::runtime_error {
    public:
        enum class Code { missingAsset, missingDepthState };
        static RendererError missingAsset(const std::string& name);
        static RendererError missingDepthState();
        Code code() const { return code_; }
        const std::string& name() const { return name_; }  // the missing resource, without extension
        std::string localizedDescription() const { return what(); }
        std::string recoverySuggestion() const { return "Rebuild the app with its effect resources included."; }

    private:
        RendererError(Code code, std::string name, const std::string& description)
            : std::runtime_error(description), code_(code), name_(std::move(name)) {}
        Code code_;
        std::string name_;
    };

    // The two files are loaded as a pair: if either load throws gpu::Error, the preparation fails
    // and neither new texture is kept.
    struct CameraMaterialFiles {
        std::filesystem::path paint, light;
    };

    // Throws gpu::Error (a pipeline, a fixed texture, the winter stage), RendererError.
    // Without an asset directory every resource is looked up among the application's resources.
    CatalogEffect(std::shared_ptr<gpu::Device> device, const std::shared_ptr<gpu::Library>& library,
                  gpu::PixelFormat outputFormat, std::optional<std::filesystem::path> assetDirectory);

    // Whether the style has a pipeline and every file it needs is on disk.
    bool contains(const FoldStyle& style) const override;

    bool encode(gpu::CommandBuffer& command, const std::shared_ptr<gpu::Texture>& source,
                const gpu::RenderPassDescriptor& destination, const FoldStyle& style, float progress, float strength,
                float velocity, LiveEffectClock* clock, bool handSorting) override;
    // Makes the heavy assets of the style current; true when everything it needs is loaded.
    // Without a surface style the style's own mesh is drawn.
    bool prepareAssets(const FoldStyle& style, const std::optional<FoldStyle>& surfaceStyle) override;
    // Drops the working targets and clears the winter stage, but keeps meshes, plates, detail maps
    // and tables. Calling it therefore does not make a later prepareAssets read those files again.
    void releaseTextures() override;
    bool exactPlates() const override { return exactPlates_; }
    void setExactPlates(bool exact) override { exactPlates_ = exact; }
    // Points into the optional itself, so it must not be kept across prepareAssets: a request for
    // a style other than severance can destroy the scene behind it.
    const RefinementScene* refinement() const override { return refinement_ ? &*refinement_ : nullptr; }
    void sourceContentsChanged(const gpu::Texture& source) override;

    const std::shared_ptr<gpu::Device>& device() const { return device_; }
    const std::unordered_map<FoldStyle, std::shared_ptr<gpu::RenderPipeline>>& pipelines() const { return pipelines_; }
    const std::shared_ptr<gpu::DepthState>& meshDepthState() const { return meshDepthState_; }
    uint32_t meshSamples() const { return meshSamples_; }
    const std::shared_ptr<gpu::RenderPipeline>& composite() const { return composite_; }
    const std::shared_ptr<gpu::RenderPipeline>& crystalComposite() const { return crystalComposite_; }
    const std::shared_ptr<gpu::RenderPipeline>& highlights() const { return highlights_; }
    const std::shared_ptr<gpu::RenderPipeline>& radialExposure() const { return radialExposure_; }
    const std::shared_ptr<gpu::Texture>& glyphs() const { return glyphs_; }
    const std::shared_ptr<gpu::Texture>& frost() const { return frost_; }
    const std::shared_ptr<gpu::Texture>& vacuumSurface() const { return vacuumSurface_; }
    const std::shared_ptr<gpu::Texture>& mercuryControls() const { return mercuryControls_; }
    const std::shared_ptr<gpu::Texture>& mercuryLight() const { return mercuryLight_; }
    const std::shared_ptr<gpu::Texture>& flowField() const { return flowField_; }
    const std::shared_ptr<gpu::Texture>& auraFill() const { return auraFill_; }
    // Empty when there is no rows file. A garland style is then prepared without rows, and the
    // stricter plate check tied to them does not apply.
    const std::optional<std::filesystem::path>& garlandRowsURL() const { return garlandRowsURL_; }
    const std::unordered_map<FoldStyle, std::filesystem::path>& meshURLs() const { return meshURLs_; }
    const std::unordered_map<FoldStyle, std::filesystem::path>& plateURLs() const { return plateURLs_; }
    const std::unordered_map<FoldStyle, std::filesystem::path>& glowURLs() const { return glowURLs_; }
    const std::unordered_map<FoldStyle, CameraMaterialFiles>& cameraMaterialURLs() const { return cameraMaterialURLs_; }
    const std::filesystem::path& curtainRigURL() const { return curtainRigURL_; }
    const std::filesystem::path& crystalURL() const { return crystalURL_; }
    const std::filesystem::path& refinementURL() const { return refinementURL_; }
    const std::unordered_map<FoldStyle, std::shared_ptr<gpu::Texture>>& surfaces() const { return surfaces_; }
    const std::filesystem::path& assetRoot() const { return assetRoot_; }
    const std::unordered_map<FoldStyle, std::vector<DetailMap>>& detailMaps() const { return detailMaps_; }
    WinterStage* winter() const { return winter_.get(); }

    // The loaded assets and working textures, for inspection.
    const std::shared_ptr<gpu::Buffer>& garlandRows() const { return garlandRows_; }
    const std::optional<std::vector<std::array<float, 4>>>& lampTracks() const { return lampTracks_; }
    // The mesh belongs to the surface, which can differ from the style being drawn. The pointer
    // goes stale when prepareAssets changes the surface or drops the mesh.
    const BlenderMesh* selectedMesh() const { return selectedMesh_ ? &selectedMesh_->second : nullptr; }
    const WeatherPlate* selectedPlate() const { return selectedPlate_ ? selectedPlate_->second.get() : nullptr; }
    // Null does not mean that preparation failed: a style may have no glow file, or its glow file
    // may have been rejected while the plate alone was enough.
    const WeatherPlate* selectedGlow() const { return selectedGlow_ ? selectedGlow_->second.get() : nullptr; }
    const SlimePlayback* slime() const { return slime_ ? &*slime_ : nullptr; }
    const CrystalFerns* crystals() const { return crystals_ ? &*crystals_ : nullptr; }
    const CurtainDrape* curtainRig() const { return curtainRig_ ? &*curtainRig_ : nullptr; }
    const std::shared_ptr<gpu::Texture>& scene() const { return scene_; }
    const std::shared_ptr<gpu::Texture>& reduced() const { return reduced_; }
    const std::shared_ptr<gpu::Texture>& blurred() const { return blurred_; }
    // Returns a reference, so the empty case needs an object that outlives the call; the static
    // null pointer is that object.
    const std::shared_ptr<gpu::Texture>& crystalDiffusion() const {
        static const std::shared_ptr<gpu::Texture> none;
        return crystalDiffusion_ ? crystalDiffusion_->texture : none;
    }
    // Zero means that no diffusion is held. The filter is used without a check, so a stored
    // Diffusion must have one.
    float crystalDiffusionSigma() const { return crystalDiffusion_ ? crystalDiffusion_->filter->sigma() : 0; }

    // Pass-one parameters of the radial exposure; later passes divide its exposure further.
    static RadialExposure radialExposureParameters(float progress, float strength);

    // Working size of an output: at most 2560 wide, the aspect kept.
    static std::pair<uint32_t, uint32_t> workingSize(uint32_t width, uint32_t height);

private:
    // Takes the output size and applies workingSize itself, so callers must not scale beforehand.
    // False means that at least one of the three targets could not be made; the next call then
    // tries again.
    bool prepare(uint32_t width, uint32_t height);
    bool encodeRadialExposure(gpu::CommandBuffer& command, const std::shared_ptr<gpu::Texture>& source,
                              uint32_t width, uint32_t height, float progress, float strength);
    std::shared_ptr<gpu::Texture> prepareMercuryReflection(gpu::CommandBuffer& command,
                                                           const std::shared_ptr<gpu::Texture>& source);
    bool prepareGlow(uint32_t width, uint32_t height);
    bool encodeSourceBlur(gpu::CommandBuffer& command, const std::shared_ptr<gpu::Texture>& source);
    bool encodeLiquidBacking(gpu::CommandBuffer& command, const std::shared_ptr<gpu::Texture>& source,
                             const std::shared_ptr<gpu::RenderPipeline>& pipeline,
                             const FrameParameters& parameters, const EffectTiming& timing);
    bool encodeCrystalDiffusion(gpu::CommandBuffer& command);
    bool encodeHighlights(gpu::CommandBuffer& command);
    bool clearQuarterTextures(gpu::CommandBuffer& command);
    std::shared_ptr<gpu::Texture> makeTarget(const char* label, gpu::PixelFormat format, uint32_t width,
                                             uint32_t height, uint32_t usage, uint32_t samples = 1) const;
    std::shared_ptr<gpu::Texture> loadTexture(const std::filesystem::path& file,
                                              const gpu::TextureLoader::Options& options) const;
    // The surface picks the mesh and the lamp tracks; the style picks the rest.
    bool prepareKinds(const FoldStyle& style, const FoldStyle& surface);
    bool preparePlates(const FoldStyle& style);

    std::shared_ptr<gpu::Device> device_;
    std::unordered_map<FoldStyle, std::shared_ptr<gpu::RenderPipeline>> pipelines_;
    std::shared_ptr<gpu::DepthState> meshDepthState_;
    uint32_t meshSamples_ = 1;
    // Mesh targets are dropped together with the scene target, so a change of working size cannot
    // leave them at the old one.
    std::shared_ptr<gpu::Texture> meshColor_;
    std::shared_ptr<gpu::Texture> meshDepth_;
    std::shared_ptr<gpu::Texture> mercuryReflection_;
    std::shared_ptr<gpu::RenderPipeline> composite_;
    std::shared_ptr<gpu::RenderPipeline> crystalComposite_;
    std::shared_ptr<gpu::RenderPipeline> highlights_;
    std::shared_ptr<gpu::RenderPipeline> radialExposure_;
    std::unique_ptr<gpu::ImageBilinearScale> downsample_;
    std::unique_ptr<gpu::ImageGaussianBlur> blur_;
    // Texture and filter are kept in one optional so that they appear and vanish together. Both
    // leaving the crystal style and releaseTextures drop the pair.
    struct Diffusion {
        std::shared_ptr<gpu::Texture> texture;
        std::unique_ptr<gpu::ImageGaussianBlur> filter;
    };
    std::optional<Diffusion> crystalDiffusion_;
    std::shared_ptr<gpu::Texture> glyphs_;
    std::shared_ptr<gpu::Texture> frost_;
    std::shared_ptr<gpu::Texture> vacuumSurface_;
    std::shared_ptr<gpu::Texture> mercuryControls_;
    std::shared_ptr<gpu::Texture> mercuryLight_;
    // Decoded records of four floats, held while the surface is garland and has a mesh file. Empty
    // means not loaded, which is what triggers the read.
    std::optional<std::vector<std::array<float, 4>>> lampTracks_;
    std::optional<std::filesystem::path> garlandRowsURL_;
    // Doubles as a flag: while this buffer exists, preparePlates requires a plate and a glow with
    // matching frame counts.
    std::shared_ptr<gpu::Buffer> garlandRows_;
    std::unordered_map<FoldStyle, std::filesystem::path> meshURLs_;
    std::unordered_map<FoldStyle, std::filesystem::path> plateURLs_;
    std::filesystem::path curtainRigURL_;
    std::filesystem::path crystalURL_;
    std::optional<CrystalFerns> crystals_;
    std::optional<CurtainDrape> curtainRig_;
    // Tells which of the two slime styles slime_ was loaded for. It keeps its value after slime_
    // is dropped, so test slime_ first.
    std::optional<FoldStyle> activeSlimeStyle_;
    std::optional<SlimePlayback> slime_;
    std::filesystem::path refinementURL_;
    std::optional<RefinementScene> refinement_;
    // The key is the surface, not the style: for the agent style it is bloodV2.
    std::optional<std::pair<FoldStyle, BlenderMesh>> selectedMesh_;
    // The key is the style the plate was loaded for; a different style in a request means the
    // plate has to be replaced.
    std::optional<std::pair<FoldStyle, std::shared_ptr<WeatherPlate>>> selectedPlate_;
    std::unordered_map<FoldStyle, std::filesystem::path> glowURLs_;
    std::optional<std::pair<FoldStyle, std::shared_ptr<WeatherPlate>>> selectedGlow_;
    bool exactPlates_ = true;
    std::shared_ptr<gpu::Texture> liquidBacking_;
    std::unordered_map<FoldStyle, CameraMaterialFiles> cameraMaterialURLs_;
    struct CameraMaterial {
        FoldStyle style;
        std::shared_ptr<gpu::Texture> paint, light;
    };
    // Set after both textures have loaded, so a held material has come from one complete load for
    // its style.
    std::optional<CameraMaterial> cameraMaterial_;
    std::unique_ptr<gpu::TextureLoader> loader_;
    std::shared_ptr<gpu::Texture> flowField_;
    std::unordered_map<FoldStyle, std::shared_ptr<gpu::Texture>> surfaces_;
    std::filesystem::path assetRoot_;
    std::unordered_map<FoldStyle, std::vector<DetailMap>> detailMaps_;
    // Pairs of fragment slot and texture for one style, replaced as a whole and not map by map.
    struct SelectedDetails {
        FoldStyle style;
        std::vector<std::pair<int, std::shared_ptr<gpu::Texture>>> textures;
    };
    std::optional<SelectedDetails> selectedDetails_;
    std::unique_ptr<WinterStage> winter_;
    std::shared_ptr<gpu::Texture> auraFill_;
    // scene_ has the working size, reduced_ and blurred_ a quarter of it in each direction. An
    // output of 5120 by 2880 gives a scene of 2560 by 1440 and quarter targets of 640 by 360.
    std::shared_ptr<gpu::Texture> scene_, reduced_, blurred_, bright_, glow_, radialA_, radialB_;
    // What `blurred_` was made from; it is reused while that source is drawn unchanged.
    std::weak_ptr<gpu::Texture> blurSource_;
    // releaseTextures clears this flag and leaves blurSource_ as it was, so a matching source
    // alone does not prove that blurred_ holds a picture. The source is held weakly, so
    // remembering it does not keep it alive.
    bool blurValid_ = false;

    // A preparation that failed is not retried until another style or surface is asked for.
    struct Prepared {
        // Both values must match for a request to be refused, so the same style on another surface
        // gets a fresh attempt.
        FoldStyle style, surface;
    };
    // Remembers one failure, not a list. Going from a failing pair to another pair and back tries
    // the first one again.
    std::optional<Prepared> failedPreparation_;
    // Needed beside failedPreparation_ because a missing glow can still end in success, which
    // records no failure; without this field the bad file would be opened again on each call.
    std::optional<FoldStyle> rejectedGlow_;
    bool quarterTexturesFresh_ = false;  // made since the last frame: cleared before use
};

}  // namespace snoozle
