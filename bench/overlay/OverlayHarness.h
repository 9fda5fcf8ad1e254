#pragma once

// The overlay benchmarks' harness: a desktop of test windows on the size's own X server composed
// by the application's capture, swapchain windows whose presents note their GPU and present
// times, the bare path (upload, blit, present) and the live path (the overlay renderer).

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/BenchStats.h"
#include "gpu/Drawable.h"
#include "platform/x11/CompositeCapture.h"
#include "platform/x11/XConnection.h"
#include "render/DisplayView.h"
#include "render/EffectEngine.h"
#include "render/FoldRenderer.h"
#include "render/FrameTextureCache.h"
#include "tests/platform/XTestWindows.h"

namespace snoozle::bench {

using Clock = std::chrono::steady_clock;

inline double seconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }
inline void pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 1); }

// Runs this program once per argument list, one after another, each in a process of its own (with
// its own X server and Vulkan device); false as soon as one fails.
inline bool runEach(char* program, const std::vector<std::vector<std::string>>& runs) {
    for (auto arguments : runs) {
        std::vector<char*> args{program};
        for (auto& argument : arguments) args.push_back(argument.data());
        args.push_back(nullptr);
        pid_t child = 0;
        if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args.data(), environ) != 0) return false;
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    }
    return true;
}


// The desktop and its capture, as the application's capture thread composes it.
class Desktop {
public:
    Desktop(int width, int height) : width_(width), height_(height) {
        const int other = static_cast<int>(getpid()) + 1;
        windows_.create(0, 0, width, height, 0x204060, {.pid = other, .desktopType = true});
        windows_.create(width / 25, height / 20, width * 11 / 20, height * 9 / 16, 0xd0d0d0, {.pid = other});
        windows_.create(width * 9 / 25, height / 4, width / 2, height * 5 / 8, 0x3070b0, {.pid = other});
        moving_ = windows_.create(width * 7 / 10, height / 16, width / 5, height / 3, 0xb07030, {.pid = other});
        windows_.sync();
        capture_.emplace(x_, platform::CompositeCapture::Options{platform::builtInDisplay(x_).id,
                                                                 {static_cast<int>(getpid()), {}},
                                                                 width,
                                                                 height,
                                                                 platform::CompositeCapture::Content::windows});
    }

    // Moves the window (when `move`) and composes a new frame when anything changed. Returns the
    // time spent composing.
    double grab(bool move) {
        if (move) {
            windows_.move(moving_, width_ * 7 / 10 + (++step_ % 2), height_ / 16);
            x_.sync();
        }
        const double begin = seconds();
        capture_->processEvents();
        if (capture_->hasChanges()) {
            platform::CapturedImage image = capture_->compose();
            if (image) frame_ = Frame(image.pixels, image.width, image.height, image.stride);
        }
        return seconds() - begin;
    }
    const Frame& frame() const { return frame_; }

private:
    int width_, height_;
    test::XTestWindows windows_;
    platform::XConnection x_;
    std::optional<platform::CompositeCapture> capture_;
    xcb_window_t moving_ = 0;
    int step_ = 0;
    Frame frame_;
};

// What the bench learns of each presented frame, from the queue's completion thread.
struct FrameTimes {
    double gpuStart = 0, gpuEnd = 0, presented = 0;
};
class TimeLog {
public:
    void add(const FrameTimes& times) {
        std::lock_guard lock(mutex_);
        times_.push_back(times);
    }
    std::vector<FrameTimes> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(times_, {});
    }

private:
    std::mutex mutex_;
    std::vector<FrameTimes> times_;
};

// A window view whose presents also note their GPU and present times.
class TimedView final : public FoldView {
public:
    TimedView(std::unique_ptr<DisplayView> inner, std::shared_ptr<TimeLog> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}
    std::shared_ptr<Drawable> currentDrawable() override {
        const double begin = seconds();
        auto drawable = inner_->currentDrawable();
        lastAcquire = seconds() - begin;
        return drawable ? std::make_shared<Timed>(std::move(drawable), log_) : nullptr;
    }
    std::uint32_t drawableWidth() const override { return inner_->drawableWidth(); }
    std::uint32_t drawableHeight() const override { return inner_->drawableHeight(); }
    DisplayView& inner() { return *inner_; }
    double lastAcquire = 0;  // seconds the last currentDrawable() took

private:
    class Timed final : public Drawable {
    public:
        Timed(std::shared_ptr<Drawable> inner, std::shared_ptr<TimeLog> log)
            : inner_(std::move(inner)), log_(std::move(log)) {}
        const std::shared_ptr<gpu::Texture>& texture() const override { return inner_->texture(); }
        void present(gpu::CommandBuffer& command) override {
            inner_->present(command);
            // Handlers run after the queue thread presented the frame.
            command.addCompletedHandler([log = log_](gpu::CommandBuffer& done) {
                log->add({done.gpuStartTime(), done.gpuEndTime(), seconds()});
            });
        }

    private:
        std::shared_ptr<Drawable> inner_;
        std::shared_ptr<TimeLog> log_;
    };

    std::unique_ptr<DisplayView> inner_;
    std::shared_ptr<TimeLog> log_;
};

inline std::unique_ptr<TimedView> makeView(const std::shared_ptr<gpu::Device>& device, int width, int height,
                                    const std::shared_ptr<TimeLog>& log) {
    DisplayView::Options options;
    options.width = std::uint32_t(width);
    options.height = std::uint32_t(height);
    options.overlay = true;
    options.path = DisplayView::PresentPath::Swapchain;
    options.display = std::getenv("DISPLAY");  // the size's own server
    return std::make_unique<TimedView>(std::make_unique<DisplayView>(device, options), log);
}

// Grab, upload (once per new frame, as the renderer does), copy into the drawable, present.
class BarePath {
public:
    BarePath(const std::shared_ptr<gpu::Device>& device, int width, int height, std::shared_ptr<TimeLog> log)
        : device_(device), view_(makeView(device, width, height, log)), queue_(device->makeCommandQueue(4)) {}

    TimedView& view() { return *view_; }
    int inFlight() const { return maxInFlight_ - free_->load(); }
    int done() const { return done_->load(); }

    // One frame; false when it had to be skipped (no drawable, no slot).
    bool draw(const Frame& frame) {
        if (free_->load() == 0) return false;
        auto drawable = view_->currentDrawable();
        auto command = drawable ? queue_->commandBuffer() : nullptr;
        if (!command) return false;
        const std::size_t row = std::size_t(frame.width()) * 4, bytes = row * std::size_t(frame.height());
        const auto& pixels = frame.pixels();
        if (uploaded_.owner_before(pixels) || pixels.owner_before(uploaded_)) {
            // As the renderer uploads: the GPU reads the capture's memory in place where it can.
            current_ = device_->makeBufferNoCopy(frame.data(), frame.stride() * std::size_t(frame.height() - 1) + row,
                                                 [held = pixels] {});
            currentRow_ = frame.stride();
            if (!current_) {
                std::shared_ptr<gpu::Buffer> free;
                for (auto& buffer : staging_)
                    if (buffer.use_count() == 1) free = buffer;
                if (!free && staging_.size() < 4) free = staging_.emplace_back(device_->makeBuffer(bytes));
                if (!free) return false;
                for (int y = 0; y < frame.height(); ++y)
                    std::memcpy(static_cast<std::uint8_t*>(free->contents()) + row * std::size_t(y), frame.row(y), row);
                current_ = free;
                currentRow_ = row;
            }
            uploaded_ = pixels;
        }
        auto blit = command->makeBlitCommandEncoder();
        blit->copyFromBuffer(current_, 0, currentRow_, drawable->texture(),
                             gpu::Region{0, 0, std::uint32_t(frame.width()), std::uint32_t(frame.height())}, 0);
        blit->endEncoding();
        drawable->present(*command);
        free_->fetch_sub(1);
        command->addCompletedHandler([free = free_, done = done_](gpu::CommandBuffer&) {
            free->fetch_add(1);
            done->fetch_add(1);
        });
        command->commit();
        return true;
    }

private:
    std::shared_ptr<gpu::Device> device_;
    std::unique_ptr<TimedView> view_;
    std::shared_ptr<gpu::CommandQueue> queue_;
    std::vector<std::shared_ptr<gpu::Buffer>> staging_;
    std::shared_ptr<gpu::Buffer> current_;  // the newest frame's pixels as the GPU reads them
    std::size_t currentRow_ = 0;
    std::weak_ptr<const std::uint8_t> uploaded_;  // without holding the capture's buffer
    static constexpr int maxInFlight_ = 3;
    std::shared_ptr<std::atomic<int>> free_ = std::make_shared<std::atomic<int>>(maxInFlight_);
    std::shared_ptr<std::atomic<int>> done_ = std::make_shared<std::atomic<int>>(0);
};

struct Config {
    const char* name;
    bool bare;
    FoldStyle style;
    float progress;
};

struct Result {
    std::vector<double> frameTimes;  // per run, seconds per frame
    std::vector<double> drawTimes;   // every main-thread draw call
    std::vector<double> grab, mainThread, acquire, gpu, present;  // frames drawn one at a time
};

class Bench {
public:
    Bench(int width, int height, std::shared_ptr<EffectEngine> engine)
        : width_(width), height_(height), engine_(std::move(engine)), desktop_(width, height),
          log_(std::make_shared<TimeLog>()), bare_(engine_->device(), width, height, log_),
          renderer_(makeView(engine_->device(), width, height, log_), engine_) {
        renderer_.frames = mailbox_;
        renderer_.onFrame = [this] { ++liveDone_; };
    }

    TimedView& view(const Config& config) {
        return config.bare ? bare_.view() : static_cast<TimedView&>(renderer_.view());
    }

    void prepare(const Config& config) {
        if (!config.bare) {
            renderer_.setStyle(config.style);
            renderer_.setProgressImmediately(config.progress, false);
            renderer_.view().setPaused(true);  // the bench draws
        }
        view(config).inner().show();
    }

    int inFlight(const Config& config) { return config.bare ? bare_.inFlight() : renderer_.framesInFlight(); }
    int done(const Config& config) { return config.bare ? bare_.done() : liveDone_; }

    // Returns the draw call's time, or a negative value when the frame was skipped.
    double draw(const Config& config) {
        const double begin = seconds();
        bool drew;
        if (config.bare) {
            drew = bare_.draw(desktop_.frame());
        } else {
            mailbox_->put(desktop_.frame());
            const int before = renderer_.framesInFlight();
            renderer_.draw();
            drew = renderer_.framesInFlight() > before;
        }
        const double elapsed = seconds() - begin;
        return drew ? elapsed : -1;
    }

    void waitIdle(const Config& config) {
        while (inFlight(config) > 0) pump();
    }

    // Frames with up to three in flight; returns seconds per frame.
    double run(const Config& config, bool moving, int frames, Result& result) {
        prepare(config);
        for (int i = 0; i < 3; ++i) drawOne(config, moving, nullptr);  // warm
        log_->take();
        const int target = done(config) + frames;
        int started = 0;
        const double begin = seconds();
        while (done(config) < target) {
            if (started < frames && inFlight(config) < FoldRenderer::maxFramesInFlight) {
                desktop_.grab(moving);
                const double took = draw(config);
                if (took >= 0) {
                    ++started;
                    result.drawTimes.push_back(took);
                }
            }
            pump();
        }
        const double perFrame = (seconds() - begin) / frames;
        waitIdle(config);
        view(config).inner().hide();
        log_->take();
        return perFrame;
    }

    // One frame at a time, with its stages.
    void drawOne(const Config& config, bool moving, Result* result) {
        waitIdle(config);
        log_->take();
        const int before = done(config);
        double grab = 0, took = -1;
        for (int attempt = 0; attempt < 100 && took < 0; ++attempt) {
            grab = desktop_.grab(moving);
            took = draw(config);
            if (took < 0) pump();
        }
        while (done(config) == before && took >= 0) pump();
        waitIdle(config);
        const auto times = log_->take();
        if (!result || took < 0 || times.empty()) return;
        result->grab.push_back(grab);
        result->mainThread.push_back(took);
        result->acquire.push_back(view(config).lastAcquire);
        result->gpu.push_back(times.back().gpuEnd - times.back().gpuStart);
        result->present.push_back(std::max(0.0, times.back().presented - times.back().gpuEnd));
    }

    void split(const Config& config, bool moving, int frames, Result& result) {
        prepare(config);
        for (int i = 0; i < frames; ++i) drawOne(config, moving, &result);
        view(config).inner().hide();
    }

private:
    int width_, height_;
    std::shared_ptr<EffectEngine> engine_;
    Desktop desktop_;
    std::shared_ptr<TimeLog> log_;
    BarePath bare_;
    FoldRenderer renderer_;
    std::shared_ptr<FrameMailbox> mailbox_ = std::make_shared<FrameMailbox>();
    int liveDone_ = 0;
};

}  // namespace snoozle::bench
