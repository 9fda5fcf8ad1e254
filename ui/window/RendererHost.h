#pragma once

#include <QPointer>
#include <QQuickItem>

#include <cstdint>

#include "ui/window/PreviewSurface.h"

namespace snoozle::ui {

// A place in the window that shows the shared preview. The preview sits in the host that claimed
// it last: a host claims it when it enters a window (and when it is given its surface there), and
// draws the preview's newest frame over its whole rectangle while it holds it. A host that goes
// away neither pauses the preview nor hands it on.
class RendererHost : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(snoozle::ui::PreviewSurface* surface READ surface WRITE setSurface NOTIFY surfaceChanged)
    Q_PROPERTY(bool holdsPreview READ holdsPreview NOTIFY holdsPreviewChanged)

public:
    explicit RendererHost(QQuickItem* parent = nullptr);
    ~RendererHost() override;

    PreviewSurface* surface() const { return surface_; }
    void setSurface(PreviewSurface* surface);
    bool holdsPreview() const;

    // Takes the preview into this host (nothing outside a window or when it already holds it)
    // and un-pauses a paused renderer.
    Q_INVOKABLE void claim();

signals:
    void surfaceChanged();
    void holdsPreviewChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    QPointer<PreviewSurface> surface_;
    QMetaObject::Connection holderConnection_;
    std::uint64_t serial_ = 0;
};

}  // namespace snoozle::ui
