/*
 * Computes and paints a side view of the lid, and wraps it as a Qt Quick item. The static part
 * keeps no state: geometry turns size and angles into points, and paint draws from those alone,
 * back to front. The item holds the two angles and the label font, and its setters signal and
 * request a repaint. Both angles also feed the accessible text, so each announces that too.
 */
#include "ui/settings/LidDiagram.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/settings/LidResponse.h"
#include "ui/window/Theme.h"

namespace snoozle::ui {

namespace {

QColor rgb(int r, int g, int b) { return QColor::fromRgb(r, g, b); }

// Settles ties before formatting: 96.5 reads 97, as it does in LidResponse::degreesText.
double wholeDegrees(double degrees) { return std::round(degrees); }

}  // namespace

// The sine is subtracted because y grows downward. From (68, 106), 90 degrees at distance 10 gives
// (68, 96), and 0 degrees points right along the base.
QPointF LidDiagram::pointAt(QPointF hinge, double degrees, double distance) {
    const double radians = degrees * std::numbers::pi / 180;
    return {hinge.x() + distance * std::cos(radians), hinge.y() - distance * std::sin(radians)};
}

// For 200 by 120 the hinge is (68, 106), the length min(100, 90) = 90, the wedge radius 52.2 and
// the base end 68 + min(103.5, 116) = 171.5.
LidDiagram::Geometry LidDiagram::geometry(double width, double height, double angle, double startAngle) {
    Geometry g;
    g.hinge = QPointF(0.34 * width, height - 14);
    // A height below 30 would make the length negative and flip the lid through the hinge; it
    // becomes 0 instead.
    g.length = std::max(0.0, std::min(0.5 * width, height - 30));
    g.wedgeRadius = 0.58 * g.length;
    // The cap of 0.58 of the width keeps the base end at or before 0.92 of it, since the hinge
    // sits at 0.34.
    g.baseEnd = QPointF(g.hinge.x() + std::min(1.15 * g.length, 0.58 * width), g.hinge.y());
    g.lidEnd = pointAt(g.hinge, angle, g.length);
    g.markerEnd = pointAt(g.hinge, startAngle, 0.95 * g.length);
    const QPointF label = pointAt(g.hinge, startAngle, 0.95 * g.length + 10);
    // At width 200 and height 120, a start angle of 150 puts the label at about x -14.7, which
    // becomes 28. Below a width of 56 the two limits cross and 28 wins.
    g.labelAnchor = QPointF(std::max(28.0, std::min(label.x(), width - 28)), label.y());
    return g;
}

QString LidDiagram::markerLabel(double startAngle) {
    return LidResponse::degreesText(startAngle) + QCoreApplication::translate("LidDiagram", " start");
}

// Both numbers go in through one arg call, so a translation may swap the order of %1 and %2.
QString LidDiagram::accessibleText(double angle, double startAngle) {
    return QCoreApplication::translate("LidDiagram", "Lid at %1 degrees. The effect starts below %2 degrees.")
        .arg(QString::number(wholeDegrees(angle), 'f', 0), QString::number(wholeDegrees(startAngle), 'f', 0));
}

void LidDiagram::paint(QPainter& painter, double width, double height, double angle, double startAngle,
                       const QFont& labelFont) {
    const Geometry g = geometry(width, height, angle, startAngle);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    // The opening wedge and its arc.
    const QRectF circle(g.hinge.x() - g.wedgeRadius, g.hinge.y() - g.wedgeRadius, 2 * g.wedgeRadius,
                        2 * g.wedgeRadius);
    // Starting at the hinge makes arcTo add the first radius, and closing adds the second. Qt's
    // arc angles run counter-clockwise from the right, as in pointAt.
    QPainterPath wedge(g.hinge);
    wedge.arcTo(circle, 0, angle);
    wedge.closeSubpath();
    QColor wedgeFill = rgb(100, 112, 132);
    wedgeFill.setAlphaF(0.16f);
    painter.fillPath(wedge, wedgeFill);
    QPainterPath arc;
    // Moving to the arc's start first leaves out the radius, so only the curve is stroked.
    arc.arcMoveTo(circle, 0);
    arc.arcTo(circle, 0, angle);
    painter.strokePath(arc, QPen(rgb(141, 151, 167), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));

    // The start marker, dashed 2 on 4 off (dash lengths are in pen widths).
    QPen marker(rgb(116, 123, 135), 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // The flat cap matters here: round or square caps would lengthen each dash and shrink the
    // gaps.
    marker.setDashPattern({1, 2});
    marker.setMiterLimit(10);
    painter.setPen(marker);
    painter.drawLine(g.hinge, g.markerEnd);

    // Its label, bottom-centred on the anchor.
    painter.setFont(labelFont);
    painter.setPen(Theme::tertiary.toQColor());
    const QString label = markerLabel(startAngle);
    const QFontMetricsF metrics(labelFont);
    const double labelWidth = metrics.horizontalAdvance(label);
    // drawText takes the baseline, so the descent is subtracted to rest the text's bottom on the
    // anchor.
    painter.drawText(QPointF(g.labelAnchor.x() - labelWidth / 2, g.labelAnchor.y() - metrics.descent()), label);

    // Base, lid and hinge.
    const QPen bar(Theme::primary.toQColor(), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(bar);
    // Drawn after the marker to cover its inner end. The hinge disc comes last and hides where the
    // bars meet.
    painter.drawLine(g.hinge, g.baseEnd);
    painter.drawLine(g.hinge, g.lidEnd);
    // Otherwise the 7 wide bar pen would outline the disc and enlarge it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(rgb(169, 178, 191));
    painter.drawEllipse(g.hinge, 5, 5);
    painter.restore();
}

LidDiagramItem::LidDiagramItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setOpaquePainting(false);
    // A pixel size keeps the default label in proportion to the fixed margins, whatever the
    // screen's font resolution.
    labelFont_.setPixelSize(11);
}

void LidDiagramItem::setAngle(double angle) {
    if (angle == angle_) return;
    angle_ = angle;
    emit angleChanged();
    emit accessibleTextChanged();
    update();
}

void LidDiagramItem::setStartAngle(double angle) {
    if (angle == startAngle_) return;
    startAngle_ = angle;
    emit startAngleChanged();
    emit accessibleTextChanged();
    update();
}

void LidDiagramItem::setLabelFont(const QFont& font) {
    if (font == labelFont_) return;
    labelFont_ = font;
    emit labelFontChanged();
    update();
}

QString LidDiagramItem::accessibleText() const { return LidDiagram::accessibleText(angle_, startAngle_); }

void LidDiagramItem::paint(QPainter* painter) {
    LidDiagram::paint(*painter, width(), height(), angle_, startAngle_, labelFont_);
}

}  // namespace snoozle::ui
