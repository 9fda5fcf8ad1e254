#pragma once

#include <QImage>

#include <functional>
#include <memory>

#include "render/FoldView.h"
#include "render/ReadbackRing.h"

namespace snoozle {

// A view without a window: every presented frame is read back and handed, as a QImage
// (Format_ARGB32_Premultiplied, a copy), to the frame handler on the main thread. Serves the
// main window's preview.
class OffscreenView final : public FoldView {
public:
    OffscreenView(std::shared_ptr<gpu::Device> device, std::uint32_t width, std::uint32_t height,
                  platform::TimerFactory timers = {});

    std::shared_ptr<Drawable> currentDrawable() override { return ring_.next(); }
    std::uint32_t drawableWidth() const override { return ring_.width(); }
    std::uint32_t drawableHeight() const override { return ring_.height(); }
    void setDrawableSize(std::uint32_t width, std::uint32_t height) { ring_.setSize(width, height); }

    void setFrameHandler(std::function<void(const QImage&)> handler) { handler_ = std::move(handler); }
    // The last picture read back (null before the first).
    const QImage& lastImage() const { return last_; }

private:
    std::function<void(const QImage&)> handler_;
    QImage last_;
    ReadbackRing ring_;
};

}  // namespace snoozle
