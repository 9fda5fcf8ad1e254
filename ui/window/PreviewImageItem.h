#pragma once

#include <QPointer>
#include <QQuickPaintedItem>

#include "ui/window/PreviewFrames.h"

namespace snoozle::ui {

// Shows the preview renderer's frames, scaled to fill the item (centred, cropped).
class PreviewImageItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(snoozle::ui::PreviewFrames* frames READ frames WRITE setFrames NOTIFY framesChanged)

public:
    explicit PreviewImageItem(QQuickItem* parent = nullptr);

    PreviewFrames* frames() const { return frames_; }
    void setFrames(PreviewFrames* frames);

    void paint(QPainter* painter) override;

signals:
    void framesChanged();

private:
    QPointer<PreviewFrames> frames_;
    QMetaObject::Connection connection_;
};

// Makes the window's QML types known ("Snoozle.Window" 1.0). Once per process.
void registerWindowTypes();

}  // namespace snoozle::ui
