#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace snoozle::ui {

// A critically damped spring of a given response (seconds): the value settles on its target
// without overshoot, keeping its velocity when the target moves.
struct CriticallyDampedSpring {
    double value = 0;
    double velocity = 0;

    // Moves `dt` seconds toward `target`.
    void advance(double target, double response, double dt);
};

// A number that follows its target along a critically damped spring, for QML: set `target` and
// `value` moves toward it, stepped by its own 60 Hz timer while `moving` (or by `advance(dt)`).
// The first target is taken at once; `immediate` makes every change jump.
class SpringValue : public QObject {
    Q_OBJECT
    Q_PROPERTY(double target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(double response READ response WRITE setResponse NOTIFY responseChanged)
    Q_PROPERTY(bool immediate READ immediate WRITE setImmediate NOTIFY immediateChanged)
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    Q_PROPERTY(bool moving READ moving NOTIFY movingChanged)

public:
    explicit SpringValue(QObject* parent = nullptr);

    double target() const { return target_; }
    void setTarget(double target);
    double response() const { return response_; }
    void setResponse(double response);
    bool immediate() const { return immediate_; }
    void setImmediate(bool on);
    double value() const { return spring_.value; }
    bool moving() const { return moving_; }

    Q_INVOKABLE void advance(double dt);

signals:
    void targetChanged();
    void responseChanged();
    void immediateChanged();
    void valueChanged();
    void movingChanged();

private:
    void jump();
    void setMoving(bool on);
    void tick();

    CriticallyDampedSpring spring_;
    double target_ = 0;
    double response_ = 0.25;
    bool immediate_ = false;
    bool hasTarget_ = false;
    bool moving_ = false;
    QTimer timer_;
    QElapsedTimer clock_;
};

}  // namespace snoozle::ui
