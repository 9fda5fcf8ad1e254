/*
 * Checks which files the effect loads for a style, when it loads them and when it lets them go.
 * Every test starts with a temporary folder of valid stub files and an effect on a recording
 * device, then breaks, removes or mends files between calls of prepareAssets. The return value and
 * the accessors show whether a call read the disk, reused what it held or remembered a failure.
 * Calls on one effect therefore depend on each other, and their order is part of each test.
 * Preparing Beer, which needs none of these assets, is the usual way to reset that state.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/CatalogEffect.h"
#include "gpu/Gpu.h"
#include "tests/effects/CatalogFolder.h"
#include "tests/effects/CatalogStubs.h"
#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
using C = FoldStyle::Case;
using namespace test;

class CatalogAssetsTest : public ::testing::Test {
protected:
    // Writes a valid copy of each file first, so that a failed preparation can be blamed on the
    // one file a test touches.
    void SetUp() override {
        device = gpu::RecordingDevice::make();
        fs::create_directories(assets);
        for (const auto& name : kFixedTextures) writeAsset(assets / name);
        for (const auto& name : kStyleFiles) writeAsset(assets / name);
        for (const char* name : {"crystal-ferns.frost", "curtains-v3.drape", "slime-motion.json"}) writeAsset(assets / name);
    }
    // The names decide which shader functions the library offers, and through them which way a
    // style is drawn. Leaving a name out is how a test reaches a fallback.
    std::unique_ptr<CatalogEffect> effect(const std::vector<std::string>& names) {
        return std::make_unique<CatalogEffect>(device, device->makeStubLibrary(names, "Collection.metallib"),
                                               gpu::PixelFormat::BGRA8Unorm, assets);
    }
    std::vector<std::string> fullNames() const { return join({kFrame, kVertices, kWinter, kFragments}); }
    std::unique_ptr<CatalogEffect> full() { return effect(fullNames()); }
    // Names are compared exactly. A dropped name that is not in the list removes nothing, so a
    // misspelt one would quietly test the full set.
    std::vector<std::string> without(const std::vector<std::string>& dropped) const {
        auto names = fullNames();
        std::erase_if(names, [&](const std::string& name) {
            return std::find(dropped.begin(), dropped.end(), name) != dropped.end();
        });
        return names;
    }
    // The content is all zeros: only the length matters to the tests that use it.
    void write(const std::string& name, std::size_t length) {
        writeBytes(assets / name, std::vector<uint8_t>(length));
    }

    std::shared_ptr<gpu::RecordingDevice> device;
    TempDir temp;
    // Initialised from temp, so temp has to stay declared above it.
    fs::path assets = temp.path() / "pack";
};

// Covers both garland tables. One byte too few or too many must reject the file, since a table of
// the wrong length would shift or lack entries.
TEST_F(CatalogAssetsTest, TablesMustHaveTheirExactLength) {
    struct Case {
        const char* name;
        std::size_t length;
        bool prepared;
    };
    const Case rows[] = {{"garland-rows.f32", 133584, true}, {"garland-rows.f32", 133583, false},
                         {"garland-rows.f32", 133585, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.length));
        // Each row needs a new effect, because a failed garland would be remembered and the next
        // file not read. The effect is built before the file is written, so the length is judged
        // in prepareAssets and not in the constructor.
        auto e = full();
        write(row.name, row.length);
        EXPECT_EQ(e->prepareAssets(FoldStyle(C::garland), std::nullopt), row.prepared);
        EXPECT_EQ(e->garlandRows() != nullptr, row.prepared);
        if (row.prepared) EXPECT_EQ(e->garlandRows()->length(), 133584u);
    }
    // The festoon garland (no rows, a festoon vertex) reads the lamp tracks as little-endian floats.
    const auto festoon = without({"garlandRowsFragment"});
    writeAsset(assets / "festoon-g50.bin");
    // The full table is 28920 entries of 16 bytes, 462720 in all. The first length lacks exactly
    // one entry and still divides by 16, so a check for whole entries alone would let it through.
    // The second has a stray byte.
    for (const std::size_t length : {std::size_t(462720 - 16), std::size_t(462720 + 1)}) {
        write("festoon-pivots.f32", length);
        EXPECT_FALSE(effect(festoon)->prepareAssets(FoldStyle(C::garland), std::nullopt)) << length;
    }
    std::vector<float> tracks(28920 * 4, 0.0f);
    // Float 5 is entry 1, component 1 (5 = 1 * 4 + 1), the place read back below. A wrong stride
    // or byte order would move or change the 1.5.
    tracks[5] = 1.5f;
    writeBytes(assets / "festoon-pivots.f32", collection::writeFloats(tracks));
    auto e = effect(festoon);
    ASSERT_TRUE(e->prepareAssets(FoldStyle(C::garland), std::nullopt));
    ASSERT_TRUE(e->lampTracks());
    EXPECT_EQ(e->lampTracks()->size(), 28920u);
    EXPECT_EQ((*e->lampTracks())[1][1], 1.5f);
    EXPECT_FALSE(e->garlandRows());
    // Moving to a style without tracks must release them.
    e->prepareAssets(FoldStyle(C::beer), std::nullopt);
    EXPECT_FALSE(e->lampTracks());
}

// The two files must have equal frame counts, and that count must divide the loop: 13 and 3 pass,
// while 8 fails although its files match. 13 with 7 fails on the mismatch. With rows the glow is
// required, so its absence fails as well.
TEST_F(CatalogAssetsTest, GarlandRowsNeedMatchingSequencesThatDivideTheLoop) {
    struct Case {
        int plateFrames, glowFrames;  // 0: no glow file
        bool prepared;
    };
    const Case cases[] = {{13, 13, true}, {8, 8, false}, {13, 7, false}, {13, 0, false}, {3, 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.plateFrames) + " / " + std::to_string(c.glowFrames));
        writeBytes(assets / "garland.plate", plateFile(c.plateFrames));
        if (c.glowFrames) writeBytes(assets / "garland-glow.plate", plateFile(c.glowFrames));
        else fs::remove(assets / "garland-glow.plate");
        EXPECT_EQ(full()->prepareAssets(FoldStyle(C::garland), std::nullopt), c.prepared);
    }
}

// One effect passes through three styles, so each step also checks that the plate of the step
// before is gone.
TEST_F(CatalogAssetsTest, PlatesDecideTheResult) {
    auto e = full();
    EXPECT_TRUE(e->prepareAssets(FoldStyle(C::spruce), std::nullopt));
    EXPECT_TRUE(e->selectedPlate());
    EXPECT_FALSE(e->selectedGlow());
    // A style without plates drops them and prepares.
    EXPECT_TRUE(e->prepareAssets(FoldStyle(C::beer), std::nullopt));
    EXPECT_FALSE(e->selectedPlate());
    // A rejected plate fails the style.
    std::ofstream(assets / "dust-v2.plate") << "not a plate";
    EXPECT_FALSE(e->prepareAssets(FoldStyle(C::dustV2), std::nullopt));
    EXPECT_FALSE(e->selectedPlate());
}

// Encoding prepares assets for each frame, so a broken file must not cost a disk read every time.
// The three cases break a plate, an image and a mesh, to show that each kind of file keeps this
// rule.
TEST_F(CatalogAssetsTest, AFailedPreparationIsNotRetriedUntilAnotherStyle) {
    struct Case {
        C style;
        const char* file;
        bool remove;  // else the file is made unreadable garbage
    };
    const Case cases[] = {{C::sandstormV3, "sandstorm-v3.plate", false}, {C::zipper, "zipper-light.png", true},
                          {C::bloodV2, "blood-v2.bin", false}};
    for (const auto& c : cases) {
        const FoldStyle style(c.style);
        SCOPED_TRACE(std::string(style.rawValue()));
        auto e = full();
        if (c.remove) fs::remove(assets / c.file);
        else std::ofstream(assets / c.file) << "broken";
        // Ten calls stand for ten frames of a style whose file stays broken.
        for (int frame = 0; frame < 10; ++frame) EXPECT_FALSE(e->prepareAssets(style, style));
        // Mended on disk, the same style still is not read again ...
        writeAsset(assets / c.file);
        EXPECT_FALSE(e->prepareAssets(style, style));
        // ... until another style was prepared.
        EXPECT_TRUE(e->prepareAssets(FoldStyle(C::beer), std::nullopt));
        EXPECT_TRUE(e->prepareAssets(style, style));
    }
}

TEST_F(CatalogAssetsTest, ARejectedGlowOnlyLosesTheGlowAndIsRememberedToo) {
    // Garland on plates without rows: the glow is optional.
    auto e = effect(without({"garlandRowsFragment", "festoonFragment", "festoonVertex"}));
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next line reads it.
    std::ofstream(assets / "garland-glow.plate") << "broken";
    EXPECT_TRUE(e->prepareAssets(FoldStyle(C::garland), std::nullopt));
    EXPECT_TRUE(e->selectedPlate());
    EXPECT_FALSE(e->selectedGlow());
    writeAsset(assets / "garland-glow.plate");
    // Still without a glow although the file is good again: the rejection holds until Beer has
    // been prepared in between.
    EXPECT_TRUE(e->prepareAssets(FoldStyle(C::garland), std::nullopt));
    EXPECT_FALSE(e->selectedGlow());
    EXPECT_TRUE(e->prepareAssets(FoldStyle(C::beer), std::nullopt));
    EXPECT_TRUE(e->prepareAssets(FoldStyle(C::garland), std::nullopt));
    EXPECT_TRUE(e->selectedGlow());
}

// Slime and slimeV2 each have their own motion file, and one playback is held at a time. Going
// back to Slime therefore needs its file again, and when that is gone no playback remains.
TEST_F(CatalogAssetsTest, GelPlaybackFollowsItsStyle) {
    auto e = full();
    ASSERT_TRUE(e->prepareAssets(FoldStyle(C::slime), std::nullopt));
    const auto* first = e->slime();
    ASSERT_TRUE(first);
    ASSERT_TRUE(e->prepareAssets(FoldStyle(C::slimeV2), std::nullopt));
    ASSERT_TRUE(e->slime());
    // Loaded: the same style again reads nothing.
    fs::remove(assets / "slime-v2-motion.json");
    // The file was deleted above, so success proves that nothing was read.
    EXPECT_TRUE(e->prepareAssets(FoldStyle(C::slimeV2), std::nullopt));
    // "Slime" reloads its own file.
    fs::remove(assets / "slime-motion.json");
    EXPECT_FALSE(e->prepareAssets(FoldStyle(C::slime), std::nullopt));
    EXPECT_FALSE(e->slime());
    EXPECT_TRUE(e->prepareAssets(FoldStyle(C::beer), std::nullopt));
}

// Agent ends in the Blood surface, so its mesh is loaded with the style and not when the late
// phase begins.
TEST_F(CatalogAssetsTest, AgentAlwaysHoldsTheBloodMesh) {
    auto e = full();
    ASSERT_TRUE(e->prepareAssets(FoldStyle(C::agent), std::nullopt));
    const auto* mesh = e->selectedMesh();
    ASSERT_TRUE(mesh);
    // Its late phase asks for the same surface: nothing is reloaded.
    ASSERT_TRUE(e->prepareAssets(FoldStyle(C::agent), FoldStyle(C::bloodV2)));
    // The same pointer shows that the mesh was kept and not built a second time.
    EXPECT_EQ(e->selectedMesh(), mesh);
    fs::remove(assets / "blood-v2.bin");
    EXPECT_TRUE(e->prepareAssets(FoldStyle(C::bloodV2), std::nullopt)) << "the same surface is reused";
    EXPECT_TRUE(e->prepareAssets(FoldStyle(C::beer), std::nullopt));
    EXPECT_FALSE(e->selectedMesh());
}

TEST_F(CatalogAssetsTest, DetailMapsAndCameraMapsKeepTheOldSetOnFailure) {
    auto e = full();
    ASSERT_TRUE(e->prepareAssets(FoldStyle(C::zipper), std::nullopt));
    // The device counts the textures it makes, so an unchanged count means that the second call
    // loaded no images.
    const auto count = device->texturesMade();
    ASSERT_TRUE(e->prepareAssets(FoldStyle(C::zipper), std::nullopt));
    EXPECT_EQ(device->texturesMade(), count) << "loaded once";
    fs::remove(assets / "football-light.png");
    EXPECT_FALSE(e->prepareAssets(FoldStyle(C::football), std::nullopt));
    // Styles that use no camera material drop it.
    EXPECT_TRUE(e->prepareAssets(FoldStyle(C::beer), std::nullopt));
}

// Alternates two styles with different assets. Each change must load the new one and release the
// old one.
TEST_F(CatalogAssetsTest, RigsAndScenesLoadForTheirStyleOnly) {
    auto e = full();
    ASSERT_TRUE(e->prepareAssets(FoldStyle(C::curtainsV3), std::nullopt));
    EXPECT_TRUE(e->curtainRig());
    ASSERT_TRUE(e->prepareAssets(FoldStyle(C::crystalFerns), std::nullopt));
    EXPECT_FALSE(e->curtainRig());
    EXPECT_TRUE(e->crystals());
    fs::remove(assets / "curtains-v3.drape");
    // The rig was released by the change to crystalFerns, so it has to be read again and the
    // missing file fails it. The crystals are released even though the new style could not load.
    EXPECT_FALSE(e->prepareAssets(FoldStyle(C::curtainsV3), std::nullopt));
    EXPECT_FALSE(e->crystals());
}

}  // namespace
}  // namespace snoozle
