#pragma once

#include <QImage>
#include <QObject>

namespace snoozle::ui {

// The preview renderer's newest frame, for the views that show it. Main thread only.
class PreviewFrames final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSize frameSize READ frameSize NOTIFY frameChanged)

public:
    using QObject::QObject;

    const QImage& frame() const { return frame_; }
    QSize frameSize() const { return frame_.size(); }
    void setFrame(const QImage& frame) {
        frame_ = frame;
        emit frameChanged();
    }

signals:
    void frameChanged();

private:
    QImage frame_;
};

}  // namespace snoozle::ui
