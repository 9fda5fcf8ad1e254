/*
 * Passes word of new frames from the renderer to the host that currently holds the preview; other
 * hosts are not updated. The renderer is not owned and must outlive this object, whose destructor
 * detaches the transport from it.
 */
#include "ui/window/PreviewSurface.h"

#include "app/PreviewRenderer.h"
#include "ui/window/RendererHost.h"

namespace snoozle::ui {

PreviewSurface::PreviewSurface(PreviewRenderer* renderer, std::unique_ptr<PreviewTransport> transport, Clock clock,
                               QObject* parent)
    : QObject(parent), renderer_(renderer), transport_(std::move(transport)), clock_(std::move(clock)) {
    if (!transport_) transport_ = std::make_unique<ReadbackTransport>();
    if (renderer_) {
        // The guarded pointer makes the callback do nothing once the surface is gone.
        QPointer<PreviewSurface> self(this);
        transport_->attach(*renderer_, [self] {
            if (self && self->holder_) self->holder_->update();
        });
    }
}

PreviewSurface::~PreviewSurface() {
    if (renderer_) transport_->detach(*renderer_);
}

RendererHost* PreviewSurface::holder() const { return holder_.data(); }

void PreviewSurface::setHolder(RendererHost* host) {
    if (holder_ == host) return;
    RendererHost* previous = holder_;
    holder_ = host;
    // The former holder is updated after `holder_` has changed, so its next paint pass sees that
    // it lost the preview and drops its node.
    if (previous) previous->update();
    emit holderChanged();
}

void PreviewSurface::resumeIfPaused() {
    if (!renderer_ || !renderer_->isPaused()) return;
    renderer_->resume(clock_ ? clock_() : 0.0);
}

}  // namespace snoozle::ui
