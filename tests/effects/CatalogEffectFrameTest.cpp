/*
 * Checks what the effect encodes for one frame, without a GPU. The recording device writes each
 * call as a line of text, and frame clears that log, encodes, commits and cuts the log into
 * passes. Tests then look up a pass by its begin line and match its calls against patterns, so
 * texture labels, sizes and number formatting are all part of what is compared. Most frames end in
 * a composite pass into the drawable, after the scene pass and whatever it depends on. The effect
 * keeps textures, blur and assets between frames, so the order of frames within a test matters.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "effects/CatalogEffect.h"
#include "gpu/Gpu.h"
#include "render/EffectMotion.h"
#include "tests/effects/CatalogFolder.h"
#include "tests/effects/CatalogStubs.h"
#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
using C = FoldStyle::Case;
using namespace test;

// One encoder's lines: its begin line, the calls, and its end line.
struct Pass {
    std::string begin;
    std::vector<std::string> lines;
    std::string end;
    // The pattern has to match a whole line, not a part of it, so "draw triangle 0 3 1" does not
    // accept "draw triangle 0 39 1". Patterns are regular expressions: a dot in "0.5" or in a file
    // name matches any character.
    bool has(const std::string& pattern) const {
        const std::regex re(pattern);
        for (const auto& line : lines)
            if (std::regex_match(line, re)) return true;
        return false;
    }
};

// A begin line opens a pass, and everything up to the next begin line belongs to it. Commit lines
// are dropped, and so is any line before the first pass. The passes keep the order in which they
// were encoded.
std::vector<Pass> passesOf(const std::vector<std::string>& log) {
    std::vector<Pass> passes;
    for (const auto& line : log) {
        // Searching backwards from position 0 can only find a match at the very start, so each of
        // these tests asks whether the line starts with the word.
        if (line.rfind("render begin", 0) == 0 || line.rfind("blit begin", 0) == 0 ||
            line.rfind("compute begin", 0) == 0) {
            passes.push_back({line, {}, {}});
        } else if (line.rfind("end", 0) == 0 && !passes.empty()) {
            passes.back().end = line;
        } else if (line.rfind("commit", 0) != 0 && !passes.empty()) {
            passes.back().lines.push_back(line);
        }
    }
    return passes;
}

// A 32-bit word as the recording device prints four bytes: as a float.
std::string wordText(uint32_t word) {
    char buffer[32];
    // Prints the shortest text that reads back as the same float, so 0 gives "0" and the integer
    // word 1 gives "1e-45", the smallest float above zero. to_chars writes no terminator, so the
    // string is built from the two ends.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::bit_cast<float>(word)).ptr;
    return std::string(buffer, end);
}

class CatalogFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = gpu::RecordingDevice::make();
        // The begin-line patterns below contain "load0=", which the log has to include for them to
        // match.
        device->setLogsLoadActions(true);
        fs::create_directories(assets);
        for (const auto& name : kFixedTextures) writeAsset(assets / name);
        for (const auto& name : kStyleFiles) writeAsset(assets / name);
        for (const char* name : {"crystal-ferns.frost", "curtains-v3.drape", "slime-motion.json"}) writeAsset(assets / name);
        // The size 64 by 40 shows up in the expected bytes: 64 / 40 is the 1.6 that ends "0.5 1 0
        // 1.6". Changing it means changing the patterns too.
        source = texture("desktop", 64, 40);
        drawable = texture("drawable", 64, 40);
        queue = device->makeCommandQueue();
    }

    // The label is what the log prints for a texture, so patterns can find it only under the name
    // given here. Several tests make a second "desktop" to replace the source.
    std::shared_ptr<gpu::Texture> texture(const char* label, uint32_t width, uint32_t height,
                                          gpu::PixelFormat format = gpu::PixelFormat::BGRA8Unorm) {
        auto descriptor = gpu::TextureDescriptor::texture2D(format, width, height, false);
        descriptor.usage = gpu::TextureUsageShaderRead | gpu::TextureUsageRenderTarget;
        auto made = device->makeTexture(descriptor);
        made->setLabel(label);
        return made;
    }

    // The names given here choose the rows of the effect, so a test removes a function to reach
    // the fallback drawing of a style.
    std::unique_ptr<CatalogEffect> effect(const std::vector<std::string>& names) {
        return std::make_unique<CatalogEffect>(device, device->makeStubLibrary(names, "Collection.metallib"),
                                               gpu::PixelFormat::BGRA8Unorm, assets);
    }
    std::unique_ptr<CatalogEffect> full() { return effect(join({kFrame, kVertices, kWinter, kFragments})); }
    // Works on its own copy of the list. A dropped name that is not present is ignored without a
    // message.
    std::vector<std::string> without(std::vector<std::string> names, const std::vector<std::string>& dropped) {
        std::erase_if(names, [&](const std::string& name) {
            return std::find(dropped.begin(), dropped.end(), name) != dropped.end();
        });
        return names;
    }

    // Encodes one frame and returns its passes; `drawn` receives encode's result.
    std::vector<Pass> frame(CatalogEffect& e, const FoldStyle& style, float progress, bool* drawn = nullptr,
                            LiveEffectClock* clock = nullptr, const std::shared_ptr<gpu::Texture>& desktop = nullptr) {
        // Without this the passes of earlier frames would be found again, and tests that expect a
        // pass to be absent would fail.
        device->clearLog();
        gpu::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = drawable;
        // The effect's last pass draws with this descriptor, hence "load0=clear" in the
        // composite's begin line.
        pass.colorAttachments[0].loadAction = gpu::LoadAction::Clear;
        auto command = queue->commandBuffer();
        // A null desktop means the fixture's own source. The 1 and 0 after the progress are the
        // middle values of "0.5 1 0 1.6".
        const bool result = e.encode(*command, desktop ? desktop : source, pass, style, progress, 1.0f, 0.0f, clock, false);
        if (drawn) *drawn = result;
        EXPECT_TRUE(command->commit()) << command->error();
        return passesOf(device->log());
    }

    // Returns the first pass whose whole begin line matches, or null. The pointer leads into the
    // vector passed in: after find(frame(...)) it may only be compared with null, and it is
    // invalid once that vector is assigned again.
    static const Pass* find(const std::vector<Pass>& passes, const std::string& beginPattern) {
        const std::regex re(beginPattern);
        for (const auto& pass : passes)
            if (std::regex_match(pass.begin, re)) return &pass;
        return nullptr;
    }

    std::shared_ptr<gpu::RecordingDevice> device;
    std::shared_ptr<gpu::CommandQueue> queue;
    std::shared_ptr<gpu::Texture> source, drawable;
    TempDir temp;
    fs::path assets = temp.path() / "pack";
};

// A flat scene does not keep or clear the old content, so its draw has to cover the whole target.
// Styles whose geometry leaves gaps expect the cleared form below instead.
const char* kFlat = "render begin color0=scene:64x40:RGBA16Float load0=dontCare";
const char* kFlatCleared = "render begin color0=scene:64x40:RGBA16Float load0=clear";
// Meshes draw into four-sample colour and depth, and the colour is resolved into the same scene
// texture that flat styles draw to directly. The composite can therefore read one texture in both
// cases.
const char* kMsaaMesh =
    "render begin color0=meshColor:64x40:RGBA16Float:x4 load0=clear resolve0=scene:64x40:RGBA16Float "
    "depth=meshDepth:64x40:Depth32Float:x4";
// One -1 and 259 more make 260 floats, which is 1040 bytes. This is the history a frame without a
// clock receives.
const char* kFloatHistory = "fragmentBytes 5 1040 -1( -1){259}";

// The table below fills these fields by position, so a new field belongs at the end or needs every
// row changed.
struct FrameCase {
    C style;
    float progress;
    const char* scene;                  // the scene pass's begin line
    const char* pipeline;               // its pipeline's label
    std::vector<std::string> bindings;  // patterns the scene pass records
    uint32_t flags;                     // composite flag word
    const char* glow;                   // composite bytes 1
    std::vector<std::string> before;    // patterns of passes' end lines before the scene
};

// Draws each style of the table with the same effect, one after another, so a binding or
// attachment left over from the style before would also show. Every case is checked from the
// passes before the scene through the scene to the composite.
TEST_F(CatalogFrameTest, StylesBindTheirRowsAttachmentsAndFlags) {
    auto e = full();
    // Styles appear twice where the progress changes the route. Agent at 0.5 draws its own
    // fragment flat, and at 0.75 it draws the Blood mesh over a backing picture, which an
    // unlabelled pass has to make first: its end line is exactly "end". Hyperspace needs its three
    // exposure passes before the scene, because the scene reads radialA. The number after the
    // bindings is the composite's flag word, compared bit by bit through wordText, so 2 | 4 must
    // arrive as the integer 6 and not as the float 6.
    const std::vector<FrameCase> cases = {
        {C::beer, 0.5f, kFlat, "beerFragment",
         {"fragmentTexture 0 desktop", "fragmentTexture 1 blurred", "fragmentTexture 2 code-glyphs.png",
          "fragmentTexture 3 lake-fracture.png", "fragmentTexture 4 studio-flow.png", "fragmentBytes 0 16 0.5 1 0 1.6",
          "fragmentBytes 4 16 0.5 0.5 -1 0", kFloatHistory, "draw triangle 0 3 1"},
         0, "0 0", {}},
        {C::bloodV2, 0.5f, kMsaaMesh, "bloodV2Fragment",
         {"fragmentTexture 7 blood-v2-light.png", "fragmentTexture 8 blood-v2-pool.ktx", "depthState lessEqual 1",
          "vertexBytes 0 16 0.5 1 0 1.6", "fragmentBytes 3 4 0", "drawIndexed .*"},
         2 | 4, "0 0", {}},
        {C::agent, 0.5f, kFlat, "agentFragment", {"fragmentTexture 0 desktop", "draw triangle 0 3 1"}, 0, "0 0", {}},
        {C::agent, 0.75f, kMsaaMesh, "bloodV2Fragment",
         {"fragmentTexture 0 liquidBacking", "fragmentTexture 7 blood-v2-light.png", "fragmentTexture 8 studio-flow.png",
          "fragmentBytes 3 4 " + wordText(1), "drawIndexed .*"},
         2, "0 0", {"end"}},
        {C::hyperspace, 0.5f, kFlat, "hyperspaceFragment",
         {"fragmentTexture 1 radialA", "fragmentTexture 7 hyperspace-exposure.png"}, 0, "0.65 1",
         {"end Radial exposure 1", "end Radial exposure 2", "end Radial exposure 3"}},
        {C::matrix, 0.5f, kFlat, "matrixFragment", {}, 0, "1 0", {}},
        {C::flood, 0.5f, kFlat, "floodFragment", {"fragmentTexture 7 sea-lace.png"}, 2, "0.35 0", {}},
        {C::burn, 0.5f, kFlat, "burnFragment", {}, 1, "0 0", {}},
        {C::windowFrost, 0.5f, kFlat, "windowFrostStudio", {"fragmentTexture 7 window-frost.png"}, 8, "0 0", {}},
        {C::vacuum, 0.5f, kFlat, "vacuumFragment", {"fragmentTexture 6 vacuum-surface.png"}, 0, "0 0", {}},
        {C::aura, 0.5f, kFlat, "auraFragment", {"fragmentTexture 8 aura-fill.png"}, 0, "0.35 0", {}},
        {C::paperCrane, 0.5f, "render begin color0=scene:64x40:RGBA16Float load0=clear depth=meshDepth:64x40:Depth32Float",
         "craneFragment",
         {"fragmentTexture 1 blurred", "fragmentTexture 7 paper-tooth.png", "depthState lessEqual 1",
          "vertexBytes 0 16 0.5 1 0 1.6", "draw triangle 0 39 1"},
         0, "0 0", {}},
        {C::crystalFerns, 0.5f,
         "render begin color0=meshColor:64x40:RGBA16Float:x4 load0=clear resolve0=scene:64x40:RGBA16Float",
         "crystalIceFaces", {"fragmentTexture 1 blurred", "fragmentBytes 4 16 0.5 0.5 -1 0"}, 0, "0 0", {}},
        {C::zipper, 0.5f, kMsaaMesh, "cameraMaterial",
         {"fragmentTexture 6 zipper-light.png", "fragmentTexture 7 zipper.jpg", "drawIndexed .*"}, 2, "0 0", {}},
        {C::sandstormV3, 0.5f, kFlat, "sandPlate",
         {"fragmentTexture 6 sandstorm-v3-grain.png", "fragmentTexture 7 sandstorm-v3-bed.png",
          "fragmentTexture 4 .*", "fragmentTexture 5 .*", "fragmentBytes 1 4 .*"},
         2, "0 0", {}},
        {C::spruce, 0.5f, kFlat, "photoPlateFragment",
         {"fragmentTexture 4 .*", "fragmentBytes 1 4 .*", "fragmentTexture 6 .*", "fragmentBytes 2 16 0 3.5 0 0"}, 2,
         "0 0", {}},
        {C::garland, 0.5f, kFlat, "garlandRowsFragment",
         {"fragmentBuffer 10 .* 0", "fragmentBytes 11 (\\d+) .*", "fragmentBytes 2 16 \\S+ 3.5 1 2"}, 2, "0 0", {}},
        {C::mercuryCast, 0.5f, kFlat, "mercuryCastFragment",
         {"fragmentTexture 1 mercuryReflection", "fragmentTexture 4 mercury-cast-controls.ktx",
          "fragmentTexture 5 mercury-cast-light.png", "fragmentTexture 7 mercury-cast-outline.png"},
         0, "0 0", {"end"}},
        {C::slimeV2, 0.5f, kFlat, "slimeV2Fragment",
         {"fragmentTexture 10 specter-studio.ktx", "fragmentTexture 11 slime-v2-veils.ktx", "fragmentBytes 8 .*"}, 2,
         "0 0", {}},
        {C::bricksV2, 0.5f, kMsaaMesh, "bricksV2Fragment",
         {"vertexBytes 4 16 0.5 0.5 -1 0", "vertexBytes 5 1040 -1( -1){259}", "vertexBytes 0 16 0.5 1 0 1.6"}, 2,
         "0 0", {}},
    };
    for (const auto& c : cases) {
        const FoldStyle style(c.style);
        SCOPED_TRACE(std::string(style.rawValue()) + " at " + std::to_string(c.progress));
        bool drawn = false;
        const auto passes = frame(*e, style, c.progress, &drawn);
        // Stops the test at once, since without a drawn frame there may be no pass to look at.
        ASSERT_TRUE(drawn);
        const auto* scene = find(passes, std::string(c.scene));
        ASSERT_NE(scene, nullptr) << passes.size() << " passes, the last begins " << passes.back().begin;
        EXPECT_TRUE(scene->has("pipeline " + std::string(c.pipeline)));
        EXPECT_EQ(scene->end, "end " + std::string(c.pipeline));
        for (const auto& binding : c.bindings) EXPECT_TRUE(scene->has(binding)) << binding;
        // The position is not reset between patterns, so the earlier passes must come in the
        // listed order. For Hyperspace the walk finds exposure 1, goes on to 2 and then 3. The
        // scene is one of the passes, so the walk ends there at the latest, and reaching it means
        // that the wanted pass is absent or too late.
        std::size_t at = 0;
        for (const auto& before : c.before) {
            const std::regex re(before);
            while (at < passes.size() && &passes[at] != scene && !std::regex_match(passes[at].end, re)) ++at;
            EXPECT_NE(&passes[at], scene) << "no pass ending " << before << " before the scene";
        }
        // The composite has to be the last pass, because it brings the finished scene to the
        // drawable.
        const auto& composite = passes.back();
        EXPECT_EQ(composite.begin, "render begin color0=drawable:64x40:BGRA8Unorm load0=clear");
        EXPECT_EQ(composite.end, "end Composite material effect");
        EXPECT_TRUE(composite.has("fragmentBytes 2 4 " + wordText(c.flags)));
        EXPECT_TRUE(composite.has("fragmentBytes 1 8 " + std::string(c.glow)));
        EXPECT_TRUE(composite.has("draw triangle 0 3 1"));
    }
}

// The blur depends on the source picture and not on the style, so it is kept from frame to frame.
// Each step below changes one thing that should or should not make it stale, building on the
// frames before.
TEST_F(CatalogFrameTest, TheSourceBlurIsMadeOncePerSourcePicture) {
    auto e = full();
    // Encodes a real frame each time, so calling it also changes what the effect holds.
    const auto blurs = [&](C style) {
        return find(frame(*e, FoldStyle(style), 0.5f), "render begin color0=blurred:.*") != nullptr;
    };
    EXPECT_TRUE(blurs(C::frozen));
    EXPECT_FALSE(blurs(C::frozen)) << "the same picture";
    EXPECT_FALSE(blurs(C::paperCrane)) << "another style of the set, the same picture";
    // The texture object stays the same when its picture changes, so the effect cannot notice by
    // itself and has to be told.
    e->sourceContentsChanged(*source);
    EXPECT_TRUE(blurs(C::frozen)) << "a new picture in the same texture";
    const auto other = texture("other", 64, 40);
    EXPECT_NE(find(frame(*e, FoldStyle(C::frozen), 0.5f, nullptr, nullptr, other), "render begin color0=blurred:.*"),
              nullptr)
        << "another texture";
    e->releaseTextures();
    EXPECT_TRUE(blurs(C::frozen)) << "textures made again";
}

// In its late phase Agent is seen through the liquid, so its own picture is drawn to a separate
// texture first. The mesh then reads that texture in place of the desktop.
TEST_F(CatalogFrameTest, LiquidBackingDrawsTheStyleItselfFirst) {
    auto e = full();
    const auto passes = frame(*e, FoldStyle(C::agent), 0.75f);
    const auto* backing = find(passes, "render begin color0=liquidBacking:64x40:RGBA16Float load0=dontCare");
    ASSERT_NE(backing, nullptr);
    // Compares the complete list of calls, so any extra binding fails as well. The backing uses
    // the style's progress of 0.75, not the mesh's own progress.
    EXPECT_EQ(backing->lines, (std::vector<std::string>{"pipeline agentFragment", "fragmentTexture 0 desktop",
                                                        "fragmentBytes 0 16 0.75 1 0 1.6",
                                                        "fragmentBytes 4 16 0.75 0.75 -1 0", "draw triangle 0 3 1"}));
    // Mesh progress (0.75 - 0.7) / 0.3 reaches the mesh's pose bytes; a later frame at 0.5 drops the backing.
    frame(*e, FoldStyle(C::agent), 0.5f);
    EXPECT_EQ(find(frame(*e, FoldStyle(C::agent), 0.5f), "render begin color0=liquidBacking.*"), nullptr);
}

// Crystals replace the usual composite pipeline with their own, which also reads the diffused
// picture and the blur. Leaving the style must release both the crystals and the diffusion
// texture.
TEST_F(CatalogFrameTest, CrystalsCompositeThroughTheirDiffusion) {
    auto e = full();
    const auto passes = frame(*e, FoldStyle(C::crystalFerns), 0.5f);
    const auto& composite = passes.back();
    EXPECT_TRUE(composite.has("pipeline crystalGlassComposite"));
    EXPECT_TRUE(composite.has("fragmentTexture 2 crystalDiffusion"));
    EXPECT_TRUE(composite.has("fragmentTexture 3 blurred"));
    EXPECT_TRUE(composite.has("fragmentBytes 3 16 0.5 0.25 0.125 2"));
    EXPECT_TRUE(composite.has("fragmentBytes 4 16 9 8 7 6"));
    // The scene pass binds none of the shared textures; its draw is the crystals' own.
    const auto* scene = find(passes, "render begin color0=meshColor.*");
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(scene->has("fragmentTexture 2 .*"));
    EXPECT_TRUE(e->crystals());
    EXPECT_TRUE(e->crystalDiffusion());
    frame(*e, FoldStyle(C::beer), 0.5f);
    EXPECT_FALSE(e->crystals());
    EXPECT_FALSE(e->crystalDiffusion());
}

// Both sides are a quarter of the output: 1440 / 4 = 360 and 900 / 4 = 225. The sigma belongs to
// that size, so another size needs another expected value.
TEST_F(CatalogFrameTest, CrystalDiffusionTargetAndSigmaFollowTheQuarterSize) {
    auto e = full();
    // frame draws into this member, so replacing it changes the output size. The desktop is passed
    // with the same size.
    drawable = texture("drawable", 1440, 900);
    frame(*e, FoldStyle(C::crystalFerns), 0.5f, nullptr, nullptr, texture("desktop", 1440, 900));
    ASSERT_TRUE(e->crystalDiffusion());
    EXPECT_EQ(e->crystalDiffusion()->width(), 360u);
    EXPECT_EQ(e->crystalDiffusion()->height(), 225u);
    EXPECT_FLOAT_EQ(e->crystalDiffusionSigma(), 2.925f);
}

// Without studioPaper there is no paper mesh, and the style falls back to 16 triangles built from
// 48 vertices. They go straight to the scene texture without a depth test, and the target is
// cleared because they need not cover it.
TEST_F(CatalogFrameTest, OrigamiWithoutItsMeshDrawsFortyEightVertices) {
    auto e = effect(without(join({kFrame, kVertices, kWinter, kFragments}), {"studioPaper"}));
    const auto passes = frame(*e, FoldStyle(C::origami), 0.5f);
    const auto* scene = find(passes, kFlatCleared);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->has("draw triangle 0 48 1"));
    EXPECT_TRUE(scene->has("vertexBytes 0 16 0.5 1 0 1.6"));
    EXPECT_FALSE(scene->has("depthState .*"));
}

// Without a clock the mesh gets "0.5 0.5 -1 0" and a history of -1. With one, both must come from
// the clock, so the expected values are read from the same clock after the frame.
TEST_F(CatalogFrameTest, WithAClockTheClockFeedsTimingAndHistory) {
    auto e = full();
    LiveEffectClock clock(FoldStyle(C::bricksV2), 10.0);
    clock.now = 10.5;
    const auto passes = frame(*e, FoldStyle(C::bricksV2), 0.5f, nullptr, &clock);
    const auto* scene = find(passes, kMsaaMesh);
    ASSERT_NE(scene, nullptr);
    const auto& t = clock.timing();
    char buffer[128];
    // Formats the four floats just as the log does, so the comparison does not depend on rounding.
    // The temporary strings live until snprintf has returned.
    std::snprintf(buffer, sizeof buffer, "vertexBytes 4 16 %s %s %s %s", wordText(std::bit_cast<uint32_t>(t[0])).c_str(),
                  wordText(std::bit_cast<uint32_t>(t[1])).c_str(), wordText(std::bit_cast<uint32_t>(t[2])).c_str(),
                  wordText(std::bit_cast<uint32_t>(t[3])).c_str());
    EXPECT_TRUE(scene->has(buffer)) << buffer;
    EXPECT_TRUE(scene->has("vertexBytes 5 " + std::to_string(clock.brickPhases().size() * 4) + " .*"));
}

// Reaches the styles that the table above leaves out. Each one is drawn twice, since timing and
// history take another route once a clock is present. Styles without a row in this library are
// skipped.
TEST_F(CatalogFrameTest, EverySelectableStyleDrawsWithAndWithoutAClock) {
    auto e = full();
    for (const auto& style : FoldStyle::allCases()) {
        if (!e->pipelines().contains(style)) continue;
        SCOPED_TRACE(std::string(style.rawValue()));
        bool drawn = false;
        frame(*e, style, 0.5f, &drawn);
        EXPECT_TRUE(drawn);
        LiveEffectClock clock(style, 3.0);
        clock.now = 3.25;
        frame(*e, style, 0.5f, &drawn, &clock);
        EXPECT_TRUE(drawn);
    }
}

// A row whose pipeline was built for a mesh pass does not fit the flat pass, so drawing it without
// its mesh has to be refused. The frame itself is tried only when NDEBUG is set, which removes
// assert. Other builds check just that the row exists.
TEST_F(CatalogFrameTest, DoorsBuiltForAMeshPassDrawNothingWithoutAMesh) {
    auto e = full();
    ASSERT_TRUE(e->pipelines().contains(FoldStyle(C::starWars)));
#ifdef NDEBUG
    bool drawn = true;
    const auto passes = frame(*e, FoldStyle(C::starWars), 0.5f, &drawn);
    EXPECT_FALSE(drawn);
    // The prefix also catches "drawIndexed", so neither kind of draw may appear.
    for (const auto& pass : passes)
        for (const auto& line : pass.lines) EXPECT_EQ(line.rfind("draw", 0), std::string::npos) << line;
#endif
}

// The scene follows the output up to a limit, and the quarter textures follow the scene: 5120 by
// 2880 gives a scene of 2560 by 1440 and quarters of 640 by 360. For 3 by 3 the quarter would
// round down to 0, which is no valid texture size, so it stays at 1 by 1.
TEST_F(CatalogFrameTest, WorkingTexturesFollowTheOutputSize) {
    struct Case {
        uint32_t width, height, sceneWidth, sceneHeight, quarterWidth, quarterHeight;
    };
    const Case cases[] = {{5120, 2880, 2560, 1440, 640, 360}, {1440, 900, 1440, 900, 360, 225}, {3, 3, 3, 3, 1, 1}};
    auto e = full();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        drawable = texture("drawable", c.width, c.height);
        auto passes = frame(*e, FoldStyle(C::beer), 0.5f);
        ASSERT_TRUE(e->scene());
        EXPECT_EQ(e->scene()->width(), c.sceneWidth);
        EXPECT_EQ(e->scene()->height(), c.sceneHeight);
        EXPECT_EQ(e->scene()->pixelFormat(), gpu::PixelFormat::RGBA16Float);
        EXPECT_EQ(e->reduced()->width(), c.quarterWidth);
        EXPECT_EQ(e->blurred()->height(), c.quarterHeight);
        EXPECT_EQ(e->blurred()->pixelFormat(), gpu::PixelFormat::BGRA8Unorm);
        // New quarter textures are cleared before the frame uses them, once.
        EXPECT_TRUE(find(passes, "render begin color0=reduced:.* load0=clear"));
        EXPECT_TRUE(find(passes, "render begin color0=blurred:.* load0=clear"));
        // Counted after the first frame, because the drawable and the working textures are new up
        // to there. A second frame of the same size must make none and need not fill the quarter
        // textures again.
        const auto made = device->texturesMade();
        passes = frame(*e, FoldStyle(C::beer), 0.5f);
        EXPECT_EQ(device->texturesMade(), made);
        EXPECT_FALSE(find(passes, "render begin color0=reduced:.*"));
    }
}

// The reflection needs mipmaps, so it lives in a texture of its own. A desktop that fits is copied
// as it is, while a larger one is scaled down by a render pass. In both cases the mipmaps are made
// afterwards, from the finished top level.
TEST_F(CatalogFrameTest, MercuryReflectionIsCopiedOrScaledAndFollowsTheFormat) {
    auto e = full();
    auto passes = frame(*e, FoldStyle(C::mercuryCast), 0.5f);
    const auto* blit = find(passes, "blit begin");
    ASSERT_NE(blit, nullptr);
    EXPECT_EQ(blit->lines, (std::vector<std::string>{"copyTextureToTexture desktop mercuryReflection",
                                                     "generateMipmaps mercuryReflection"}));
    const auto made = device->texturesMade();
    frame(*e, FoldStyle(C::mercuryCast), 0.5f);
    EXPECT_EQ(device->texturesMade(), made);
    // The desktop itself is made inside this call and counts as one. The second is the reflection,
    // made again because a plain copy needs matching formats.
    frame(*e, FoldStyle(C::mercuryCast), 0.5f, nullptr, nullptr, texture("desktop", 64, 40, gpu::PixelFormat::RGBA8Unorm));
    EXPECT_EQ(device->texturesMade(), made + 2) << "the new desktop and a new reflection";

    // At 5120 by 2880 the blit pass no longer copies, only makes the mipmaps. The pass has to be
    // looked up again, since the old pointer led into the vector replaced here.
    passes = frame(*e, FoldStyle(C::mercuryCast), 0.5f, nullptr, nullptr, texture("desktop", 5120, 2880));
    blit = find(passes, "blit begin");
    ASSERT_NE(blit, nullptr);
    EXPECT_EQ(blit->lines, (std::vector<std::string>{"generateMipmaps mercuryReflection"}));
    EXPECT_TRUE(find(passes, "render begin color0=mercuryReflection:2560x1440:BGRA8Unorm.*"));
}

// Calls the static function directly, so no device is needed. At strength 1 the exposure is
// ln(1.34 / 0.09), about 2.70. Strength 2 does not double it to 5.40 but stops at ln(1.34 / 0.03),
// about 3.80. A progress that is negative or not a number counts as 0. A strength that is not a
// number removes the exposure but leaves the amount at 1.
TEST(CatalogRadialExposureTest, Parameters) {
    struct Case {
        float progress, strength;
        std::array<float, 4> expected;
    };
    const float full = std::log(1.34f) - std::log(0.09f);
    const float capped = std::log(1.34f) - std::log(0.03f);
    const Case cases[] = {
        {0, 1, {0, 1, 1, 0}},
        {0.92f, 1, {full, 1, 1.34f, 1}},
        {0.92f, 2, {capped, 1, 1.34f, 1}},
        {0.92f, NAN, {0, 1, 1, 1}},
        {NAN, 1, {0, 1, 1, 0}},
        {-1, 1, {0, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.progress) + ", " + std::to_string(c.strength));
        const auto got = CatalogEffect::radialExposureParameters(c.progress, c.strength);
        const std::array<float, 4> values{got.exposure, got.first, got.brightness, got.amount};
        // A result that is not a number fails this comparison too, so bad input must not reach the
        // output.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(values[i], c.expected[i], 1e-4f) << i;
    }
    // Ties the formula to a plain number, so that a slip in its constants is noticed.
    EXPECT_NEAR(full, 2.70f, 0.01f);
}

TEST_F(CatalogFrameTest, RadialExposurePassesDivideTheirExposure) {
    auto e = full();
    const auto passes = frame(*e, FoldStyle(C::hyperspace), 0.92f);
    const auto p = CatalogEffect::radialExposureParameters(0.92f, 1);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"desktop", wordText(std::bit_cast<uint32_t>(p.exposure / 512)) + " 1 " +
                        wordText(std::bit_cast<uint32_t>(p.brightness))},
        {"radialA", wordText(std::bit_cast<uint32_t>(p.exposure / 64)) + " 0 1"},
        {"radialB", wordText(std::bit_cast<uint32_t>(p.exposure / 8)) + " 0 1"},
    };
    for (std::size_t n = 0; n < 3; ++n) {
        const auto* pass = find(passes, std::string("render begin color0=") + (n == 1 ? "radialB" : "radialA") +
                                            ":64x40:RGBA16Float load0=dontCare");
        ASSERT_NE(pass, nullptr);
        // Passes 1 and 3 both draw into radialA: take the one with this pass's label.
        for (const auto& candidate : passes)
            if (candidate.end == "end Radial exposure " + std::to_string(n + 1)) pass = &candidate;
        EXPECT_TRUE(pass->has("fragmentTexture 0 " + expected[n].first));
        EXPECT_TRUE(pass->has("fragmentBytes 0 16 " + expected[n].second + " 1")) << expected[n].second;
    }
    // The first frame changes the style, and the second shows that no exposure pass or texture
    // remains in use.
    frame(*e, FoldStyle(C::beer), 0.5f);
    EXPECT_FALSE(find(frame(*e, FoldStyle(C::beer), 0.5f), ".*radialA.*"));
}


// By progress alone the mesh starts after 0.7, so at 0.5 Agent is still flat. A release recorded
// by the clock starts it earlier: the same progress then gives both the backing and the mesh pass.
TEST_F(CatalogFrameTest, AgentHandsOverEarlyOnceAMeshTrackWasReleased) {
    auto e = full();
    LiveEffectClock clock(FoldStyle(C::agent), 1.0);
    clock.now = 1.5;
    EXPECT_TRUE(find(frame(*e, FoldStyle(C::agent), 0.5f, nullptr, &clock), kFlat)) << "no release yet";
    clock.cross(0.3f, 0.5f, 1.0);
    // Without a release the second frame would prove nothing, so the setup is checked first.
    ASSERT_FALSE(clock.releases().empty());
    const auto passes = frame(*e, FoldStyle(C::agent), 0.5f, nullptr, &clock);
    EXPECT_TRUE(find(passes, "render begin color0=liquidBacking:.*"));
    EXPECT_TRUE(find(passes, kMsaaMesh));
}

// Garland has three ways to be drawn, chosen by the functions in the library. The table test
// covers the rows, and this one covers the two others, which are reached by leaving functions out.
TEST_F(CatalogFrameTest, FestoonAndPlateGarlandsBindTheirPosesOrAngles) {
    // A festoon mesh with lamp tracks: the poses go to vertex and fragment bytes 10.
    auto festoon = effect(without(join({kFrame, kVertices, kWinter, kFragments}), {"garlandRowsFragment"}));
    // Has to be written before the first frame, because a garland that failed to load would not be
    // tried again.
    writeAsset(assets / "festoon-g50.bin");
    auto passes = frame(*festoon, FoldStyle(C::garland), 0.5f);
    auto* scene = find(passes, kMsaaMesh);
    ASSERT_NE(scene, nullptr);
    // The same 2160 bytes must reach both stages, so that the lamps are placed and lit from one
    // pose.
    EXPECT_TRUE(scene->has("vertexBytes 10 2160 .*"));
    EXPECT_TRUE(scene->has("fragmentBytes 10 2160 .*"));
    EXPECT_FALSE(scene->has("fragmentBuffer 10 .*"));

    // Drawn on plates without rows: 15 lamp angles, and the glow block's last value is 0.
    auto plates = effect(
        without(join({kFrame, kVertices, kWinter, kFragments}), {"garlandRowsFragment", "festoonFragment", "festoonVertex"}));
    passes = frame(*plates, FoldStyle(C::garland), 0.5f);
    scene = find(passes, kFlat);
    ASSERT_NE(scene, nullptr);
    // One 0 and 14 more are the 15 angles of four bytes each, 60 in all. Without a clock they are
    // all at rest.
    EXPECT_TRUE(scene->has("fragmentBytes 10 60 0( 0){14}"));
    EXPECT_TRUE(scene->has("fragmentBytes 2 16 \\S+ 3.5 1 0"));
}

// A style without a row must leave the command buffer empty, with no composite either, so the
// drawable is not touched. The result tells the caller that nothing was drawn. Severance gives the
// same outcome with this library.
TEST_F(CatalogFrameTest, AStyleWithoutItsFragmentDrawsNothing) {
    auto e = effect(without(join({kFrame, kVertices, kWinter, kFragments}), {"beerFragment"}));
    bool drawn = true;
    EXPECT_TRUE(frame(*e, FoldStyle(C::beer), 0.5f, &drawn).empty());
    EXPECT_FALSE(drawn);
    EXPECT_FALSE(frame(*e, FoldStyle(C::severance), 0.5f, &drawn).size());
    EXPECT_FALSE(drawn);
}

}  // namespace
}  // namespace snoozle
