/*
 * Checks how a catalog program is loaded from its folder and how the engine uses it. The fixture
 * tests run on a recording device with stub libraries: they write textures.json first and then
 * construct a program, because the constructor reads and checks the list, while prepare() loads
 * the images later. The last two tests run EffectEngine on the Vulkan device with a card that
 * names the program folder "slot". One reads back the picture of a real program, and the other
 * counts how often a failing program is tried.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/CatalogSnapshot.h"
#include "effects/CatalogProgram.h"
#include "effects/CatalogRenderers.h"
#include "effects/ProgramTextures.h"
#include "gpu/Gpu.h"
#include "gpu/Validation.h"
#include "platform/Paths.h"
#include "render/RendererError.h"
#include "tests/effects/ProgramFolder.h"
#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder with a stub library holding catalogProgram, the fragment function
// the program looks for. The list is not written here, so a test has to call list() before
// program() unless it wants the missing file.
class CatalogProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = gpu::RecordingDevice::make();
        vertices = device->makeStubLibrary({"foldVertex"}, "Collection.metallib");
        fs::create_directories(folder);
        test::writeStubLibrary(folder / "effect.metallib", {"catalogProgram"});
    }
    void list(const std::string& json) { std::ofstream(folder / "textures.json") << json; }
    // Reads the folder as it is at the time of the call, so a later change to the list needs a new
    // program.
    std::unique_ptr<CatalogProgram> program() { return std::make_unique<CatalogProgram>(device, folder, vertices); }

    std::shared_ptr<gpu::RecordingDevice> device;
    std::shared_ptr<gpu::Library> vertices;
    // Has to stay above folder: members are initialized in the order of their declaration, and
    // folder is built from temp.path().
    test::TempDir temp;
    fs::path folder = temp.path() / "Programs" / "glow";
};

TEST_F(CatalogProgramTest, BuildsThePipelineAndMapsInListOrder) {
    ASSERT_TRUE(test::writePng(folder / "b.png", qRgba(200, 30, 10, 255)));
    ASSERT_TRUE(test::writePng(folder / "a.png", qRgba(200, 30, 10, 255)));
    // Neither sorted nor free of duplicates, so the expected maps prove that the order and the
    // repeats of the list are kept, as slots depend on them.
    list(R"(["b.png", "a.png", "b.png"])");
    const auto p = program();
    const auto& d = p->pipeline()->descriptor();
    EXPECT_EQ(d.vertexFunction->name(), "foldVertex");
    EXPECT_EQ(d.fragmentFunction->name(), "catalogProgram");
    EXPECT_EQ(d.colorAttachments[0].pixelFormat, gpu::PixelFormat::BGRA8Unorm);
    EXPECT_FALSE(d.colorAttachments[0].blendingEnabled);
    EXPECT_EQ(d.depthAttachmentPixelFormat, gpu::PixelFormat::Invalid);
    EXPECT_EQ(d.rasterSampleCount, 1u);
    EXPECT_EQ(p->maps(), (std::vector<fs::path>{folder / "b.png", folder / "a.png", folder / "b.png"}));
    // Construction only checks the files; the textures wait for prepare().
    EXPECT_FALSE(p->prepared());
}

TEST_F(CatalogProgramTest, PreparesOnceUntilTexturesAreDropped) {
    ASSERT_TRUE(test::writePng(folder / "a.png", qRgba(200, 30, 10, 255)));
    list(R"(["a.png", "a.png"])");
    const auto p = program();
    // Taken after construction, so that only textures made by prepare() are counted. The list
    // names one file twice and gets two textures: the count goes to 2, stays there on the second
    // call and reaches 4 once they have been dropped.
    const auto made = device->texturesMade();
    p->prepare();
    EXPECT_EQ(device->texturesMade() - made, 2u);
    ASSERT_EQ(p->textures().size(), 2u);
    p->prepare();
    EXPECT_EQ(device->texturesMade() - made, 2u);
    p->dropTextures();
    EXPECT_FALSE(p->prepared());
    p->prepare();
    EXPECT_EQ(device->texturesMade() - made, 4u);
}

TEST_F(CatalogProgramTest, AnEmptyListPreparesNoTextures) {
    list("[]");
    const auto p = program();
    p->prepare();
    // Being prepared is a state of its own and cannot be read from the number of textures, which
    // is 0 here.
    EXPECT_TRUE(p->prepared());
    EXPECT_TRUE(p->textures().empty());
}

TEST_F(CatalogProgramTest, AFailedLoadKeepsNothingAndIsTriedAgain) {
    ASSERT_TRUE(test::writePng(folder / "a.png", qRgba(200, 30, 10, 255)));
    std::ofstream(folder / "b.png") << "not an image";
    list(R"(["a.png", "b.png"])");
    const auto p = program();
    // The first image is good and the second is not, so the failure comes halfway through the
    // list. Once b.png is repaired, the same program ends with 2 textures, not 3, so the early one
    // was not kept.
    EXPECT_THROW(p->prepare(), gpu::Error);
    EXPECT_FALSE(p->prepared());
    ASSERT_TRUE(test::writePng(folder / "b.png", qRgba(200, 30, 10, 255)));
    p->prepare();
    EXPECT_EQ(p->textures().size(), 2u);
}

// The accepted side of two limits; NineNames and LongStem below go one step past them.
TEST_F(CatalogProgramTest, EightNamesAndEightyCharacterStemsAreAccepted) {
    const std::string stem(80, 'a');
    ASSERT_TRUE(test::writePng(folder / (stem + ".png"), qRgba(200, 30, 10, 255)));
    std::string json = "[";
    for (int i = 0; i < 8; ++i) json += std::string(i ? "," : "") + "\"" + stem + ".png\"";
    list(json + "]");
    EXPECT_EQ(program()->maps().size(), 8u);
}

// The exception a case expects. EXPECT_THROW needs its type at compile time, so the switch in the
// test turns these values into types.
enum class Fails { corrupt, noSuchFile, decoding, gpu };

// One bad list. The name becomes part of the test's name, so it has to be unique and made of
// letters, digits or underscores.
struct Bad {
    const char* name;
    std::string json;  // the list, or empty for none
    Fails error;
};

class CatalogProgramErrorTest : public CatalogProgramTest, public ::testing::WithParamInterface<Bad> {};

TEST_P(CatalogProgramErrorTest, Fails) {
    const auto& c = GetParam();
    ASSERT_TRUE(test::writePng(folder / "a.png", qRgba(200, 30, 10, 255)));
    // The directory and the link carry names that pass the naming rules, and the link leads to a
    // good image. They can only be rejected for what they are, not for how they are called or for
    // being absent.
    fs::create_directory(folder / "dir.png");
    fs::create_symlink(folder / "a.png", folder / "link.png");
    if (!c.json.empty()) list(c.json);
    switch (c.error) {
    case Fails::corrupt: EXPECT_THROW(program(), CorruptFileError); break;
    case Fails::noSuchFile: EXPECT_THROW(program(), NoSuchFileError); break;
    case Fails::decoding: EXPECT_THROW(program(), ProgramTextures::Error); break;
    case Fails::gpu: EXPECT_THROW(program(), gpu::Error); break;
    }
}

// Several corrupt names, such as A.png and a.jpeg, have no file either, so the naming rules must
// be applied before the search for the file. SecondMissing starts with a good entry to show that
// checking goes on past the first. TooLarge has maxListBytes - 1 spaces and two brackets, one byte
// over the limit.
INSTANTIATE_TEST_SUITE_P(
    Lists, CatalogProgramErrorTest,
    ::testing::Values(
        Bad{"NineNames", R"(["a.png","a.png","a.png","a.png","a.png","a.png","a.png","a.png","a.png"])", Fails::corrupt},
        Bad{"LongStem", "[\"" + std::string(81, 'a') + ".png\"]", Fails::corrupt},
        Bad{"OnlyExtension", R"([".png"])", Fails::corrupt}, Bad{"UpperStem", R"(["A.png"])", Fails::corrupt},
        Bad{"UpperExtension", R"(["a.PNG"])", Fails::corrupt}, Bad{"Jpeg", R"(["a.jpeg"])", Fails::corrupt},
        Bad{"ParentPath", R"(["../a.png"])", Fails::corrupt}, Bad{"NoExtension", R"(["a"])", Fails::corrupt},
        Bad{"TrailingSlash", R"(["a.png/"])", Fails::corrupt}, Bad{"Directory", R"(["dir.png"])", Fails::corrupt},
        Bad{"Symlink", R"(["link.png"])", Fails::corrupt},
        Bad{"TooLarge", "[" + std::string(CatalogProgram::maxListBytes - 1, ' ') + "]", Fails::corrupt},
        Bad{"SecondMissing", R"(["a.png", "b.png"])", Fails::noSuchFile}, Bad{"NoList", "", Fails::noSuchFile},
        Bad{"NotAList", R"({"a": 1})", Fails::decoding}, Bad{"NotNames", "[1]", Fails::decoding}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CatalogProgramTest, ListOfExactlyTheLimitIsRead) {
    // Two brackets and maxListBytes - 2 spaces make exactly maxListBytes, and JSON allows the
    // spaces, so this is an empty list.
    list("[" + std::string(CatalogProgram::maxListBytes - 2, ' ') + "]");
    EXPECT_TRUE(program()->maps().empty());
}

TEST_F(CatalogProgramTest, LibraryAndFunctionMustExist) {
    list("[]");
    // Replaces the library from SetUp. With a valid list in place, only the library can cause the
    // two errors that follow; a missing folder is reported as a missing file instead.
    test::writeStubLibrary(folder / "effect.metallib", {"somethingElse"});
    EXPECT_THROW(program(), gpu::Error);
    fs::remove(folder / "effect.metallib");
    EXPECT_THROW(program(), gpu::Error);
    EXPECT_THROW(CatalogProgram(device, temp.path() / "absent", vertices), NoSuchFileError);
}

TEST(NoSuchFileErrorTest, NamesTheFile) {
    EXPECT_STREQ(NoSuchFileError("/a/b/x.png").what(),
                 "The file \"x.png\" couldn't be opened because there is no such file.");
}

// ----- On the Vulkan device, through the engine.

TEST(CatalogProgramVulkanTest, AProgramSamplingSlotOneDrawsThatTexture) {
    // Messages left by earlier tests would otherwise be reported as failures of this one at the
    // end.
    gpu::validation::clear();
    const auto device = gpu::Device::systemDefault();
    ASSERT_TRUE(device) << "no Vulkan device";
    test::TempDir temp;
    const fs::path resources = temp.path() / "catalog";
    fs::create_directories(resources / "Programs" / "slot");
    // The snapshot gets a single root, so the application's Included folder has to lie beside
    // Programs.
    fs::copy(platform::applicationResources() / "Included", resources / "Included", fs::copy_options::recursive);
    const fs::path program = resources / "Programs" / "slot";
    fs::copy_file(SNOOZLE_EFFECTS_TEST_PROGRAM, program / "effect.metallib");
    ASSERT_TRUE(test::writePng(program / "green.png", qRgba(20, 200, 40, 255)));
    std::ofstream(program / "textures.json") << R"(["green.png"])";

    CatalogRelease release;
    release.revision = 1;
    // The last field, "slot", names the folder under Programs and ties the beer style to it.
    release.cards = {{"Beer", "Beer", CatalogRelease::Card::Access::free, "slot"}};
    EffectEngine engine(device, std::nullopt, nullptr, CatalogSnapshot(release, resources), effects::catalogRenderers());
    ASSERT_TRUE(engine.hasProgram(FoldStyle::Case::beer));

    auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, 8, 4, false);
    const auto source = device->makeTexture(descriptor);
    // Changed only after source was made, so the render target usage applies to output alone.
    // Source is never filled: the expected colour must come from the program's own texture.
    descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
    const auto output = device->makeTexture(descriptor);
    const auto image = engine.renderImage(source, output, FoldStyle::Case::beer, 0.5f, 0, nullptr);
    ASSERT_EQ(image.width(), 8);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // An exact match with green.png, without a tolerance. An assertion stops at the first
            // wrong pixel instead of reporting all 32.
            ASSERT_EQ(qRed(pixel), 20);
            ASSERT_EQ(qGreen(pixel), 200);
            ASSERT_EQ(qBlue(pixel), 40);
        }
    EXPECT_EQ(engine.usingProgram(), std::optional<FoldStyle>(FoldStyle::Case::beer));
    for (const auto& message : gpu::validation::messages()) ADD_FAILURE() << "Vulkan validation: " << message;
}


// A program whose textures never load.
class FailingProgram final : public EffectEngine::ProgramRenderer {
public:
    // The counter belongs to the test and not to the program, as the engine owns the program and
    // the test cannot reach it.
    explicit FailingProgram(int& attempts) : attempts_(attempts) {}
    void prepare() override {
        // Counted before the throw, so failed attempts are included.
        ++attempts_;
        throw NoSuchFileError("/absent/x.png");
    }
    void dropTextures() override {}
    const std::shared_ptr<gpu::RenderPipeline>& pipeline() const override { return pipeline_; }
    std::vector<std::shared_ptr<gpu::Texture>> textures() const override { return {}; }

private:
    int& attempts_;
    std::shared_ptr<gpu::RenderPipeline> pipeline_;
};

TEST(CatalogProgramVulkanTest, AFailedProgramIsNotTriedAgainUntilItsTexturesAreDropped) {
    const auto device = gpu::Device::systemDefault();
    ASSERT_TRUE(device) << "no Vulkan device";
    test::TempDir temp;
    const fs::path resources = temp.path() / "catalog";
    fs::create_directories(resources / "Programs" / "slot");
    fs::copy(platform::applicationResources() / "Included", resources / "Included", fs::copy_options::recursive);
    CatalogRelease release;
    release.revision = 1;
    release.cards = {{"Beer", "Beer", CatalogRelease::Card::Access::free, "slot"}};
    // Declared before the engine, so it outlives the programs that refer to it.
    int attempts = 0;
    EffectEngine::CatalogRenderers renderers;
    // Takes the place of the real factory and ignores its arguments, which is why the slot folder
    // can stay empty.
    renderers.program = [&attempts](const std::shared_ptr<gpu::Device>&, const fs::path&,
                                    const std::shared_ptr<gpu::Library>&) {
        return std::unique_ptr<EffectEngine::ProgramRenderer>(std::make_unique<FailingProgram>(attempts));
    };
    EffectEngine engine(device, std::nullopt, nullptr, CatalogSnapshot(release, resources), renderers);
    ASSERT_TRUE(engine.hasProgram(FoldStyle::Case::beer));

    auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, 8, 4, false);
    const auto source = device->makeTexture(descriptor);
    descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = device->makeTexture(descriptor);
    const auto frame = [&](const FoldStyle& style) {
        // Each frame has its own command buffer, which is committed and waited for even if nothing
        // was drawn, so no frame overlaps the next.
        auto command = engine.commands()->commandBuffer();
        const bool drawn = engine.encode(*command, source, pass, style, 0.5f, 1, 0, 2, nullptr, false);
        command->commit();
        command->waitUntilCompleted();
        return drawn;
    };
    // Ten frames but a single attempt: after the first failure the engine returns false without
    // calling prepare() again.
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(frame(FoldStyle::Case::beer));
    EXPECT_EQ(attempts, 1);
    // Whether this frame is drawn does not matter. The change of style is what allows the second
    // attempt counted below.
    frame(FoldStyle::Case::duo);  // another style: the program gives up its textures
    EXPECT_FALSE(frame(FoldStyle::Case::beer));
    EXPECT_EQ(attempts, 2);
}

}  // namespace
}  // namespace snoozle
