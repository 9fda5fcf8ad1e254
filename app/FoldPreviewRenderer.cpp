/*
 * Adapts the effect renderer to the preview interface. A FoldRenderer owns an offscreen view and
 * shares an engine, and style, target and progress calls are passed on to it. The desktop picture
 * is a texture on the engine's GPU device, so the engine can later be swapped only for one on that
 * same device.
 */
#include "app/FoldPreviewRenderer.h"

#include <stdexcept>

#include "render/RendererError.h"

namespace snoozle {

FoldPreviewRenderer::FoldPreviewRenderer(QSize size, std::shared_ptr<EffectEngine> engine,
                                         platform::TimerFactory timers, FoldRenderer::Clock clock) {
    if (size.isEmpty()) throw std::runtime_error("The preview needs a drawable of at least one pixel.");
    if (!engine) throw RendererError::unavailable();
    auto view = std::make_unique<OffscreenView>(engine->device(), std::uint32_t(size.width()),
                                                std::uint32_t(size.height()), std::move(timers));
    // Taken before the move below: from then on the renderer owns the view, and this plain pointer
    // depends on renderer_ staying alive.
    view_ = view.get();
    renderer_ = std::make_unique<FoldRenderer>(std::move(view), std::move(engine), std::move(clock));
}

std::optional<std::unordered_set<EffectMode>> FoldPreviewRenderer::installedModes() const {
    return renderer_->engine()->installedModes();
}

void FoldPreviewRenderer::replaceEngine(const std::shared_ptr<CatalogEngine>& engine) {
    const auto* effect = dynamic_cast<const EffectCatalogEngine*>(engine.get());
    // A null engine or one of another kind is ignored, and the current one stays.
    if (!effect || !effect->engine()) return;
    if (effect->engine()->device() != renderer_->engine()->device()) return;  // the picture lives on this one
    renderer_->replaceEngine(effect->engine());
}

void FoldPreviewRenderer::setProgressImmediately(float progress, bool continuous) {
    renderer_->setProgressImmediately(progress, continuous);
}

void FoldPreviewRenderer::setPreviewPicture(const QImage& picture) {
    try {
        // When makeTexture throws, the assignment never happens, so the earlier picture is kept.
        renderer_->previewTexture = FoldRenderer::makeTexture(*renderer_->engine()->device(), picture);
    } catch (const RendererError&) {
        throw std::runtime_error("The desktop picture could not be loaded for the preview.");
    }
}

void FoldPreviewRenderer::resume(double now) {
    // Set before un-pausing, so the length of the pause does not count as elapsed animation time.
    renderer_->previousTime = now;
    renderer_->view().setPaused(false);
}

void FoldPreviewRenderer::setFrameHandler(std::function<void(const QImage&)> handler) {
    view_->setFrameHandler(std::move(handler));
}

const RefinementScene* FoldPreviewRenderer::refinementScene() const {
    const auto& engine = renderer_->engine();
    const auto* catalog = engine ? engine->catalog() : nullptr;
    return catalog ? catalog->refinement() : nullptr;
}

}  // namespace snoozle
