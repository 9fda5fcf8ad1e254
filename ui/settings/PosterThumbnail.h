#pragma once

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>

#include "ui/window/PosterImages.h"

namespace snoozle::ui {

// A mode's poster filling the item (aspect kept, overflow cut), clipped to a rounded rectangle;
// a plain rounded fill when the mode has no picture ("PosterThumbnail" in QML).
class PosterThumbnail : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(snoozle::ui::PosterSource* source READ posters WRITE setPosters NOTIFY postersChanged)
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QColor fill READ fill WRITE setFill NOTIFY fillChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)

public:
    explicit PosterThumbnail(QQuickItem* parent = nullptr);

    PosterSource* posters() const { return posters_; }
    void setPosters(PosterSource* posters);
    QString mode() const { return mode_; }
    void setMode(const QString& mode);
    double radius() const { return radius_; }
    void setRadius(double radius);
    QColor fill() const { return fill_; }
    void setFill(const QColor& fill);
    bool hasPicture() const { return !picture_.isNull(); }

    void paint(QPainter* painter) override;

signals:
    void postersChanged();
    void modeChanged();
    void radiusChanged();
    void fillChanged();
    void pictureChanged();

private:
    void reload();

    QPointer<PosterSource> posters_;
    QMetaObject::Connection generation_;
    QString mode_;
    double radius_ = 8;
    QColor fill_;
    QImage picture_;
};

}  // namespace snoozle::ui
