/*
 * Shows a shared preview in a Qt Quick item through a scene graph image node. Completion, entering
 * a window and receiving a surface lead to claim(), which makes this host the holder. The surface
 * then requests an update for each new frame, and updatePaintNode() uploads it, or removes the
 * node once another host has taken over.
 */
#include "ui/window/RendererHost.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace snoozle::ui {

RendererHost::RendererHost(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

RendererHost::~RendererHost() = default;

void RendererHost::setSurface(PreviewSurface* surface) {
    if (surface == surface_) return;
    if (holderConnection_) disconnect(holderConnection_);
    surface_ = surface;
    if (surface_) {
        holderConnection_ = connect(surface_, &PreviewSurface::holderChanged, this, &RendererHost::holdsPreviewChanged);
    }
    emit surfaceChanged();
    emit holdsPreviewChanged();
    // A host still being created waits for componentComplete() to claim.
    if (isComponentComplete()) claim();
}

bool RendererHost::holdsPreview() const { return surface_ && surface_->holder() == this; }

void RendererHost::claim() {
    if (!surface_ || !window()) return;
    if (surface_->holder() == this) return;
    serial_ = 0;  // show the newest frame at once
    surface_->setHolder(this);
    update();
    surface_->resumeIfPaused();
}

void RendererHost::componentComplete() {
    QQuickItem::componentComplete();
    claim();
}

void RendererHost::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange && data.window && isComponentComplete()) claim();
}

void RendererHost::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move needs no repaint here, as the scene graph applies the item's position as a
    // transform.
    if (newGeometry.size() == oldGeometry.size()) return;
    if (!holdsPreview()) return;
    update();
    surface_->resumeIfPaused();
}

QSGNode* RendererHost::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    if (!holdsPreview() || !window() || boundingRect().isEmpty()) {
        delete node;
        // The texture went with the node. Without the reset, newTexture() would take the current
        // frame as already uploaded, and the host would stay empty until the next one.
        serial_ = 0;
        return nullptr;
    }
    QSGTexture* fresh = surface_->transport().newTexture(*window(), serial_);
    if (!node) {
        // An image node cannot be drawn without a texture, so none is made before the first frame.
        if (!fresh) return nullptr;
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
    }
    if (fresh) node->setTexture(fresh);  // the node deletes the texture it replaces
    node->setRect(boundingRect());
    // Set on each pass because a new frame can have another size than the last.
    node->setSourceRect(QRectF(QPointF(0, 0), node->texture()->textureSize()));
    return node;
}

}  // namespace snoozle::ui
