#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "gpu/Gpu.h"
#include "render/EffectEngine.h"

namespace snoozle {

// A style delivered as a folder: "effect.metallib" with the fragment "catalogProgram", and
// "textures.json" naming up to eight textures of the folder, bound as fragment textures 1 on.
class CatalogProgram final : public EffectEngine::ProgramRenderer {
public:
    static constexpr std::uintmax_t maxListBytes = 64 * 1024;

    // Throws gpu::Error (library, pipeline), NoSuchFileError (a missing list or listed file),
    // CorruptFileError (a list too large or not a regular file, a bad name, a listed entry that is not
    // a regular file) and ProgramTextures::Error of kind decoding (a list that is not an array of names).
    CatalogProgram(std::shared_ptr<gpu::Device> device, const std::filesystem::path& directory,
                   const std::shared_ptr<gpu::Library>& vertexLibrary);

    // Loads the textures unless they are loaded; throws the loader's gpu::Error and keeps none.
    void prepare() override;
    void dropTextures() override { textures_.reset(); }
    const std::shared_ptr<gpu::RenderPipeline>& pipeline() const override { return pipeline_; }
    std::vector<std::shared_ptr<gpu::Texture>> textures() const override {
        return textures_ ? *textures_ : std::vector<std::shared_ptr<gpu::Texture>>{};
    }

    const std::vector<std::filesystem::path>& maps() const { return maps_; }
    bool prepared() const { return textures_.has_value(); }

private:
    std::shared_ptr<gpu::Device> device_;
    std::shared_ptr<gpu::RenderPipeline> pipeline_;
    std::vector<std::filesystem::path> maps_;
    std::optional<std::vector<std::shared_ptr<gpu::Texture>>> textures_;
};

}  // namespace snoozle
