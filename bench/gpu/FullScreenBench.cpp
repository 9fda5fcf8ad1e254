// Full-screen passes on the system Vulkan device: a textured blit (the baseline) and a fold-like
// effect shader, each frame committed and waited for. Reports ms per frame of each (blit_ms, fold_ms)
// and their ratio (fold_per_blit), measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "gpu/Gpu.h"

namespace {

using namespace snoozle::gpu;

// Both benchmarks build one of these and reuse it for every frame, so creating the device,
// pipelines and textures stays outside the measured time. make must succeed before frame is
// called. Only blurPyramid writes to levels; frame just binds them.
struct Scene {
    std::shared_ptr<Device> device;
    std::shared_ptr<CommandQueue> queue;
    std::shared_ptr<RenderPipeline> blit, fold;
    std::shared_ptr<Texture> source, target;
    std::vector<std::shared_ptr<Texture>> levels;

    bool make(uint32_t width, uint32_t height) {
        device = Device::systemDefault();
        if (!device) return false;
        queue = device->makeCommandQueue(3);
        auto library = device->makeLibrary(std::filesystem::path(SNOOZLE_BENCH_GPU_LIBRARY));
        // The two pipelines differ only in the fragment function. Their colour format has to match
        // target, which frame draws into.
        auto pipeline = [&](const char* fragment) {
            RenderPipelineDescriptor descriptor;
            descriptor.vertexFunction = library->makeFunction("benchVertex");
            descriptor.fragmentFunction = library->makeFunction(fragment);
            descriptor.colorAttachments[0].pixelFormat = PixelFormat::BGRA8Unorm;
            return device->makeRenderPipeline(descriptor);
        };
        blit = pipeline("benchBlit");
        fold = pipeline("benchFold");
        std::vector<uint8_t> pixels(std::size_t(width) * height * 4);
        // A repeatable, noise-like fill: each byte is bits 24 to 31 of the product. For i = 1 that
        // is 0x9E3779B1 >> 24 = 158, for i = 2 it is 60.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 2654435761u) >> 24);
        source = device->makeTexture(TextureDescriptor::texture2D(PixelFormat::BGRA8Unorm, width, height, false));
        source->replaceRegion(Region::make2D(0, 0, width, height), 0, pixels.data(), width * 4);
        auto descriptor = TextureDescriptor::texture2D(PixelFormat::BGRA8Unorm, width, height, false);
        descriptor.usage = TextureUsageRenderTarget | TextureUsageShaderRead;
        target = device->makeTexture(descriptor);
        // A quarter of each side, so 2560 x 1600 gives 640 x 400.
        auto quarter = TextureDescriptor::texture2D(PixelFormat::BGRA8Unorm, width / 4, height / 4, false);
        quarter.usage = TextureUsageShaderRead | TextureUsageShaderWrite;
        for (int i = 0; i < 4; ++i) levels.push_back(device->makeTexture(quarter));
        return source && target;
    }

    // One frame; the time from encoding to completion in ms.
    double frame(bool folded) {
        // The clock covers encoding, submission and the wait, so no two frames overlap on the GPU.
        const auto start = std::chrono::steady_clock::now();
        auto command = queue->commandBuffer();
        RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        // The pass covers the whole target, so its old contents need not be loaded.
        pass.colorAttachments[0].loadAction = LoadAction::DontCare;
        auto encoder = command->makeRenderCommandEncoder(pass);
        encoder->setRenderPipeline(folded ? fold : blit);
        // Both pipelines get the same bindings. The last value is the aspect ratio, 1.6 for 2560 x
        // 1600.
        const float params[4] = {0.5f, 3, 1, float(target->width()) / float(target->height())};
        const float timing[4] = {0.5f, 0.5f, -1, 0};
        encoder->setFragmentBytes(params, sizeof params, 0);
        encoder->setFragmentBytes(timing, sizeof timing, 4);
        encoder->setFragmentTexture(source, 0);
        for (int i = 0; i < 4; ++i) encoder->setFragmentTexture(levels[i], uint32_t(i + 1));
        // No vertex buffer is bound; the vertex function has to derive the three corners from the
        // vertex index.
        encoder->drawPrimitives(PrimitiveType::Triangle, 0, 3);
        encoder->endEncoding();
        command->commit();
        command->waitUntilCompleted();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
};

void foldVersusBlit(benchmark::State& state) {
    Scene scene;
    if (!scene.make(uint32_t(state.range(0)), uint32_t(state.range(1)))) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    // One untimed frame of each kind keeps first-use costs out of the averages.
    scene.frame(false);
    scene.frame(true);
    double blit = 0, fold = 0;
    int frames = 0;
    for (auto _ : state) {
        // Blit and fold alternate within an iteration, so a drift in machine speed affects both
        // sides of the ratio.
        const double b = scene.frame(false);
        const double f = scene.frame(true);
        blit += b;
        fold += f;
        ++frames;
        // Manual time is in seconds: 4 ms and 6 ms are reported as 0.010.
        state.SetIterationTime((b + f) / 1000.0);
    }
    state.counters["blit_ms"] = blit / frames;
    state.counters["fold_ms"] = fold / frames;
    // Both totals span the same number of frames, so their ratio equals that of the averages.
    state.counters["fold_per_blit"] = fold / blit;
}

// The blur pyramid of a 2560 x 1600 source: scale to a quarter, four blurs of it (the widest at
// sigma 56), against a full-size blit. The argument is the smallest sigma, in tenths of a pixel,
// a halved copy is blurred with (40: the kernels' default, 24: the effect engine's).
void blurPyramid(benchmark::State& state) {
    Scene scene;
    if (!scene.make(2560, 1600)) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    ImageBilinearScale scale(scene.device);
    std::vector<ImageGaussianBlur> blurs;
    // Benchmark arguments are integers, hence tenths: 24 becomes 2.4.
    const float smallest = float(state.range(0)) / 10.0f;
    // Blur i writes to levels[i], so there can be no more sigmas than levels.
    for (float sigma : {1.2f, 4.8f, 16.0f, 56.0f}) blurs.emplace_back(scene.device, sigma, smallest);
    auto small = scene.levels[0];
    double total = 0;
    int frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto command = scene.queue->commandBuffer();
        scale.encode(*command, scene.source, small);
        // small is levels[0], so the first blur's output texture is also the input named for the
        // wider ones.
        for (std::size_t i = 0; i < blurs.size(); ++i) blurs[i].encode(*command, small, scene.levels[i]);
        command->commit();
        command->waitUntilCompleted();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        total += ms;
        ++frames;
        state.SetIterationTime(ms / 1000.0);
    }
    double blit = 0;
    // The baseline is the mean of ten blits on the same scene, taken after the loop so they don't
    // count as pyramid time.
    for (int i = 0; i < 10; ++i) blit += scene.frame(false) / 10;
    state.counters["blit_ms"] = blit;
    state.counters["pyramid_ms"] = total / frames;
    state.counters["pyramid_per_blit"] = total / frames / blit;
}

// UseManualTime makes the library use the SetIterationTime values, which leave out work outside
// the timed frames.
BENCHMARK(blurPyramid)->Arg(40)->Arg(24)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(foldVersusBlit)->Args({2560, 1600})->Args({1280, 800})->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// Defines main, so it has to stand outside the anonymous namespace.
BENCHMARK_MAIN();
