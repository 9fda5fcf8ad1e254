/*
 * Collects mouse points in item coordinates and reports them as layout-space signals when the
 * button is released. The current step decides the meaning of a gesture: while finding, the points
 * form a stroke; while choosing, only the release point counts; in other steps nothing is emitted.
 * The field never advances the run itself but waits for a new sorting value from outside.
 * Assistive technologies reach the same signals through defaultAction().
 */
#include "ui/player/RefinementField.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include "ui/player/ItemAccessible.h"

namespace snoozle::ui {

using Step = SortingState::Step;

RefinementField::RefinementField(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setAntialiasing(true);
}

void RefinementField::setSorting(const QVariant& value) {
    if (value == sortingValue_) return;
    sortingValue_ = value;
    // A value that does not parse leaves no state, after which drags record and emit nothing and
    // the instruction is empty.
    state_ = SortingState::fromVariant(value);
    emit sortingChanged();
    // The instruction is the element's accessible value, so a new state is announced as a value
    // change, but only while an assistive technology is listening.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, instruction());
        QAccessible::updateAccessibility(&event);
    }
}

QString RefinementField::instruction() const { return state_ ? RefinementRules::instruction(*state_) : QString(); }

void RefinementField::paint(QPainter* painter) {
    if (fence_.empty()) return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(QColor::fromRgbF(1, 0.8f, 0.48f), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // A polyline needs two points, so a fresh press is drawn as a single dot.
    if (fence_.size() == 1) painter->drawPoint(fence_.front());
    else painter->drawPolyline(QPolygonF(QList<QPointF>(fence_.begin(), fence_.end())));
}

void RefinementField::dragTo(QPointF point) {
    // Points are added only while finding, yet the existing lasso is left in place if the step
    // changes during a drag.
    if (!state_ || state_->step != Step::finding) return;
    if (!RefinementRules::recordsPoint(fence_, point)) return;
    fence_.push_back(point);
    update();
}

void RefinementField::endDrag(QPointF point) {
    const QSizeF size(width(), height());
    if (state_ && size.width() > 0 && size.height() > 0) {
        if (state_->step == Step::choosing) {
            // toLayout() gives nothing only for an empty size, which is ruled out above, so the
            // result can be dereferenced here and in the lambda below.
            const auto at = RefinementRules::toLayout(point, size, state_->aspect);
            if (const auto bin = RefinementRules::binAt(*state_, *at)) emit filed(*bin);
        } else if (state_->step == Step::finding) {
            QVariantList stroke;
            auto add = [&](QPointF p) {
                const auto at = RefinementRules::toLayout(p, size, state_->aspect);
                stroke.append(QVariant(QVariantList{(*at)[0], (*at)[1]}));
            };
            // Recorded points are converted at release, with the size and aspect of that moment.
            for (const QPointF& p : fence_) add(p);
            // The release point is added without the minimum distance check, so the stroke is
            // never empty; a plain click usually gives two nearly equal points.
            add(point);
            emit selected(stroke);
        }
    }
    // Runs for every release, whatever the step or size, so no lasso is carried over into the next
    // drag.
    fence_.clear();
    update();
}

void RefinementField::mousePressEvent(QMouseEvent* event) {
    // Accepting the press makes the item the mouse grabber; otherwise the moves and the release
    // would not arrive.
    event->accept();
    dragTo(event->position());
}

void RefinementField::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    dragTo(event->position());
}

void RefinementField::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    endDrag(event->position());
}

void RefinementField::defaultAction() {
    if (!state_) return;
    if (state_->step == Step::choosing) {
        // Files into the bin the run expects, so this path cannot miss; without a current bin
        // nothing is emitted.
        if (const auto bin = RefinementRules::currentBin(*state_)) emit filed(*bin);
    } else if (state_->step == Step::finding) {
        // The invalid variant stands for the current set, as there is no stroke to test.
        emit selected(QVariant());
    }
}

namespace {

// The field for assistive technologies: one element whose value is the instruction and whose
// default action selects or files the current set.
class FieldAccessible final : public ItemAccessible<RefinementField>, public QAccessibleActionInterface {
public:
    using ItemAccessible::ItemAccessible;

    QAccessible::Role role() const override { return QAccessible::Canvas; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = !item()->isVisible();
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return QStringLiteral("Number sorting field");
        if (t == QAccessible::Value) return item()->instruction();
        return {};
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast picks the action base before the conversion to void*; with two base classes, a
        // plain this could carry the wrong address.
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return QAccessibleObject::interface_cast(type);
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) item()->defaultAction();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* fieldFactory(const QString&, QObject* object) {
    // Decided by the object's type, not by the class name passed in; null leaves other objects to
    // other factories.
    if (auto* field = qobject_cast<RefinementField*>(object)) return new FieldAccessible(field);
    return nullptr;
}

}  // namespace

void installRefinementAccessibility() { QAccessible::installFactory(&fieldFactory); }

}  // namespace snoozle::ui
