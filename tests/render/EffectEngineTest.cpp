/*
 * Tests the effect engine in two ways. The recording tests run it on a device that logs its work
 * as text lines, so they can check which renderer, shader library, textures and bytes a frame uses
 * without looking at pixels. The image tests render on a real Vulkan device and judge the stills
 * against the desktop picture, committed reference files or neighbouring progress values. In both
 * groups a fixture supplies the device and textures, the engine draws a style at a given progress,
 * and the test then reads the log or the image.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/CatalogSnapshot.h"
#include "gpu/Gpu.h"
#include "gpu/Validation.h"
#include "platform/Paths.h"
#include "render/EffectEngine.h"
#include "render/EffectMotion.h"
#include "render/RendererError.h"
#include "tests/support/DesktopPicture.h"
#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
using test::desktopPicture;
using Access = CatalogRelease::Card::Access;

fs::path includedFolder() { return platform::applicationResources() / "Included"; }

CatalogSnapshot snapshotWith(const fs::path& resources, std::vector<CatalogRelease::Card> cards) {
    CatalogRelease release;
    release.revision = 1;
    release.cards = std::move(cards);
    return CatalogSnapshot(std::move(release), resources);
}

CatalogRelease::Card card(const std::string& id, Access access) { return {id, id, access, std::nullopt}; }

// A catalog resources folder and a pack folder whose libraries are copies of the built-in one.
struct Folders {
    // Declared first because members are initialised in declaration order and both paths below are
    // built from it.
    test::TempDir temp;
    fs::path resources = temp.path() / "catalog";
    fs::path pack = temp.path() / "pack";
    Folders() {
        // Made before the copies, because a recursive copy creates its target folder but not that
        // folder's missing parents.
        fs::create_directories(resources);
        fs::create_directories(pack);
        fs::copy(includedFolder(), resources / "Included", fs::copy_options::recursive);
        // The pack's library has the same contents under another file name, so the name in a
        // pipeline's label tells which of the two libraries supplied it.
        fs::copy_file(includedFolder() / "Included.metallib", pack / "Collection.metallib");
    }
};

// ----- Recording: which renderer and pipeline draws what.

class EffectEngineRecordingTest : public ::testing::Test {
protected:
    // Builds a source of 64 by 40 and a drawable of the same size. The labels matter: the log
    // names textures by them, and tests compare lines such as "fragmentTexture 0 desktop" as whole
    // strings.
    void SetUp() override {
        device = gpu::RecordingDevice::make();
        queue = device->makeCommandQueue();
        auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, 64, 40, false);
        source = device->makeTexture(descriptor);
        source->setLabel("desktop");
        descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
        drawable = device->makeTexture(descriptor);
        drawable->setLabel("drawable");
        pass.colorAttachments[0].texture = drawable;
    }

    std::unique_ptr<EffectEngine> engine(std::optional<fs::path> pack, std::optional<CatalogSnapshot> snapshot) {
        return std::make_unique<EffectEngine>(device, pack, nullptr, std::move(snapshot));
    }

    // Encodes one frame and returns whether it drew, with the log of the frame.
    bool draw(EffectEngine& e, const FoldStyle& style, float progress, LiveEffectClock* clock = nullptr) {
        // Leaves out whatever engine construction or an earlier frame logged, so tests can count
        // lines exactly.
        device->clearLog();
        auto command = queue->commandBuffer();
        const bool drew = e.encode(*command, source, pass, style, progress, 1.0f, 0.25f, 1.6f, clock, false);
        // Committed even when the engine declined, so a declined frame may still leave one log
        // line, which the dispatch test allows for.
        EXPECT_TRUE(command->commit()) << command->error();
        log = device->log();
        return drew;
    }

    bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
    // With position 0, rfind can match just at the start of a line, which makes it a prefix test.
    // Log order is kept, so callers may read the first and last entries as the first and last
    // steps.
    std::vector<std::string> matching(const std::string& prefix) const {
        std::vector<std::string> lines;
        for (const auto& l : log)
            if (l.rfind(prefix, 0) == 0) lines.push_back(l);
        return lines;
    }

    std::shared_ptr<gpu::RecordingDevice> device;
    std::shared_ptr<gpu::CommandQueue> queue;
    std::shared_ptr<gpu::Texture> source, drawable;
    gpu::RenderPassDescriptor pass;
    std::vector<std::string> log;
};

// The outcomes a dispatch case can expect. The value included means the renderer for built-in
// scenes. The two fold values both mean the generic fold shader and differ in its library:
// mainFold takes the pack's when there is a pack, includedFold keeps to the built-in one.
enum class Drawer { none, included, mainFold, includedFold };

struct DispatchCase {
    const char* name;
    bool pack;
    std::optional<Access> card;  // none: no card; absent snapshot when `snapshot` is false
    bool snapshot;
    FoldStyle::Case style;
    Drawer expected;
};

class EffectEngineDispatchTest : public EffectEngineRecordingTest, public ::testing::WithParamInterface<DispatchCase> {};

// Identifies the renderer from the pipeline lines of one frame. At progress 0 duo skips its blur
// passes, so the pipeline count checked here needs a progress such as 0.5.
TEST_P(EffectEngineDispatchTest, ChoosesTheRendererAndPipeline) {
    const auto& c = GetParam();
    Folders folders;
    const FoldStyle style(c.style);
    std::optional<CatalogSnapshot> snapshot;
    // Two empty states differ: without a snapshot the optional stays unset, while a snapshot
    // without a card holds an empty list. With no pack, origami is drawn in the first state and
    // declined in the second.
    if (c.snapshot) {
        std::vector<CatalogRelease::Card> cards;
        if (c.card) cards.push_back(card(style.cardID(), *c.card));
        snapshot = snapshotWith(folders.resources, cards);
    }
    auto e = engine(c.pack ? std::optional(folders.pack) : std::nullopt, snapshot);
    const bool drew = draw(*e, style, 0.5f);
    const auto pipelines = matching("pipeline ");
    switch (c.expected) {
    case Drawer::none:
        EXPECT_FALSE(drew);
        EXPECT_TRUE(log.size() <= 1) << "nothing but the commit is encoded";
        break;
    case Drawer::included:
        ASSERT_TRUE(drew);
        ASSERT_EQ(pipelines.size(), 2u);
        EXPECT_EQ(pipelines[0], c.style == FoldStyle::Case::origami ? "pipeline studioSurfaceVertex+studioPaper"
                                                                    : "pipeline foldVertex+curtainsFragment");
        EXPECT_EQ(pipelines[1], "pipeline foldVertex+effectComposite");
        break;
    case Drawer::mainFold:
    case Drawer::includedFold: {
        ASSERT_TRUE(drew);
        ASSERT_FALSE(pipelines.empty());  // the blur passes come first
        const std::string library =
            c.expected == Drawer::mainFold && c.pack ? "Collection.metallib" : "Included.metallib";
        EXPECT_EQ(pipelines.back(), "pipeline " + library + ": foldVertex+foldFragment");
        // Duo needs the blur pyramid, which makes 1 + 4 * 2 + 1 = 10 pipelines. Origami drawn by
        // the generic fold sets the fold pipeline alone.
        EXPECT_EQ(matching("pipeline ").size(), c.style == FoldStyle::Case::duo ? 10u : 1u)
            << "downsample, four blurs of two passes each, then the fold";
        break;
    }
    }
}

using C = FoldStyle::Case;
// Reads as a decision table. With no pack, a missing snapshot leaves the built-in styles
// available, while a snapshot demands a free card. With a pack, a free card sends origami and
// curtains to the built-in renderer and duo to the built-in fold, and a paid card or none leads to
// the generic fold from the pack. A free card does not help mercury, which is not built in. Rows
// need unique names, because googletest builds the test names from them.
INSTANTIATE_TEST_SUITE_P(
    Styles, EffectEngineDispatchTest,
    ::testing::Values(
        DispatchCase{"NoPackNoSnapshotOrigami", false, std::nullopt, false, C::origami, Drawer::included},
        DispatchCase{"NoPackNoSnapshotCurtains", false, std::nullopt, false, C::curtains, Drawer::included},
        DispatchCase{"NoPackNoSnapshotDuo", false, std::nullopt, false, C::duo, Drawer::mainFold},
        DispatchCase{"NoPackSnapshotWithoutCardOrigami", false, std::nullopt, true, C::origami, Drawer::none},
        DispatchCase{"NoPackSnapshotWithoutCardDuo", false, std::nullopt, true, C::duo, Drawer::none},
        DispatchCase{"NoPackIncludedCardCurtains", false, Access::free, true, C::curtains, Drawer::included},
        DispatchCase{"NoPackPackCardOrigami", false, Access::paid, true, C::origami, Drawer::none},
        DispatchCase{"NoPackNotBuiltIn", false, std::nullopt, false, C::mercury, Drawer::none},
        DispatchCase{"NoPackIncludedCardNotBuiltIn", false, Access::free, true, C::mercury, Drawer::none},
        DispatchCase{"PackIncludedCardOrigami", true, Access::free, true, C::origami, Drawer::included},
        DispatchCase{"PackIncludedCardCurtains", true, Access::free, true, C::curtains, Drawer::included},
        DispatchCase{"PackIncludedCardDuo", true, Access::free, true, C::duo, Drawer::includedFold},
        DispatchCase{"PackPackCardDuo", true, Access::paid, true, C::duo, Drawer::mainFold},
        DispatchCase{"PackNoSnapshotDuo", true, std::nullopt, false, C::duo, Drawer::mainFold},
        DispatchCase{"PackIncludedCardNotBuiltIn", true, Access::free, true, C::mercury, Drawer::none},
        // Without a catalog renderer a pack style falls through to the generic fold.
        DispatchCase{"PackPackCardOrigami", true, Access::paid, true, C::origami, Drawer::mainFold},
        DispatchCase{"PackNoCardOrigami", true, std::nullopt, true, C::origami, Drawer::mainFold}),
    [](const auto& info) { return std::string(info.param.name); });

// With neither pack nor snapshot there is nothing that can draw a published style, so encode
// returns false instead of falling back to the fold.
TEST_F(EffectEngineRecordingTest, PublishedStyleWithoutProgramDeclines) {
    auto e = engine(std::nullopt, std::nullopt);
    EXPECT_FALSE(draw(*e, FoldStyle::published("fx.aurora"), 0.5f));
}

// Pins the exact bytes and textures bound for the fold shader, since both sides must agree on
// slots and layout. Sizes follow from four-byte floats: 16 bytes hold four values and 1040 hold
// 260.
TEST_F(EffectEngineRecordingTest, GenericFoldBindingsWithoutClock) {
    auto e = engine(std::nullopt, std::nullopt);
    ASSERT_TRUE(draw(*e, FoldStyle(C::duo), 0.5f));
    EXPECT_TRUE(logged("fragmentBytes 0 16 0.5 3 1 1.6"));
    EXPECT_TRUE(logged("fragmentBytes 4 16 0.5 0.5 -1 0"));
    // The history is bound even without a clock. It then holds -1 throughout, the clock's own mark
    // for a progress that has not been reached.
    const auto history = matching("fragmentBytes 5 1040 ");
    ASSERT_EQ(history.size(), 1u);
    std::string expected = "fragmentBytes 5 1040";
    for (int i = 0; i < 260; ++i) expected += " -1";
    EXPECT_EQ(history[0], expected);
    EXPECT_TRUE(logged("fragmentTexture 0 desktop"));
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(logged("fragmentTexture " + std::to_string(i) + " Fold blur " + std::to_string(i)));
    EXPECT_TRUE(logged("draw triangle 0 3 1"));
    EXPECT_TRUE(logged("render begin color0=drawable:64x40:BGRA8Unorm"));
}

TEST_F(EffectEngineRecordingTest, GenericFoldBindsTheClock) {
    auto e = engine(std::nullopt, std::nullopt);
    LiveEffectClock clock(FoldStyle(C::duo), 10.0);
    clock.now = 10.0;
    ASSERT_TRUE(draw(*e, FoldStyle(C::duo), 0.5f, &clock));
    const auto& t = clock.timing();
    const auto bytes4 = matching("fragmentBytes 4 16 ");
    ASSERT_EQ(bytes4.size(), 1u);
    // Gives the shortest text that reads back as the same float, so 1.6f prints as 1.6 and the
    // expected line can be compared with the log as a string.
    auto number = [](float f) {
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, f);
        return std::string(buffer, result.ptr);
    };
    EXPECT_EQ(bytes4[0], "fragmentBytes 4 16 " + number(t[0]) + " " + number(t[1]) + " " + number(t[2]) + " " +
                             number(t[3]));
    EXPECT_EQ(matching("fragmentBytes 5 1040 ").size(), 1u);
}

// At progress 0 nothing needs blurring, so the engine skips the pyramid and fills all five texture
// slots with the source instead of leaving four unbound.
TEST_F(EffectEngineRecordingTest, BlurPyramidAtProgressZeroBindsTheSource) {
    auto e = engine(std::nullopt, std::nullopt);
    ASSERT_TRUE(draw(*e, FoldStyle(C::duo), 0.0f));
    for (int i = 0; i <= 4; ++i) EXPECT_TRUE(logged("fragmentTexture " + std::to_string(i) + " desktop"));
    EXPECT_FALSE(e->smallTexture());
    EXPECT_TRUE(e->blurTextures().empty());
    EXPECT_EQ(matching("render begin").size(), 1u) << "no downsample or blur passes";
}

// Expected pyramid for one source size. The small texture has about a quarter of each side, at
// least 1: 2560 by 1600 gives 640 by 400, and 3 by 17 gives 1 by 4. The sigmas fit 0.003, 0.012,
// 0.04 and 0.14 of the small height with a floor of 0.1. Height 400 gives 1.2, 4.8, 16 and 56; at
// height 4 the products 0.012 and 0.048 rise to 0.1, while 0.16 and 0.56 stay.
struct PyramidCase {
    uint32_t width, height, smallWidth, smallHeight;
    std::vector<float> sigmas;
};

class EffectEnginePyramidTest : public EffectEngineRecordingTest, public ::testing::WithParamInterface<PyramidCase> {};

TEST_P(EffectEnginePyramidTest, SizesAndSigmas) {
    const auto& c = GetParam();
    auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, c.width, c.height, false);
    source = device->makeTexture(descriptor);
    source->setLabel("desktop");
    auto e = engine(std::nullopt, std::nullopt);
    ASSERT_TRUE(draw(*e, FoldStyle(C::duo), 0.5f));
    ASSERT_TRUE(e->smallTexture());
    EXPECT_EQ(e->smallTexture()->width(), c.smallWidth);
    EXPECT_EQ(e->smallTexture()->height(), c.smallHeight);
    EXPECT_EQ(e->smallTexture()->pixelFormat(), gpu::PixelFormat::BGRA8Unorm);
    ASSERT_EQ(e->blurTextures().size(), 4u);
    const auto sigmas = e->blurSigmas();
    ASSERT_EQ(sigmas.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(sigmas[i], c.sigmas[i], 1e-4) << "level " << i + 1;

    // The pyramid is kept while the size holds and dropped with the frame textures.
    const auto small = e->smallTexture();
    ASSERT_TRUE(draw(*e, FoldStyle(C::duo), 0.6f));
    // Compares the handles, so a new texture of equal size would fail too. A change of progress
    // must not rebuild the pyramid.
    EXPECT_EQ(e->smallTexture(), small);
    e->releaseFrameTextures();
    EXPECT_FALSE(e->smallTexture());
    EXPECT_TRUE(e->blurTextures().empty());
    EXPECT_TRUE(e->blurSigmas().empty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, EffectEnginePyramidTest,
                         ::testing::Values(PyramidCase{1, 1, 1, 1, {0.1f, 0.1f, 0.1f, 0.14f}},
                                           PyramidCase{2560, 1600, 640, 400, {1.2f, 4.8f, 16.0f, 56.0f}},
                                           PyramidCase{3, 17, 1, 4, {0.1f, 0.1f, 0.16f, 0.56f}}));

// The 64 by 40 source gives a small texture of 16 by 10, and the blur levels keep that size. At
// least six passes must exist: the downsample, four blur targets and the drawable.
TEST_F(EffectEngineRecordingTest, BlurPyramidPassesBlurTheSmallTexture) {
    auto e = engine(std::nullopt, std::nullopt);
    ASSERT_TRUE(draw(*e, FoldStyle(C::duo), 0.5f));
    const auto passes = matching("render begin");
    ASSERT_GE(passes.size(), 6u);
    EXPECT_EQ(passes.front(), "render begin color0=Fold small:16x10:BGRA8Unorm");
    EXPECT_EQ(passes.back(), "render begin color0=drawable:64x40:BGRA8Unorm");
    for (int i = 1; i <= 4; ++i) {
        const auto target = "color0=Fold blur " + std::to_string(i) + ":16x10:BGRA8Unorm";
        EXPECT_TRUE(std::any_of(passes.begin(), passes.end(),
                                [&](const std::string& l) { return l.find(target) != std::string::npos; }))
            << target;
    }
}

// The pack made by Folders holds a shader library and nothing else. The engine must still
// construct with it and report no installed modes.
TEST_F(EffectEngineRecordingTest, InstalledModesNeedTheCatalogRenderer) {
    Folders folders;
    EXPECT_FALSE(engine(std::nullopt, std::nullopt)->installedModes());
    EXPECT_FALSE(engine(folders.pack, std::nullopt)->installedModes());
}

// The engine keeps a second fold pipeline from the built-in library just when a pack supplies the
// main one. This is what lets a free duo card be drawn from Included.metallib while a pack is
// loaded.
TEST_F(EffectEngineRecordingTest, LibrariesFollowThePackAndSnapshot) {
    Folders folders;
    auto plain = engine(std::nullopt, std::nullopt);
    EXPECT_FALSE(plain->freeFold());
    EXPECT_EQ(plain->pipeline()->descriptor().label, "Included.metallib: foldVertex+foldFragment");

    auto packed = engine(folders.pack, std::nullopt);
    ASSERT_TRUE(packed->freeFold());
    EXPECT_EQ(packed->pipeline()->descriptor().label, "Collection.metallib: foldVertex+foldFragment");
    EXPECT_EQ(packed->freeFold()->descriptor().label, "Included.metallib: foldVertex+foldFragment");
    EXPECT_TRUE(packed->included());
}

// The removals build up, so their order matters. First a data file is gone, which is reported as
// corrupt. Then the library goes too, and the gpu error shows that it is opened before the data
// file, which is still missing. The last case has no snapshot, so the damaged catalog folder plays
// no part and the pack's missing library causes the error.
TEST_F(EffectEngineRecordingTest, MissingFilesEndConstruction) {
    Folders folders;
    fs::remove(folders.resources / "Included" / "origami-v2.bin");
    EXPECT_THROW(engine(std::nullopt, snapshotWith(folders.resources, {})), CorruptFileError);
    fs::remove(folders.resources / "Included" / "Included.metallib");
    EXPECT_THROW(engine(std::nullopt, snapshotWith(folders.resources, {})), gpu::Error);
    fs::remove(folders.pack / "Collection.metallib");
    EXPECT_THROW(engine(folders.pack, std::nullopt), gpu::Error);
}

// Two kinds of frame state build up here, the pyramid from the duo frame and the scene from the
// curtains frame, and one releaseFrameTextures call must clear both.
TEST_F(EffectEngineRecordingTest, StyleSwitchesDropThePyramidOnlyWithFrameTextures) {
    auto e = engine(std::nullopt, std::nullopt);
    ASSERT_TRUE(draw(*e, FoldStyle(C::duo), 0.5f));
    ASSERT_TRUE(e->smallTexture());
    ASSERT_TRUE(draw(*e, FoldStyle(C::curtains), 0.5f));
    ASSERT_TRUE(e->included()->scene());
    e->releaseFrameTextures();
    EXPECT_FALSE(e->included()->scene());
    EXPECT_FALSE(e->smallTexture());
}

TEST(EffectEngineErrorTest, UnavailableText) {
    EXPECT_STREQ(RendererError::unavailable().what(), "Vulkan is unavailable on this computer.");
    EXPECT_EQ(RendererError::unavailable(), RendererError::unavailable());
    EXPECT_THROW(EffectEngine(nullptr, std::nullopt, nullptr, std::nullopt), RendererError);
}

// A style that cannot be drawn makes encode return false, but renderImage returns an image and so
// throws instead. The image takes its size from the output texture, 8 by 5, not from the 64 by 40
// source.
TEST_F(EffectEngineRecordingTest, RenderImageDeclinesWhatItCannotDraw) {
    auto e = engine(std::nullopt, std::nullopt);
    auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, 8, 5, false);
    descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
    auto output = device->makeTexture(descriptor);
    EXPECT_THROW(e->renderImage(source, output, FoldStyle(C::mercury), 0.5f, 0, nullptr), RendererError);
    const auto image = e->renderImage(source, output, FoldStyle(C::duo), 0.5f, 0, nullptr);
    EXPECT_EQ(image.width(), 8);
    EXPECT_EQ(image.height(), 5);
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
}

// ----- Lavapipe: stills of the built-in styles against the committed references.

class EffectEngineImageTest : public ::testing::Test {
protected:
    // Clears messages left by earlier tests, so TearDown does not blame this one for them. Without
    // a device the fatal assertion makes googletest skip the test body, which would otherwise use
    // a null engine.
    void SetUp() override {
        gpu::validation::clear();
        device = gpu::Device::systemDefault();
        ASSERT_TRUE(device) << "no Vulkan device";
        engine = std::make_unique<EffectEngine>(device, std::nullopt, nullptr, std::nullopt);
    }
    void TearDown() override {
        for (const auto& message : gpu::validation::messages()) ADD_FAILURE() << "Vulkan validation: " << message;
    }

    std::shared_ptr<gpu::Texture> sourceTexture(uint32_t width, uint32_t height) {
        auto texture =
            device->makeTexture(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, width, height, false));
        const auto bytes = desktopPicture(width, height);
        EXPECT_TRUE(texture->replaceRegion(gpu::Region::make2D(0, 0, width, height), 0, bytes.data(), width * 4));
        return texture;
    }
    std::shared_ptr<gpu::Texture> outputTexture(uint32_t width, uint32_t height) {
        auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, width, height, false);
        descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
        return device->makeTexture(descriptor);
    }

    std::shared_ptr<gpu::Device> device;
    std::unique_ptr<EffectEngine> engine;
};

const fs::path referenceFolder = fs::path(SNOOZLE_TESTS_DIR) / "render" / "reference";

// Joins the lower-case style name and the progress in percent, so 0.5 gives a name ending in
// "-50.png". Rounding keeps a float product just under a whole number from losing one, and the
// unsigned char parameter keeps tolower defined for bytes above 127.
std::string stillName(const FoldStyle& style, float progress) {
    std::string name(style.rawValue());
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return name + "-" + std::to_string(int(std::lround(progress * 100))) + ".png";
}

// Progress 0 returns the desktop unchanged, and so does progress just above it (the demo's curve starts
// near 1e-32): no style jumps at the start or snaps back at the end.
TEST_F(EffectEngineImageTest, ProgressZeroAndJustAboveShowTheDesktop) {
    constexpr uint32_t width = 160, height = 100;
    auto source = sourceTexture(width, height);
    const auto picture = desktopPicture(width, height);
    for (auto style : {C::duo, C::origami, C::curtains}) {
        for (float progress : {0.0f, 1e-32f, 1e-6f}) {
            const auto image = engine->renderImage(source, outputTexture(width, height), style, progress, 0, nullptr);
            int different = 0, worst = 0;
            for (uint32_t y = 0; y < height; ++y) {
                const uint8_t* line = image.constScanLine(int(y));
                for (uint32_t i = 0; i < width * 4; ++i) {
                    // Skips the fourth byte, which RGB32 does not use for colour. The other three
                    // compare directly, because on a little-endian machine RGB32 lies in memory as
                    // blue, green, red, the same order as the BGRA picture.
                    if (i % 4 == 3) continue;
                    const int d = std::abs(int(line[i]) - int(picture[y * width * 4 + i]));
                    worst = std::max(worst, d);
                    // Allows a difference of 1 at exactly 0 and of 2 just above it; beyond that
                    // not a single colour byte may differ.
                    if (d > (progress == 0 ? 1 : 2)) ++different;
                }
            }
            EXPECT_EQ(different, 0) << FoldStyle(style).rawValue() << " at " << progress << ": worst " << worst;
        }
    }
}

// Set SNOOZLE_UPDATE_REFERENCES=1 to rewrite the reference stills from this machine's output.
TEST_F(EffectEngineImageTest, StillsMatchTheReferences) {
    constexpr uint32_t width = 160, height = 100;
    constexpr int tolerance = 10;  // per channel
    // The variable's presence counts, not its value, so setting it to 0 also rewrites the files.
    const bool update = std::getenv("SNOOZLE_UPDATE_REFERENCES") != nullptr;
    auto source = sourceTexture(width, height);
    for (auto style : {C::duo, C::origami, C::curtains}) {
        for (float progress : {0.0f, 0.5f, 1.0f}) {
            const auto name = stillName(style, progress);
            const auto image = engine->renderImage(source, outputTexture(width, height), style, progress, 0, nullptr);
            const auto file = referenceFolder / name;
            if (update) {
                fs::create_directories(referenceFolder);
                ASSERT_TRUE(image.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(file.string())));
                continue;
            }
            QImage reference(QString::fromStdString(file.string()));
            ASSERT_FALSE(reference.isNull()) << "missing reference " << file;
            // A loaded file may come in another pixel format, and the loop below reads both images
            // as 32-bit QRgb values.
            reference = reference.convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(reference.size(), image.size()) << name;
            int outliers = 0, worst = 0;
            for (int y = 0; y < int(height); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
                for (int x = 0; x < int(width); ++x) {
                    const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                            std::abs(qBlue(a[x]) - qBlue(b[x]))});
                    worst = std::max(worst, d);
                    // A difference of exactly 10 still passes. At 160 by 100 the limit below
                    // allows 16000 / 200 = 80 outliers.
                    if (d > tolerance) ++outliers;
                }
            }
            // A few edge pixels may land differently on another rasterizer.
            EXPECT_LE(outliers, int(width * height) / 200) << name << ": worst channel difference " << worst;
        }
    }
}

// Each style moves smoothly from the desktop to its closed look: no step between neighbouring
// progress values changes the picture much, and the end looks like the style.
TEST_F(EffectEngineImageTest, StylesChangeSmoothlyToTheirClosedLook) {
    constexpr uint32_t width = 80, height = 50;
    auto source = sourceTexture(width, height);
    struct Mean {
        double red = 0, green = 0, blue = 0;
    };
    auto mean = [&](const QImage& image) {
        Mean m;
        for (int y = 0; y < int(height); ++y)
            for (int x = 0; x < int(width); ++x) {
                const QRgb c = image.pixel(x, y);
                m.red += qRed(c), m.green += qGreen(c), m.blue += qBlue(c);
            }
        const double n = double(width) * height;
        return Mean{m.red / n, m.green / n, m.blue / n};
    };
    for (auto style : {C::duo, C::origami, C::curtains}) {
        QImage previous;
        double largest = 0;
        // Moves progress by 0.025 and compares each still with the one before. The first has no
        // predecessor, so the null image skips it.
        for (int step = 0; step <= 40; ++step) {
            const float progress = float(step) / 40;
            auto image = engine->renderImage(source, outputTexture(width, height), style, progress, 0, nullptr);
            if (!previous.isNull()) {
                double total = 0;
                for (int y = 0; y < int(height); ++y)
                    for (int x = 0; x < int(width); ++x) {
                        const QRgb a = image.pixel(x, y), b = previous.pixel(x, y);
                        total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                                 std::abs(qBlue(a) - qBlue(b));
                    }
                // Average difference per channel: the sum is divided by 3 * 80 * 50 = 12000, so
                // the limit of 36 stands for a total of 432000.
                largest = std::max(largest, total / (3.0 * width * height));
            }
            previous = image;
        }
        // A crease turning half the sheet over changes much of the screen, but never all of it at once.
        EXPECT_LT(largest, 36.0) << FoldStyle(style).rawValue() << ": a jump between neighbouring progress values";

        // The loop ended at step 40, so previous now holds the still at progress 1.
        const auto closed = mean(previous);
        switch (style) {
        case C::curtains:
            EXPECT_GT(closed.red, 2.5 * closed.green) << "closed velvet curtains are red";
            // A nearly black picture could meet the ratio alone, so a minimum brightness is
            // required too.
            EXPECT_GT(closed.red, 40);
            break;
        default:
            EXPECT_LT(std::max({closed.red, closed.green, closed.blue}), 30) << FoldStyle(style).rawValue()
                                                                              << " ends dark";
            break;
        }
    }
}

// Writes a contact sheet of every built-in style (rows) at a few progress values (columns) into the
// build tree for a look by eye; with SNOOZLE_STILLS_DIR set, there instead, with each still on its own.
TEST_F(EffectEngineImageTest, WritesTheContactSheet) {
    const char* override = std::getenv("SNOOZLE_STILLS_DIR");
    const fs::path folder = override ? fs::path(override) : fs::path(SNOOZLE_CONTACT_SHEET_DIR);
    fs::create_directories(folder);
    constexpr uint32_t width = 480, height = 300;
    constexpr std::array progressValues{0.0f, 1e-6f, 0.25f, 0.5f, 0.75f, 1.0f};
    const std::array styles{C::duo, C::origami, C::curtains};
    auto source = sourceTexture(width, height);
    constexpr int gap = 6;
    // Six columns of 480 with five gaps of 6 make 2910 pixels, and three rows of 300 with two gaps
    // make 912. The white fill stays visible in the gaps.
    QImage sheet(int(width) * int(progressValues.size()) + gap * int(progressValues.size() - 1),
                 int(height) * int(styles.size()) + gap * int(styles.size() - 1), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    for (std::size_t row = 0; row < styles.size(); ++row) {
        for (std::size_t column = 0; column < progressValues.size(); ++column) {
            const float progress = progressValues[column];
            const auto image =
                engine->renderImage(source, outputTexture(width, height), styles[row], progress, 0, nullptr);
            ASSERT_EQ(image.size(), QSize(int(width), int(height)));
            if (override) {
                // Numbered by column rather than percentage, because 0 and 1e-6 would both come
                // out as 0.
                const auto name = std::string(FoldStyle(styles[row]).rawValue()) + "-" + std::to_string(column) + ".png";
                ASSERT_TRUE(image.save(QString::fromStdString((folder / name).string())));
            }
            // Column 2 starts at x = 2 * 486 = 972. The copy works on raw bytes, four per pixel in
            // both images, hence left * 4.
            const int left = int(column) * (int(width) + gap), top = int(row) * (int(height) + gap);
            for (int y = 0; y < int(height); ++y)
                std::memcpy(sheet.scanLine(top + y) + left * 4, image.constScanLine(y), width * 4);
        }
    }
    ASSERT_TRUE(sheet.save(QString::fromStdString((folder / "contact-sheet.png").string())));
}

}  // namespace
}  // namespace snoozle
