#pragma once

#include <QImage>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "gpu/Gpu.h"
#include "lid/FoldStyle.h"
#include "lid/LidMotion.h"
#include "render/EffectEngine.h"
#include "render/EffectMotion.h"
#include "render/FoldView.h"
#include "render/FrameMailbox.h"
#include "render/FrameTextureCache.h"

namespace snoozle {

// The per-view renderer: on every display frame of its view it takes the newest desktop frame
// (or the still preview picture), moves the drawn progress toward the progress asked for, keeps
// the live effect clock while the style needs it and has its engine draw the style into the
// view's drawable. Live while a frame mailbox is attached. Main thread only, apart from the
// static makeTexture.
class FoldRenderer final {
public:
    using Clock = std::function<double()>;  // media-clock seconds

    static constexpr int maxFramesInFlight = 3;

    // Draws into `view` (the renderer becomes its draw handler); clock: media time, the steady
    // clock when none.
    FoldRenderer(std::unique_ptr<FoldView> view, std::shared_ptr<EffectEngine> engine, Clock clock = {});
    ~FoldRenderer();
    FoldRenderer(const FoldRenderer&) = delete;
    FoldRenderer& operator=(const FoldRenderer&) = delete;

    // An engine on the system's Vulkan device with the installed collection pack and the active
    // catalog. Throws RendererError::unavailable without a device; engine errors pass through.
    static std::shared_ptr<EffectEngine> makeEngine(const EffectEngine::CatalogRenderers& renderers = {});

    // The steady clock in seconds, the media clock of the application.
    static double mediaTime();

    FoldView& view() { return *view_; }
    const FoldView& view() const { return *view_; }

    // One display frame (the view calls it while not paused).
    void draw();

    void replaceEngine(std::shared_ptr<EffectEngine> engine);
    void setProgressImmediately(float progress, bool continuous);
    void endCapture();

    // Un-pauses the view with a small first time step (previousTime = now).
    void resume();

    // A still image as an RGBA8 (premultiplied) texture. Throws RendererError::unavailable when it
    // is larger than the device allows or the texture cannot be made. Any thread.
    static std::shared_ptr<gpu::Texture> makeTexture(gpu::Device& device, const QImage& image);

    const FoldStyle& style() const { return style_; }
    void setStyle(const FoldStyle& style);

    const std::shared_ptr<EffectEngine>& engine() const { return engine_; }

    // Written by the owner.
    float target = 0;
    std::optional<LidMotion> lidMotion;
    bool isDesktopDemo = false;
    bool isSortingNumbers = false;
    float strength = 1.0f;
    std::function<void()> onFrame;
    std::shared_ptr<FrameMailbox> frames;
    std::shared_ptr<gpu::Texture> previewTexture;
    double previousTime = 0;

    // Read by the owner and tests.
    float progress() const { return progress_; }
    float filteredTarget() const { return filteredTarget_; }
    const LiveEffectClock* liveClock() const { return liveClock_.get(); }
    int framesInFlight() const { return maxFramesInFlight - inFlight_->load(); }
    const FrameTextureCache* frameCache() const { return cache_.get(); }

private:
    bool takeSlot();

    std::unique_ptr<FoldView> view_;
    std::shared_ptr<EffectEngine> engine_;
    Clock clock_;
    FoldStyle style_ = FoldStyle::Case::duo;
    float progress_ = 0;
    float filteredTarget_ = 0;
    std::unique_ptr<LiveEffectClock> liveClock_;
    std::unique_ptr<FrameTextureCache> cache_;
    std::shared_ptr<std::atomic<int>> inFlight_ = std::make_shared<std::atomic<int>>(maxFramesInFlight);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace snoozle
