/*
 * Passes one stored picture to the frame handler when the picture or handler is set or the
 * renderer wakes. While paused it only stores them, and waking delivers the picture.
 */
#include "app/PicturePreviewRenderer.h"

#include <stdexcept>

namespace snoozle {

PicturePreviewRenderer::PicturePreviewRenderer(QSize size) : size_(size) {
    if (size.isEmpty()) throw std::runtime_error("The preview needs a drawable of at least one pixel.");
}

void PicturePreviewRenderer::setProgressImmediately(float progress, bool) {
    progress_ = target_ = progress;
    // A running renderer sends nothing here, since progress does not alter the picture.
    if (paused_) {
        paused_ = false;
        present();
    }
}

void PicturePreviewRenderer::setPreviewPicture(const QImage& picture) {
    // The same conversion a texture upload makes: 8-bit RGBA, premultiplied.
    QImage converted = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (converted.isNull()) throw std::runtime_error("The desktop picture could not be loaded for the preview.");
    picture_ = std::move(converted);
    if (!paused_) present();
}

void PicturePreviewRenderer::resume(double now) {
    previousTime_ = now;
    paused_ = false;
    // Nothing animates towards the target, so progress jumps to it.
    progress_ = target_;
    present();
}

void PicturePreviewRenderer::setFrameHandler(std::function<void(const QImage&)> handler) {
    onFrame_ = std::move(handler);
    if (!paused_) present();
}

void PicturePreviewRenderer::present() {
    if (onFrame_ && !picture_.isNull()) onFrame_(picture_);
}

}  // namespace snoozle
