#include "platform/RepeatingTimer.h"

#include <QTimer>

#include <chrono>
#include <cmath>

namespace snoozle::platform {
namespace {

class QtRepeatingTimer final : public RepeatingTimer {
public:
    QtRepeatingTimer(double interval, double tolerance, std::function<void()> tick) {
        const auto ms = std::chrono::milliseconds(std::max<long>(1, std::lround(interval * 1000.0)));
        // A tolerance of a few percent is what the coarse timer allows; tighter needs a precise timer.
        timer_.setTimerType(tolerance < interval * 0.05 ? Qt::PreciseTimer : Qt::CoarseTimer);
        timer_.setInterval(ms);
        QObject::connect(&timer_, &QTimer::timeout, std::move(tick));
        timer_.start();
    }

private:
    QTimer timer_;
};

}  // namespace

TimerFactory mainLoopTimers() {
    return [](double interval, double tolerance, std::function<void()> tick) -> std::unique_ptr<RepeatingTimer> {
        return std::make_unique<QtRepeatingTimer>(interval, tolerance, std::move(tick));
    };
}

}  // namespace snoozle::platform
