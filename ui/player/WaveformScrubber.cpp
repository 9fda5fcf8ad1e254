/*
 * Draws the player's waveform as a seekable progress bar and turns pointer, accessibility and step
 * input into position requests. None of these inputs changes the stored progress: each emits
 * scrubbed, and the playhead moves once the receiver writes the value back through setProgress.
 * Setters store the value, then signal, then ask for a repaint, and paint works everything out
 * again from the current fields, size and clock. The timer only requests repaints, and the clock
 * is one slot shared by all scrubbers.
 */
#include "ui/player/WaveformScrubber.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

#include "ui/player/ItemAccessible.h"
#include "ui/player/PlayerRules.h"
#include "ui/window/Theme.h"

namespace snoozle::ui {

namespace {

// Built on the first call, so it can be used however early that comes. The function stays empty
// until setClock fills it.
WaveformScrubber::Clock& clockSlot() {
    static WaveformScrubber::Clock clock;
    return clock;
}

constexpr double referenceDateOffset = 978307200.0;  // 1 January 2001 in Unix seconds


}  // namespace

WaveformScrubber::WaveformScrubber(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // Only a left press reaches the handlers below. With hover left off, moves arrive only while
    // that button is held.
    setAcceptedMouseButtons(Qt::LeftButton);
    setAntialiasing(true);
    // Integer division gives 33, so the interval is 34 ms, about 29.4 ticks a second. At 33 ms it
    // would be about 30.3, above the limit of 30.
    timer_.setInterval(1000 / 30 + 1);
    connect(&timer_, &QTimer::timeout, this, [this] { update(); });
}

// Requests no repaint: a scrubber at rest shows the new time base at its next paint, for whatever
// reason that comes.
void WaveformScrubber::setClock(Clock clock) { clockSlot() = std::move(clock); }

double WaveformScrubber::now() {
    // Calling an empty std::function throws, hence the test. The wall clock is read in
    // milliseconds and shifted: 978307201500 ms gives 1.5.
    if (clockSlot()) return clockSlot()();
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000 - referenceDateOffset;
}

// The value is stored as given, without clamping. The equality test ends the loop when a receiver
// of progressChanged writes the same value back.
void WaveformScrubber::setProgress(double progress) {
    if (progress == progress_) return;
    progress_ = progress;
    emit progressChanged();
    update();
    // The event is built only while an assistive technology listens, and after the field has
    // changed, so a client that asks back reads the new value.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, progress_);
        QAccessible::updateAccessibility(&event);
    }
}

void WaveformScrubber::setPlaying(bool playing) {
    if (playing == playing_) return;
    playing_ = playing;
    emit playingChanged();
    updateTimer();
    update();
}

void WaveformScrubber::setSeed(qint64 seed) {
    if (seed == seed_) return;
    seed_ = seed;
    emit seedChanged();
    update();
}

void WaveformScrubber::setReduceMotion(bool on) {
    if (on == reduceMotion_) return;
    reduceMotion_ = on;
    emit reduceMotionChanged();
    updateTimer();
    update();
}

// The timer is touched only when its state must change. Calling start on a running timer would
// restart its interval, and animatingChanged would fire without a change. Setting playing under
// Reduce Motion, for instance, leaves run false and emits nothing.
void WaveformScrubber::updateTimer() {
    const bool run = playing_ && !reduceMotion_;
    if (run == timer_.isActive()) return;
    if (run) timer_.start();
    else timer_.stop();
    emit animatingChanged();
}

void WaveformScrubber::paint(QPainter* painter) {
    const double w = width();
    const double h = height();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The fills below ignore the pen, but drawEllipse would outline the knob with it.
    painter->setPen(Qt::NoPen);
    const QColor lit = Theme::primary.toQColor();
    const QColor unlit(101, 108, 120);
    // The bars are computed for each paint and not kept, so a new size, seed or time needs no
    // invalidation beyond a repaint.
    for (const auto& bar : PlayerRules::waveformBars(w, h, progress_, seed_, now(), reduceMotion_)) {
        QPainterPath path;
        path.addRoundedRect(QRectF(bar.x, bar.y, bar.width, bar.height), 2, 2);
        painter->fillPath(path, bar.lit ? lit : unlit);
    }
    // The line is 2 wide and starts at y 4, the centre of the 8 by 8 knob. For px 50 it spans 49
    // to 51 and the knob 46 to 54.
    const double px = PlayerRules::playheadX(w, progress_);
    painter->fillRect(QRectF(px - 1, 4, 2, h - 4), Qt::white);
    painter->setBrush(Qt::white);
    painter->drawEllipse(QRectF(px - 4, 0, 8, 8));
}

// During a drag x may be negative or beyond the width, because the item keeps the mouse grab
// outside its bounds. It is passed on raw together with the width.
void WaveformScrubber::report(double x, bool ended) { emit scrubbed(PlayerRules::scrubValue(x, width()), ended); }

void WaveformScrubber::mousePressEvent(QMouseEvent* event) {
    // Accepting the press makes this item the grabber; an ignored press would bring no moves and
    // no release. The press already seeks, so a plain click reports its position twice, first as
    // ongoing and then as ended.
    event->accept();
    report(event->position().x(), false);
}

void WaveformScrubber::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    report(event->position().x(), false);
}

void WaveformScrubber::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    report(event->position().x(), true);
}

// A direction of 0 or less steps down. The result stays within 0 to 1: from 0.98 a step up gives
// 1, and a further step emits 1 again.
void WaveformScrubber::stepBy(int direction) {
    const double value = direction > 0 ? std::min(progress_ + 0.05, 1.0) : std::max(progress_ - 0.05, 0.0);
    emit scrubbed(value, true);
}

namespace {

// The scrubber for assistive technologies: one slider, "Effect progress", valued "n percent",
// adjustable by ±0.05.
class ScrubberAccessible final : public ItemAccessible<WaveformScrubber>,
                                 public QAccessibleValueInterface,
                                 public QAccessibleActionInterface {
public:
    using ItemAccessible::ItemAccessible;

    QAccessible::Role role() const override { return QAccessible::Slider; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.focusable = true;
        s.invisible = !item()->isVisible();
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return QStringLiteral("Effect progress");
        if (t == QAccessible::Value)
            return QString::number(PlayerRules::percent(item()->progress())) + QStringLiteral(" percent");
        return {};
    }
    // With several base classes each interface has its own address inside the object. The casts
    // pick the right one before the type is lost in void*; a bare this would point at the wrong
    // base.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return QAccessibleObject::interface_cast(type);
    }

    QVariant currentValue() const override { return item()->progress(); }
    // A width of 1 lets the value stand in for x, so it goes through the same rule as a pointer
    // position. A value that does not convert to a number counts as 0.
    void setCurrentValue(const QVariant& value) override {
        emit item()->scrubbed(PlayerRules::scrubValue(value.toDouble(), 1), true);
    }
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.05; }

    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    // Names other than the two offered are ignored.
    void doAction(const QString& name) override {
        if (name == increaseAction()) item()->stepBy(1);
        else if (name == decreaseAction()) item()->stepBy(-1);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Qt asks the installed factories in turn, and null tells it to try another. The returned
// interface is handed to Qt, which manages its lifetime.
QAccessibleInterface* scrubberFactory(const QString&, QObject* object) {
    if (auto* scrubber = qobject_cast<WaveformScrubber*>(object)) return new ScrubberAccessible(scrubber);
    return nullptr;
}

}  // namespace

void installWaveformAccessibility() { QAccessible::installFactory(&scrubberFactory); }

}  // namespace snoozle::ui
