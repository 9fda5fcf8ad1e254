// The sample player.
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "app/AppController.h"

namespace snoozle {

namespace {

// A tick that arrives 2 seconds late still counts as 0.1 seconds.
constexpr double maxTickStep = 0.1;  // a stalled main thread does not make the sweep jump
constexpr double keyStep = 0.05;

double smoothstep(double x) { return x * x * (3 - 2 * x); }

// Changes the open player's state; the model notifies only when the result differs.
template <typename Change>
void changePlayback(AppUIModel& ui, Change change) {
    // Works on a copy and hands the whole value back through setPlayback, so the model sees one
    // finished change. Nothing happens when no player is open.
    auto playback = ui.playback();
    if (!playback) return;
    change(*playback);
    ui.setPlayback(std::move(playback));
}

}  // namespace

// A mode without a fold style cannot be played and leaves everything as it was. Otherwise the
// sweep state starts afresh at phase 0, heading up, whatever an earlier player left behind.
void AppController::openPlayer(const EffectMode& mode) {
    if (!mode.foldStyle) return;
    const FoldStyle played = *mode.foldStyle;
    track("player_open", played.cardID());
    if (preview_) preview_->setSortingNumbers(false);
    ui_->setPlayback(SamplePlayback(mode, 0, true, false));
    playerPhase_ = 0;
    playerDirection_ = 1;
    // The first wait is half the usual bottom hold: a bottomHold of 0.8 would start the sweep
    // after about 0.4 seconds.
    playerHold_ = played.previewTiming().bottomHold * 0.5;
    if (preview_) {
        preview_->setStyle(played);
        preview_->setProgressImmediately(0, false);
    }
    startPlayerTimer();
}

void AppController::replayPreview() { openPlayer(ui_->inspected().value_or(ui_->selectedMode())); }

void AppController::startPlayerTimer() {
    playerTimer_.reset();
    // Restarts the clock, so the first tick measures from here and not from the last tick of an
    // earlier player.
    playerLastTick_ = now();
    if (!services_.timers) return;
    // The callback holds a QPointer, which turns null when the controller is destroyed, so a late
    // tick does nothing.
    QPointer<AppController> weak(this);
    playerTimer_ = services_.timers(playerTickInterval, 0, [weak] {
        if (weak) weak->tickPlayer();
    });
}

// Advances the player by the time since the last tick. A sorting run takes over completely;
// otherwise a hold is used up first, then the phase moves and its eased value goes to the model
// and the preview.
void AppController::tickPlayer() {
    const double t = now();
    double dt = t - playerLastTick_;
    // Stored before the early returns, so time spent paused or scrubbing is not added up and
    // released as one large step later.
    playerLastTick_ = t;

    const auto& playback = ui_->playback();
    if (!playback || !playback->mode.foldStyle) return;
    dt = std::min(dt, maxTickStep);
    const auto timing = playback->mode.foldStyle->previewTiming();

    // A number-sorting run moves its filing step on instead of the sweep.
    if (playback->refinement) {
        const auto* scene = sortingScene();
        // Only the filing step runs on time. The other steps wait for selectNumbers or
        // fileNumbers.
        if (scene && playback->refinement->step == RefinementSession::Step::filing) {
            auto session = *playback->refinement;
            session.advance(dt, scene->layout);
            showRefinement(session);
        }
        return;
    }

    if (!playback->isPlaying || playback->isScrubbing) return;
    // A hold uses up whole ticks. With 0.03 left and a dt of 0.05 it drops to -0.02, and the sweep
    // moves on the next tick; the excess is not carried over.
    if (playerHold_ > 0) {
        playerHold_ -= dt;
        return;
    }
    // The phase is linear, and timing.sweep is the seconds for one full pass. A sweep of 2 with a
    // dt of 0.1 moves it by 0.05. Each end is clamped, reverses the direction and starts its own
    // hold.
    playerPhase_ += dt * playerDirection_ / timing.sweep;
    if (playerPhase_ >= 1) {
        playerPhase_ = 1;
        playerDirection_ = -1;
        playerHold_ = timing.topHold;
    } else if (playerPhase_ <= 0) {
        playerPhase_ = 0;
        playerDirection_ = 1;
        playerHold_ = timing.bottomHold;
    }
    const double progress = smoothstep(playerPhase_);
    changePlayback(*ui_, [progress](SamplePlayback& shown) { shown.progress = progress; });
    if (preview_) {
        preview_->setTarget(static_cast<float>(progress));
        if (preview_->isPaused()) preview_->resume(t);
    }
}

void AppController::togglePlayback() {
    if (!ui_->playback()) return;
    changePlayback(*ui_, [](SamplePlayback& shown) { shown.isPlaying = !shown.isPlaying; });
    // Without this, resuming would count the time since the last tick as playing time.
    playerLastTick_ = now();
}

void AppController::scrub(double progress, bool ended) {
    if (!ui_->playback()) return;
    // Read before the flag changes, so the first call of a drag counts as a jump and only later
    // calls as continuing.
    const bool continuing = ui_->playback()->isScrubbing;
    changePlayback(*ui_, [ended](SamplePlayback& shown) { shown.isScrubbing = !ended; });
    setPlayerProgress(progress, continuing);
    if (ended) {
        // Letting go drops any remaining hold, so a playing sweep goes on from the released point
        // at the next tick.
        playerHold_ = 0;
        playerLastTick_ = now();
    }
}

// Rewinds without touching isPlaying, so a paused player returns to the start and stays paused.
void AppController::restartPlayback() {
    if (!ui_->playback()) return;
    playerDirection_ = 1;
    playerHold_ = 0;
    setPlayerProgress(0, false);
}

// Sets the progress and the phase together, so the next tick agrees with what is shown. The clamp
// also keeps the asin argument within -1 to 1; outside that range the phase would be NaN. Progress
// 0, 0.5 and 1 map to phase 0, 0.5 and 1.
void AppController::setPlayerProgress(double progress, bool continuingDrag) {
    if (!ui_->playback()) return;
    const double p = std::clamp(progress, 0.0, 1.0);
    // The inverse of the smoothstep, so the sweep continues from here without a jump.
    playerPhase_ = 0.5 + std::sin(std::asin(1 - 2 * p) / -3);
    changePlayback(*ui_, [p](SamplePlayback& shown) { shown.progress = p; });
    if (!preview_) return;
    // This style jumps straight to the new position, except during a drag, where it follows a
    // target like the others.
    if (preview_->style().rawValue() == "Curtains V3" && !continuingDrag) {
        preview_->setProgressImmediately(static_cast<float>(p), false);
    } else {
        preview_->setTarget(static_cast<float>(p));
        if (preview_->isPaused()) preview_->resume(now());
    }
}

// The playback must be cleared before updateStylePreview, which returns early while a player is
// open. The timer is dropped even when there is nothing to close.
void AppController::closePlayer() {
    playerTimer_.reset();
    if (!ui_->playback()) return;
    if (preview_) preview_->setSortingNumbers(false);
    ui_->setPlayback(std::nullopt);
    applyPendingCatalog();
    updateStylePreview(false);
}

// Returns true when the key was used and false when it is left to the caller.
bool AppController::handlePlayerKey(const QKeyEvent& event) {
    const auto& playback = ui_->playback();
    if (!playback) return false;
    // A number-sorting run answers Escape, Return and the dial numbers, and nothing else.
    if (playback->refinement) {
        // Tested before the modifiers, so Escape closes the player even with Control or Alt held.
        if (event.key() == Qt::Key_Escape) {
            closePlayer();
            return true;
        }
        if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        if ((event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
            playback->refinement->step == RefinementSession::Step::finding) {
            selectNumbers(std::nullopt);
            return true;
        }
        // The key's digit, whatever Shift makes of it.
        bool isNumber = false;
        const int n = event.key() >= Qt::Key_0 && event.key() <= Qt::Key_9 ? (isNumber = true, event.key() - Qt::Key_0)
                                                                            : event.text().toInt(&isNumber);
        const auto* scene = sortingScene();
        // With four bins, 1 to 4 are accepted and passed on as bins 0 to 3. A 0 parses as a number
        // but is refused.
        if (!isNumber || n < 1 || !scene || n > int(scene->layout.bins.size())) return false;
        fileNumbers(n - 1);
        return true;
    }
    switch (event.key()) {
    case Qt::Key_R:
        restartPlayback();
        return true;
    case Qt::Key_Space:
        togglePlayback();
        return true;
    case Qt::Key_Escape:
        closePlayer();
        return true;
    case Qt::Key_Left:
        // May go below zero, as from 0.03 to -0.02; setPlayerProgress clamps it. Passing true
        // makes each key press a finished scrub.
        scrub(playback->progress - keyStep, true);
        return true;
    case Qt::Key_Right:
        scrub(playback->progress + keyStep, true);
        return true;
    default:
        return false;
    }
}

const RefinementScene* AppController::sortingScene() const { return preview_ ? preview_->refinementScene() : nullptr; }

// Stores the session and copies its progress to the playback and the preview, so all three agree.
void AppController::showRefinement(const RefinementSession& session) {
    if (!ui_->playback()) return;
    changePlayback(*ui_, [&session](SamplePlayback& shown) {
        shown.refinement = session;
        shown.progress = session.progress;
    });
    if (preview_) preview_->setProgressImmediately(session.progress, false);
}

// No selectable style is "Severance", so in this program a run never starts.
void AppController::startSorting() {
    const auto& playback = ui_->playback();
    if (!playback || !playback->mode.foldStyle || playback->mode.foldStyle->rawValue() != "Severance") return;
    const auto* scene = sortingScene();
    // A scene exists only when preview_ does, so preview_ needs no test below. The empty test
    // guards front().
    if (!scene || scene->layout.sorts.empty()) return;
    preview_->setSortingNumbers(false);
    const float found = scene->layout.sorts.front().find;
    preview_->setProgressImmediately(found, false);
    preview_->setSortingNumbers(true);
    changePlayback(*ui_, [](SamplePlayback& shown) { shown.isPlaying = false; });
    showRefinement(RefinementSession{RefinementSession::Step::finding, 0, found, false});
}

// No stroke means the selection is accepted untested, as Return does. A hit moves from finding to
// choosing and jumps to the sort's fenced position; a miss only sets the flag. In any other step
// the session is shown unchanged.
void AppController::selectNumbers(const std::optional<std::vector<std::array<float, 2>>>& stroke) {
    const auto& playback = ui_->playback();
    const auto* scene = sortingScene();
    if (!playback || !playback->refinement || !scene) return;
    auto session = *playback->refinement;
    if (session.step == RefinementSession::Step::finding && session.index >= 0 &&
        session.index < int(scene->layout.sorts.size())) {
        const auto& sort = scene->layout.sorts[std::size_t(session.index)];
        std::vector<LayoutPoint> points;
        if (stroke)
            for (const auto& p : *stroke) points.push_back({p[0], p[1]});
        if (!stroke || sort.containsSelection(points)) {
            session.step = RefinementSession::Step::choosing;
            session.missed = false;
            session.progress = sort.fenced;
        } else {
            session.missed = true;
        }
    }
    showRefinement(session);
}

// Takes a zero-based bin. The right one starts the filing step, which tickPlayer then advances; a
// wrong one marks a miss and stays in choosing, so another bin can be tried.
void AppController::fileNumbers(int bin) {
    const auto& playback = ui_->playback();
    const auto* scene = sortingScene();
    if (!playback || !playback->refinement || !scene) return;
    auto session = *playback->refinement;
    if (session.step == RefinementSession::Step::choosing && session.index >= 0 &&
        session.index < int(scene->layout.sorts.size())) {
        if (bin == scene->layout.sorts[std::size_t(session.index)].bin) {
            session.step = RefinementSession::Step::filing;
            session.missed = false;
        } else {
            session.missed = true;
        }
    }
    showRefinement(session);
}

}  // namespace snoozle
