// The live overlay path against the bare path on a private Xvfb, at 1280x800 and 2560x1600.
// Frames come from the composed capture the application uses (every window but ours, into
// shared memory, handed out without a copy); the live path is the overlay renderer drawing a
// style into a swapchain window, the bare path copies the same frames into the drawable it
// presents (the GPU reading the capture's shared memory in place where it can, as the renderer's
// upload does). Both keep up to three frames in flight. Bare and live repetitions are
// interleaved in one process; each run's frame time is its wall time over its frames.
//
// Two desktops: "still" (nothing changes, so every frame draws from the same captured picture)
// and "moving" (a window moves before every frame, so every frame is a new capture and upload).
//
// Per stage, from frames drawn one at a time: grab (the capture's compose), main thread (the
// renderer's whole draw call: source, encode, commit), GPU (handed to the GPU until seen done)
// and present (seen done until the queue thread has presented it).
//
// `--memory`: the peak memory of a 7 s "Origami" demo; `--bands`: "Origami"'s scene drawn in bands
// (as the renderer does at 2560x1600) against one pass with full-size multisampled targets.

#include <QCoreApplication>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "gpu/Drawable.h"
#include "platform/x11/CompositeCapture.h"
#include "platform/x11/XConnection.h"
#include "render/DisplayView.h"
#include "render/EffectEngine.h"
#include "render/FoldRenderer.h"
#include "render/FrameTextureCache.h"
#include "render/IncludedMaterials.h"
#include "platform/Paths.h"
#include "tests/platform/XTestWindows.h"
#include "tests/platform/XvfbServer.h"

namespace {

using namespace snoozle;
using Clock = std::chrono::steady_clock;

double seconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }
void pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 1); }

using bench::Stats;
using bench::stats;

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

std::unique_ptr<TimedView> makeView(const std::shared_ptr<gpu::Device>& device, int width, int height,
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

double ms(double s) { return s * 1000.0; }

void measure(int width, int height, int repetitions) {
    test::XvfbServer server(width, height);
    if (!server.running()) {
        std::fprintf(stderr, "Xvfb could not start\n");
        std::exit(1);
    }
    auto device = gpu::Device::systemDefault();
    if (!device) {
        std::fprintf(stderr, "no Vulkan device\n");
        std::exit(1);
    }
    std::shared_ptr<EffectEngine> engine;
    try {
        engine = std::make_shared<EffectEngine>(device, std::nullopt, nullptr, std::nullopt);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "no engine: %s\n", error.what());
        std::exit(1);
    }
    const std::vector<Config> configs{{"bare", true, FoldStyle::Case::duo, 0},
                                      {"Duo", false, FoldStyle::Case::duo, 0.5f},
                                      {"Duo at 0", false, FoldStyle::Case::duo, 0.0f},
                                      {"Origami", false, FoldStyle::Case::origami, 0.5f},
                                      {"Curtains", false, FoldStyle::Case::curtains, 0.5f}};
    const int frames = width > 1500 ? 30 : 60;
    for (bool moving : {false, true}) {
        Bench bench(width, height, engine);
        std::vector<Result> results(configs.size());
        for (int rep = 0; rep < repetitions; ++rep)
            for (std::size_t i = 0; i < configs.size(); ++i)
                results[i].frameTimes.push_back(bench.run(configs[i], moving, frames, results[i]));
        for (std::size_t i = 0; i < configs.size(); ++i) bench.split(configs[i], moving, 8, results[i]);

        std::printf("\n%dx%d, %s desktop, %d runs of %d frames each, interleaved (ms)\n", width, height,
                    moving ? "moving" : "still", repetitions, frames);
        std::printf("%-10s %7s %7s %7s %6s | %9s %9s | %6s %7s %8s %7s %7s\n", "", "min", "median", "max", "/bare",
                    "main med", "main max", "grab", "main", "(acquire", "GPU", "present");
        const double bare = stats(results[0].frameTimes).median;
        for (std::size_t i = 0; i < configs.size(); ++i) {
            const auto& r = results[i];
            const Stats frame = stats(r.frameTimes), draw = stats(r.drawTimes);
            std::printf("%-10s %7.2f %7.2f %7.2f %6.2f | %9.2f %9.2f | %6.2f %7.2f %7.2f) %7.2f %7.2f\n",
                        configs[i].name, ms(frame.min), ms(frame.median), ms(frame.max), frame.median / bare,
                        ms(draw.median), ms(draw.max), ms(stats(r.grab).median), ms(stats(r.mainThread).median),
                        ms(stats(r.acquire).median), ms(stats(r.gpu).median), ms(stats(r.present).median));
        }
    }
    engine.reset();
}

long statusKiB(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long value = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0) value = std::atol(line + length);
    std::fclose(status);
    return value;
}

// Peak memory of a 7 s desktop demo of "Origami" over a moving desktop, above what the process
// held before the overlay opened (the engine built, as the application prepares it ahead).
int memoryRun(int width, int height) {
    test::XvfbServer server(width, height);
    if (!server.running()) return 1;
    auto device = gpu::Device::systemDefault();
    if (!device) return 1;
    auto engine = std::make_shared<EffectEngine>(device, std::nullopt, nullptr, std::nullopt);
    Desktop desktop(width, height);
    desktop.grab(false);
    pump();
    const long before = statusKiB("VmRSS:");
    if (std::FILE* reset = std::fopen("/proc/self/clear_refs", "w")) {  // the peak starts again from here
        std::fputs("5", reset);
        std::fclose(reset);
    }
    {
        FoldRenderer renderer(makeView(device, width, height, std::make_shared<TimeLog>()), engine);
        static_cast<TimedView&>(renderer.view()).inner().show();
        auto mailbox = std::make_shared<FrameMailbox>();
        renderer.frames = mailbox;
        renderer.isDesktopDemo = true;
        renderer.setStyle(FoldStyle::Case::origami);
        renderer.setProgressImmediately(0, false);
        const double begin = seconds();
        double next = begin;
        while (seconds() - begin < 7.0) {
            const double t = seconds() - begin;
            // Closes over 2 s, holds, opens over the last 2 s.
            renderer.target = float(std::clamp(std::min(t / 2.0, (7.0 - t) / 2.0), 0.0, 1.0));
            if (seconds() >= next) {
                next += 1.0 / 60;
                desktop.grab(true);
                mailbox->put(desktop.frame());
                renderer.draw();
            }
            pump();
        }
        while (renderer.framesInFlight() > 0) pump();
        renderer.endCapture();
    }
    const long peak = statusKiB("VmHWM:");
    std::printf("peak memory of a 7 s desktop demo of Origami at %dx%d: +%.0f MiB over the %.0f MiB before it "
                "(aim: at most +200 MiB)\n",
                width, height, double(peak - before) / 1024.0, double(before) / 1024.0);
    return 0;
}

// "Origami"'s scene at 2560x1600 drawn in bands (as the renderer does) against one pass with
// full-size multisampled targets, alternating, each frame committed and waited for.
int bandsRun(int width, int height) {
    auto device = gpu::Device::systemDefault();
    if (!device) return 1;
    const auto folder = platform::applicationResources() / "Included";
    auto library = device->makeLibrary(folder / "Included.metallib");
    IncludedMaterials banded(device, library, folder), whole(device, library, folder);
    whole.meshTargetBytes = SIZE_MAX;
    auto queue = device->makeCommandQueue(3);
    auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, uint32_t(width), uint32_t(height), false);
    descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
    auto source = device->makeTexture(descriptor), target = device->makeTexture(descriptor);
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t((i * 2654435761u) >> 24);
    source->replaceRegion(gpu::Region::make2D(0, 0, uint32_t(width), uint32_t(height)), 0, pixels.data(),
                          std::size_t(width) * 4);
    const auto frame = [&](IncludedMaterials& m, float progress) {
        const double start = seconds();
        gpu::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        auto command = queue->commandBuffer();
        m.encode(*command, source, pass, FoldStyle(FoldStyle::Case::origami), progress, 1, 0, float(width) / height,
                 nullptr);
        command->commit();
        command->waitUntilCompleted();
        return seconds() - start;
    };
    frame(banded, 0.5f);
    frame(whole, 0.5f);
    std::vector<double> inBands, inOnePass;
    for (int i = 0; i < 20; ++i) {
        const float progress = 0.2f + 0.04f * float(i);
        inBands.push_back(frame(banded, progress));
        inOnePass.push_back(frame(whole, progress));
    }
    const auto bytes = [](const std::shared_ptr<gpu::Texture>& t, int perSample) {
        return t ? double(t->width()) * t->height() * t->sampleCount() * perSample / (1 << 20) : 0.0;
    };
    const auto targets = [&](const IncludedMaterials& m) {
        return bytes(m.meshColor(), 8) + bytes(m.meshDepth(), 4) + bytes(m.sceneBand(), 8);
    };
    const Stats a = stats(inBands), b = stats(inOnePass);
    std::printf("Origami scene at %dx%d, ms per frame (min/median/max): in bands of %u rows %.1f/%.1f/%.1f with "
                "%.0f MiB of multisampled targets; in one pass %.1f/%.1f/%.1f with %.0f MiB; median ratio %.2f\n",
                width, height, banded.bandRows(uint32_t(width), uint32_t(height)), a.min * 1e3, a.median * 1e3,
                a.max * 1e3, targets(banded), b.min * 1e3, b.median * 1e3, b.max * 1e3, targets(whole),
                a.median / b.median);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "8", 0);
    int repetitions = 5;
    if (const char* value = std::getenv("SNOOZLE_BENCH_REPETITIONS")) repetitions = std::max(1, std::atoi(value));
    if (argc == 1)
        std::printf("overlay: lavapipe with LP_NUM_THREADS=%s; frame time = wall time per frame with up to three in "
                "flight; main = the draw call on the main thread; grab/main/GPU/present = medians of frames drawn "
                "one at a time\n",
                std::getenv("LP_NUM_THREADS"));
    if (argc == 1)
        std::printf("aims: main thread <= 2 ms; still desktop at 2560x1600: Duo/bare <= 1.80, Duo at 0/bare <= 1.15, "
                "Curtains/bare <= 2.00\n");
    if (argc == 2 && std::strcmp(argv[1], "--memory") == 0) {
        QCoreApplication app(argc, argv);
        const int status = memoryRun(2560, 1600);
        std::fflush(stdout);
        return status;
    }
    if (argc == 2 && std::strcmp(argv[1], "--bands") == 0) {
        const int status = bandsRun(2560, 1600);
        std::fflush(stdout);
        return status;
    }
    // Each size in a process of its own, with its own X server and Vulkan device.
    if (argc == 3 && std::strcmp(argv[1], "--size") == 0) {
        int width = 0, height = 0;
        if (std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) return 2;
        QCoreApplication app(argc, argv);
        measure(width, height, repetitions);
        std::fflush(stdout);
        return 0;
    }
    std::fflush(stdout);
    for (const char* size : {"1280x800", "2560x1600", "memory", "bands"}) {
        std::string self = "/proc/self/exe", flag = "--size", value = size;
        char* args[] = {argv[0], flag.data(), value.data(), nullptr};
        if (value == "memory" || value == "bands") {
            flag = "--" + value;
            args[1] = flag.data();
            args[2] = nullptr;
        }
        pid_t child = 0;
        if (posix_spawn(&child, self.c_str(), nullptr, nullptr, args, environ) != 0) return 1;
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    }
    return 0;
}
