#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "gpu/Gpu.h"
#include "platform/RepeatingTimer.h"

namespace snoozle {

// What a FoldRenderer draws into: a display-linked view that calls its draw handler once per
// display frame (60 Hz) while not paused. Starts paused. Main thread only.
class FoldView {
public:
    // One frame's colour target and how it reaches the screen (or the reader).
    class Drawable {
    public:
        virtual ~Drawable() = default;
        virtual const std::shared_ptr<gpu::Texture>& texture() const = 0;
        // Schedules the drawable's presentation on `command` (before its commit).
        virtual void present(gpu::CommandBuffer& command) = 0;
    };

    // timers: paces the draws; none: frames are drawn only through drawFrame().
    explicit FoldView(platform::TimerFactory timers = {}) : timers_(std::move(timers)) {}
    virtual ~FoldView() = default;
    FoldView(const FoldView&) = delete;
    FoldView& operator=(const FoldView&) = delete;

    // The next drawable, or null when none is free now. Never blocks.
    virtual std::shared_ptr<Drawable> currentDrawable() = 0;
    virtual std::uint32_t drawableWidth() const = 0;
    virtual std::uint32_t drawableHeight() const = 0;

    bool isPaused() const { return paused_; }
    void setPaused(bool paused);

    void setDrawHandler(std::function<void()> draw) { draw_ = std::move(draw); }
    // One display frame: calls the draw handler (what the display link does while running).
    void drawFrame() {
        if (draw_) draw_();
    }

private:
    platform::TimerFactory timers_;
    std::unique_ptr<platform::RepeatingTimer> timer_;
    std::unique_ptr<platform::RepeatingTimer> stopped_;  // stopped from inside its own tick
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool ticking_ = false;
    std::function<void()> draw_;
    bool paused_ = true;
};

}  // namespace snoozle
