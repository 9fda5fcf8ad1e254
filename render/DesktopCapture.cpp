/*
 * Captures a display on a dedicated thread and hands frames to a mailbox, leaving out windows
 * according to a filter. start builds a Stream and waits until its thread has connected to X; the
 * thread then composes on change, at a limited rate, and delivers through an Output that stop can
 * close. Later failures are queued to the application's thread and reach onFailure only if their
 * serial still names the current stream. Still wallpaper images take a separate path with their
 * own connection.
 */
#include "render/DesktopCapture.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "platform/ThreadSignalStack.h"
#include "platform/x11/CompositeCapture.h"
#include "platform/x11/DesktopPicture.h"
#include "platform/x11/DisplayOutputs.h"
#include "platform/x11/XConnection.h"

namespace snoozle {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kMinimumFrameInterval = std::chrono::microseconds(1'000'000 / 60);
constexpr int kWallpaperMaximumWidth = 1600;

// The platform's failures in the words of this type's errors.
std::exception_ptr captureFailure(std::exception_ptr error) {
    using Code = DesktopCapture::CaptureError::Code;
    // Rethrowing is how the stored exception's type is examined. Types not named here pass through
    // unchanged.
    try {
        std::rethrow_exception(error);
    } catch (const platform::DisplayLost&) {
        return std::make_exception_ptr(DesktopCapture::CaptureError(Code::displayUnavailable));
    } catch (const platform::ExclusionUnavailable&) {
        return std::make_exception_ptr(DesktopCapture::CaptureError(Code::cannotExcludeOverlay));
    } catch (...) {
        return std::current_exception();
    }
}

}  // namespace

DesktopCapture::CaptureError::CaptureError(Code code) : std::runtime_error(description(code)), code_(code) {}

const char* DesktopCapture::CaptureError::description(Code code) {
    switch (code) {
        case Code::displayUnavailable:
            return "The built-in display is unavailable. Open the laptop and try again.";
        case Code::cannotExcludeOverlay:
            return "Could not exclude Snoozle from screen capture. Try again.";
    }
    return "";
}

void DesktopCapture::Output::deliver(Frame frame) {
    const std::lock_guard guard(lock_);
    // The lock is held during the put, so once close has returned no frame from this output can
    // enter the mailbox.
    if (open_) frames_->put(std::move(frame));
}

void DesktopCapture::Output::close() {
    const std::lock_guard guard(lock_);
    open_ = false;
}

// The capture thread of one started stream, with its own X connection.
class DesktopCapture::Stream {
public:
    using FailureSink = std::function<void(std::exception_ptr)>;

    // Returns only when the capture thread is ready, and rethrows that thread's setup error in the
    // caller.
    Stream(const ContentFilter& filter, Size size, std::shared_ptr<Output> output, FailureSink fail)
        : output(std::move(output)), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (wake_ < 0) throw std::runtime_error("Could not start the capture thread.");
        platform::CompositeCapture::Options options{filter.displayID,
                                                    {filter.processID, filter.keptWindows},
                                                    size.width,
                                                    size.height,
                                                    platform::CompositeCapture::Content::windows};
        std::promise<void> ready;
        auto started = ready.get_future();
        thread_ = std::jthread([this, options = std::move(options), ready = std::move(ready), fail = std::move(fail)](
                                   std::stop_token stop) mutable { run(stop, options, ready, fail); });
        try {
            started.get();
        } catch (...) {
            // The destructor does not run when a constructor throws, so the thread and descriptor
            // are cleaned up here.
            finish();
            throw;
        }
    }

    ~Stream() { finish(); }

    const std::shared_ptr<Output> output;

private:
    // Can run twice: a joined thread and a descriptor of -1 are skipped. The descriptor is closed
    // after the join because the thread polls it until then.
    void finish() {
        if (thread_.joinable()) {
            thread_.request_stop();
            const std::uint64_t one = 1;
            // Wakes a poll that may have no timeout. The counter is not read back, so the
            // descriptor stays readable and a later poll returns at once too.
            [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
            thread_.join();
        }
        if (wake_ >= 0) close(wake_);
        wake_ = -1;
    }

    void run(std::stop_token stop, const platform::CompositeCapture::Options& options, std::promise<void>& ready,
             const FailureSink& fail) {
        // Linux allows 15 characters plus the terminator and rejects longer names, hence the cut.
        pthread_setname_np(pthread_self(), std::string(queueLabel).substr(0, 15).c_str());
        platform::ensureThreadSignalStack();  // so the crash handler can run here too
        // As urgent as the session allows; an unprivileged process keeps its priority.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);

        // Declared before capture, so the connection outlives the object built on it.
        std::unique_ptr<platform::XConnection> x;
        std::unique_ptr<platform::CompositeCapture> capture;
        try {
            x = std::make_unique<platform::XConnection>();
            capture = std::make_unique<platform::CompositeCapture>(*x, options);
        } catch (...) {
            capture.reset();
            ready.set_exception(captureFailure(std::current_exception()));
            return;
        }
        // The promise can be fulfilled only once, so from here on errors go through fail.
        ready.set_value();

        try {
            // One interval in the past, so the first change is composed without delay.
            Clock::time_point last = Clock::now() - kMinimumFrameInterval;
            while (!stop.stop_requested()) {
                capture->processEvents();
                int timeout = -1;
                if (capture->hasChanges()) {
                    const auto now = Clock::now();
                    const auto due = last + kMinimumFrameInterval;
                    if (now >= due) {
                        // Taken before composing, so that work counts towards the interval and an
                        // empty image uses up its turn as well.
                        last = now;
                        platform::CapturedImage image = capture->compose();
                        if (image)
                            output->deliver(Frame(std::move(image.pixels), image.width, image.height, image.stride));
                        // Returns to processEvents before polling, since xcb may already have
                        // moved events from the socket into its own queue, where poll cannot see
                        // them.
                        continue;
                    }
                    // Rounded up: with a change 10 ms after the last frame, about 6.67 ms remain
                    // and the wait is 7. Rounding down would wake early and spin on a zero
                    // timeout.
                    timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
                }
                pollfd fds[2] = {{x->fileDescriptor(), POLLIN, 0}, {wake_, POLLIN, 0}};
                poll(fds, 2, timeout);
                if (fds[0].revents & (POLLERR | POLLHUP)) capture->processEvents();
            }
        } catch (...) {
            // An error that arrives once stopping was requested is dropped.
            if (!stop.stop_requested()) fail(captureFailure(std::current_exception()));
        }
    }

    // Declared before thread_, so the descriptor exists when the thread starts.
    int wake_ = -1;
    std::jthread thread_;
};

// Shrinks to maximumWidth and keeps the aspect ratio, rounding down: at twice that width, a height
// of 1000 becomes 500. Both sides are at least 1, and the product is 64-bit so it cannot overflow
// int.
DesktopCapture::Size DesktopCapture::cappedSize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width <= maximumWidth) return {width, height};
    const auto scaledHeight = static_cast<long long>(height) * maximumWidth / width;
    return {maximumWidth, static_cast<int>(std::max<long long>(scaledHeight, 1))};
}

// Limits the width to 1600, so 3840 × 2160 becomes 1600 × 900. Narrower displays keep their size,
// and a height of zero or less becomes 1.
DesktopCapture::Size DesktopCapture::wallpaperSize(int displayWidth, int displayHeight) {
    const int sourceWidth = std::max(displayWidth, 1);
    const int width = std::min(sourceWidth, kWallpaperMaximumWidth);
    const auto height = static_cast<long long>(width) * std::max(displayHeight, 0) / sourceWidth;
    return {width, static_cast<int>(std::max<long long>(height, 1))};
}

DesktopCapture::DesktopCapture()
    : frames_(std::make_shared<FrameMailbox>()), life_(std::make_shared<Life>(Life{this})) {}

DesktopCapture::~DesktopCapture() {
    // Expires first, so a failure that is still queued finds no owner when it runs.
    life_.reset();
    stop();
}

void DesktopCapture::start(const ContentFilter& filter, int width, int height) {
    // A stream that still runs stops first: two streams would fight over the mailbox.
    stop();
    const Size size = cappedSize(width, height);
    // A new serial for each start lets postFailure tell a late error of an earlier stream from one
    // of the current stream.
    const std::uint64_t serial = ++lastSerial_;
    // If this throws, the error reaches the caller and stream_ stays empty, as stop left it.
    auto stream = std::make_unique<Stream>(filter, size, std::make_shared<Output>(frames_),
                                           [life = std::weak_ptr<Life>(life_), serial](std::exception_ptr error) {
                                               QCoreApplication* app = QCoreApplication::instance();
                                               if (!app) return;
                                               // Called on the capture thread, so the work is
                                               // queued to the application's thread. The life check
                                               // is made there, because the owner may go away while
                                               // the event waits.
                                               QMetaObject::invokeMethod(
                                                   app,
                                                   [life, serial, error] {
                                                       const auto alive = life.lock();
                                                       if (!alive) return;
                                                       alive->owner->postFailure(serial, error);
                                                   },
                                                   Qt::QueuedConnection);
                                           });
    stream_ = std::move(stream);
    streamSerial_ = serial;
}

void DesktopCapture::postFailure(std::uint64_t serial, std::exception_ptr error) {
    // Only the failure of the stream that is still wanted reaches the owner.
    if (serial != streamSerial_ || !onFailure) return;
    // A copy, because the callback may replace onFailure or destroy this object while it runs.
    const auto callback = onFailure;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        callback(failure);
    }
}

void DesktopCapture::stop() {
    std::unique_ptr<Stream> stream = std::move(stream_);
    // Makes postFailure ignore an error that this stream has already queued.
    streamSerial_ = 0;
    if (stream) {
        // Closed before the thread ends, so a frame composed meanwhile cannot refill the slot.
        stream->output->close();
        // Joins the capture thread, so this blocks until its current pass ends.
        stream.reset();
    }
    frames_->clear();
}

DesktopCapture::ContentFilter DesktopCapture::filter(std::uint32_t displayID, std::uint32_t mainWindowID) {
    return filter(displayID, mainWindowID, platform::probeCaptureEnvironment(mainWindowID));
}

DesktopCapture::ContentFilter DesktopCapture::filter(std::uint32_t displayID, std::uint32_t mainWindowID,
                                                     const platform::CaptureEnvironment& environment) {
    // The order decides which error is reported: no X11 session comes first, then a missing
    // display, and a missing composite extension last.
    if (!environment.x11Session) throw CaptureError(CaptureError::Code::cannotExcludeOverlay);
    const auto& displays = environment.displays;
    if (std::none_of(displays.begin(), displays.end(), [&](const auto& d) { return d.id == displayID; }))
        throw CaptureError(CaptureError::Code::displayUnavailable);
    if (!environment.composite) throw CaptureError(CaptureError::Code::cannotExcludeOverlay);
    ContentFilter result{displayID, static_cast<int>(getpid()), {}};
    // A window ID of 0 means none, and a window that no longer exists is left out instead of
    // failing.
    if (mainWindowID != 0 && environment.windowExists) result.keptWindows.push_back(mainWindowID);
    return result;
}

std::optional<QImage> DesktopCapture::wallpaper(std::uint32_t displayID) {
    // Opens its own connection, so it works without a running stream; X11Error is thrown if the
    // display cannot be opened.
    platform::XConnection x;
    const auto display = platform::findDisplay(x, displayID);
    if (!display) return std::nullopt;
    const Size size = wallpaperSize(display->rect.width, display->rect.height);
    const auto picture = platform::desktopPicture(x, *display, size.width, size.height);
    if (!picture || !*picture) return std::nullopt;
    QImage image(picture->width, picture->height, QImage::Format_RGB32);
    // Copied row by row because the two images can pad their rows differently. RGB32 takes 4 bytes
    // per pixel, and only the visible pixels are copied.
    for (int y = 0; y < picture->height; ++y)
        std::memcpy(image.scanLine(y), picture->pixels.get() + static_cast<std::size_t>(y) * picture->stride,
                    static_cast<std::size_t>(picture->width) * 4);
    return image;
}

}  // namespace snoozle
