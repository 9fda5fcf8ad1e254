#include "render/FoldView.h"

#include <QTimer>

namespace snoozle {

void FoldView::setPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (paused) {
        if (!ticking_) {
            timer_.reset();
            return;
        }
        // A timer is not destroyed from inside its own tick: let the event loop drop it.
        stopped_ = std::move(timer_);
        QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.lock()) stopped_.reset();
        });
    } else if (timers_) {
        timer_ = timers_(1.0 / 60.0, 0.0, [this] {
            if (paused_) return;
            ticking_ = true;
            drawFrame();
            ticking_ = false;
        });
    }
}

}  // namespace snoozle
