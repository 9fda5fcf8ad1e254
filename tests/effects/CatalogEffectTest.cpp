/*
 * Checks which render pipeline, textures, detail maps and file paths CatalogEffect picks for a
 * fold style, given the functions in a shader library and the files in an asset folder. Each
 * fixture test starts with a populated temporary folder and a recording device; a test then takes
 * away functions or files, constructs the effect and inspects its tables. Order matters: the
 * sample counts, library and folder must be in place before construction, because pipelines and
 * textures are made there. Two tables of expected rows drive the pipeline checks, parameterized
 * suites cover fallbacks and removed files, and the last test runs the same effect inside
 * EffectEngine.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "effects/CatalogEffect.h"
#include "effects/CatalogRenderers.h"
#include "gpu/Gpu.h"
#include "lid/EffectMode.h"
#include "platform/Paths.h"
#include "render/EffectEngine.h"
#include "render/RendererError.h"
#include "tests/effects/CatalogStubs.h"
#include "tests/effects/ProgramFolder.h"
#include "tests/effects/StagedLibrary.h"
#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
using C = FoldStyle::Case;
using namespace test;

// Fixture that gives each test its own folder and device, so removing or overwriting files in one
// test can't affect another. Helpers build the effect on demand rather than in SetUp, which leaves
// a test free to change the folder or device first.
class CatalogEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = gpu::RecordingDevice::make();
        fs::create_directories(assets);
        // These files must be decodable images, since constructing the effect loads them and
        // throws on unreadable content. A failed write here is fatal, and the test body is then
        // not run.
        for (const auto& name : kFixedTextures) ASSERT_TRUE(test::writePng(assets / name));
        // A single byte is enough for these files: the tests expect styles to count as available
        // when the files exist, without readable content. The temporary stream closes at the end
        // of the statement, so the byte is on disk before an effect is built.
        for (const auto& name : kStyleFiles) std::ofstream(assets / name) << "x";
    }

    std::shared_ptr<gpu::Library> library(const std::vector<std::string>& names) {
        return device->makeStubLibrary(names, "Collection.metallib");
    }
    // Builds an effect over the asset folder as it is at the time of the call. BGRA8Unorm is the
    // output format, which the composite pipelines are later expected to carry. Construction
    // errors pass through to the caller, which the EXPECT_THROW tests rely on.
    std::unique_ptr<CatalogEffect> effect(const std::vector<std::string>& names) {
        return std::make_unique<CatalogEffect>(device, library(names), gpu::PixelFormat::BGRA8Unorm, assets);
    }
    // Offers the functions of all four name lists, so every row takes its first choice as long as
    // the folder is intact.
    std::unique_ptr<CatalogEffect> full() { return effect(join({kFrame, kVertices, kWinter, kFragments})); }

    std::shared_ptr<gpu::RecordingDevice> device;
    test::TempDir temp;
    // Must stay below temp: members are initialized in declaration order, and this path is derived
    // from temp's.
    fs::path assets = temp.path() / "pack";
};

// These three enums are unscoped so that table rows can use the bare words. off means blending is
// disabled; premul means the factors for premultiplied alpha that expectRow checks.
enum Blend { off, premul };
enum Depth { none, depth32 };
// msaa stands for the effect's mesh sample count rather than a fixed 4, so the same table holds on
// a device that offers one sample.
enum Samples { one, msaa };

// One expected pipeline. The fragment name doubles as the expected pipeline label. Fields are
// filled by position in the tables, so reordering them means reordering every row.
struct Row {
    C style;
    const char* fragment;
    const char* vertex;
    Depth depth;
    Samples samples;
    Blend blend;
};

// With every function present, rows and garland on rows.
const std::vector<Row> kFullRows = {
    {C::zipper, "cameraMaterial", "studioSurfaceVertex", depth32, msaa, premul},
    {C::venom, "cameraMaterial", "studioSurfaceVertex", depth32, msaa, premul},
    {C::basketballV2, "cameraMaterial", "studioSurfaceVertex", depth32, msaa, premul},
    {C::football, "cameraMaterial", "studioSurfaceVertex", depth32, msaa, premul},
    {C::moria, "doorStageMaterial", "studioSurfaceVertex", depth32, msaa, premul},
    {C::starWarsV2, "doorStageMaterial", "studioSurfaceVertex", depth32, msaa, premul},
    {C::starWars, "doorStageMaterial", "studioSurfaceVertex", depth32, msaa, premul},
    {C::ghostbusters, "ghostbustersMaterial", "studioSurfaceVertex", depth32, msaa, premul},
    {C::ghostbustersV2, "runoffMaterial", "studioSurfaceVertex", depth32, msaa, premul},
    {C::venomV2, "venomSatinMaterial", "studioSurfaceVertex", depth32, msaa, premul},
    {C::crystalFerns, "crystalIceFaces", "crystalGrowthVertex", none, msaa, premul},
    {C::mirrorV2, "studioMirror", "studioSurfaceVertex", depth32, msaa, off},
    {C::bloodV2, "bloodV2Fragment", "blenderSurfaceVertex", depth32, msaa, off},
    {C::bloodPro, "bloodGlossFragment", "bloodGlossVertex", depth32, msaa, off},
    {C::origami, "studioPaper", "studioSurfaceVertex", depth32, msaa, off},
    {C::origamiPro, "origamiStudioV2", "studioSurfaceVertex", depth32, msaa, off},
    {C::blindsV2, "blindsStudioV2", "studioSurfaceVertex", depth32, msaa, off},
    {C::zipperV2, "zipperStudioV2", "studioSurfaceVertex", depth32, msaa, premul},
    {C::bricksV2, "bricksV2Fragment", "castBlockVertex", depth32, msaa, premul},
    {C::blockfallV2, "blockfallV2Fragment", "castBlockVertex", depth32, msaa, premul},
    {C::venomPro, "obsidianFragment", "obsidianVertex", depth32, msaa, premul},
    {C::basketballPro, "basketballProFragment", "courtPanelVertex", depth32, msaa, premul},
    {C::footballV2, "footballV2Fragment", "courtPanelVertex", depth32, msaa, premul},
    {C::paperCrane, "craneFragment", "craneVertex", depth32, one, off},
    {C::garland, "garlandRowsFragment", "foldVertex", none, one, off},
    {C::stoneGateV2, "cathedralFragment", "cathedralVertex", depth32, msaa, off},
    {C::spruceV2, "spruceV2Fragment", "foldVertex", none, one, off},
};
// The plain rows: the catalog fragment over "foldVertex".
const std::vector<std::pair<C, const char*>> kPlainRows = {
    {C::mercuryCast, "mercuryCastFragment"}, {C::flood, "floodFragment"}, {C::floodPro, "lagoonFragment"},
    {C::beer, "beerFragment"}, {C::frozen, "frozenFragment"}, {C::windowFrost, "windowFrostStudio"},
    {C::ghost, "frozenV2Studio"}, {C::burn, "burnFragment"}, {C::hyperspace, "hyperspaceFragment"},
    {C::matrix, "matrixFragment"}, {C::curtains, "curtainsFragment"}, {C::agent, "agentFragment"},
    {C::minecraft, "minecraftFragment"}, {C::inferno, "infernoFragment"}, {C::auroraPro, "polarLightFragment"},
    {C::sandstormV3, "sandPlate"}, {C::sandPro, "siroccoFragment"}, {C::wine, "wineStudio"},
    {C::winePro, "wineCellarFragment"}, {C::slime, "slimeStudio"}, {C::slimeV2, "slimeV2Fragment"},
    {C::atlas, "atlasFragment"}, {C::dustV2, "weatherPlateFragment"}, {C::crt, "crtFragment"},
    {C::vacuum, "vacuumFragment"}, {C::paper, "paperFragment"}, {C::eclipse, "eclipseFragment"},
    {C::inkV2, "inkV2Studio"}, {C::pitstop, "pitstopFragment"}, {C::silkV2, "silkV2Fragment"},
    {C::silkPro, "silkStudioV2"}, {C::aura, "auraFragment"}, {C::blinds, "blindsFragment"},
    {C::telemetry, "telemetryFragment"}, {C::bricks, "bricksFragment"}, {C::blockfall, "blockfallFragment"},
    {C::snowfall, "snowfallMaterial"}, {C::snowfallV2, "powderFragment"}, {C::spruce, "photoPlateFragment"},
};

// Looks up the style's pipeline and compares its descriptor with the row. meshSamples replaces
// msaa: with 4, zipper must have 4 samples while garland, marked one, must have 1. The fatal
// assertion on a missing style leaves only this function, so a caller's loop goes on to the next
// row.
void expectRow(const CatalogEffect& e, const Row& row, uint32_t meshSamples) {
    const FoldStyle style(row.style);
    SCOPED_TRACE(std::string(style.rawValue()));
    const auto it = e.pipelines().find(style);
    ASSERT_NE(it, e.pipelines().end());
    const auto& d = it->second->descriptor();
    EXPECT_EQ(d.label, row.fragment);
    EXPECT_EQ(d.fragmentFunction->name(), row.fragment);
    EXPECT_EQ(d.vertexFunction->name(), row.vertex);
    // Holds for every row regardless of the output format given to the constructor; only the
    // composites write that format.
    EXPECT_EQ(d.colorAttachments[0].pixelFormat, gpu::PixelFormat::RGBA16Float);
    EXPECT_EQ(d.depthAttachmentPixelFormat,
              row.depth == depth32 ? gpu::PixelFormat::Depth32Float : gpu::PixelFormat::Invalid);
    EXPECT_EQ(d.rasterSampleCount, row.samples == msaa ? meshSamples : 1u);
    const auto& color = d.colorAttachments[0];
    EXPECT_EQ(color.blendingEnabled, row.blend == premul);
    // Factors are compared just for blended rows. The result is source + destination * (1 -
    // alpha): a premultiplied source of 0.25 with alpha 0.5 over 0.8 gives 0.25 + 0.8 * 0.5 =
    // 0.65. A source factor other than One would apply alpha a second time.
    if (row.blend == premul) {
        EXPECT_EQ(color.sourceRGBBlendFactor, gpu::BlendFactor::One);
        EXPECT_EQ(color.sourceAlphaBlendFactor, gpu::BlendFactor::One);
        EXPECT_EQ(color.destinationRGBBlendFactor, gpu::BlendFactor::OneMinusSourceAlpha);
        EXPECT_EQ(color.destinationAlphaBlendFactor, gpu::BlendFactor::OneMinusSourceAlpha);
        EXPECT_EQ(color.rgbBlendOperation, gpu::BlendOperation::Add);
    }
}

// Matching the size as well as each row rules out extra pipelines. The tables hold 27 and 39
// styles with no overlap, hence 66.
void expectFullTable(const CatalogEffect& e, uint32_t meshSamples) {
    EXPECT_EQ(e.pipelines().size(), kFullRows.size() + kPlainRows.size());
    // The literal catches a style dropped from both the tables and the catalog, which the
    // comparison above would let through. Update it when adding a style.
    EXPECT_EQ(e.pipelines().size(), 66u);
    for (const auto& row : kFullRows) expectRow(e, row, meshSamples);
    // Expands a plain pair into a full row: no depth, one sample, no blending, so meshSamples has
    // no effect on these.
    for (const auto& [style, fragment] : kPlainRows) expectRow(e, {style, fragment, "foldVertex", none, one, off}, meshSamples);
}

TEST_F(CatalogEffectTest, FullLibraryBuildsEveryRow) {
    const auto e = full();
    EXPECT_EQ(e->meshSamples(), 4u);
    expectFullTable(*e, 4);
    const auto& rows = e->pipelines();
    // Camera styles share the camera pipeline; the door-stage styles share theirs.
    EXPECT_EQ(rows.at(C::zipper), rows.at(C::venom));
    // Compares pointers, not descriptors: styles with the same material must hold the same
    // pipeline object instead of building equal copies.
    EXPECT_EQ(rows.at(C::zipper), rows.at(C::basketballV2));
    EXPECT_EQ(rows.at(C::zipper), rows.at(C::football));
    EXPECT_EQ(rows.at(C::moria), rows.at(C::starWars));
    EXPECT_EQ(rows.at(C::moria), rows.at(C::starWarsV2));
    EXPECT_NE(rows.at(C::moria), rows.at(C::zipper));
    // These styles have no catalog row even when every function is present. Having no row does not
    // mean the engine lacks them; the engine test expects all styles to be installed.
    for (const C never : {C::duo, C::spectral, C::mercury, C::curtainsV3, C::severance, C::minecraftV2, C::origamiV2})
        EXPECT_FALSE(rows.contains(never)) << FoldStyle(never).rawValue();

    // Passes shared between styles, all over foldVertex and without blending. The two composites
    // use the output format given to the constructor, while highlights and exposure stay in
    // RGBA16Float like the style rows.
    const struct {
        const std::shared_ptr<gpu::RenderPipeline>& pipeline;
        const char* fragment;
        gpu::PixelFormat format;
    } shared[] = {{e->composite(), "effectComposite", gpu::PixelFormat::BGRA8Unorm},
                  {e->crystalComposite(), "crystalGlassComposite", gpu::PixelFormat::BGRA8Unorm},
                  {e->highlights(), "effectHighlights", gpu::PixelFormat::RGBA16Float},
                  {e->radialExposure(), "hyperspaceExposure", gpu::PixelFormat::RGBA16Float}};
    for (const auto& s : shared) {
        // Fatal because the next lines dereference the pipeline.
        ASSERT_TRUE(s.pipeline) << s.fragment;
        EXPECT_EQ(s.pipeline->descriptor().fragmentFunction->name(), s.fragment);
        EXPECT_EQ(s.pipeline->descriptor().vertexFunction->name(), "foldVertex");
        EXPECT_EQ(s.pipeline->descriptor().colorAttachments[0].pixelFormat, s.format);
        EXPECT_FALSE(s.pipeline->descriptor().colorAttachments[0].blendingEnabled);
    }
    ASSERT_TRUE(e->meshDepthState());
    EXPECT_TRUE(e->meshDepthState()->descriptor().depthWriteEnabled);
    // LessEqual lets a fragment at the stored depth pass, so a surface drawn at 0.5 over a stored
    // 0.5 still shows. With Less it would be rejected.
    EXPECT_EQ(e->meshDepthState()->descriptor().depthCompareFunction, gpu::CompareFunction::LessEqual);
    ASSERT_TRUE(e->winter());
    EXPECT_EQ(e->winter()->directory(), assets);
    EXPECT_EQ(e->assetRoot(), assets);
    EXPECT_TRUE(e->exactPlates());
    EXPECT_FALSE(e->refinement());
    EXPECT_FALSE(e->mercuryControls());
    EXPECT_FALSE(e->mercuryLight());
}

TEST_F(CatalogEffectTest, WithoutFourSamplesEveryRowHasOne) {
    // Has to come before full(), as the sample count is settled during construction. Both the msaa
    // rows and the winter stage must then drop to 1, while the other descriptor values stay as in
    // the four-sample case.
    device->setSampleCounts({1});
    const auto e = full();
    EXPECT_EQ(e->meshSamples(), 1u);
    expectFullTable(*e, 1);
    EXPECT_EQ(e->winter()->samples(), 1u);
}

// With only the camera material, three styles that have their own material in the full table fall
// back to the camera pipeline beside the four camera styles. Not every door-stage style does so:
// C::starWars gets no row, as the choice suite also checks.
TEST_F(CatalogEffectTest, CameraOnlyLibrary) {
    const auto e = effect(join({kFrame, {"cameraMaterial", "studioSurfaceVertex"}}));
    std::set<std::string> styles;
    for (const auto& [style, pipeline] : e->pipelines()) {
        styles.insert(std::string(style.rawValue()));
        EXPECT_EQ(pipeline, e->pipelines().at(C::zipper));
    }
    EXPECT_EQ(styles, (std::set<std::string>{"Zipper", "Venom", "Basketball V2", "Football", "Stone Gate",
                                             "Blast Doors V2", "Specter Trap"}));
    // Without any winter function the stage is simply left out. A partly complete set is an error
    // instead, see MissingFunctionsEndConstruction.
    EXPECT_FALSE(e->winter());
}

// One fallback case: the functions on offer, whether the origami mesh file is gone, and the row
// that should result. An empty row means the style must be absent, not that construction fails.
struct Choice {
    const char* name;
    std::vector<std::string> extra;  // functions beside the frame set
    bool removeOrigamiMesh;
    C style;
    std::optional<Row> row;  // none: no row
};

class CatalogEffectChoiceTest : public CatalogEffectTest, public ::testing::WithParamInterface<Choice> {};

TEST_P(CatalogEffectChoiceTest, PicksFragmentAndVertex) {
    const auto& c = GetParam();
    // Runs before the effect is built, because the file's presence decides which origami fragment
    // is chosen.
    if (c.removeOrigamiMesh) fs::remove(assets / "origami-v2.bin");
    // The camera pair is in every case since construction throws without it. Styles can therefore
    // fall back to the camera pipeline, so a case that expects no row also shows that this
    // fallback doesn't apply to its style.
    auto names = join({kFrame, {"cameraMaterial", "studioSurfaceVertex"}, c.extra});
    const auto e = effect(names);
    if (!c.row) {
        EXPECT_FALSE(e->pipelines().contains(c.style));
        return;
    }
    expectRow(*e, *c.row, 4);
}

// The cases fix an order of preference. Origami uses studioPaper only with its mesh file, then
// origamiFragment, then nothing. Garland prefers garlandRowsFragment, and otherwise combines what
// it finds: festoonVertex with photoPlateFragment gives a depth-tested, multisampled mesh, while
// festoonFragment alone is drawn over foldVertex with one sample and no depth.
INSTANTIATE_TEST_SUITE_P(
    Rows, CatalogEffectChoiceTest,
    ::testing::Values(
        Choice{"OrigamiWithoutMeshFile", {"studioPaper", "origamiFragment", "paperFoldVertex"}, true, C::origami,
               Row{C::origami, "origamiFragment", "paperFoldVertex", none, one, off}},
        Choice{"OrigamiWithoutMeshOrFallback", {"studioPaper", "paperFoldVertex"}, true, C::origami, std::nullopt},
        Choice{"GarlandRowsWinOverFestoon", {"garlandRowsFragment", "festoonVertex", "festoonFragment"}, false,
               C::garland, Row{C::garland, "garlandRowsFragment", "foldVertex", none, one, off}},
        Choice{"FestoonVertexOnPlates", {"festoonVertex", "photoPlateFragment"}, false, C::garland,
               Row{C::garland, "photoPlateFragment", "festoonVertex", depth32, msaa, off}},
        Choice{"FestoonWithoutVertex", {"festoonFragment"}, false, C::garland,
               Row{C::garland, "festoonFragment", "foldVertex", none, one, off}},
        Choice{"StoneGateOnPlates", {"photoPlateFragment"}, false, C::stoneGateV2,
               Row{C::stoneGateV2, "photoPlateFragment", "foldVertex", none, one, off}},
        Choice{"SpruceV2OnPlates", {"photoPlateFragment"}, false, C::spruceV2,
               Row{C::spruceV2, "photoPlateFragment", "foldVertex", none, one, off}},
        Choice{"BlastDoorsNeedDoorStage", {}, false, C::starWars, std::nullopt},
        Choice{"SpecterTrapV2NeedsRunoff", {"ghostbustersMaterial"}, false, C::ghostbustersV2, std::nullopt},
        Choice{"SpecterTrapMaterial", {"ghostbustersMaterial"}, false, C::ghostbusters,
               Row{C::ghostbusters, "ghostbustersMaterial", "studioSurfaceVertex", depth32, msaa, premul}}),
    [](const auto& info) { return std::string(info.param.name); });

// Separates an absent optional style from an incomplete one. Leaving out both crystal functions
// drops the crystalFerns row, but offering crystalIceFaces without crystalGrowthVertex must throw,
// so a half-supplied style isn't silently skipped.
TEST_F(CatalogEffectTest, MissingFunctionsEndConstruction) {
    // A row's fragment without its vertex function.
    EXPECT_THROW(effect(join({kFrame, {"cameraMaterial", "studioSurfaceVertex", "crystalIceFaces"}})), gpu::Error);
    // The camera pipeline and the shared ones must exist.
    EXPECT_THROW(effect(kFrame), gpu::Error);
    for (const auto& shared : {"effectComposite", "crystalGlassComposite", "effectHighlights", "hyperspaceExposure"}) {
        // Rebuilt on each pass so that exactly one shared function is missing at a time.
        auto names = join({kFrame, {"cameraMaterial", "studioSurfaceVertex"}});
        std::erase(names, shared);
        EXPECT_THROW(effect(names), gpu::Error) << shared;
    }
    // The winter stage needs all its functions.
    auto winter = join({kFrame, {"cameraMaterial", "studioSurfaceVertex"}, kWinter});
    std::erase(winter, std::string("winterHaloVertex"));
    EXPECT_THROW(effect(winter), gpu::Error);
}

// Each fixed texture is tried as missing and then as undecodable, and both must end construction.
// This differs from most style files, whose absence only makes styles unavailable.
TEST_F(CatalogEffectTest, FixedTexturesMustLoad) {
    for (const auto& name : kFixedTextures) {
        SCOPED_TRACE(name);
        const auto file = assets / name;
        fs::rename(file, assets / "aside");
        EXPECT_THROW(full(), gpu::Error);
        std::ofstream(file) << "not an image";
        EXPECT_THROW(full(), gpu::Error);
        // Renaming replaces the unreadable file with the original, so the next pass and the checks
        // after the loop start from a complete folder.
        fs::rename(assets / "aside", file);
    }
    // The failed constructions above may already have made textures, so only the difference
    // counts. One texture per file shows that styles sharing an image don't load it twice.
    const auto before = device->texturesMade();
    const auto e = full();
    EXPECT_EQ(device->texturesMade() - before, kFixedTextures.size());
    EXPECT_EQ(e->surfaces().at(C::ghost), e->frost());
    EXPECT_EQ(e->surfaces().at(C::origami), e->surfaces().at(C::paperCrane));
    EXPECT_EQ(e->surfaces().at(C::flood), e->surfaces().at(C::floodPro));
    EXPECT_EQ(e->surfaces().at(C::bloodV2), e->surfaces().at(C::bloodPro));
    EXPECT_EQ(e->surfaces().size(), 11u);
    EXPECT_GT(e->glyphs()->mipmapLevelCount(), 1u);
    EXPECT_EQ(e->surfaces().at(C::hyperspace)->mipmapLevelCount(), 1u);
}

// With no folder given, textures come from the application resources, pointed here at an empty
// directory. Construction must fail with an error that names the texture by its stem; the message
// adds the .png extension.
TEST_F(CatalogEffectTest, WithoutAFolderResourcesMustBeInstalled) {
    const fs::path empty = temp.path() / "resources";
    fs::create_directories(empty);
    // The resource location outlives this test's objects, so the previous value is kept and set
    // again once the expected error has been checked.
    const auto installed = platform::applicationResources();
    platform::setApplicationResourcesForTesting(empty);
    try {
        CatalogEffect(device, library(join({kFrame, kVertices, kFragments})), gpu::PixelFormat::BGRA8Unorm,
                      std::nullopt);
        FAIL() << "built without resources";
    } catch (const CatalogEffect::RendererError& error) {
        EXPECT_EQ(error.code(), CatalogEffect::RendererError::Code::missingAsset);
        EXPECT_EQ(error.name(), "blood-v2");
        EXPECT_EQ(error.localizedDescription(), "Snoozle couldn't load the effect texture \"blood-v2.png\".");
    }
    platform::setApplicationResourcesForTesting(installed);
    EXPECT_EQ(CatalogEffect::RendererError::missingAsset("garland-rows").localizedDescription(),
              "Snoozle couldn't load the effect texture \"garland-rows.png\".");
    EXPECT_EQ(CatalogEffect::RendererError::missingDepthState().localizedDescription(),
              "Vulkan could not prepare depth testing for the paper folds.");
    EXPECT_EQ(CatalogEffect::RendererError::missingDepthState().recoverySuggestion(),
              "Rebuild the app with its effect resources included.");
}

// Detail maps depend on both inputs: a missing file drops its entry without failing construction,
// and the functions in the library can select other files. The number in an entry is not its
// position: the runoff map below is the sole entry of its list and still has 8.
TEST_F(CatalogEffectTest, DetailMapsFollowTheLibraryAndFolder) {
    using Map = CatalogEffect::DetailMap;
    auto e = full();
    const auto& maps = e->detailMaps();
    EXPECT_EQ(maps.at(C::silkV2), (std::vector<Map>{{"silk-v2-fibres.png", 7, true}, {"silk-v2-air.png", 8, true}}));
    EXPECT_EQ(maps.at(C::bloodPro), maps.at(C::bloodV2));
    EXPECT_EQ(maps.at(C::ghostbustersV2).size(), 3u);
    EXPECT_EQ(maps.at(C::stoneGateV2),
              (std::vector<Map>{{"cathedral-studio.jpg", 7, true}, {"cathedral-visibility.ktx", 8, false}}));
    EXPECT_FALSE(maps.contains(C::garland));  // drawn on rows

    fs::remove(assets / "specter-body.ktx");
    fs::remove(assets / "silk-v2-air.png");
    // Replaces the first effect, to which maps belongs, so the checks from here on ask the new
    // one. This library has cathedralFragment but neither cathedralVertex nor photoPlateFragment,
    // which switches stoneGateV2 from its two studio maps to the single leaves map.
    e = effect(join({kFrame, {"cameraMaterial", "studioSurfaceVertex", "festoonFragment", "runoffMaterial",
                              "cathedralFragment"}}));
    EXPECT_EQ(e->detailMaps().at(C::ghostbustersV2), (std::vector<Map>{{"specter-runoff.ktx", 8, false}}));
    EXPECT_EQ(e->detailMaps().at(C::silkV2), (std::vector<Map>{{"silk-v2-fibres.png", 7, true}}));
    EXPECT_EQ(e->detailMaps().at(C::stoneGateV2), (std::vector<Map>{{"cathedral-leaves.jpg", 7, false}}));
    EXPECT_EQ(e->detailMaps().at(C::garland).size(), 3u);  // neither festoon vertex nor plates
    EXPECT_FALSE(e->plateURLs().contains(C::garland));
    EXPECT_FALSE(e->plateURLs().contains(C::stoneGateV2));
}

// contains() asks for more than a pipeline: the style's files must exist too. A style with no row,
// such as duo, is never available.
TEST_F(CatalogEffectTest, EveryStyleOfTheFullFolderIsAvailable) {
    const auto e = full();
    for (const auto& [style, pipeline] : e->pipelines()) EXPECT_TRUE(e->contains(style)) << style.rawValue();
    EXPECT_FALSE(e->contains(C::duo));
    EXPECT_EQ(e->meshURLs().at(C::venomPro), assets / "venom.bin");
    EXPECT_EQ(e->cameraMaterialURLs().at(C::venom).paint, assets / "venom-micro.png");
    EXPECT_EQ(e->cameraMaterialURLs().at(C::moria).light, assets / "lord-of-the-rings-light.png");
    EXPECT_EQ(e->refinementURL(), assets / "severance.mdr");
    EXPECT_EQ(e->crystalURL(), assets / "crystal-ferns.frost");
    EXPECT_EQ(e->curtainRigURL(), assets / "curtains-v3.drape");
}

// A file to delete and the exact set of styles that lose availability. An empty set states that
// the file is optional with the full library.
struct Removal {
    const char* file;
    std::set<C> unavailable;
};

class CatalogEffectRemovalTest : public CatalogEffectTest, public ::testing::WithParamInterface<Removal> {};

// The set is compared whole, so a style that wrongly stays available fails as surely as one that
// is wrongly lost. Only styles with a row are visited; a removal that drops the row itself would
// not show up here.
TEST_P(CatalogEffectRemovalTest, OnlyTheStylesNeedingTheFileAreUnavailable) {
    const auto& c = GetParam();
    fs::remove(assets / c.file);
    const auto e = full();
    std::set<C> unavailable;
    for (const auto& [style, pipeline] : e->pipelines())
        if (!e->contains(style)) unavailable.insert(style.kind());
    EXPECT_EQ(unavailable, c.unavailable);
}

// Whether a file is required depends on the style: silk-v2-air.png disables silkPro, yet for
// silkV2 it is just a detail map that can be left out. festoon-pivots.f32 has an empty set because
// the full library draws garland on rows; FestoonGarlandNeedsItsPivotsAndMesh covers the library
// where it is needed.
INSTANTIATE_TEST_SUITE_P(
    Files, CatalogEffectRemovalTest,
    ::testing::Values(Removal{"slime-v2-motion.json", {C::slimeV2}},
                      Removal{"venom.bin", {C::venom, C::venomV2, C::venomPro}},
                      Removal{"blood-v2.bin", {C::bloodV2, C::bloodPro}},
                      Removal{"blood-v2-pool.ktx", {C::bloodV2, C::bloodPro}},
                      Removal{"ghostbusters.png", {C::ghostbusters, C::ghostbustersV2}},
                      Removal{"ghostbusters.bin", {C::ghostbusters, C::ghostbustersV2}},
                      Removal{"festoon-room.ktx", {C::venomPro, C::bricksV2, C::blockfallV2}},
                      Removal{"garland-glow.plate", {C::garland}}, Removal{"garland-rows.f32", {C::garland}},
                      Removal{"garland.plate", {C::garland}}, Removal{"festoon-pivots.f32", {}},
                      Removal{"silk-v2-air.png", {C::silkPro}}, Removal{"specter-body.ktx", {}},
                      Removal{"specter-studio.ktx", {C::slimeV2, C::ghostbustersV2}},
                      Removal{"zipper.jpg", {C::zipper, C::zipperV2}},
                      Removal{"football.jpg", {C::football, C::footballV2}},
                      Removal{"snowfall-field.ktx", {C::snowfall, C::snowfallV2}},
                      Removal{"sandstorm-v3-grain.png", {C::sandstormV3, C::sandPro}},
                      Removal{"lord-of-the-rings.jpg", {C::moria}}, Removal{"origami-v2.bin", {}},
                      Removal{"cathedral-hinges.bin", {C::stoneGateV2}}, Removal{"dust-v2.plate", {C::dustV2}},
                      Removal{"spruce-v2.motion.png", {C::spruceV2}}, Removal{"zipper-studio.bin", {C::zipperV2}}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores and must be unique, so
        // punctuation is dropped: "blood-v2.bin" becomes "bloodv2bin". New file names must still
        // differ after this. The cast matters because isalnum is undefined for negative char
        // values.
        std::string name;
        for (const char c : std::string(info.param.file))
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        return name;
    });

// Without garlandRowsFragment and photoPlateFragment, garland is drawn as the festoon mesh and
// needs a different set of files. The effect is built anew for each check, so every result
// reflects the folder at that moment.
TEST_F(CatalogEffectTest, FestoonGarlandNeedsItsPivotsAndMesh) {
    const auto names = join({kFrame, {"cameraMaterial", "studioSurfaceVertex", "festoonVertex", "festoonFragment"}});
    std::ofstream(assets / "festoon-g50.bin") << "x";
    EXPECT_TRUE(effect(names)->contains(C::garland));
    fs::remove(assets / "garland.plate");  // not on plates
    EXPECT_TRUE(effect(names)->contains(C::garland));
    fs::remove(assets / "festoon-pivots.f32");
    EXPECT_FALSE(effect(names)->contains(C::garland));
}

TEST_F(CatalogEffectTest, ReleasingTexturesClearsTheWinterStage) {
    const auto e = full();
    // Fills both members by hand so that clearing them can be observed. The glyph texture serves
    // merely as a non-null value. The stage object itself must survive the release, as the checks
    // afterwards dereference it.
    e->winter()->art = WinterArt{};
    e->winter()->shadow = e->glyphs();
    e->releaseTextures();
    EXPECT_FALSE(e->winter()->art);
    EXPECT_FALSE(e->winter()->shadow);
}

// ----- Through the engine.

// The sample player reaches the number-sorting layout through the engine's catalog renderer.
static_assert(std::is_same_v<decltype(std::declval<const EffectEngine&>().catalog()->refinement()->layout.bin(
                                 LayoutPoint{})),
                             std::optional<int>>);

// Runs four engine setups against the same device: pack with renderers, no pack, an unusable
// program name, and pack without renderers. The resources are a private copy of the installed
// Included folder, which lets the test add a program without touching the real one.
TEST_F(CatalogEffectTest, EngineInstallsEveryStyleAndItsPrograms) {
    test::TempDir home;
    const fs::path resources = home.path() / "catalog";
    fs::create_directories(resources);
    fs::copy(platform::applicationResources() / "Included", resources / "Included", fs::copy_options::recursive);

    CatalogRelease release;
    release.revision = 1;
    using Access = CatalogRelease::Card::Access;
    // Beer: a pack program; Matrix: a program among the catalog's resources.
    release.cards = {{"Duo", "Duo", Access::free, std::nullopt},
                     {"Beer", "Beer", Access::paid, "foam"},
                     {"Matrix", "Matrix", Access::free, "rain"}};
    // The two programs live in different roots on purpose: foam in the pack and rain in the
    // catalog's resources. Dropping the pack later must lose only the first.
    for (const auto& folder : {assets / "Programs" / "foam", resources / "Programs" / "rain"}) {
        fs::create_directories(folder);
        test::writeStubLibrary(folder / "effect.metallib", {"catalogProgram"});
        std::ofstream(folder / "textures.json") << "[]";
    }
    CatalogSnapshot snapshot(release, resources);

    // With a pack the engine builds the spectral renderer too.
    ASSERT_TRUE(test::writePng(assets / "spectral-ribbons.png"));
    // A lambda so that each pack engine gets its own library. It adds the spectral functions to
    // the full set, which the engine needs besides the catalog's own.
    const auto packLibrary = [&] {
        return test::stagedLibrary(*device, join({kFrame, kVertices, kWinter, kFragments, test::spectralFunctions()}),
                                   {"spectralIntegrateColumns"});
    };
    EffectEngine engine(device, assets, packLibrary(), snapshot, effects::catalogRenderers());
    ASSERT_TRUE(engine.catalog());
    const auto modes = engine.installedModes();
    ASSERT_TRUE(modes);
    // The size rules out extra modes and the loop names any missing one. Styles without a catalog
    // row, such as duo, are included, so installed modes reach beyond the catalog's pipelines.
    EXPECT_EQ(modes->size(), FoldStyle::allCases().size());
    for (const auto& style : FoldStyle::allCases()) EXPECT_TRUE(modes->contains(EffectMode(style))) << style.rawValue();
    EXPECT_FALSE(engine.catalog()->refinement());
    EXPECT_TRUE(engine.hasProgram(C::beer));
    EXPECT_TRUE(engine.hasProgram(C::matrix));

    // Without a pack the pack card's program is skipped.
    EffectEngine unpacked(device, std::nullopt, library(join({kFrame, kVertices, kFragments})), snapshot,
                          effects::catalogRenderers());
    EXPECT_FALSE(unpacked.hasProgram(C::beer));
    EXPECT_TRUE(unpacked.hasProgram(C::matrix));
    // Passing the renderers is not enough: without a pack folder there is no catalog renderer.
    EXPECT_FALSE(unpacked.catalog());

    // A program name that is not a safe stem never names a folder.
    release.cards = {{"Beer", "Beer", Access::paid, "../foam"}};
    // A new snapshot is built from the changed release inside the expression, so the error counts
    // whether the snapshot or the engine raises it.
    EXPECT_THROW(EffectEngine(device, assets, packLibrary(), CatalogSnapshot(release, resources),
                              effects::catalogRenderers()),
                 CorruptFileError);

    // Without renderers a pack engine has no catalog renderer.
    EffectEngine plain(device, assets, library(kFrame), snapshot);
    // kFrame alone suffices here because no catalog effect is constructed; given to CatalogEffect,
    // the same library throws. With no catalog, installedModes() is empty rather than a partial
    // set.
    EXPECT_FALSE(plain.catalog());
    EXPECT_FALSE(plain.installedModes());
}

}  // namespace
}  // namespace snoozle
