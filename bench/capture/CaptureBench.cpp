// Composed capture (every window but our own overlay, in stacking order) against a plain root
// MIT-SHM grab of the same 2560x1600 screen, on a private Xvfb. Three composed cases: a new
// desktop background every frame (the whole picture is composed again: the worst case), a window
// that moves every frame, and one window whose content changes every frame (in these two only
// what changed is painted again).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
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
xcb_window_t moving = 0;
xcb_window_t changing = 0;
xcb_pixmap_t background = 0;

// Each iteration changes the screen as `change` says, lets the capture see it, and composes.
template <typename Change>
void composed(benchmark::State& state, Change change) {
    platform::XConnection x;
    platform::CompositeCapture capture(x, {platform::builtInDisplay(x).id,
                                           {static_cast<int>(getpid()), {}},
                                           kWidth,
                                           kHeight,
                                           platform::CompositeCapture::Content::windows});
    capture.compose();
    static int i = 0;  // the screen keeps its state from one run to the next
    for (auto _ : state) {
        change(++i);
        x.sync();
        capture.processEvents();
        if (!capture.hasChanges()) state.SkipWithError("the change was not seen");
        platform::CapturedImage image = capture.compose();
        benchmark::DoNotOptimize(image.pixels.get());
    }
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

void rootGrab(benchmark::State& state) {
    platform::XConnection x;
    platform::ShmSegment segment(x, std::size_t(kWidth) * kHeight * 4);
    xcb_connection_t* c = x.get();
    for (auto _ : state) {
        platform::XReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            c, xcb_shm_get_image(c, x.root(), 0, 0, kWidth, kHeight, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment.id(), 0),
            nullptr));
        benchmark::DoNotOptimize(reply.get());
    }
}

class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration)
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

    benchmark::Initialize(&argc, argv);
    using Function = void (*)(benchmark::State&);
    const std::pair<const char*, Function> cases[] = {{"RootShmGrab", rootGrab},
                                                      {"ComposedEverything", composedEverything},
                                                      {"ComposedWindowMoves", composedWindowMoves},
                                                      {"ComposedContentChanges", composedContentChanges}};
    for (const auto& [name, function] : cases)
        benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->UseRealTime();
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    const double root = collector.milliseconds["RootShmGrab"];
    for (const char* name : {"ComposedEverything", "ComposedWindowMoves", "ComposedContentChanges"}) {
        const double composed = collector.milliseconds[name];
        if (composed > 0 && root > 0)
            std::printf("%s: %.2f ms against a root grab of %.2f ms, ratio %.2f (aim: at most 1.50)\n", name, composed,
                        root, composed / root);
    }
    benchmark::Shutdown();
    return 0;
}
