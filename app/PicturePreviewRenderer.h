#pragma once

#include "app/PreviewRenderer.h"

namespace snoozle {

// The picture-only preview: shows the still desktop picture and draws no effect over it. It keeps
// the renderer's state (style, target, progress, pause) so the controller drives it like the
// effect renderer.
class PicturePreviewRenderer final : public PreviewRenderer {
public:
    explicit PicturePreviewRenderer(QSize size);

    std::optional<std::unordered_set<EffectMode>> installedModes() const override { return std::nullopt; }
    FoldStyle style() const override { return style_; }
    void setStyle(const FoldStyle& style) override { style_ = style; }
    float target() const override { return target_; }
    void setTarget(float target) override { target_ = target; }
    void setProgressImmediately(float progress, bool continuous) override;
    float progress() const { return progress_; }

    bool hasDevice() const override { return true; }
    void setPreviewPicture(const QImage& picture) override;

    bool isPaused() const override { return paused_; }
    void pause() override { paused_ = true; }
    void resume(double now) override;
    double previousTime() const { return previousTime_; }

    void setFrameHandler(std::function<void(const QImage&)> handler) override;

    QSize drawableSize() const { return size_; }
    const QImage& picture() const { return picture_; }

private:
    void present();

    QSize size_;
    FoldStyle style_ = FoldStyle::Case::duo;
    float target_ = 0;
    float progress_ = 0;
    bool paused_ = true;
    double previousTime_ = 0;
    QImage picture_;
    std::function<void(const QImage&)> onFrame_;
};

}  // namespace snoozle
