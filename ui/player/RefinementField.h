#pragma once

#include <QPointF>
#include <QQuickPaintedItem>
#include <QVariant>

#include <optional>
#include <vector>

#include "ui/player/RefinementRules.h"

namespace snoozle::ui {

// The number-sorting field's overlay, as large as the fitted scene: it draws the lasso being
// traced while the user looks for a set, and turns drags and clicks into layout-space strokes and
// dial picks. The run's state comes from outside (`sorting`, a SortingState map); the lasso is the
// field's own and outlives changes of that state until the next drag ends.
class RefinementField : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QVariant sorting READ sorting WRITE setSorting NOTIFY sortingChanged)
    Q_PROPERTY(QString instruction READ instruction NOTIFY sortingChanged)

public:
    explicit RefinementField(QQuickItem* parent = nullptr);

    QVariant sorting() const { return sortingValue_; }
    void setSorting(const QVariant& value);
    QString instruction() const;
    const std::vector<QPointF>& fence() const { return fence_; }

    // The assistive technologies' default action: selects the current set while finding, files it
    // into its own dial while choosing.
    Q_INVOKABLE void defaultAction();

    void paint(QPainter* painter) override;

signals:
    void sortingChanged();
    // A finished lasso or click while finding: a list of [x, y] layout points, or null for "the
    // current set".
    void selected(const QVariant& stroke);
    // A dial picked while choosing.
    void filed(int bin);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dragTo(QPointF point);
    void endDrag(QPointF point);

    QVariant sortingValue_;
    std::optional<SortingState> state_;
    std::vector<QPointF> fence_;
};

// Makes the field known to assistive technologies as "Number sorting field" whose value is the
// instruction. Called before the first window exists.
void installRefinementAccessibility();

}  // namespace snoozle::ui
