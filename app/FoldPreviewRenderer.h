#pragma once

#include <memory>

#include "app/AppServices.h"
#include "app/PreviewRenderer.h"
#include "platform/RepeatingTimer.h"
#include "render/FoldRenderer.h"
#include "render/OffscreenView.h"

namespace snoozle {

// An effect engine as the catalog service builds it.
class EffectCatalogEngine final : public CatalogEngine {
public:
    explicit EffectCatalogEngine(std::shared_ptr<EffectEngine> engine) : engine_(std::move(engine)) {}
    std::optional<std::unordered_set<EffectMode>> installedModes() const override { return engine_->installedModes(); }
    const std::shared_ptr<EffectEngine>& engine() const { return engine_; }

private:
    std::shared_ptr<EffectEngine> engine_;
};

// The main window's preview drawn by the effect renderer: the selected style over the still
// desktop picture, into an offscreen view whose frames reach the window as images.
class FoldPreviewRenderer final : public PreviewRenderer {
public:
    // Throws std::runtime_error for an empty size.
    FoldPreviewRenderer(QSize size, std::shared_ptr<EffectEngine> engine, platform::TimerFactory timers,
                        FoldRenderer::Clock clock = {});

    std::optional<std::unordered_set<EffectMode>> installedModes() const override;
    FoldStyle style() const override { return renderer_->style(); }
    void setStyle(const FoldStyle& style) override { renderer_->setStyle(style); }
    float target() const override { return renderer_->target; }
    void setTarget(float target) override { renderer_->target = target; }
    void setProgressImmediately(float progress, bool continuous) override;
    void setSortingNumbers(bool sorting) override { renderer_->isSortingNumbers = sorting; }
    const RefinementScene* refinementScene() const override;

    bool hasDevice() const override { return true; }
    void setPreviewPicture(const QImage& picture) override;

    bool isPaused() const override { return renderer_->view().isPaused(); }
    void pause() override { renderer_->view().setPaused(true); }
    void resume(double now) override;

    void setFrameHandler(std::function<void(const QImage&)> handler) override;
    // Takes an EffectCatalogEngine on the same device; keeps the preview picture.
    void replaceEngine(const std::shared_ptr<CatalogEngine>& engine) override;

    FoldRenderer& renderer() { return *renderer_; }

private:
    OffscreenView* view_ = nullptr;
    std::unique_ptr<FoldRenderer> renderer_;
};

}  // namespace snoozle
