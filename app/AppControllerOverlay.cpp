// The overlay capture session: the prepared engine and filter, the start sequence, the first
// frame, failures and the teardown.
#include <QPointer>

#include <exception>
#include <string>

#include "app/AppController.h"
#include "app/MainThread.h"
#include "platform/Log.h"
#include "render/RendererError.h"

namespace snoozle {

namespace {

// Runs the capture session that draws the effect over the built-in display. prepareOverlay() makes
// an engine and a filter as pending results; beginCapture() ties them to an OverlayStart, which
// then passes through startSession(), sessionHasEngine() and startStream(), with one pass through
// retryStream() on failure, to streamStarted(). There the controller takes over the capture, panel
// and renderer, and firstFrameRendered() sets the effect in motion. stopCapture() can end it at
// any step: it raises generation_ and marks the start cancelled, and late callbacks check these
// before they act.
constexpr const char* noBuiltInDisplayText = "Open the laptop's built-in display to use the effect.";

// Rethrowing lets the catch clauses sort the error by type; RendererError comes before
// std::exception so that its own description is used.
std::string messageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const RendererError& rendererError) {
        return rendererError.localizedDescription();
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "An unknown error occurred.";
    }
}

}  // namespace

// The state of one run of the start sequence. `cancelled` is set by stopCapture(); every step
// also checks the generation it started with.
struct AppController::OverlayStart {
    bool cancelled = false;
    // Copied from generation_ at the start; a difference later means that this run was stopped or
    // replaced.
    int generation = 0;
    std::uint32_t displayID = 0;
    OverlayScreen screen;
    std::shared_ptr<PendingResult<std::shared_ptr<OverlayEngine>>> engine;
    std::shared_ptr<PendingResult<DesktopCapture::ContentFilter>> filter;
    std::shared_ptr<OverlayCapture> capture;
    std::unique_ptr<OverlayPanel> panel;
    // Declared after the panel, so it is destroyed first; it is made from that panel.
    std::unique_ptr<OverlayRenderer> renderer;
    int width = 0;
    int height = 0;
};

// ---- what the session prepares ahead --------------------------------------------------------

std::optional<OverlayScreen> AppController::builtInScreen() const {
    if (!services_.overlay) return std::nullopt;
    return services_.overlay->builtInScreen();
}

OverlayLevel AppController::overlayWindowLevel() const {
    // Uses the shown style, so a random pick can change the level; applyOverlayWindowLevel() has
    // to be called after such a change.
    const FoldStyle shown = shownStyle();
    const bool coversMenuBar = shown.kind() == FoldStyle::Case::published || shown.rawValue() == "Spectral" ||
                               shown.catalogFragment().has_value();
    return coversMenuBar ? OverlayLevel::aboveMenuBar : OverlayLevel::aboveDock;
}

std::optional<std::uint32_t> AppController::preparedFilterDisplay() const {
    if (!preparedFilter_) return std::nullopt;
    return preparedFilter_->displayID;
}

void AppController::prepareOverlay() {
    if (!services_.overlay || !enabled_ || isUIPreview_ || sleeping_ || !sessionIsActive_) return;
    const auto screen = builtInScreen();
    if (!screen) return;
    const std::uint32_t displayID = screen->displayID;
    const std::shared_ptr<OverlayServices> overlay = services_.overlay;

    // One engine is kept across sessions until cancelPreparedOverlay(), while the filter below is
    // replaced when the display differs.
    if (!preparedEngine_) {
        auto task = std::make_shared<PendingResult<std::shared_ptr<OverlayEngine>>>();
        auto build = [task, overlay] {
            std::shared_ptr<OverlayEngine> engine;
            std::exception_ptr error;
            // A cancelled build skips making the engine but still settles the result, so those
            // waiting on it are told.
            if (task->isCancelled()) {
                error = std::make_exception_ptr(PendingResult<std::shared_ptr<OverlayEngine>>::Cancelled());
            } else {
                try {
                    engine = overlay->makeEngine();
                    if (!engine) throw RendererError::unavailable();
                } catch (...) {
                    error = std::current_exception();
                }
            }
            // The build may run in the background; its result is handed over on the main thread,
            // like the filter's.
            postToMainThread([task, engine, error] {
                if (error) {
                    task->reject(error);
                } else {
                    task->resolve(engine);
                }
            });
        };
        preparedEngine_ = task;
        if (services_.runInBackground) {
            services_.runInBackground(std::move(build));
        } else {
            build();
        }
    }

    if (preparedFilter_ && preparedFilter_->displayID == displayID) return;
    // A filter belongs to one display: one made for display 1 is dropped when the built-in screen
    // now has ID 2.
    if (preparedFilter_) preparedFilter_->task->cancel();
    preparedFilter_.reset();

    const std::uint32_t mainWindowID = mainWindow_ ? mainWindow_->windowNumber() : 0;
    auto task = std::make_shared<PendingResult<DesktopCapture::ContentFilter>>();
    postToMainThread([task, overlay, displayID, mainWindowID] {
        if (task->isCancelled()) {
            task->reject(std::make_exception_ptr(PendingResult<DesktopCapture::ContentFilter>::Cancelled()));
            return;
        }
        try {
            task->resolve(overlay->makeFilter(displayID, mainWindowID));
        } catch (...) {
            task->reject(std::current_exception());
        }
    });
    preparedFilter_ = PreparedFilter{displayID, std::move(task)};
}

// Leaves the engine in place, as a retry needs a new filter but can keep the engine.
void AppController::cancelPreparedFilter() {
    if (preparedFilter_) preparedFilter_->task->cancel();
    preparedFilter_.reset();
}

void AppController::cancelPreparedOverlay() {
    // Dropping the engine also drops a failed one, so switching the effect on again builds anew.
    if (preparedEngine_) preparedEngine_->cancel();
    preparedEngine_.reset();
    cancelPreparedFilter();
}

// ---- the start sequence ---------------------------------------------------------------------

void AppController::beginCapture() {
    if (!services_.overlay) return;
    prepareOverlay();
    const auto screen = builtInScreen();
    // prepareOverlay() makes no filter when there is no built-in screen, which ends here as a
    // reported failure.
    if (!screen || !preparedFilter_ || !preparedEngine_) {
        fail(noBuiltInDisplayText);
        return;
    }
    auto start = std::make_shared<OverlayStart>();
    // Raised before the run begins, so callbacks of an earlier session no longer match.
    start->generation = ++generation_;
    start->displayID = preparedFilter_->displayID;
    start->screen = *screen;
    start->engine = preparedEngine_;
    // The run shares both pending results, so replacing the prepared ones does not take them away
    // from it.
    start->filter = preparedFilter_->task;
    // From here hasCaptureTask() is true, which keeps updateEffect() from starting a second run.
    captureTask_ = start;

    QPointer<AppController> weak(this);
    postToMainThread([weak, start] {
        if (weak) weak->startSession(start);
    });
}

void AppController::startSession(const std::shared_ptr<OverlayStart>& start) {
    start->capture = services_.overlay->makeCapture();
    QPointer<AppController> weak(this);
    start->engine->whenDone([weak, start] {
        if (weak) {
            weak->sessionHasEngine(start);
        } else {
            start->capture->stop();
        }
    });
}

void AppController::reportStartError(const std::shared_ptr<OverlayStart>& start, const std::string& message) {
    // The task is cleared if it is still this run's, as a newer one may have taken its place. The
    // generation check keeps a stopped run silent: stopCapture() raises generation_, so the
    // cancelled message is not shown to the user.
    if (captureTask_ == start) captureTask_.reset();
    if (generation_ == start->generation) fail(message);
}

void AppController::sessionHasEngine(const std::shared_ptr<OverlayStart>& start) {
    std::shared_ptr<OverlayEngine> engine;
    try {
        engine = start->engine->get();
    } catch (...) {
        start->capture->stop();
        reportStartError(start, messageOf(std::current_exception()));
        return;
    }
    if (start->cancelled) {
        start->capture->stop();
        reportStartError(start, PendingResult<int>::Cancelled().what());
        return;
    }

    // The screen's size in pixels; the capture is at most 2560 wide with the same aspect.
    const int pixelWidth = static_cast<int>(start->screen.width * start->screen.scale);
    const int pixelHeight = static_cast<int>(start->screen.height * start->screen.scale);
    try {
        start->panel = services_.overlay->makePanel(start->screen, overlayWindowLevel(), engine);
        start->renderer = services_.overlay->makeRenderer(*start->panel, engine, pixelWidth, pixelHeight);
    } catch (...) {
        // Renderer before panel, because the renderer was made from the panel.
        start->renderer.reset();
        start->panel.reset();
        start->capture->stop();
        reportStartError(start, messageOf(std::current_exception()));
        return;
    }

    OverlayRenderer& renderer = *start->renderer;
    renderer.setFrames(start->capture->frames());
    renderer.setStyle(shownStyle());
    QPointer<AppController> weak(this);
    // The frame handler copies plain values instead of holding start, which owns the renderer and
    // would form a cycle with it.
    const int generation = start->generation;
    const std::uint32_t displayID = start->displayID;
    const OverlayRenderer* identity = &renderer;
    renderer.setOnFrame([weak, generation, displayID, identity] {
        if (weak) weak->firstFrameRendered(generation, displayID, identity);
    });
    start->capture->setFailureHandler([weak, generation](const std::string& message) {
        // A failure from a session already stopped is ignored, or it would switch off a newer one.
        if (weak && weak->generation_ == generation) weak->fail(message);
    });

    // The renderer was given the full pixel size; the capture gets the capped one. A 1440 by 900
    // screen at scale 2 has 2880 by 1800 pixels and is captured at 2560 by 1600.
    const auto size = DesktopCapture::cappedSize(pixelWidth, pixelHeight);
    start->width = size.width;
    start->height = size.height;

    start->filter->whenDone([weak, start] {
        if (weak) {
            weak->startStream(start);
        } else {
            start->capture->stop();
        }
    });
}

void AppController::startStream(const std::shared_ptr<OverlayStart>& start) {
    std::optional<DesktopCapture::ContentFilter> filter;
    try {
        // An error is not reported yet; an empty filter leads to the second attempt, which makes
        // its own.
        filter = start->filter->get();
    } catch (...) {
    }
    if (!filter) {
        retryStream(start);
        return;
    }
    if (start->cancelled) {
        retryStream(start);  // ends there, cancelled
        return;
    }
    QPointer<AppController> weak(this);
    start->capture->start(*filter, start->width, start->height, [weak, start](std::optional<std::string> error) {
        if (!weak) {
            start->capture->stop();
            return;
        }
        if (error) {
            weak->retryStream(start);
        } else {
            weak->streamStarted(start);
        }
    });
}

// The first attempt failed: one more with a fresh filter; only its failure is reported.
void AppController::retryStream(const std::shared_ptr<OverlayStart>& start) {
    // The first attempt is stopped before the same capture object is started again.
    start->capture->stop();
    if (start->cancelled) {
        reportStartError(start, PendingResult<int>::Cancelled().what());
        return;
    }
    // Takes the used filter out of the prepared slot, so a later session does not pick it up.
    cancelPreparedFilter();

    DesktopCapture::ContentFilter filter;
    try {
        // Made at once instead of through a pending result, with the main window's number as it is
        // now.
        filter = services_.overlay->makeFilter(start->displayID, mainWindow_ ? mainWindow_->windowNumber() : 0);
    } catch (...) {
        start->capture->stop();
        reportStartError(start, messageOf(std::current_exception()));
        return;
    }
    QPointer<AppController> weak(this);
    start->capture->start(filter, start->width, start->height, [weak, start](std::optional<std::string> error) {
        if (!weak) {
            start->capture->stop();
            return;
        }
        if (error) {
            start->capture->stop();
            weak->reportStartError(start, *error);
        } else {
            weak->streamStarted(start);
        }
    });
}

void AppController::streamStarted(const std::shared_ptr<OverlayStart>& start) {
    // A stream that started for a stopped or superseded session, or after the effect went off,
    // the session resigned or the screen locked, never shows.
    if (start->cancelled || generation_ != start->generation || !enabled_ || !sessionIsActive_ || sleeping_) {
        if (start->panel) start->panel->orderOut();
        start->capture->stop();
        if (captureTask_ == start) captureTask_.reset();
        return;
    }

    // The controller takes the capture, panel and renderer from the run, and stopCapture() is
    // responsible for them from now on.
    capture_ = start->capture;
    logger_.info("Desktop capture started");
    overlay_ = std::move(start->panel);
    overlayRenderer_ = std::move(start->renderer);
    overlayHasFrame_ = false;
    overlay_->orderFront();
    captureTask_.reset();
    registerEscape();

    float progress = 0;
    if (demoProgress_) {
        progress = *demoProgress_;
    } else if (wakeOpeningProgress_) {
        progress = *wakeOpeningProgress_;
    } else if (state_.isClosing || state_.presentation.from > state_.presentation.to) {
        progress = state_.progress;
    }
    // Sets the current progress without smoothing, so the overlay does not start from 0 when the
    // lid is already partly down.
    overlayRenderer_->setProgressImmediately(progress, false);
    updateEffect();
    updateStatus();
}

// The renderer pointer serves as an identity to compare and is not dereferenced, since its object
// may be gone by then.
void AppController::firstFrameRendered(int generation, std::uint32_t displayID, const OverlayRenderer* renderer) {
    // Frames already on the GPU when the handler went may still report; only the first counts.
    if (generation_ != generation || !overlayRenderer_ || overlayRenderer_.get() != renderer || overlayHasFrame_)
        return;
    overlayHasFrame_ = true;
    // The cursor is hidden once there is a picture, not at the start; the display is remembered on
    // success alone, which pairs the hide with a show in stopCapture().
    if (!hiddenCursorDisplay_ && services_.overlay->hideCursor(displayID)) hiddenCursorDisplay_ = displayID;
    overlayRenderer_->setOnFrame(nullptr);
    logger_.info("First captured desktop frame rendered");
    // A wake opening begins its release now, a demo keeps its own clock, and otherwise lid
    // playback starts.
    if (wakeOpeningProgress_) {
        releaseWakeOpening();
    } else if (!demoProgress_) {
        state_.beginPlayback(now());
        updateEffect();
    }
}

// ---- stopping and failing -------------------------------------------------------------------

void AppController::stopCapture() {
    if (capture_) logger_.info("Desktop capture and overlay stopped");
    // Raised even when nothing runs, which invalidates callbacks still on their way.
    ++generation_;
    overlayHasFrame_ = false;
    if (captureTask_) captureTask_->cancelled = true;
    captureTask_.reset();
    if (overlay_) overlay_->orderOut();
    if (hiddenCursorDisplay_) {
        if (services_.overlay) services_.overlay->showCursor(*hiddenCursorDisplay_);
        hiddenCursorDisplay_.reset();
    }
    if (overlayRenderer_) overlayRenderer_->endCapture();
    overlayRenderer_.reset();
    overlay_.reset();
    unregisterEscape();
    if (capture_) {
        // The stream stops after this event; the panel is already gone.
        postToMainThread([capture = capture_] { capture->stop(); });
        // The posted call holds its own reference, so dropping this one does not destroy the
        // capture before it stops.
        capture_.reset();
    }
    // Comes last, when the session's renderer and panel are gone.
    applyPendingCatalog();
}

void AppController::fail(const std::string& message) {
    logger_.error("Effect stopped after a capture error: " + message);
    // Passing false leaves the saved on/off setting as it was. setEnabled() also clears
    // lastError_, so the message must be stored after it.
    setEnabled(false, false);
    lastError_ = message;
    updateStatus();
    showMainWindow();
}

// ---- the renderer and the panel -------------------------------------------------------------

bool AppController::hasCaptureTask() const { return captureTask_ != nullptr; }
bool AppController::hasOverlayWindow() const { return overlay_ != nullptr; }
bool AppController::hasOverlayRenderer() const { return overlayRenderer_ != nullptr; }

void AppController::setOverlayStyle(const FoldStyle& style) {
    if (overlayRenderer_) overlayRenderer_->setStyle(style);
}

void AppController::setOverlayTarget(float target) {
    if (overlayRenderer_) overlayRenderer_->setTarget(target);
}

// Without a renderer this is 0, which updateEffect() takes as fully faded out.
float AppController::overlayDrawnProgress() const { return overlayRenderer_ ? overlayRenderer_->progress() : 0; }

void AppController::setOverlayLidMotion(const std::optional<LidMotion>& motion, bool isDesktopDemo) {
    if (overlayRenderer_) overlayRenderer_->setLidMotion(motion, isDesktopDemo);
}

void AppController::wakeOverlay(double now) {
    if (overlayRenderer_) overlayRenderer_->wake(now);
}

void AppController::applyOverlayWindowLevel() {
    if (overlay_) overlay_->setLevel(overlayWindowLevel());
}

}  // namespace snoozle
