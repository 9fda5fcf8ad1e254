// Composed capture (every window but our own overlay, in stacking order) against a plain root
// MIT-SHM grab of the same 2560x1600 screen, on a private Xvfb. Composed cases: a new desktop
// background every frame (the whole picture is composed again: the worst case), a window that moves
// every frame, one window whose content changes every frame, and a maximised window playing a video
// or scrolling (in these only what changed is painted again). `server_ms` is the X server's
// processor time per frame: composition happens there.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/x11/CompositeCapture.h"
#include "platform/x11/ShmSegment.h"
#include "tests/platform/XTestWindows.h"
#include "tests/platform/XvfbServer.h"

namespace {

using namespace snoozle;

constexpr int kWidth = 2560;
constexpr int kHeight = 1600;

test::XTestWindows* windows = nullptr;
pid_t serverPid = 0;

// The server's processor time so far (user and system), in milliseconds.
double serverMilliseconds() {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(serverPid) + "/stat").c_str(), "r");
    if (!file) return 0;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    const char* fields = read ? std::strrchr(line, ')') : nullptr;
    unsigned long user = 0, system = 0;
    // After the command's name: state, then fields 4 to 13, then utime and stime.
    if (!fields || std::sscanf(fields + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return 0;
    return double(user + system) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Reports the server's processor time per iteration of the timed part.
class ServerTime {
public:
    explicit ServerTime(benchmark::State& state) : state_(state), start_(serverMilliseconds()) {}
    void pause() { total_ += serverMilliseconds() - start_; }
    void resume() { start_ = serverMilliseconds(); }
    ~ServerTime() {
        if (state_.iterations() > 0) state_.counters["server_ms"] = total_ / double(state_.iterations());
    }

private:
    benchmark::State& state_;
    double start_;
    double total_ = 0;
};
xcb_window_t moving = 0;
xcb_window_t changing = 0;
xcb_pixmap_t background = 0;

// Each iteration changes the screen as `change` says (not timed), lets the capture see it, and composes.
template <typename Change>
void composed(benchmark::State& state, Change change, int width = kWidth, int height = kHeight) {
    platform::XConnection x;
    platform::CompositeCapture capture(x, {platform::builtInDisplay(x).id,
                                           {static_cast<int>(getpid()), {}},
                                           width,
                                           height,
                                           platform::CompositeCapture::Content::windows});
    capture.compose();
    static int i = 0;  // the screen keeps its state from one run to the next
    ServerTime server(state);
    for (auto _ : state) {
        // Drawing the change is the desktop's work, not the capture's: the window's own drawing, and
        // the server's copy of it onto the screen (which reading any of the root brings about).
        state.PauseTiming();
        server.pause();
        change(++i);
        free(xcb_get_image_reply(windows->connection(),
                                 xcb_get_image(windows->connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, windows->root(), 0,
                                               0, 1, 1, ~0u),
                                 nullptr));
        server.resume();
        state.ResumeTiming();
        x.sync();
        capture.processEvents();
        if (!capture.hasChanges()) state.SkipWithError("the change was not seen");
        platform::CapturedImage image = capture.compose();
        benchmark::DoNotOptimize(image.pixels.get());
    }
    server.pause();
}

void composedWindowMoves(benchmark::State& state) {
    composed(state, [](int i) { windows->move(moving, 1800 + i % 2, 100); });
}

void composedEverything(benchmark::State& state) {
    // The background property set again: the capture takes the background anew and composes all.
    composed(state, [](int) {
        const xcb_pixmap_t pixmap = background;
        xcb_change_property(windows->connection(), XCB_PROP_MODE_REPLACE, windows->root(),
                            windows->atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 32, 1, &pixmap);
        windows->sync();
    });
}

void composedContentChanges(benchmark::State& state) {
    composed(state, [](int i) { windows->recolour(changing, i % 2 ? 0x70b030 : 0x30b070); });
}

xcb_window_t panel = 0;
xcb_window_t maximised = 0;
xcb_gcontext_t videoPen = 0;

// Shows the panel and the maximised window while a case runs.
template <typename Change>
void maximisedWindow(benchmark::State& state, Change change, int width = kWidth, int height = kHeight) {
    for (const xcb_window_t w : {panel, maximised}) xcb_map_window(windows->connection(), w);
    windows->sync();
    composed(state, change, width, height);
    for (const xcb_window_t w : {panel, maximised}) xcb_unmap_window(windows->connection(), w);
    windows->sync();
}

// A maximised window below a top panel plays a 1920x1080 video: each frame redraws the video's area
// only.
void playVideoFrame(int i) {
    const std::uint32_t colour = i % 2 ? 0x806040 : 0x406080;
    xcb_change_gc(windows->connection(), videoPen, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t video{320, 200, 1920, 1080};
    xcb_poly_fill_rectangle(windows->connection(), maximised, videoPen, 1, &video);
    windows->sync();
}

void composedMaximisedVideo(benchmark::State& state) { maximisedWindow(state, playVideoFrame); }

// The same, captured at 2048x1280 (as a wider display is captured at the width cap).
void composedMaximisedVideoScaled(benchmark::State& state) {
    maximisedWindow(state, playVideoFrame, 2048, 1280);
}

// The same window scrolled: all of it but a thin header changes every frame.
void composedMaximisedScroll(benchmark::State& state) {
    maximisedWindow(state, [](int i) {
        const std::uint32_t colour = i % 2 ? 0xf4f4f4 : 0xfafafa;
        xcb_change_gc(windows->connection(), videoPen, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t page{0, 80, kWidth, kHeight - 32 - 80};
        xcb_poly_fill_rectangle(windows->connection(), maximised, videoPen, 1, &page);
        windows->sync();
    });
}

void rootGrab(benchmark::State& state) {
    platform::XConnection x;
    platform::ShmSegment segment(x, std::size_t(kWidth) * kHeight * 4);
    xcb_connection_t* c = x.get();
    ServerTime server(state);
    server.resume();
    for (auto _ : state) {
        platform::XReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            c, xcb_shm_get_image(c, x.root(), 0, 0, kWidth, kHeight, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment.id(), 0),
            nullptr));
        benchmark::DoNotOptimize(reply.get());
    }
    server.pause();
}

class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration ||
                (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"))
                milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();  // in the run's unit, ms
    }
    std::map<std::string, double> milliseconds;
};

}  // namespace

int main(int argc, char** argv) {
    test::XvfbServer server(kWidth, kHeight);
    if (!server.running()) {
        std::fprintf(stderr, "Xvfb could not start\n");
        return 1;
    }
    serverPid = server.pid();
    test::XTestWindows screen;
    windows = &screen;
    background = screen.setBackgroundPixmap(0x102030);
    const int other = static_cast<int>(getpid()) + 1;
    screen.create(0, 0, kWidth, kHeight, 0x204060, {.pid = other, .desktopType = true});  // a desktop
    screen.create(100, 80, 1400, 900, 0xd0d0d0, {.pid = other});
    screen.create(900, 400, 1300, 1000, 0xf0f0f0, {.pid = other});
    moving = screen.create(1800, 100, 600, 700, 0x3070b0, {.pid = other});
    changing = screen.create(300, 1100, 800, 400, 0x70b030);
    screen.create(1200, 200, 500, 500, 0x80602040, {.argb = true});  // a translucent panel
    screen.create(0, 0, kWidth, kHeight, 0xff00ff, {.overrideRedirect = true, .pid = static_cast<int>(getpid())});
    // Above the rest, shown only in their own cases: a panel and a maximised window.
    panel = screen.create(0, 0, kWidth, 32, 0x202020, {.pid = other});
    maximised = screen.create(0, 32, kWidth, kHeight - 32, 0xffffff, {.pid = other});
    xcb_unmap_window(screen.connection(), panel);
    xcb_unmap_window(screen.connection(), maximised);
    screen.sync();
    videoPen = xcb_generate_id(screen.connection());
    xcb_create_gc(screen.connection(), videoPen, maximised, 0, nullptr);

    benchmark::Initialize(&argc, argv);
    using Function = void (*)(benchmark::State&);
    const std::pair<const char*, Function> cases[] = {{"RootShmGrab", rootGrab},
                                                      {"ComposedEverything", composedEverything},
                                                      {"ComposedWindowMoves", composedWindowMoves},
                                                      {"ComposedContentChanges", composedContentChanges},
                                                      {"ComposedMaximisedVideo", composedMaximisedVideo},
                                                      {"ComposedMaximisedScroll", composedMaximisedScroll},
                                                      {"ComposedMaximisedVideoScaled", composedMaximisedVideoScaled}};
    // The median of three runs of each: a shared machine's load comes and goes.
    for (const auto& [name, function] : cases)
        benchmark::RegisterBenchmark(name, function)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    const double root = collector.milliseconds["RootShmGrab"];
    for (const char* name : {"ComposedEverything", "ComposedWindowMoves", "ComposedContentChanges",
                             "ComposedMaximisedVideo", "ComposedMaximisedScroll", "ComposedMaximisedVideoScaled"}) {
        const double composed = collector.milliseconds[name];
        if (composed > 0 && root > 0)
            std::printf("%s: %.2f ms against a root grab of %.2f ms, ratio %.2f (aim: at most 1.50)\n", name, composed,
                        root, composed / root);
    }
    benchmark::Shutdown();
    return 0;
}
