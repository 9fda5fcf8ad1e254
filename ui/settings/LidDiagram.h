#pragma once

#include <QFont>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QString>

class QPainter;

namespace snoozle::ui {

// The lid seen from the side: base and lid from the hinge, the opening wedge, and a dashed marker
// at the start angle with its label. Angles in degrees from the base, counter-clockwise on screen.
struct LidDiagram {
    struct Geometry {
        QPointF hinge;
        double length = 0;        // the lid
        double wedgeRadius = 0;
        QPointF baseEnd;
        QPointF lidEnd;
        QPointF markerEnd;
        QPointF labelAnchor;      // middle of the label's bottom edge, x clamped into the view
    };

    static Geometry geometry(double width, double height, double angle, double startAngle);
    // The point at `degrees` and `distance` from `hinge`.
    static QPointF pointAt(QPointF hinge, double degrees, double distance);
    // "135° start"
    static QString markerLabel(double startAngle);
    // "Lid at 96 degrees. The effect starts below 135 degrees."
    static QString accessibleText(double angle, double startAngle);

    // Draws into a transparent area of the given size.
    static void paint(QPainter& painter, double width, double height, double angle, double startAngle,
                      const QFont& labelFont);
};

// The diagram as a Qt Quick item ("LidDiagram" in QML).
class LidDiagramItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(double angle READ angle WRITE setAngle NOTIFY angleChanged)
    Q_PROPERTY(double startAngle READ startAngle WRITE setStartAngle NOTIFY startAngleChanged)
    Q_PROPERTY(QFont labelFont READ labelFont WRITE setLabelFont NOTIFY labelFontChanged)
    Q_PROPERTY(QString accessibleText READ accessibleText NOTIFY accessibleTextChanged)

public:
    explicit LidDiagramItem(QQuickItem* parent = nullptr);

    double angle() const { return angle_; }
    void setAngle(double angle);
    double startAngle() const { return startAngle_; }
    void setStartAngle(double angle);
    QFont labelFont() const { return labelFont_; }
    void setLabelFont(const QFont& font);
    QString accessibleText() const;

    void paint(QPainter* painter) override;

signals:
    void angleChanged();
    void startAngleChanged();
    void labelFontChanged();
    void accessibleTextChanged();

private:
    double angle_ = 140;
    double startAngle_ = 135;
    QFont labelFont_;
};

}  // namespace snoozle::ui
