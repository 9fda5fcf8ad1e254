/*
 * Keeps the newest frame with a serial that grows by one per frame; a host compares it with its
 * own to see whether there is something to upload. The frame is stored before `frameReady` runs,
 * so an update requested there finds it.
 */
#include "ui/window/PreviewTransport.h"

#include <QQuickWindow>
#include <QSGTexture>

#include "app/PreviewRenderer.h"

namespace snoozle::ui {

void ReadbackTransport::attach(PreviewRenderer& renderer, std::function<void()> frameReady) {
    // The handler captures this transport, so detach() has to run before the transport is
    // destroyed.
    renderer.setFrameHandler([this, frameReady = std::move(frameReady)](const QImage& frame) {
        setFrame(frame);
        if (frameReady) frameReady();
    });
}

void ReadbackTransport::detach(PreviewRenderer& renderer) { renderer.setFrameHandler(nullptr); }

void ReadbackTransport::setFrame(const QImage& frame) {
    frame_ = frame;
    ++serial_;
}

QSGTexture* ReadbackTransport::newTexture(QQuickWindow& window, std::uint64_t& serial) {
    if (frame_.isNull() || serial == serial_) return nullptr;
    serial = serial_;
    return window.createTextureFromImage(frame_);
}

}  // namespace snoozle::ui
