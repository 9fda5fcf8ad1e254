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
#include "bench/overlay/OverlayHarness.h"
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
using namespace snoozle::bench;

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
    return runEach(argv[0], {{"--size", "1280x800"}, {"--size", "2560x1600"}, {"--memory"}, {"--bands"}}) ? 0 : 1;
}
