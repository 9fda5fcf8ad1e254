/*
 * Fills the engine's table of factories with three lambdas, each building one concrete renderer
 * from its arguments alone. They capture nothing, so the table can outlive this call.
 */
#include "effects/CatalogRenderers.h"

#include "effects/CatalogEffect.h"
#include "effects/CatalogProgram.h"
#include "effects/SpectralEffect.h"

namespace snoozle::effects {

EffectEngine::CatalogRenderers catalogRenderers() {
    EffectEngine::CatalogRenderers renderers;
    renderers.spectral = [](const std::shared_ptr<gpu::Device>& device, const std::shared_ptr<gpu::Library>& library,
                            gpu::PixelFormat format, const std::filesystem::path& pack) {
        return std::make_unique<SpectralEffect>(device, library, format, pack);
    };
    renderers.catalog = [](const std::shared_ptr<gpu::Device>& device, const std::shared_ptr<gpu::Library>& library,
                           gpu::PixelFormat format, const std::filesystem::path& pack) {
        return std::make_unique<CatalogEffect>(device, library, format, pack);
    };
    // Takes a folder and a vertex library instead of a pixel format and a pack, because
    // CatalogProgram sets its own colour format.
    renderers.program = [](const std::shared_ptr<gpu::Device>& device, const std::filesystem::path& directory,
                           const std::shared_ptr<gpu::Library>& vertexLibrary) {
        return std::make_unique<CatalogProgram>(device, directory, vertexLibrary);
    };
    return renderers;
}

}  // namespace snoozle::effects
