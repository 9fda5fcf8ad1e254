#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>

class QQuickWindow;
class QSGTexture;

namespace snoozle {
class PreviewRenderer;
}

namespace snoozle::ui {

// How the preview renderer's frames reach the scene graph.
class PreviewTransport {
public:
    virtual ~PreviewTransport() = default;

    // Starts taking the renderer's frames; `frameReady` runs on the main thread after each one.
    virtual void attach(PreviewRenderer& renderer, std::function<void()> frameReady) = 0;
    virtual void detach(PreviewRenderer& renderer) = 0;

    // While the scene graph synchronises (main thread blocked): a new texture of the newest frame
    // for `window` when it is newer than `serial` (which is then moved on), else null. The caller
    // owns the texture.
    virtual QSGTexture* newTexture(QQuickWindow& window, std::uint64_t& serial) = 0;
    // The newest frame's size in pixels; empty before the first.
    virtual QSize frameSize() const = 0;
};

// Frames read back into images by the renderer and uploaded as textures by the scene graph.
class ReadbackTransport final : public PreviewTransport {
public:
    void attach(PreviewRenderer& renderer, std::function<void()> frameReady) override;
    void detach(PreviewRenderer& renderer) override;
    QSGTexture* newTexture(QQuickWindow& window, std::uint64_t& serial) override;
    QSize frameSize() const override { return frame_.size(); }

    // Main thread.
    void setFrame(const QImage& frame);
    const QImage& frame() const { return frame_; }

private:
    QImage frame_;
    std::uint64_t serial_ = 0;
};

}  // namespace snoozle::ui
