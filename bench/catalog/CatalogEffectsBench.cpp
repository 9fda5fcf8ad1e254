// The catalog's renderers on the overlay harness, at 1280x800 and 2560x1600, each size on its own
// Xvfb: per family of styles, the live path (the overlay renderer drawing the style over the
// composed capture into a swapchain window) against the bare path (grab, upload, blit, present)
// in the same run, as frames per second and the ratio of frame rates (live over bare).
//
// The engine draws from a collection folder: SNOOZLE_BENCH_COLLECTION when set, else the generated
// test collection of the build, else a folder made here with the spectral functions and the fold
// only; the program comes from a catalog snapshot made here. A family the engine does not draw is
// reported as not drawn.
//
// `--plates`: a 0 -> 1 -> 0 sweep of a 120-frame 1280x800 plate at 60 Hz on the render thread,
// streamed by the plate's workers (approximate and exact sampling) against the same sweep with
// every frame decoded beforehand.

#include <QCoreApplication>
#include <QImage>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchStats.h"
#include "bench/overlay/OverlayHarness.h"
#include "effects/CatalogRenderers.h"
#include "effects/WeatherPlate.h"
#include "platform/Paths.h"
#include "tests/platform/XvfbServer.h"
#include "tools/collection/AssetWriters.h"

namespace {

using namespace snoozle;
using namespace snoozle::bench;
namespace fs = std::filesystem;

double ms(double s) { return s * 1000.0; }

// A fresh folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "snoozle-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct Family {
    const char* name;
    const char* style;  // raw value
    float progress;
};

const std::vector<Family> families{
    {"full-screen (Burn)", "Burn", 0.5f},
    {"mesh, MSAA + depth (Blood V2)", "Blood V2", 0.5f},
    {"procedural crane (Paper Crane)", "Paper Crane", 0.5f},
    {"plate (Dust V2)", "Dust V2", 0.5f},
    {"crystal (Winter)", "Winter", 0.5f},
    {"glow set (Matrix)", "Matrix", 0.5f},
    {"source blur (Frozen)", "Frozen", 0.5f},
    {"Hyperspace", "Hyperspace", 0.5f},
    {"Mercury V2", "Mercury V2", 0.5f},
    {"007 late", "007", 0.9f},
    {"Spectral", "Spectral", 0.5f},
    {"program (Beer)", "Beer", 0.5f},
};

// The folders the engine reads: a collection pack and a catalog whose "Beer" card has a program.
struct Folders {
    TempFolder temp;
    fs::path pack, resources;
    CatalogRelease release;
};

void writeRibbonPrint(const fs::path& file) {
    QImage image(256, 64, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(128 + x / 2, 255 - y * 2, (x * 3 + y) % 256, 255));
    image.save(QString::fromStdString(file.string()), "PNG");
}

std::unique_ptr<Folders> makeFolders() {
    auto folders = std::make_unique<Folders>();
    const fs::path root = folders->temp.path();
    if (const char* collection = std::getenv("SNOOZLE_BENCH_COLLECTION")) {
        folders->pack = collection;
#ifdef SNOOZLE_BENCH_TEST_COLLECTION
    } else if (fs::exists(fs::path(SNOOZLE_BENCH_TEST_COLLECTION) / "Collection.metallib")) {
        folders->pack = SNOOZLE_BENCH_TEST_COLLECTION;
#endif
    } else {
        folders->pack = root / "pack";
        fs::create_directories(folders->pack);
        fs::copy_file(SNOOZLE_BENCH_SPECTRAL_LIBRARY, folders->pack / "Collection.metallib");
        writeRibbonPrint(folders->pack / "spectral-ribbons.png");
    }
    folders->resources = root / "catalog";
    const fs::path program = folders->resources / "Programs" / "rings";
    fs::create_directories(program);
    fs::copy(platform::applicationResources() / "Included", folders->resources / "Included", fs::copy_options::recursive);
    fs::copy_file(SNOOZLE_BENCH_PROGRAM_LIBRARY, program / "effect.metallib");
    writeRibbonPrint(program / "rings.png");
    std::ofstream(program / "textures.json") << R"(["rings.png"])";
    folders->release.revision = 1;
    folders->release.cards = {{"Beer", "Beer", CatalogRelease::Card::Access::free, "rings"}};
    return folders;
}

// The engine with every renderer the folders allow; `catalogError` says why the catalog renderer
// is missing when it is.
std::shared_ptr<EffectEngine> makeEngine(const std::shared_ptr<gpu::Device>& device, const Folders& folders,
                                         std::string& catalogError) {
    const CatalogSnapshot snapshot(folders.release, folders.resources);
    try {
        return std::make_shared<EffectEngine>(device, folders.pack, nullptr, snapshot, effects::catalogRenderers());
    } catch (const std::exception& error) {
        catalogError = error.what();
    }
    auto renderers = effects::catalogRenderers();
    renderers.catalog = {};
    return std::make_shared<EffectEngine>(device, folders.pack, nullptr, snapshot, renderers);
}

// Whether the engine's catalog renderers draw the style, from a frame of its own (without the
// catalog renderer the engine would draw a catalog style with the generic fold).
bool draws(EffectEngine& engine, const FoldStyle& style, float progress, int width, int height) {
    if (style.catalogFragment() && !engine.catalog() && !engine.hasProgram(style)) return false;
    auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, uint32_t(width),
                                                        uint32_t(height), false);
    auto source = engine.device()->makeTexture(descriptor);
    descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
    auto target = engine.device()->makeTexture(descriptor);
    if (!source || !target) return false;
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    auto command = engine.commands()->commandBuffer();
    if (!command) return false;
    const bool drawn = engine.encode(*command, source, pass, style, progress, 1, 0, float(width) / float(height),
                                     nullptr, false);
    if (command->commit()) command->waitUntilCompleted();
    engine.releaseFrameTextures();
    return drawn && command->status() == gpu::CommandBufferStatus::Completed;
}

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
    const auto folders = makeFolders();
    std::string catalogError;
    std::shared_ptr<EffectEngine> engine;
    try {
        engine = makeEngine(device, *folders, catalogError);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "no engine: %s\n", error.what());
        std::exit(1);
    }

    std::vector<Config> configs{{"bare", true, FoldStyle::Case::duo, 0}};
    std::vector<std::string> notDrawn;
    for (const auto& family : families) {
        const auto style = FoldStyle::fromRawValue(family.style);
        if (style && draws(*engine, *style, family.progress, width, height))
            configs.push_back({family.name, false, *style, family.progress});
        else
            notDrawn.push_back(family.name);
    }

    const int frames = width > 1500 ? 30 : 60;
    Bench bench(width, height, engine);
    std::vector<Result> results(configs.size());
    for (int rep = 0; rep < repetitions; ++rep)
        for (std::size_t i = 0; i < configs.size(); ++i)
            results[i].frameTimes.push_back(bench.run(configs[i], true, frames, results[i]));
    for (std::size_t i = 0; i < configs.size(); ++i) bench.split(configs[i], true, 6, results[i]);

    std::printf("\n%dx%d, moving desktop, %d runs of %d frames each, interleaved\n", width, height, repetitions, frames);
    std::printf("%-32s %8s %8s | %9s %7s %7s\n", "", "fps", "/bare", "main med", "GPU", "present");
    const double bare = stats(results[0].frameTimes).median;
    for (std::size_t i = 0; i < configs.size(); ++i) {
        const auto& r = results[i];
        const double frame = stats(r.frameTimes).median;
        std::printf("%-32s %8.1f %8.2f | %9.2f %7.2f %7.2f\n", configs[i].name, 1.0 / frame, bare / frame,
                    ms(stats(r.drawTimes).median), ms(stats(r.gpu).median), ms(stats(r.present).median));
    }
    for (const auto& name : notDrawn)
        std::printf("%-32s not drawn yet%s\n", name.c_str(),
                    catalogError.empty() ? "" : " (no catalog renderer for this collection)");
    std::printf("collection: %s\n", folders->pack.c_str());
    if (!catalogError.empty()) std::printf("catalog renderer: %s\n", catalogError.c_str());
    engine.reset();
}

// ----- Plate streaming.

constexpr int plateFrames = 120, plateWidth = 1280, plateHeight = 800;

// A plate of soft moving bands with some grain, as a weather plate compresses.
fs::path writePlateFile(const fs::path& folder) {
    std::vector<collection::Bytes> payloads;
    std::mt19937 random(3);
    collection::Bytes frame(std::size_t(plateWidth) * plateHeight * 4);
    for (int f = 0; f < plateFrames; ++f) {
        for (int y = 0; y < plateHeight; ++y)
            for (int x = 0; x < plateWidth; ++x) {
                uint8_t* p = &frame[(std::size_t(y) * plateWidth + x) * 4];
                const int band = (x + y / 2 + f * 9) / 40;
                p[0] = uint8_t(120 + (band % 7) * 12 + (random() & 7));
                p[1] = uint8_t(90 + (band % 5) * 10);
                p[2] = uint8_t(60 + (y * 60) / plateHeight);
                p[3] = uint8_t(150 + (band % 3) * 40);
            }
        payloads.push_back(collection::lzfseEncode(frame));
    }
    const auto bytes = collection::writePlate("WXP1", plateWidth, plateHeight, payloads);
    const fs::path file = folder / "sweep.plate";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file;
}

struct Sweep {
    std::vector<double> frameTimes;  // render-thread work per tick
    double longestSample = 0, longestSubmit = 0;  // its two parts: the plate's sample, the GPU copy
    double seconds = 0;
    uint64_t renderDecodes = 0;  // on the render thread after the first pair
    std::size_t workerDecodes = 0;
    bool failed = false;
};

// One 0 -> 1 -> 0 sweep at 60 Hz: 2 s closing, 2 s opening. Each tick samples the plate and
// copies its frame into a target on the GPU (at most three copies in flight, as frames).
Sweep sweep(gpu::Device& device, const std::function<std::optional<PlateSample>(float)>& sample,
            const std::function<uint64_t()>& decodesHere) {
    auto queue = device.makeCommandQueue();
    auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::RGBA8Unorm_sRGB, plateWidth, plateHeight, false);
    descriptor.usage = gpu::TextureUsageShaderRead | gpu::TextureUsageRenderTarget;
    auto target = device.makeTexture(descriptor);
    auto inFlight = std::make_shared<std::atomic<int>>(0);
    Sweep result;
    const int ticks = 240;
    uint64_t afterFirst = 0;
    const double begin = seconds();
    for (int tick = 0; tick <= ticks; ++tick) {
        const double due = begin + tick / 60.0;
        while (seconds() < due) std::this_thread::sleep_for(std::chrono::microseconds(200));
        const float progress = tick <= ticks / 2 ? float(tick) / (ticks / 2) : float(ticks - tick) / (ticks / 2);
        const double start = seconds();
        const auto frame = sample(progress);
        const double sampled = seconds();
        if (!frame) result.failed = true;
        if (frame && inFlight->load() < 3) {
            auto command = queue->commandBuffer();
            auto blit = command->makeBlitCommandEncoder();
            blit->copyFromTexture(frame->first, target);
            blit->endEncoding();
            inFlight->fetch_add(1);
            command->addCompletedHandler([inFlight](gpu::CommandBuffer&) { inFlight->fetch_sub(1); });
            command->commit();
        }
        const double end = seconds();
        result.frameTimes.push_back(end - start);
        result.longestSample = std::max(result.longestSample, sampled - start);
        result.longestSubmit = std::max(result.longestSubmit, end - sampled);
        if (tick == 0) afterFirst = decodesHere();
    }
    result.seconds = seconds() - begin;
    result.renderDecodes = decodesHere() - afterFirst;
    while (inFlight->load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return result;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

int plates() {
    auto device = gpu::Device::systemDefault();
    if (!device) return 1;
    TempFolder temp;
    const fs::path file = writePlateFile(temp.path());
    std::printf("\nplate streaming: 0 -> 1 -> 0 of a %d-frame %dx%d plate at 60 Hz (2 s each way), %d workers\n",
                plateFrames, plateWidth, plateHeight, WeatherPlate::maxWorkers());

    // Decode rate of the workers alone: every frame, the window moved ahead as fast as frames arrive.
    {
        auto plate = WeatherPlate::load(device, file);
        const double begin = seconds();
        for (int frame = 0; frame < plateFrames - 1; ++frame) {
            plate->prepare(frame);
            const auto decoded = [&] {
                const auto frames = plate->decodedFrames();
                return std::find(frames.begin(), frames.end(), frame + 1) != frames.end();
            };
            while (!decoded()) std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        plate->waitForWorkers();
        std::printf("workers decode and upload %.1f frames per second\n", (plateFrames - 1) / (seconds() - begin));
    }

    std::printf("%-34s %9s %9s %9s | %9s %9s | %14s %7s\n", "", "longest", "99th", "median", "(sample", "submit)",
                "render decodes", "failed");
    const auto report = [](const char* name, const Sweep& s) {
        std::printf("%-34s %7.2fms %7.2fms %7.2fms | %7.2fms %7.2fms | %14llu %7s\n", name,
                    ms(percentile(s.frameTimes, 1.0)), ms(percentile(s.frameTimes, 0.99)),
                    ms(percentile(s.frameTimes, 0.5)), ms(s.longestSample), ms(s.longestSubmit),
                    static_cast<unsigned long long>(s.renderDecodes), s.failed ? "yes" : "no");
    };

    // Every frame decoded beforehand.
    {
        const auto mapped = MappedFile::open(file);
        const auto parsed = WeatherPlateData::read(mapped->bytes());
        std::vector<std::shared_ptr<gpu::Texture>> textures;
        for (int frame = 0; frame < plateFrames; ++frame) {
            const auto pixels = parsed->decodePixels(mapped->bytes(), std::size_t(frame));
            auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::RGBA8Unorm_sRGB, plateWidth,
                                                                plateHeight, false);
            auto texture = device->makeTexture(descriptor);
            texture->replaceRegion(gpu::Region::make2D(0, 0, plateWidth, plateHeight), 0, pixels.get(), plateWidth * 4);
            textures.push_back(std::move(texture));
        }
        const auto result = sweep(
            *device,
            [&](float progress) {
                const float x = float(plateFrames - 1) * progress;
                const int b = std::min(plateFrames - 2, int(x));
                return std::optional<PlateSample>(PlateSample{textures[b], textures[b + 1], x - float(b)});
            },
            [] { return uint64_t(0); });
        report("pre-decoded", result);
    }
    for (const bool exact : {false, true}) {
        auto plate = WeatherPlate::load(device, file);
        const auto result = sweep(
            *device, [&](float progress) { return plate->sample(progress, exact); },
            [] { return WeatherPlate::decodesOnThisThread(); });
        plate->waitForWorkers();
        report(exact ? "streamed, exact (Sandstorm V3)" : "streamed, approximate (Dust V2)", result);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "8", 0);
    int repetitions = 3;
    if (const char* value = std::getenv("SNOOZLE_BENCH_REPETITIONS")) repetitions = std::max(1, std::atoi(value));
    if (argc == 2 && std::strcmp(argv[1], "--plates") == 0) {
        QCoreApplication app(argc, argv);
        const int status = plates();
        std::fflush(stdout);
        return status;
    }
    if (argc == 3 && std::strcmp(argv[1], "--size") == 0) {
        int width = 0, height = 0;
        if (std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) return 2;
        QCoreApplication app(argc, argv);
        measure(width, height, repetitions);
        std::fflush(stdout);
        return 0;
    }
    std::printf("catalog effects: lavapipe with LP_NUM_THREADS=%s; fps = frames per second with up to three in "
                "flight over a moving desktop; /bare = live frame rate over the bare path's; main = the draw call "
                "on the main thread; GPU/present = medians (ms) of frames drawn one at a time\n",
                std::getenv("LP_NUM_THREADS"));
    std::fflush(stdout);
    return runEach(argv[0], {{"--size", "1280x800"}, {"--size", "2560x1600"}, {"--plates"}}) ? 0 : 1;
}
