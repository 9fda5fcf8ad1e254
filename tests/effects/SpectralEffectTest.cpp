/*
 * Checks the spectral effect twice over: first by reading the text log of a recording device, then
 * by reading back pixels drawn through Vulkan. The fixture writes a small ribbon print to a
 * temporary folder, and its frame helper encodes, commits and waits for one command buffer before
 * handing back the log that the tests search. The Vulkan tests instead work out expected colours
 * on the CPU and compare them with the output texture. They clear the shared validation messages
 * before making a device and turn whatever has gathered by the end into failures.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/CatalogRenderers.h"
#include "effects/SpectralEffect.h"
#include "gpu/Gpu.h"
#include "gpu/Validation.h"
#include "platform/Paths.h"
#include "render/EffectEngine.h"
#include "render/EffectMotion.h"
#include "tests/effects/ProgramFolder.h"
#include "tests/effects/StagedLibrary.h"
#include "tests/support/TempDir.h"
#include "tools/collection/TestFamily.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
using gpu::PixelFormat;

// Builds the form in which the log names a render target, for example "drawable:100x6:BGRA8Unorm".
// The text must match exactly, since callers look for whole lines or prefixes made from it.
std::string texture(const std::string& label, uint32_t width, uint32_t height, const char* format) {
    return label + ":" + std::to_string(width) + "x" + std::to_string(height) + ":" + format;
}

// The lines of the log that start with `prefix`.
std::vector<std::string> linesStarting(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> lines;
    // Searching backwards from position 0 can match only at the very start of the line, so a
    // prefix that turns up later in a line does not count. Matches keep their log order.
    for (const auto& line : log)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

// ----- On the recording device.

class SpectralEffectTest : public ::testing::Test {
protected:
    // The print has to be on disk before a test constructs an effect from the pack folder, because
    // construction loads it. The queue and library come from the same recording device whose log
    // the tests read.
    void SetUp() override {
        device = gpu::RecordingDevice::make();
        fs::create_directories(pack);
        ASSERT_TRUE(test::writePng(pack / "spectral-ribbons.png"));
        library = device->makeLibrary(fs::path(SNOOZLE_EFFECTS_TEST_SPECTRAL));
        queue = device->makeCommandQueue();
    }

    std::shared_ptr<gpu::Texture> makeTexture(uint32_t width, uint32_t height, const std::string& label,
                                              uint32_t usage = gpu::TextureUsageShaderRead) {
        // The final false asks for no mipmaps. The label matters as much as the size, because the
        // log identifies bound textures by it.
        auto descriptor = gpu::TextureDescriptor::texture2D(PixelFormat::BGRA8Unorm, width, height, false);
        descriptor.usage = usage;
        auto made = device->makeTexture(descriptor);
        made->setLabel(label);
        return made;
    }

    // Encodes one frame into a `width` x `height` drawable and returns the log.
    std::vector<std::string> frame(SpectralEffect& effect, uint32_t width, uint32_t height, float progress = 0.25f,
                                   LiveEffectClock* clock = nullptr, bool* drawn = nullptr) {
        // Source and drawable are made anew on each call and have the same size. One call
        // therefore adds two to the device's texture count even when the effect reuses everything
        // of its own.
        auto source = makeTexture(width, height, "desktop");
        gpu::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = makeTexture(width, height, "drawable", gpu::TextureUsageRenderTarget);
        pass.colorAttachments[0].loadAction = gpu::LoadAction::Clear;
        // Clearing here drops earlier frames, so the returned log covers this frame alone and
        // tests can count its lines.
        device->clearLog();
        auto command = queue->commandBuffer();
        // The fixed 0.5 and 2 show up again in the logged fragment bytes, right after the
        // progress. A null clock leaves the pose to the progress argument.
        const bool result = effect.encode(*command, source, pass, progress, 0.5f, 2.0f, clock);
        if (drawn) *drawn = result;
        EXPECT_TRUE(command->commit()) << command->error();
        command->waitUntilCompleted();
        return device->log();
    }

    std::shared_ptr<gpu::RecordingDevice> device;
    std::shared_ptr<gpu::Library> library;
    std::shared_ptr<gpu::CommandQueue> queue;
    // Must stay declared before the pack path: members are initialised in declaration order, and
    // that path is built from this folder.
    test::TempDir temp;
    fs::path pack = temp.path() / "pack";
};

TEST_F(SpectralEffectTest, ConstructionBuildsThreePipelinesTheKernelAndTheBlur) {
    SpectralEffect effect(device, library, PixelFormat::BGRA8Unorm, pack);
    EXPECT_EQ(effect.ribbons()->label(), "spectralRibbons");
    EXPECT_EQ(effect.bloomSeed()->label(), "spectralHighlights");
    EXPECT_EQ(effect.composite()->label(), "spectralComposite");
    EXPECT_EQ(effect.integrateColumns()->function()->name(), "spectralIntegrateColumns");
    // Sigma is in the blur's own pixels, and the blur runs on the quarter-size highlights rather
    // than on the full-size light.
    EXPECT_EQ(effect.bloomBlur().sigma(), 4.0f);
    EXPECT_EQ(effect.ribbonPrint()->width(), 2u);
    EXPECT_EQ(effect.ribbonPrint()->mipmapLevelCount(), 1u);
    EXPECT_EQ(effect.ribbonPrint()->pixelFormat(), PixelFormat::RGBA8Unorm);
    // The print is loaded during construction, but the working textures depend on the drawable's
    // size and so stay empty until a frame is encoded.
    for (const auto* made : {&effect.light(), &effect.highlights(), &effect.bloom(), &effect.columns()})
        EXPECT_FALSE(*made);
}

TEST_F(SpectralEffectTest, OneFrameIsAComputePassThreeTrianglesAndABlur) {
    SpectralEffect effect(device, library, PixelFormat::BGRA8Unorm, pack);
    const auto log = frame(effect, 100, 6);
    // The column kernel: 100 columns in groups of 64.
    const std::vector<std::string> kernel{"compute begin",
                                          "pipeline spectralIntegrateColumns",
                                          "texture 0 desktop",
                                          "texture 1 Integrated desktop columns",
                                          "dispatch 2 1 1",
                                          "end Integrate desktop light along columns"};
    ASSERT_GE(log.size(), kernel.size());
    // Comparing the head of the log, not just searching it, proves that the kernel comes before
    // the render passes. The ribbon pass samples the columns texture the kernel writes, so the
    // order matters. The group count is 100 / 64 rounded up, which is 2.
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + long(kernel.size())), kernel);

    // Buffer 0 holds four floats in 16 bytes: progress 0.25, the two fixed arguments 0.5 and 2,
    // then the drawable's aspect, 100 / 6 = 16.666666.
    const std::string bytes = "fragmentBytes 0 16 0.25 0.5 2 16.666666";
    // Buffer 4 is the timing block, also four floats. These are the values passed when there is no
    // clock.
    const std::string timing = "fragmentBytes 4 16 0.25 0.25 -1 0";
    // In each row the first entry opens the pass and the second names its pipeline; the loop below
    // relies on those two positions. The remaining entries may appear anywhere inside the pass.
    // Highlights are a quarter of the light in each direction: 100 / 4 = 25, and 6 / 4 = 1 in
    // whole pixels.
    const std::vector<std::vector<std::string>> passes{
        {"render begin color0=" + texture("Spectral linear light", 100, 6, "RGBA16Float"), "pipeline spectralRibbons",
         "fragmentTexture 0 desktop", "fragmentTexture 1 Integrated desktop columns",
         "fragmentTexture 2 " + effect.ribbonPrint()->label()},
        {"render begin color0=" + texture("Spectral highlights", 25, 1, "RGBA16Float"), "pipeline spectralHighlights",
         "fragmentTexture 0 Spectral linear light"},
        {"render begin color0=" + texture("drawable", 100, 6, "BGRA8Unorm"), "pipeline spectralComposite",
         "fragmentTexture 0 Spectral linear light", "fragmentTexture 1 Spectral bloom", "fragmentTexture 2 desktop"},
    };
    for (const auto& pass : passes) {
        auto begin = std::find(log.begin(), log.end(), pass[0]);
        ASSERT_NE(begin, log.end()) << pass[0];
        // The first "end" line after the opening closes this pass, so the slice cannot borrow a
        // binding from a later one.
        const auto end = std::find_if(begin, log.end(), [](const std::string& line) { return line.rfind("end", 0) == 0; });
        std::vector<std::string> lines(begin, end);
        for (const auto& line : pass) EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        EXPECT_EQ(linesStarting(lines, "fragmentBytes 0 16 ").size(), 1u);
        // Only the first 16 bytes' values are compared as a prefix, which tolerates further text
        // after the aspect.
        EXPECT_EQ(linesStarting(lines, "fragmentBytes 0 16 ")[0].substr(0, bytes.size()), bytes);
        EXPECT_NE(std::find(lines.begin(), lines.end(), timing), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "draw triangle 0 3 1"), lines.end());
        // A pass is labelled with its fragment function's name, so dropping "pipeline " from the
        // second entry gives the expected closing line.
        EXPECT_EQ(*end, "end " + pass[1].substr(std::string("pipeline ").size()));
    }
    // The blur reads the highlights and writes the bloom between the highlight and composite passes.
    const auto highlightsEnd = std::find(log.begin(), log.end(), "end spectralHighlights");
    const auto composite = std::find(log.begin(), log.end(), passes[2][0]);
    // This order also makes the range below valid: the first iterator can be advanced by one
    // without passing the second.
    ASSERT_LT(highlightsEnd, composite);
    const std::vector<std::string> between(highlightsEnd + 1, composite);
    EXPECT_FALSE(linesStarting(between, "render begin color0=" + texture("Spectral bloom", 25, 1, "RGBA16Float")).empty())
        << testing::PrintToString(between);
    // The kernel, the render passes and the blur share one command buffer, so a frame is submitted
    // once.
    EXPECT_EQ(linesStarting(log, "commit").size(), 1u);
}

TEST_F(SpectralEffectTest, WorkingSizesFollowTheDestination) {
    // Light keeps the destination's size up to 2560 wide and is scaled down beyond that: 5120x2880
    // halves to 2560x1440, and 2561x1601 becomes 2560x1600. Quarter sizes divide the light by
    // four, rounding down but never below 1, so 3x3 gives 1x1. Columns stop at 1024 each way and
    // then gain one extra row: 900 rows give 901, while 2880 give 1025. Groups are the column
    // width over 64, rounded up, so 65 needs 2.
    const struct {
        uint32_t width, height;
        uint32_t lightWidth, lightHeight, quarterWidth, quarterHeight, columnsWidth, columnsHeight, groups;
        // Taken from the destination rather than the scaled light: 2561 / 1601 is 1.5996252,
        // whereas 2560 / 1600 would give 1.6. It is kept as text because it is compared with the
        // log.
        const char* aspect;
    } cases[] = {
        {1440, 900, 1440, 900, 360, 225, 1024, 901, 16, "1.6"},
        {5120, 2880, 2560, 1440, 640, 360, 1024, 1025, 16, "1.7777778"},
        {2561, 1601, 2560, 1600, 640, 400, 1024, 1025, 16, "1.5996252"},
        {3, 3, 3, 3, 1, 1, 3, 4, 1, "1"},
        {65, 2, 65, 2, 16, 1, 65, 3, 2, "32.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        SpectralEffect effect(device, library, PixelFormat::BGRA8Unorm, pack);
        bool drawn = false;
        const auto log = frame(effect, c.width, c.height, 0.25f, nullptr, &drawn);
        EXPECT_TRUE(drawn);
        EXPECT_EQ(effect.light()->width(), c.lightWidth);
        EXPECT_EQ(effect.light()->height(), c.lightHeight);
        for (const auto* quarter : {&effect.highlights(), &effect.bloom()}) {
            EXPECT_EQ((*quarter)->width(), c.quarterWidth);
            EXPECT_EQ((*quarter)->height(), c.quarterHeight);
            EXPECT_EQ((*quarter)->pixelFormat(), PixelFormat::RGBA16Float);
        }
        EXPECT_EQ(effect.columns()->width(), c.columnsWidth);
        EXPECT_EQ(effect.columns()->height(), c.columnsHeight);
        EXPECT_EQ(effect.columns()->pixelFormat(), PixelFormat::RGBA32Float);
        // The kernel writes this texture and the ribbon pass samples it, so it needs both usages,
        // but it is never a render target.
        EXPECT_EQ(effect.columns()->usage(), gpu::TextureUsageShaderRead | gpu::TextureUsageShaderWrite);
        EXPECT_EQ(effect.light()->usage(),
                  gpu::TextureUsageShaderRead | gpu::TextureUsageShaderWrite | gpu::TextureUsageRenderTarget);
        // Comparing the whole list also proves that there is just one dispatch in the frame.
        EXPECT_EQ(linesStarting(log, "dispatch"), std::vector<std::string>{"dispatch " + std::to_string(c.groups) + " 1 1"});
        const auto bytes = linesStarting(log, "fragmentBytes 0 16 0.25 0.5 2 ");
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes[0], std::string("fragmentBytes 0 16 0.25 0.5 2 ") + c.aspect);
    }
}

TEST_F(SpectralEffectTest, TexturesAreRemadeOnlyForANewSize) {
    SpectralEffect effect(device, library, PixelFormat::BGRA8Unorm, pack);
    frame(effect, 64, 40);
    // These are copies of the handles, so they go on naming the first frame's textures after the
    // effect replaces its own. That is what makes the later comparisons meaningful.
    const auto light = effect.light(), columns = effect.columns();
    const auto made = device->texturesMade();
    frame(effect, 64, 40);
    EXPECT_EQ(device->texturesMade(), made + 2);  // the frame's own source and drawable
    EXPECT_EQ(effect.light(), light);
    EXPECT_EQ(effect.columns(), columns);
    frame(effect, 80, 40);
    EXPECT_NE(effect.light(), light);
    EXPECT_NE(effect.columns(), columns);
    EXPECT_EQ(effect.light()->width(), 80u);
    // Dropping releases the four working textures together and puts the effect back in the state
    // it had before its first frame.
    effect.dropTextures();
    for (const auto* texture : {&effect.light(), &effect.highlights(), &effect.bloom(), &effect.columns()})
        EXPECT_FALSE(*texture);
}

TEST_F(SpectralEffectTest, AClockGivesThePoseAndItsTiming) {
    SpectralEffect effect(device, library, PixelFormat::BGRA8Unorm, pack);
    LiveEffectClock clock(FoldStyle::Case::spectral, 10.0);
    // Half a second after the clock's start at 10.0, so the timing comes from a moment inside the
    // animation and not from its first instant.
    clock.now = 10.5;
    const auto log = frame(effect, 16, 8, 0.25f, &clock);
    // Read after the frame, so it holds the values that encoding left in the clock.
    const auto& timing = clock.timing();
    const auto lines = linesStarting(log, "fragmentBytes 4 16 ");
    ASSERT_EQ(lines.size(), 3u);
    std::string expected = "fragmentBytes 4 16";
    for (float value : timing) {
        char text[32];
        // to_chars writes the shortest text that reads back as the same float, such as 0.25, which
        // is the form the log uses. A fixed number of decimals would not match.
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        expected += " " + std::string(text, end);
    }
    EXPECT_EQ(lines[0], expected);
}

TEST_F(SpectralEffectTest, AFrameWithoutATargetDrawsNothing) {
    SpectralEffect effect(device, library, PixelFormat::BGRA8Unorm, pack);
    auto command = queue->commandBuffer();
    device->clearLog();
    // The default pass descriptor has no colour texture. Encoding has to return false before it
    // records or allocates anything.
    EXPECT_FALSE(effect.encode(*command, makeTexture(8, 8, "desktop"), gpu::RenderPassDescriptor{}, 0.5f, 1, 0, nullptr));
    ASSERT_TRUE(command->commit());
    command->waitUntilCompleted();
    // A lone "commit" shows that even the column kernel was left out, and the command buffer can
    // still be submitted.
    EXPECT_EQ(device->log(), std::vector<std::string>{"commit"});
    EXPECT_FALSE(effect.light());
}

TEST_F(SpectralEffectTest, ConstructionErrors) {
    // No kernel: missingShader; no fragment: the pipeline builder's error.
    auto noKernel = test::stagedLibrary(*device, {"foldVertex", "spectralRibbons", "spectralHighlights", "spectralComposite"}, {});
    try {
        SpectralEffect(device, noKernel, PixelFormat::BGRA8Unorm, pack);
        ADD_FAILURE() << "built without its kernel";
    } catch (const SpectralEffect::RendererError& error) {
        EXPECT_EQ(error, SpectralEffect::RendererError::missingShader());
        EXPECT_STRNE(error.what(), "");
    }
    // Here the kernel is present and spectralHighlights is left out, so the failure comes from
    // building a render pipeline and has the general gpu::Error type.
    auto noFragment = test::stagedLibrary(*device, {"foldVertex", "spectralIntegrateColumns", "spectralRibbons", "spectralComposite"},
                                          {"spectralIntegrateColumns"});
    EXPECT_THROW(SpectralEffect(device, noFragment, PixelFormat::BGRA8Unorm, pack), gpu::Error);

    // A folder without the print: the loader's error. No folder: the application's resources.
    test::TempDir resources;
    // Points the application's resources at an empty folder, so the fallback used for a missing
    // pack folder finds no print either.
    platform::setApplicationResourcesForTesting(resources.path());
    // The print lies in the pack subfolder, not directly in this one. An explicitly given folder
    // is not replaced by the application's resources, and it fails with the loader's error type,
    // unlike the nullopt case below.
    EXPECT_THROW(SpectralEffect(device, library, PixelFormat::BGRA8Unorm, temp.path()), gpu::Error);
    try {
        SpectralEffect(device, library, PixelFormat::BGRA8Unorm, std::nullopt);
        ADD_FAILURE() << "built without a ribbon print";
    } catch (const SpectralEffect::RendererError& error) {
        EXPECT_EQ(error.code(), SpectralEffect::RendererError::Code::missingRibbonPrint);
        EXPECT_NE(std::string(error.what()).find("spectral-ribbons.png"), std::string::npos);
    }
    ASSERT_TRUE(test::writePng(resources.path() / "spectral-ribbons.png"));
    EXPECT_NO_THROW(SpectralEffect(device, library, PixelFormat::BGRA8Unorm, std::nullopt));
    // The override is process-wide. Resetting it lets later tests find the real resources, which
    // the engine test copies from.
    platform::setApplicationResourcesForTesting({});
    // Overwrites this fixture's own print. The temporary stream closes at the end of the
    // statement, so the text is on disk before the constructor reads it.
    std::ofstream(pack / "spectral-ribbons.png") << "not a picture";
    EXPECT_THROW(SpectralEffect(device, library, PixelFormat::BGRA8Unorm, pack), gpu::Error);
}

TEST_F(SpectralEffectTest, TheEngineHandsSpectralFramesToIt) {
    test::TempDir home;
    const fs::path resources = home.path() / "catalog";
    fs::create_directories(resources);
    // The catalog snapshot is given a root of its own, so the included resources are copied
    // beneath it first.
    fs::copy(platform::applicationResources() / "Included", resources / "Included", fs::copy_options::recursive);
    CatalogRelease release;
    release.revision = 1;
    EffectEngine::CatalogRenderers renderers;
    // Only the spectral renderer is filled in; the other slots keep their defaults. The duo frame
    // below has to draw without one, using the fold functions added to the library.
    renderers.spectral = effects::catalogRenderers().spectral;
    auto names = test::spectralFunctions();
    names.insert(names.end(), {"foldVertex", "foldFragment"});
    EffectEngine engine(device, pack, test::stagedLibrary(*device, names, {"spectralIntegrateColumns"}),
                        CatalogSnapshot(release, resources), renderers);

    // Made once and shared by the three draws, so unlike the fixture's frame helper they add
    // nothing to the texture count.
    auto source = makeTexture(32, 16, "desktop");
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = makeTexture(32, 16, "drawable", gpu::TextureUsageRenderTarget);
    const auto draw = [&](FoldStyle style) {
        // Cleared for each draw, so the pipeline count afterwards describes the last frame only.
        device->clearLog();
        auto command = queue->commandBuffer();
        const bool drawn = engine.encode(*command, source, pass, style, 0.5f, 1, 0, 2, nullptr, false);
        EXPECT_TRUE(command->commit());
        command->waitUntilCompleted();
        return drawn;
    };
    EXPECT_TRUE(draw(FoldStyle::Case::spectral));
    EXPECT_EQ(linesStarting(device->log(), "pipeline spectralComposite").size(), 1u);
    // Another path drops the spectral textures: a second spectral frame makes them again.
    EXPECT_TRUE(draw(FoldStyle::Case::duo));
    const auto made = device->texturesMade();
    EXPECT_TRUE(draw(FoldStyle::Case::spectral));
    // Four are the light, highlights, bloom and columns. Had the duo frame kept them, the count
    // would not have moved.
    EXPECT_EQ(device->texturesMade(), made + 4);
}

// ----- On the Vulkan device.

// sRGB-encoded 8-bit value to linear light, as the kernel decodes it.
double linear(uint8_t value) {
    const double c = value / 255.0;
    // The curve is a straight line near black and a power above it. Byte 10 is 0.0392 and takes
    // the line, giving about 0.003; byte 11 is already on the power side. Byte 188 decodes to
    // about 0.503.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

TEST(SpectralEffectVulkanTest, DrawsTheIntegratedLightWithTheValidationLayerSilent) {
    // Messages are collected outside the device, so earlier ones must be cleared or they would be
    // reported against this test.
    gpu::validation::clear();
    const auto device = gpu::Device::systemDefault();
    ASSERT_TRUE(device) << "no Vulkan device";
    test::TempDir temp;
    ASSERT_TRUE(test::writePng(temp.path() / "spectral-ribbons.png", qRgba(255, 255, 255, 255)));
    const auto library = device->makeLibrary(fs::path(SNOOZLE_EFFECTS_TEST_SPECTRAL));
    SpectralEffect effect(device, library, PixelFormat::BGRA8Unorm, temp.path());

    // 100 columns (two groups, the second partly past the edge), 6 rows; dim enough to leave
    // no highlights, so the drawable shows the light alone at p 1.
    const uint32_t width = 100, height = 6;
    std::vector<uint8_t> desktop(width * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Blue differs in each column and green in each row, so a shifted or swapped column or
            // row changes the result. The stride is width * 4 bytes with no padding, as in the
            // upload and the readback.
            uint8_t* p = &desktop[(y * width + x) * 4];  // BGRA
            p[0] = uint8_t(x);
            p[1] = uint8_t(40 + y * 20);
            p[2] = uint8_t((x * 7 + y * 30) % 160);
            p[3] = 255;
        }
    auto descriptor = gpu::TextureDescriptor::texture2D(PixelFormat::BGRA8Unorm, width, height, false);
    const auto source = device->makeTexture(descriptor);
    ASSERT_TRUE(source->replaceRegion(gpu::Region::make2D(0, 0, width, height), 0, desktop.data(), width * 4));
    descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
    const auto output = device->makeTexture(descriptor);

    const auto queue = device->makeCommandQueue();
    // At 1 the integrated light is expected, at 0 the untouched desktop. The second round reuses
    // the effect and the output texture, so it also covers a frame drawn over an earlier one.
    for (const float progress : {1.0f, 0.0f}) {
        SCOPED_TRACE(progress);
        gpu::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = output;
        auto command = queue->commandBuffer();
        ASSERT_TRUE(effect.encode(*command, source, pass, progress, 1.0f, 0.0f, nullptr));
        ASSERT_TRUE(command->commit()) << command->error();
        command->waitUntilCompleted();
        ASSERT_EQ(command->status(), gpu::CommandBufferStatus::Completed) << command->error();

        std::vector<uint8_t> drawn(desktop.size());
        ASSERT_TRUE(output->getBytes(drawn.data(), width * 4, gpu::Region::make2D(0, 0, width, height), 0));
        double worst = 0;
        for (uint32_t x = 0; x < width; ++x) {
            // Running total down one column, restarted for each x. Every row adds its light
            // divided by the full height, so only the bottom row reaches the column's mean.
            double sum[3] = {0, 0, 0};  // B, G, R
            for (uint32_t y = 0; y < height; ++y) {
                const uint8_t* in = &desktop[(y * width + x) * 4];
                // The current row must be added before comparing, because the integral includes
                // it. In green, bytes 40 and 60 are about 0.021 and 0.045 in linear light, so row
                // 1 expects (0.021 + 0.045) / 6 * 255, about 2.8.
                for (int c = 0; c < 3; ++c) sum[c] += linear(in[c]) / height;
                for (int c = 0; c < 3; ++c) {
                    // The integrated light is stored as it is, without encoding back to sRGB,
                    // hence the plain factor of 255.
                    const double expected = progress == 1.0f ? sum[c] * 255.0 : in[c];
                    worst = std::max(worst, std::abs(drawn[(y * width + x) * 4 + c] - expected));
                }
            }
        }
        // In 8-bit steps. Rounding to a byte can use 0.5 of this, and the rest allows for
        // filtering and limited float precision on the device.
        EXPECT_LE(worst, 1.5);
    }
    for (const auto& message : gpu::validation::messages()) ADD_FAILURE() << "Vulkan validation: " << message;
}

// Through the engine, from the generated collection: a desktop of one colour gives every pixel
// the test family's colour (light = 0.5 S + 0.25 C + 0.25 R over columns C = S, highlights
// max(light - 0.25, 0), which the blur keeps, composite 0.5 light + 0.25 bloom + 0.25 S). The
// top rows read the columns' zero row as well and are left out. 2600 wide works at 2560.
TEST(SpectralEffectVulkanTest, TheCollectionsSpectralDrawsTheFamilysColour) {
    gpu::validation::clear();
    const auto device = gpu::Device::systemDefault();
    ASSERT_TRUE(device) << "no Vulkan device";
    EffectEngine engine(device, fs::path(SNOOZLE_TEST_COLLECTION), nullptr, std::nullopt, effects::catalogRenderers());
    namespace family = collection::family;
    // In red, green, blue order, like the expected values; the upload below swaps it to BGRA.
    const std::array<uint8_t, 3> desktop{90, 160, 40};
    const auto ribbon = family::unorm(family::fileColor("spectral-ribbons.png"));
    std::array<double, 3> expected{};
    for (int c = 0; c < 3; ++c) {
        // S and C are equal here, so their weights 0.5 and 0.25 merge into 0.75. Red with a ribbon
        // value of 0.5 would give light 0.75 * 0.353 + 0.125 = 0.390, then 0.195 + 0.035 + 0.088 =
        // 0.318, or about 81.
        const double s = desktop[c] / 255.0, light = 0.75 * s + 0.25 * ribbon[c];
        expected[c] = std::clamp(0.5 * light + 0.25 * std::max(light - 0.25, 0.0) + 0.25 * s, 0.0, 1.0) * 255.0;
    }
    // One size is drawn as it is and the other goes through the scaled working size. Resampling a
    // flat colour leaves it unchanged, so both share the same expected values.
    for (const auto& [width, height] : {std::pair<uint32_t, uint32_t>{64, 40}, {2600, 16}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        auto descriptor = gpu::TextureDescriptor::texture2D(PixelFormat::BGRA8Unorm, width, height, false);
        const auto source = device->makeTexture(descriptor);
        std::vector<uint8_t> bgra(std::size_t(width) * height * 4);
        for (std::size_t i = 0; i < bgra.size(); i += 4) {
            bgra[i] = desktop[2];
            bgra[i + 1] = desktop[1];
            bgra[i + 2] = desktop[0];
            bgra[i + 3] = 255;
        }
        ASSERT_TRUE(source->replaceRegion(gpu::Region::make2D(0, 0, width, height), 0, bgra.data(), width * 4));
        descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
        const auto output = device->makeTexture(descriptor);
        const QImage image = engine.renderImage(source, output, FoldStyle::Case::spectral, 0.75f, 0, nullptr);
        double worst = 0;
        for (int y = 2; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Keeps the largest error over the three channels and the compared pixels, so one
                // wrong pixel is enough to fail.
                worst = std::max({worst, std::abs(qRed(pixel) - expected[0]), std::abs(qGreen(pixel) - expected[1]),
                                  std::abs(qBlue(pixel) - expected[2])});
            }
        EXPECT_LE(worst, 1.5);
    }
    for (const auto& message : gpu::validation::messages()) ADD_FAILURE() << "Vulkan validation: " << message;
}

}  // namespace
}  // namespace snoozle
