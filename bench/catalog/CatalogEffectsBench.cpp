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
// `--looks`: the same at both sizes for each look of the collection's own library, by family (the
// passes around the scene for the full-screen looks; meshes, plates, crystals, garland lights and
// detail maps for the asset styles), each look's ratio against its family's median; run it with
// SNOOZLE_BENCH_COLLECTION set to the release collection.
//
// `--plates`: a 0 -> 1 -> 0 sweep of a 120-frame 1280x800 plate at 60 Hz on the render thread,
// streamed by the plate's workers (approximate and exact sampling) against the same sweep with
// every frame decoded beforehand; then the same sweep through catalog frames of the two plate
// styles (assets prepared, frames encoded), against a catalog frame without a plate.

#include <QCoreApplication>
#include <QImage>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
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

// The full-screen looks of the collection's library by scene function, with the family of passes
// around them; Spectral is drawn by its own renderer.
struct LookFamily {
    const char* function;
    const char* family;
};
const std::vector<LookFamily> looks{
    {"burnFragment", "scene"}, {"blindsFragment", "scene"}, {"lagoonFragment", "scene"},
    {"polarLightFragment", "scene"}, {"pitstopFragment", "scene"}, {"frozenV2Studio", "scene"},
    {"beerFragment", "scene"}, {"wineStudio", "scene"}, {"wineCellarFragment", "scene"},
    {"vacuumFragment", "scene"}, {"atlasFragment", "scene"}, {"inkV2Studio", "scene"},
    {"blockfallFragment", "scene"}, {"agentFragment", "scene"}, {"slimeStudio", "scene"},
    {"curtainsFragment", "scene"}, {"matrixFragment", "glow"}, {"crtFragment", "glow"},
    {"floodFragment", "glow"}, {"infernoFragment", "glow"}, {"eclipseFragment", "glow"},
    {"auraFragment", "glow"}, {"telemetryFragment", "glow"}, {"minecraftFragment", "glow"},
    {"hyperspaceFragment", "radial"},
};

// The asset styles by raw value, with their family.
const std::vector<std::pair<const char*, const char*>> assetStyles{
    {"Zipper", "mesh"}, {"Zipper V2", "mesh"}, {"Venom", "mesh"}, {"Venom Studio", "mesh"},
    {"Basketball V2", "mesh"}, {"Basketball Studio", "mesh"}, {"Football", "mesh"}, {"Football V2", "mesh"},
    {"Stone Gate", "mesh"}, {"Stone Gate V2", "mesh"}, {"Blast Doors V2", "mesh"}, {"Specter Trap", "mesh"},
    {"Specter Trap V2", "mesh"}, {"Blood V2", "mesh"}, {"Blood Studio", "mesh"}, {"Mirror V2", "mesh"},
    {"Origami", "mesh"}, {"Origami Studio", "mesh"}, {"Blinds Studio", "mesh"}, {"Bricks Studio", "mesh"},
    {"Blockfall Studio", "mesh"}, {"Paper Crane", "mesh"},
    {"Sandstorm V3", "plate"}, {"Dust V2", "plate"}, {"Spruce", "plate"}, {"Spruce V2", "plate"},
    {"Winter", "crystal"}, {"Garland", "garland"},
    {"Mercury V2", "detail"}, {"Frozen", "detail"}, {"Frozen V2", "detail"}, {"Sandstorm Studio", "detail"},
    {"Paper", "detail"}, {"Silk V2", "detail"}, {"Silk Studio", "detail"}, {"Bricks", "detail"},
    {"Snowfall", "detail"}, {"Snowfall V2", "detail"}, {"Slime V2", "detail"},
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

std::unique_ptr<Folders> makeFolders(bool withProgram = true) {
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
    if (withProgram) folders->release.cards = {{"Beer", "Beer", CatalogRelease::Card::Access::free, "rings"}};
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

double percentile(std::vector<double> values, double fraction);

void measure(int width, int height, int repetitions, bool looksOnly) {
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
    const auto folders = makeFolders(!looksOnly);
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
    std::deque<std::string> names;
    std::vector<std::string> familyOf{""};
    const auto add = [&](const char* name, const FoldStyle& style, float progress, const char* family) {
        if (draws(*engine, style, progress, width, height)) {
            configs.push_back({name, false, style, progress});
            familyOf.push_back(family);
        } else {
            notDrawn.push_back(name);
        }
    };
    if (looksOnly) {
        for (const auto& style : FoldStyle::allCases()) {
            const auto function = style.catalogFragment();
            const auto look = std::find_if(looks.begin(), looks.end(),
                                           [&](const LookFamily& l) { return function && *function == l.function; });
            const bool spectral = style.rawValue() == "Spectral";
            const auto asset = std::find_if(assetStyles.begin(), assetStyles.end(),
                                            [&](const auto& a) { return style.rawValue() == a.first; });
            if (look == looks.end() && !spectral && asset == assetStyles.end()) continue;
            const char* family = spectral ? "spectral" : look != looks.end() ? look->family : asset->second;
            names.push_back(std::string(family) + ": " + std::string(style.rawValue()));
            add(names.back().c_str(), style, 0.5f, family);
        }
    } else {
        for (const auto& family : families) {
            const auto style = FoldStyle::fromRawValue(family.style);
            if (style) add(family.name, *style, family.progress, "");
            else notDrawn.push_back(family.name);
        }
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
    if (looksOnly) {
        // Each look's ratio against its family's median; a look under half of it is flagged.
        std::map<std::string, std::vector<double>> ratios;
        for (std::size_t i = 1; i < configs.size(); ++i)
            ratios[familyOf[i]].push_back(bare / stats(results[i].frameTimes).median);
        std::printf("\nper family: median /bare, and the looks costing more than twice the median frame\n");
        for (auto& [family, values] : ratios) {
            const double median = percentile(values, 0.5);
            std::printf("%-32s %8.2f\n", family.c_str(), median);
            for (std::size_t i = 1; i < configs.size(); ++i) {
                const double ratio = bare / stats(results[i].frameTimes).median;
                if (familyOf[i] == family && ratio * 2.0 < median)
                    std::printf("  over twice the median: %s (%.2f)\n", configs[i].name, ratio);
            }
        }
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
    double firstTick = 0;            // render-thread work of the first tick (it may decode the first pair)
    std::vector<double> frameTimes;  // render-thread work per tick after the first
    double longestSample = -1, longestSubmit = 0;  // the plate's sample (-1: not known), the rest
    // The longest tick: the render thread's own CPU time in it and its context switches (forced
    // ones are the scheduler's; waits show as voluntary ones).
    double longestCpu = 0;
    long longestForced = 0, longestWaits = 0;
    int dropped = 0;  // ticks with three frames still in flight
    double seconds = 0;
    uint64_t renderDecodes = 0;  // on the render thread after the first pair
    bool failed = false;
};

double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::pair<long, long> switches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_nivcsw, usage.ru_nvcsw};
}

// One tick's render-thread work: encodes into `command`, returns the seconds spent sampling the
// plate (negative when not known) or nothing on a failure.
using Tick = std::function<std::optional<double>(gpu::CommandBuffer& command, float progress)>;

// One 0 -> 1 -> 0 sweep at 60 Hz: 2 s closing, 2 s opening, at most three frames in flight.
Sweep sweep(gpu::CommandQueue& queue, const Tick& tick, const std::function<uint64_t()>& decodesHere) {
    auto inFlight = std::make_shared<std::atomic<int>>(0);
    Sweep result;
    const int ticks = 240;
    uint64_t afterFirst = 0;
    const double begin = seconds();
    for (int t = 0; t <= ticks; ++t) {
        const double due = begin + t / 60.0;
        while (seconds() < due) std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (inFlight->load() >= 3) {
            ++result.dropped;
            continue;
        }
        const float progress = t <= ticks / 2 ? float(t) / (ticks / 2) : float(ticks - t) / (ticks / 2);
        const auto [forced0, waits0] = switches();
        const double cpu = threadCpu();
        const double start = seconds();
        auto command = queue.commandBuffer();
        const auto sampled = tick(*command, progress);
        const double encoded = seconds();
        if (!sampled) result.failed = true;
        inFlight->fetch_add(1);
        command->addCompletedHandler([inFlight](gpu::CommandBuffer&) { inFlight->fetch_sub(1); });
        if (!command->commit()) inFlight->fetch_sub(1);
        const double end = seconds();
        const auto [forced1, waits1] = switches();
        if (t == 0) {
            result.firstTick = end - start;
            afterFirst = decodesHere();
            continue;
        }
        result.frameTimes.push_back(end - start);
        if (end - start >= *std::max_element(result.frameTimes.begin(), result.frameTimes.end())) {
            result.longestCpu = threadCpu() - cpu;
            result.longestForced = forced1 - forced0;
            result.longestWaits = waits1 - waits0;
        }
        if (sampled && *sampled >= 0) result.longestSample = std::max(result.longestSample, *sampled);
        result.longestSubmit = std::max(result.longestSubmit, end - encoded);
    }
    result.seconds = seconds() - begin;
    result.renderDecodes = decodesHere() - afterFirst;
    while (inFlight->load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return result;
}

// A tick that samples the plate and copies its first frame into `target`.
Tick copyTick(const std::function<std::optional<PlateSample>(float)>& sample,
              const std::shared_ptr<gpu::Texture>& target) {
    return [sample, target](gpu::CommandBuffer& command, float progress) -> std::optional<double> {
        const double start = seconds();
        const auto frame = sample(progress);
        const double sampled = seconds() - start;
        if (!frame) return std::nullopt;
        auto blit = command.makeBlitCommandEncoder();
        blit->copyFromTexture(frame->first, target);
        blit->endEncoding();
        return sampled;
    };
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

    std::printf("the first tick (which may decode the first pair on the spot) apart; the rest: longest, 99th "
                "percentile and median tick, the longest parts, and the longest tick's CPU time and context switches\n");
    std::printf("%-38s %9s | %9s %9s %9s | %9s %9s | %9s %6s %5s | %7s %7s %6s\n", "", "first", "longest", "99th",
                "median", "(sample", "submit)", "its CPU", "forced", "waits", "render", "dropped", "failed");
    std::printf("%-38s %9s | %9s %9s %9s | %9s %9s | %9s %6s %5s | %7s\n", "", "", "", "", "", "", "", "", "", "",
                "decodes");
    const auto report = [](const char* name, const Sweep& s) {
        char sample[16] = "-";
        if (s.longestSample >= 0) std::snprintf(sample, sizeof sample, "%.2fms", ms(s.longestSample));
        std::printf("%-38s %7.2fms | %7.2fms %7.2fms %7.2fms | %9s %7.2fms | %7.2fms %6ld %5ld | %7llu %7d %6s\n",
                    name, ms(s.firstTick), ms(percentile(s.frameTimes, 1.0)), ms(percentile(s.frameTimes, 0.99)),
                    ms(percentile(s.frameTimes, 0.5)), sample, ms(s.longestSubmit), ms(s.longestCpu),
                    s.longestForced, s.longestWaits, static_cast<unsigned long long>(s.renderDecodes), s.dropped,
                    s.failed ? "yes" : "no");
    };
    const auto decodesHere = [] { return WeatherPlate::decodesOnThisThread(); };

    auto queue = device->makeCommandQueue();
    auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::RGBA8Unorm_sRGB, plateWidth, plateHeight, false);
    descriptor.usage = gpu::TextureUsageShaderRead | gpu::TextureUsageRenderTarget;
    auto copyTarget = device->makeTexture(descriptor);

    // The plate alone: every frame decoded beforehand, then streamed.
    {
        const auto mapped = MappedFile::open(file);
        const auto parsed = WeatherPlateData::read(mapped->bytes());
        std::vector<std::shared_ptr<gpu::Texture>> textures;
        for (int frame = 0; frame < plateFrames; ++frame) {
            const auto pixels = parsed->decodePixels(mapped->bytes(), std::size_t(frame));
            auto texture = device->makeTexture(gpu::TextureDescriptor::texture2D(
                gpu::PixelFormat::RGBA8Unorm_sRGB, plateWidth, plateHeight, false));
            texture->replaceRegion(gpu::Region::make2D(0, 0, plateWidth, plateHeight), 0, pixels.get(), plateWidth * 4);
            textures.push_back(std::move(texture));
        }
        const auto predecoded = [&](float progress) {
            const float x = float(plateFrames - 1) * progress;
            const int b = std::min(plateFrames - 2, int(x));
            return std::optional<PlateSample>(PlateSample{textures[b], textures[b + 1], x - float(b)});
        };
        report("plate, pre-decoded", sweep(*queue, copyTick(predecoded, copyTarget), [] { return uint64_t(0); }));
    }
    for (const bool exact : {false, true}) {
        auto plate = WeatherPlate::load(device, file);
        const auto result = sweep(
            *queue, copyTick([&](float progress) { return plate->sample(progress, exact); }, copyTarget), decodesHere);
        plate->waitForWorkers();
        report(exact ? "plate, streamed exact" : "plate, streamed approximate", result);
    }

    // Through catalog frames at 1280x800: the test collection with both plate styles' plates
    // replaced by the sweep's plate; "Burn" (no plate) is the same frame's cost without one.
#ifdef SNOOZLE_BENCH_TEST_COLLECTION
    const fs::path collection = SNOOZLE_BENCH_TEST_COLLECTION;
    if (!fs::exists(collection / "Collection.metallib")) return 0;
    auto folders = makeFolders();
    folders->pack = temp.path() / "pack";
    fs::create_directories(folders->pack);
    for (const auto& entry : fs::directory_iterator(collection))
        fs::create_symlink(entry.path(), folders->pack / entry.path().filename());
    for (const char* name : {"dust-v2.plate", "sandstorm-v3.plate"}) {
        fs::remove(folders->pack / name);
        fs::create_symlink(file, folders->pack / name);
    }
    std::string catalogError;
    const auto engine = makeEngine(device, *folders, catalogError);
    if (!engine->catalog()) {
        std::printf("no catalog renderer: %s\n", catalogError.c_str());
        return 1;
    }
    auto source = device->makeTexture(
        gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, plateWidth, plateHeight, false));
    descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, plateWidth, plateHeight, false);
    descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
    auto target = device->makeTexture(descriptor);
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    for (const auto& [name, raw] : {std::pair{"catalog frame, no plate (Burn)", "Burn"},
                                    {"catalog frame, approximate (Dust V2)", "Dust V2"},
                                    {"catalog frame, exact (Sandstorm V3)", "Sandstorm V3"}}) {
        const auto style = *FoldStyle::fromRawValue(raw);
        if (!engine->catalog()->prepareAssets(style, std::nullopt)) {
            std::printf("%-38s assets not prepared\n", name);
            continue;
        }
        engine->catalog()->setExactPlates(false);
        const auto result = sweep(
            *engine->commands(),
            [&](gpu::CommandBuffer& command, float progress) -> std::optional<double> {
                if (!engine->encode(command, source, pass, style, progress, 1, 0, float(plateWidth) / plateHeight,
                                    nullptr, false))
                    return std::nullopt;
                return -1.0;
            },
            decodesHere);
        report(name, result);
    }
    engine->catalog()->releaseTextures();
#endif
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
    const bool looksOnly = argc >= 2 && std::strcmp(argv[1], "--looks") == 0;
    if (argc == 3 && (looksOnly || std::strcmp(argv[1], "--size") == 0)) {
        int width = 0, height = 0;
        if (std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) return 2;
        QCoreApplication app(argc, argv);
        measure(width, height, repetitions, looksOnly);
        std::fflush(stdout);
        return 0;
    }
    std::printf("catalog effects: lavapipe with LP_NUM_THREADS=%s; fps = frames per second with up to three in "
                "flight over a moving desktop; /bare = live frame rate over the bare path's; main = the draw call "
                "on the main thread; GPU/present = medians (ms) of frames drawn one at a time\n",
                std::getenv("LP_NUM_THREADS"));
    std::fflush(stdout);
    if (looksOnly) return runEach(argv[0], {{"--looks", "1280x800"}, {"--looks", "2560x1600"}}) ? 0 : 1;
    return runEach(argv[0], {{"--size", "1280x800"}, {"--size", "2560x1600"}, {"--plates"}}) ? 0 : 1;
}
