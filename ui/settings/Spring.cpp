/*
 * Moves a number to its target with the exact solution of a critically damped spring, so accuracy
 * does not depend on the step length. A new target either jumps or starts the timer; each tick
 * measures the elapsed time and advances the spring until it is close enough, when a jump lands it
 * on the target and stops the timer. Manual advances take the same path and do nothing at rest.
 */
#include "ui/settings/Spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace snoozle::ui {

void CriticallyDampedSpring::advance(double target, double response, double dt) {
    if (!(dt > 0)) return;
    if (!(response > 0) || !std::isfinite(target)) {
        value = target;
        velocity = 0;
        return;
    }
    const double omega = 2 * std::numbers::pi / response;
    const double offset = value - target;
    // The distance to the target follows (offset + b t) e^(-omega t); this b makes its slope at t
    // = 0 equal the current velocity, so a moved target causes no jerk in speed.
    const double b = velocity + omega * offset;
    const double decay = std::exp(-omega * dt);
    value = target + (offset + b * dt) * decay;
    velocity = (b - omega * (offset + b * dt)) * decay;
}

SpringValue::SpringValue(QObject* parent) : QObject(parent) {
    timer_.setInterval(16);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SpringValue::tick);
}

void SpringValue::tick() {
    // A stalled event loop moves the spring by at most a tenth of a second.
    const double dt = std::min(clock_.restart() / 1000.0, 0.1);
    advance(dt);
}

void SpringValue::setTarget(double target) {
    if (hasTarget_ && target == target_) return;
    target_ = target;
    emit targetChanged();
    // The first target has no earlier position to glide from, and a non-finite one would never
    // pass the arrival test in advance().
    if (!hasTarget_ || immediate_ || !std::isfinite(target)) {
        hasTarget_ = true;
        jump();
        return;
    }
    setMoving(true);
}

void SpringValue::setResponse(double response) {
    if (response == response_) return;
    response_ = response;
    emit responseChanged();
}

void SpringValue::setImmediate(bool on) {
    if (on == immediate_) return;
    immediate_ = on;
    emit immediateChanged();
    if (on && hasTarget_) jump();
}

void SpringValue::advance(double dt) {
    if (!moving_) return;
    spring_.advance(target_, response_, dt);
    // Within a thousandth of a degree and nearly still: arrived.
    if (std::abs(spring_.value - target_) < 1e-3 && std::abs(spring_.velocity) < 1e-2) {
        // Lands exactly on the target and emits valueChanged itself where needed, hence the
        // return.
        jump();
        return;
    }
    emit valueChanged();
}

void SpringValue::jump() {
    const bool changed = spring_.value != target_;
    spring_.value = target_;
    spring_.velocity = 0;
    if (changed) emit valueChanged();
    setMoving(false);
}

void SpringValue::setMoving(bool on) {
    // A new target during motion stops here, so the clock keeps running and no elapsed time is
    // lost.
    if (on == moving_) return;
    moving_ = on;
    if (on) {
        clock_.start();
        timer_.start();
    } else {
        timer_.stop();
    }
    emit movingChanged();
}

}  // namespace snoozle::ui
