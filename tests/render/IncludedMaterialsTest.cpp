/*
 * Tests the renderer of the curtains and origami styles in two ways. The first fixture draws on a
 * recording device and compares the logged commands: which pipelines, targets, bytes and draws a
 * frame consists of, and which textures survive from one frame to the next. The second draws with
 * the built-in shader library on a Vulkan device and reads the pixels back. In both, a frame is a
 * scene drawn into an intermediate texture and then a composite into the drawable. The function
 * names in a library decide whether origami is a flat sheet or a folded mesh, so tests pick the
 * variant through the library they pass.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <filesystem>
#include <string>
#include <vector>

#include "gpu/Gpu.h"
#include "gpu/ShaderLibraryFile.h"
#include "gpu/Validation.h"
#include "platform/Paths.h"
#include "render/IncludedMaterials.h"
#include "render/RendererError.h"
#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
using C = FoldStyle::Case;

fs::path includedFolder() { return platform::applicationResources() / "Included"; }

// Without "studioPaper" the renderer builds no folded sheet, and origami is drawn by
// "origamiFragment" instead.
const std::vector<std::string> flatFunctions{"foldVertex", "curtainsFragment", "paperFoldVertex", "origamiFragment",
                                             "effectComposite"};
// With "studioPaper" the folded mesh is used, and "origamiFragment" may then be absent.
// "effectComposite" is needed in both lists, as ConstructionErrors shows for this one.
const std::vector<std::string> sheetFunctions{"foldVertex", "curtainsFragment", "studioSurfaceVertex", "studioPaper",
                                              "effectComposite"};

// A recording device that offers one sample per pixel only.
class SingleSampleDevice final : public gpu::Device {
public:
    explicit SingleSampleDevice(std::shared_ptr<gpu::RecordingDevice> inner) : inner_(std::move(inner)) {}
    std::string name() const override { return inner_->name(); }
    uint32_t maxTextureSize() const override { return inner_->maxTextureSize(); }
    // The renderer has to learn from this answer that it must fall back to one sample. All other
    // calls go to the wrapped recorder, so its log still shows what was drawn.
    bool supportsTextureSampleCount(uint32_t count) const override { return count == 1; }
    bool isRecording() const override { return true; }
    std::shared_ptr<gpu::CommandQueue> makeCommandQueue(std::size_t count) override { return inner_->makeCommandQueue(count); }
    std::shared_ptr<gpu::Buffer> makeBuffer(std::size_t length) override { return inner_->makeBuffer(length); }
    std::shared_ptr<gpu::Buffer> makeBuffer(const void* bytes, std::size_t length) override {
        return inner_->makeBuffer(bytes, length);
    }
    std::shared_ptr<gpu::Texture> makeTexture(const gpu::TextureDescriptor& d) override {
        // Refusing the texture as well keeps the fake consistent: code that ignored the answer
        // above would get null here rather than a multisampled texture that the recorder would
        // happily create.
        return d.sampleCount == 1 ? inner_->makeTexture(d) : nullptr;
    }
    std::shared_ptr<gpu::Sampler> makeSampler(const gpu::SamplerDescriptor& d) override { return inner_->makeSampler(d); }
    std::shared_ptr<gpu::DepthState> makeDepthState(const gpu::DepthStencilDescriptor& d) override {
        return inner_->makeDepthState(d);
    }
    using gpu::Device::makeLibrary;
    std::shared_ptr<gpu::Library> makeLibrary(std::span<const std::byte> data, const std::string& name) override {
        return inner_->makeLibrary(data, name);
    }
    std::shared_ptr<gpu::RenderPipeline> makeRenderPipeline(const gpu::RenderPipelineDescriptor& d) override {
        return inner_->makeRenderPipeline(d);
    }
    std::shared_ptr<gpu::ComputePipeline> makeComputePipeline(const std::shared_ptr<gpu::Function>& f) override {
        return inner_->makeComputePipeline(f);
    }

private:
    std::shared_ptr<gpu::RecordingDevice> inner_;
};

// The recorder prints a 4-byte payload as one float.
std::string modeLine(int32_t mode) {
    // The integer's bits are read as a float, so mode 0 prints as 0 while mode 2 becomes a tiny
    // denormal, printed as 3e-45. Expecting a plain "2" would never match. to_chars writes no
    // terminating zero, hence the string is built from the two pointers.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::bit_cast<float>(mode)).ptr;
    return "fragmentBytes 2 4 " + std::string(buffer, end);
}

class IncludedMaterialsRecordingTest : public ::testing::Test {
protected:
    // Runs before each test, so none inherits textures or log lines from another. `device` starts
    // as the recorder itself; a test that wants a different device replaces it before calling
    // materials(), while the queue and the stub libraries keep coming from the recorder.
    void SetUp() override {
        recorder = gpu::RecordingDevice::make();
        device = recorder;
        queue = recorder->makeCommandQueue();
        source = makeTexture(64, 40, "desktop");
        drawable = makeTexture(64, 40, "drawable");
        pass.colorAttachments[0].texture = drawable;
    }

    std::shared_ptr<gpu::Texture> makeTexture(uint32_t width, uint32_t height, const std::string& label) {
        auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, width, height, false);
        descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
        auto texture = recorder->makeTexture(descriptor);
        texture->setLabel(label);
        return texture;
    }

    std::unique_ptr<IncludedMaterials> materials(const std::vector<std::string>& functions) {
        return std::make_unique<IncludedMaterials>(device, recorder->makeStubLibrary(functions, "Stub.metallib"),
                                                   includedFolder());
    }

    bool draw(IncludedMaterials& m, const FoldStyle& style, float progress = 0.5f) {
        // The log is emptied first so that pass numbers count from this draw, and copied into
        // `log` afterwards for passLines() to search. The command buffer is committed even when
        // encode() declines and returns false.
        recorder->clearLog();
        auto command = queue->commandBuffer();
        const bool drew = m.encode(*command, source, pass, style, progress, 1.0f, 0.25f, 1.6f, nullptr);
        EXPECT_TRUE(command->commit()) << command->error();
        log = recorder->log();
        return drew;
    }

    // The log lines from the first line that starts with `from` up to (not including) the next pass.
    std::vector<std::string> passLines(std::size_t which) const {
        // Each "render begin" raises `seen`, so pass 0 is collected while it is 1. Lines before
        // the first pass are dropped, and commands after a pass, such as a texture copy, count
        // towards it until the next one begins. A pass that was not recorded gives an empty list,
        // which is why callers check for that or use at(0), which throws.
        std::vector<std::string> lines;
        std::size_t seen = 0;
        for (const auto& l : log) {
            if (l.rfind("render begin", 0) == 0) ++seen;
            if (seen == which + 1) lines.push_back(l);
        }
        return lines;
    }
    static bool has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::shared_ptr<gpu::RecordingDevice> recorder;
    std::shared_ptr<gpu::Device> device;
    std::shared_ptr<gpu::CommandQueue> queue;
    std::shared_ptr<gpu::Texture> source, drawable;
    // Kept between draws, so a test changes the drawable by replacing the texture in here.
    gpu::RenderPassDescriptor pass;
    std::vector<std::string> log;
};

TEST_F(IncludedMaterialsRecordingTest, FlatSheetWithoutStudioPaper) {
    auto m = materials(flatFunctions);
    EXPECT_FALSE(m->foldedSheet());
    ASSERT_TRUE(draw(*m, FoldStyle(C::origami)));
    const auto scene = passLines(0);
    ASSERT_FALSE(scene.empty());
    EXPECT_EQ(scene[0], "render begin color0=Included scene:64x40:RGBA16Float");
    EXPECT_TRUE(has(scene, "pipeline paperFoldVertex+origamiFragment"));
    // The four floats are the progress and the three numbers that draw() passes after it. Both
    // shader stages and the composite receive the same 16 bytes.
    EXPECT_TRUE(has(scene, "vertexBytes 0 16 0.5 1 0.25 1.6"));
    EXPECT_TRUE(has(scene, "fragmentBytes 0 16 0.5 1 0.25 1.6"));
    EXPECT_TRUE(has(scene, "fragmentBytes 4 16 0.5 0.5 -1 0"));
    EXPECT_TRUE(has(scene, "fragmentTexture 0 desktop"));
    EXPECT_TRUE(has(scene, "fragmentTexture 7 paper-tooth"));
    EXPECT_TRUE(has(scene, "draw triangle 0 48 1"));

    const auto composite = passLines(1);
    ASSERT_FALSE(composite.empty());
    EXPECT_EQ(composite[0], "render begin color0=drawable:64x40:BGRA8Unorm");
    EXPECT_TRUE(has(composite, "pipeline foldVertex+effectComposite"));
    EXPECT_TRUE(has(composite, "fragmentTexture 0 Included scene"));
    EXPECT_TRUE(has(composite, "fragmentTexture 1 desktop"));
    EXPECT_TRUE(has(composite, "fragmentTexture 2 Included scene"));
    EXPECT_TRUE(has(composite, "fragmentBytes 0 16 0.5 1 0.25 1.6"));
    EXPECT_TRUE(has(composite, "fragmentBytes 1 8 0 0"));
    EXPECT_TRUE(has(composite, modeLine(0))) << "composite mode 0";
    EXPECT_TRUE(has(composite, "draw triangle 0 3 1"));
    // The flat sheet draws straight into the scene, so no mesh targets may be allocated for it.
    EXPECT_FALSE(m->meshColor());
    EXPECT_FALSE(m->meshDepth());
}

TEST_F(IncludedMaterialsRecordingTest, ThreeDimensionalSheetWithFourSamples) {
    auto m = materials(sheetFunctions);
    ASSERT_TRUE(m->foldedSheet());
    EXPECT_EQ(m->foldedSheet()->samples, 4u);
    ASSERT_TRUE(draw(*m, FoldStyle(C::origami)));
    const auto scene = passLines(0);
    ASSERT_FALSE(scene.empty());
    EXPECT_EQ(scene[0],
              "render begin color0=Included mesh color:64x40:RGBA16Float:x4 resolve0=Included scene:64x40:RGBA16Float "
              "depth=Included mesh depth:64x40:Depth32Float:x4");
    EXPECT_TRUE(has(scene, "pipeline studioSurfaceVertex+studioPaper"));
    EXPECT_TRUE(has(scene, "depthState lessEqual 1"));
    EXPECT_TRUE(has(scene, "fragmentTexture 7 paper-tooth"));
    EXPECT_TRUE(has(scene, "fragmentSampler 7 paper-grain")) << "the grain repeats through its mipmaps";
    // Progress 0.5 is pose (frames - 1) / 2 of the mesh.
    const auto& mesh = m->foldedSheet()->mesh;
    // The mesh buffer holds the poses one after another, poseBytes apart, and the draw picks one
    // by its offset. With 121 frames, for example, progress 0.5 would give pose 60 and the offset
    // 60 * poseBytes.
    const auto pose = std::size_t(mesh.frameCount - 1) / 2;
    EXPECT_TRUE(has(scene, "vertexBuffer 2 origami-v2 poses " + std::to_string(pose * mesh.poseBytes)));
    EXPECT_TRUE(std::any_of(scene.begin(), scene.end(),
                            [](const std::string& l) { return l.rfind("drawIndexed triangle ", 0) == 0; }));
    EXPECT_TRUE(has(passLines(1), modeLine(2))) << "composite mode 2";
    ASSERT_TRUE(m->meshColor());
    ASSERT_TRUE(m->meshDepth());
    EXPECT_EQ(m->meshColor()->sampleCount(), 4u);
}

TEST_F(IncludedMaterialsRecordingTest, SingleSampleDeviceDrawsIntoTheSceneItself) {
    // This must come before materials(), which hands `device` to the constructor where the sample
    // count is chosen.
    device = std::make_shared<SingleSampleDevice>(recorder);
    auto m = materials(sheetFunctions);
    ASSERT_TRUE(m->foldedSheet());
    EXPECT_EQ(m->foldedSheet()->samples, 1u);
    ASSERT_TRUE(draw(*m, FoldStyle(C::origami)));
    EXPECT_EQ(passLines(0).at(0),
              "render begin color0=Included scene:64x40:RGBA16Float depth=Included mesh depth:64x40:Depth32Float");
    // With one sample there is nothing to resolve, so the separate color target disappears. Depth
    // is still needed to sort the folded layers, but as an ordinary 2D texture.
    EXPECT_FALSE(m->meshColor());
    ASSERT_TRUE(m->meshDepth());
    EXPECT_EQ(m->meshDepth()->textureType(), gpu::TextureType::Type2D);
}

TEST_F(IncludedMaterialsRecordingTest, CurtainsKeepTheMeshTargetsForTheNextOrigamiFrame) {
    auto m = materials(sheetFunctions);
    ASSERT_TRUE(draw(*m, FoldStyle(C::origami)));
    // Holding these pointers keeps the textures alive while the later draws run. A replacement
    // therefore cannot land at the same address, and equal pointers really mean that the texture
    // was kept.
    const auto scene = m->scene();
    const auto color = m->meshColor(), depth = m->meshDepth();
    ASSERT_TRUE(color && depth);
    ASSERT_TRUE(draw(*m, FoldStyle(C::curtains)));
    EXPECT_EQ(m->scene(), scene) << "the scene is kept while the size holds";
    const auto lines = passLines(0);
    EXPECT_EQ(lines.at(0), "render begin color0=Included scene:64x40:RGBA16Float");
    EXPECT_TRUE(has(lines, "pipeline foldVertex+curtainsFragment"));
    EXPECT_TRUE(has(lines, "draw triangle 0 3 1"));
    EXPECT_TRUE(has(passLines(1), modeLine(0)));
    ASSERT_TRUE(draw(*m, FoldStyle(C::origami)));
    EXPECT_EQ(m->meshColor(), color) << "not reallocated while the drawable keeps its size";
    EXPECT_EQ(m->meshDepth(), depth);
}

TEST_F(IncludedMaterialsRecordingTest, ResizingRebuildsTheTargets) {
    auto m = materials(sheetFunctions);
    ASSERT_TRUE(draw(*m, FoldStyle(C::origami)));
    const auto color = m->meshColor();
    // Only the drawable shrinks; the source stays 64x40. The checks below thus show that the
    // targets take their size from the drawable and not from the desktop texture.
    pass.colorAttachments[0].texture = makeTexture(32, 20, "smaller");
    ASSERT_TRUE(draw(*m, FoldStyle(C::origami)));
    EXPECT_EQ(m->scene()->width(), 32u);
    EXPECT_EQ(m->meshColor()->width(), 32u);
    EXPECT_EQ(m->meshDepth()->height(), 20u);
    EXPECT_NE(m->meshColor(), color);
    m->releaseFrameTextures();
    EXPECT_FALSE(m->scene());
    EXPECT_FALSE(m->meshColor());
    EXPECT_FALSE(m->meshDepth());
}

// Multisampled targets that would take more than the budget hold a band of rows: the sheet is
// drawn band by band at its whole-drawable place, each band resolved and copied into its rows.
TEST_F(IncludedMaterialsRecordingTest, TallDrawablesDrawTheSheetInBands) {
    auto m = materials(sheetFunctions);
    // One row of the multisampled targets: 64 pixels, four samples each, with 8 bytes of
    // RGBA16Float color and 4 bytes of Depth32Float, which makes 3072 bytes.
    const std::size_t rowBytes = 64 * 4 * (8 + 4);
    m->meshTargetBytes = rowBytes * 17;  // 17 rows fit: three bands of 14, 14 and 12
    // Forty rows at no more than 17 a band need three bands, and 40 / 3 rounded up is 14.
    // Spreading the rows like this avoids two bands of 17 followed by a thin one of 6.
    EXPECT_EQ(m->bandRows(64, 40), 14u);
    EXPECT_EQ(m->bandRows(64, 17), 17u) << "one pass while everything fits";
    ASSERT_TRUE(draw(*m, FoldStyle(C::origami)));
    // The targets stay 14 rows high for all three bands, the last included, so one set of textures
    // serves the whole frame and the begin line is the same each time.
    const std::string begin =
        "render begin color0=Included mesh color:64x14:RGBA16Float:x4 resolve0=Included scene band:64x14:RGBA16Float "
        "depth=Included mesh depth:64x14:Depth32Float:x4";
    for (std::size_t band = 0; band < 3; ++band) {
        const auto lines = passLines(band);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], begin) << band;
        const uint32_t top = uint32_t(band) * 14, rows = band < 2 ? 14 : 12;
        // The viewport keeps the full 64x40 size and is only shifted up, so the sheet is projected
        // exactly as in a single pass. For the last band the top is 28: the viewport starts at
        // -28, the scissor leaves 12 rows, and these are copied to row 28 of the scene, ending at
        // 40.
        EXPECT_TRUE(has(lines, "viewport 0 " + std::to_string(-int(top)) + " 64 40")) << band;
        EXPECT_TRUE(has(lines, "scissor 0 0 64 " + std::to_string(rows))) << band;
        EXPECT_TRUE(has(lines, "pipeline studioSurfaceVertex+studioPaper")) << band;
        EXPECT_TRUE(has(lines, "fragmentTexture 0 desktop")) << band;
        EXPECT_TRUE(has(lines, "copyTextureRegion Included scene band 0 0 64 " + std::to_string(rows) +
                                   " Included scene 0 " + std::to_string(top)))
            << band;
    }
    // The three bands are passes 0 to 2, so the composite is pass 3. It runs once, over the
    // assembled scene.
    EXPECT_EQ(passLines(3).at(0), "render begin color0=drawable:64x40:BGRA8Unorm");
    EXPECT_TRUE(has(passLines(3), modeLine(2)));
    const auto color = m->meshColor(), band = m->sceneBand();
    ASSERT_TRUE(color && band);
    ASSERT_TRUE(draw(*m, FoldStyle(C::origami)));
    EXPECT_EQ(m->meshColor(), color) << "kept while the drawable keeps its size";
    EXPECT_EQ(m->sceneBand(), band);

    // The drawable keeps its size here, so the targets have to be rebuilt because of the budget
    // alone: their height goes from 14 back to 40.
    m->meshTargetBytes = IncludedMaterials::defaultMeshTargetBytes;
    ASSERT_TRUE(draw(*m, FoldStyle(C::origami)));
    EXPECT_EQ(m->meshColor()->height(), 40u);
    EXPECT_FALSE(m->sceneBand()) << "no band once the targets fit";
    EXPECT_EQ(passLines(0).at(0),
              "render begin color0=Included mesh color:64x40:RGBA16Float:x4 resolve0=Included scene:64x40:RGBA16Float "
              "depth=Included mesh depth:64x40:Depth32Float:x4");
}

TEST_F(IncludedMaterialsRecordingTest, BandRowsWithinTheDefaultBudget) {
    auto m = materials(sheetFunctions);
    struct Case {
        uint32_t width, height, rows;
    };
    // At 48 bytes a pixel, 1920x1200 in two bands would take 1920 * 600 * 48 = 55,296,000 bytes,
    // so the expected 400 rows mean three bands. For 2560x1601 four bands need 400.25 rows each;
    // the expected 402 fits rounding up to an even number.
    for (const Case& c : {Case{1280, 800, 800}, Case{1280, 620, 620}, Case{1920, 1200, 400}, Case{2560, 1600, 400},
                          Case{2560, 1601, 402}}) {
        const uint32_t rows = m->bandRows(c.width, c.height);
        EXPECT_EQ(rows, c.rows) << c.width << "x" << c.height;
        EXPECT_LE(std::size_t(c.width) * rows * 4 * (8 + 4), IncludedMaterials::defaultMeshTargetBytes);
    }
}

TEST_F(IncludedMaterialsRecordingTest, SingleSampledSheetIsNeverBanded) {
    device = std::make_shared<SingleSampleDevice>(recorder);
    auto m = materials(sheetFunctions);
    // Not even one row fits into a single byte, yet all 40 rows are expected in one go, because
    // the budget applies to multisampled targets only.
    m->meshTargetBytes = 1;
    EXPECT_EQ(m->bandRows(64, 40), 40u);
}

TEST_F(IncludedMaterialsRecordingTest, OtherStylesAndMissingTargetsDecline) {
    auto m = materials(sheetFunctions);
    EXPECT_FALSE(draw(*m, FoldStyle(C::duo)));
    EXPECT_FALSE(draw(*m, FoldStyle(C::origamiV2)));
    EXPECT_FALSE(m->scene()) << "no texture touched";
    // draw() commits its command buffer although nothing was encoded, so one line in the log is
    // allowed, but no pass.
    EXPECT_TRUE(log.size() <= 1);
    // Curtains are a style this renderer does draw, so the refusal can only come from the missing
    // target.
    pass.colorAttachments[0].texture = nullptr;
    EXPECT_FALSE(draw(*m, FoldStyle(C::curtains)));
}

TEST_F(IncludedMaterialsRecordingTest, ConstructionErrors) {
    // The list is taken by value, so the shared constants stay intact. The name must be in it,
    // since erasing at end() is undefined.
    auto without = [](std::vector<std::string> names, const std::string& name) {
        names.erase(std::find(names.begin(), names.end(), name));
        return names;
    };
    EXPECT_THROW(materials(without(flatFunctions, "curtainsFragment")), CorruptFileError);
    EXPECT_THROW(materials(without(flatFunctions, "origamiFragment")), CorruptFileError);
    EXPECT_THROW(materials(without(sheetFunctions, "effectComposite")), CorruptFileError);

    test::TempDir temp;
    const auto folder = temp.path() / "Included";
    // The files are damaged in a temporary copy, never in the application's own resources.
    fs::copy(includedFolder(), folder);
    fs::resize_file(folder / "origami-v2.bin", fs::file_size(folder / "origami-v2.bin") - 1);
    // Written as try and catch instead of EXPECT_THROW because the error must also name the
    // damaged file, here the mesh that is one byte too short.
    try {
        IncludedMaterials(device, recorder->makeStubLibrary(sheetFunctions, "Stub.metallib"), folder);
        ADD_FAILURE() << "a short mesh file is accepted";
    } catch (const CorruptFileError& error) {
        EXPECT_EQ(error.file(), folder / "origami-v2.bin");
    }
    // The flat sheet never reads the mesh.
    EXPECT_NO_THROW(IncludedMaterials(device, recorder->makeStubLibrary(flatFunctions, "Stub.metallib"), folder));
    // The mesh in this folder is still truncated, but with the flat functions it plays no part, so
    // the error comes from the missing image.
    fs::remove(folder / "paper-tooth.png");
    EXPECT_THROW(IncludedMaterials(device, recorder->makeStubLibrary(flatFunctions, "Stub.metallib"), folder),
                 gpu::Error);
}

// ----- Lavapipe: the built-in library itself.

class IncludedMaterialsImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Validation messages are collected globally. Clearing them here makes TearDown() report
        // only those of the current test.
        gpu::validation::clear();
        device = gpu::Device::systemDefault();
        ASSERT_TRUE(device) << "no Vulkan device";
        queue = device->makeCommandQueue();
        library = device->makeLibrary(includedFolder() / "Included.metallib");
    }
    // Every message becomes a failure, so a test fails on wrong use of Vulkan even if its pixels
    // come out right.
    void TearDown() override {
        for (const auto& message : gpu::validation::messages()) ADD_FAILURE() << "Vulkan validation: " << message;
    }

    std::shared_ptr<gpu::Texture> texture(uint32_t width, uint32_t height, std::array<uint8_t, 4> bgra) {
        auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, width, height, false);
        descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
        auto t = device->makeTexture(descriptor);
        std::vector<uint8_t> bytes(std::size_t(width) * height * 4);
        // The four channel values repeat through the tightly packed rows: byte 6 is channel 2 of
        // pixel 1, its red.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = bgra[i % 4];
        EXPECT_TRUE(t->replaceRegion(gpu::Region::make2D(0, 0, width, height), 0, bytes.data(), width * 4));
        return t;
    }

    std::vector<uint8_t> draw(IncludedMaterials& m, const std::shared_ptr<gpu::Texture>& source, const FoldStyle& style,
                              float progress) {
        // Each call draws into a new target, while the renderer `m` keeps its own textures between
        // calls; tests of leftovers from earlier frames rely on that.
        auto target = texture(source->width(), source->height(), {0, 0, 0, 255});
        gpu::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        pass.colorAttachments[0].loadAction = gpu::LoadAction::Clear;
        auto command = queue->commandBuffer();
        EXPECT_TRUE(m.encode(*command, source, pass, style, progress, 1.0f, 0, 1.6f, nullptr));
        EXPECT_TRUE(command->commit()) << command->error();
        // The copy back to memory must wait for the GPU, or it could read the target before the
        // frame is finished. The returned rows have no padding, so pixel (x, y) starts at byte (y
        // * width + x) * 4, in BGRA order.
        command->waitUntilCompleted();
        std::vector<uint8_t> bytes(std::size_t(target->width()) * target->height() * 4);
        EXPECT_TRUE(target->getBytes(bytes.data(), target->width() * 4,
                                     gpu::Region::make2D(0, 0, target->width(), target->height()), 0));
        return bytes;
    }

    std::shared_ptr<gpu::Device> device;
    std::shared_ptr<gpu::CommandQueue> queue;
    std::shared_ptr<gpu::Library> library;
};

TEST_F(IncludedMaterialsImageTest, TheLibraryHasEveryFunction) {
    const auto names = library->functionNames();
    for (const auto& name : {"foldVertex", "foldFragment", "curtainsFragment", "effectComposite", "paperFoldVertex",
                             "origamiFragment", "studioSurfaceVertex", "studioPaper"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

// Where the folded sheet leaves the screen bare, the scene holds nothing from earlier frames: after
// closed curtains and a half-folded sheet, the small packet shows no velvet and no paper around it.
TEST_F(IncludedMaterialsImageTest, SceneIsClearWhereTheSheetDoesNotReach) {
    constexpr uint32_t width = 160, height = 100;
    IncludedMaterials m(device, library, includedFolder());
    auto grey = texture(width, height, {128, 128, 128, 255});
    const auto at = [&](const std::vector<uint8_t>& bytes, uint32_t x, uint32_t y) {
        const auto* p = &bytes[(y * width + x) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // The order of these three draws is the test: they share one renderer and thus its scene
    // texture. The curtains leave red at (3, 95) and the half-folded sheet leaves the desktop at
    // (48, 10); the packet then covers neither point, so both must be dark.
    const auto curtains = draw(m, grey, FoldStyle(C::curtains), 1.0f);
    EXPECT_GT(at(curtains, 3, 95)[2], at(curtains, 3, 95)[0] + 20) << "closed curtains are red";
    const auto half = draw(m, grey, FoldStyle(C::origami), 0.365f);  // the first crease done
    EXPECT_NEAR(at(half, 48, 10)[1], 128, 30) << "the half left lying shows the desktop";
    const auto packet = draw(m, grey, FoldStyle(C::origami), 1.0f);
    for (auto [x, y] : {std::pair{3u, 95u}, std::pair{48u, 10u}}) {
        const auto bare = at(packet, x, y);
        EXPECT_LE(std::max({bare[0], bare[1], bare[2]}), 16) << "the room is dark at " << x << "," << y;
    }
}

// The sheet carries the desktop through every pose: each pixel is either the printed desktop (green
// here, shaded) or the dark room, never blank paper; where a flap has lifted away, no second copy of
// the desktop shows. Its edges are drawn with four samples.
TEST_F(IncludedMaterialsImageTest, SheetCarriesTheDesktopThroughEveryPose) {
    constexpr uint32_t width = 160, height = 100;
    IncludedMaterials m(device, library, includedFolder());
    ASSERT_TRUE(m.foldedSheet());
    EXPECT_EQ(m.foldedSheet()->samples, 4u) << "lavapipe offers four samples";
    auto green = texture(width, height, {60, 200, 40, 255});
    for (float progress : {0.1f, 0.25f, 0.45f, 0.6f, 0.8f, 0.95f, 1.0f}) {
        const auto image = draw(m, green, FoldStyle(C::origami), progress);
        // Pixels up to 16 count as the dark room and are skipped. The print is told by its ratio,
        // which even shading keeps: for the source color 2 * 200 = 400 is at least 3 * 60 = 180,
        // whereas a grey of 128 gives 256 against 384 and counts as other. Only the first three of
        // these are printed for each pose, but all are counted.
        int printed = 0, other = 0;
        for (std::size_t i = 0; i < image.size(); i += 4) {
            const int b = image[i], g = image[i + 1], r = image[i + 2];
            if (std::max({r, g, b}) <= 16) continue;
            // Green print, on the back seen through the paper; blank paper is nearly grey.
            if (2 * g >= 3 * std::max(r, b)) ++printed;
            else if (++other <= 3) ADD_FAILURE() << progress << ": " << r << "," << g << "," << b;
        }
        EXPECT_GT(printed, 0) << progress;
        EXPECT_EQ(other, 0) << "paper without the print at " << progress;
    }
    const auto lifted = draw(m, green, FoldStyle(C::origami), 0.25f);  // the right half turned away
    // Column 150 lies near the right edge, where the sheet has turned away; rows 10, 30, 50, 70
    // and 90 sample its height.
    for (uint32_t y = 10; y < height; y += 20) {
        const auto* p = &lifted[(y * width + 150) * 4];
        EXPECT_LE(std::max({p[0], p[1], p[2]}), 16) << "a second copy of the desktop at row " << y;
    }
}

// Drawn in bands, the sheet looks as drawn in one pass, at every pose.
TEST_F(IncludedMaterialsImageTest, BandsDrawTheSameSheet) {
    constexpr uint32_t width = 160, height = 100;
    IncludedMaterials whole(device, library, includedFolder());
    IncludedMaterials banded(device, library, includedFolder());
    // The budget holds 31 rows, so 100 rows need four bands of at least 25. The height used is 26,
    // which leaves 100 - 3 * 26 = 22 for the last.
    banded.meshTargetBytes = std::size_t(width) * 4 * (8 + 4) * 31;  // bands of 26 rows, the last one 22
    ASSERT_EQ(banded.bandRows(width, height), 26u);
    std::vector<uint8_t> pixels(std::size_t(width) * height * 4);
    // A pattern that changes along both axes, so a band placed a row too high or low would show.
    // Pixel (1, 1) has 3 + 5 + 60 = 68 in its green byte; larger sums wrap around at 256.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i / 4 % width) * 3 + (i / 4 / width) * 5 + i % 4 * 60);
    auto source = texture(width, height, {0, 0, 0, 255});
    ASSERT_TRUE(source->replaceRegion(gpu::Region::make2D(0, 0, width, height), 0, pixels.data(), width * 4));
    for (float progress : {0.2f, 0.5f, 0.8f, 1.0f}) {
        const auto expected = draw(whole, source, FoldStyle(C::origami), progress);
        const auto actual = draw(banded, source, FoldStyle(C::origami), progress);
        // Without this check the comparison would also pass if both renderers had drawn in a
        // single pass.
        ASSERT_TRUE(banded.sceneBand());
        int worst = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::abs(int(actual[i]) - int(expected[i])));
        EXPECT_LE(worst, 1) << "at progress " << progress;
    }
}

// The flat sheet of the built-in library (taken without "studioPaper"): strips of the desktop folding to
// a narrow fan in the middle, the bare room around it dimmed.
TEST_F(IncludedMaterialsImageTest, FlatSheetFolds) {
    constexpr uint32_t width = 160, height = 100;
    const auto bytes = [] {
        QFile file(QString::fromStdString((includedFolder() / "Included.metallib").string()));
        // EXPECT_TRUE and not ASSERT_TRUE, because the latter returns without a value and cannot
        // be used in a lambda that returns the bytes.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();
    auto container = gpu::ShaderLibraryFile::parse(
        std::span(reinterpret_cast<const std::byte*>(bytes.data()), std::size_t(bytes.size())), "Included.metallib");
    // Dropping this single function from the real container and writing it out again selects the
    // flat sheet while the remaining shaders stay those of the built-in library.
    std::erase_if(container.functions, [](const auto& f) { return f.name == "studioPaper"; });
    const auto data = container.serialize();
    IncludedMaterials m(device, device->makeLibrary(data, "Flat.metallib"), includedFolder());
    ASSERT_FALSE(m.foldedSheet());
    auto grey = texture(width, height, {128, 128, 128, 255});
    const auto pixel = [&](const std::vector<uint8_t>& image, uint32_t x, uint32_t y) {
        return int(image[(y * width + x) * 4 + 1]);
    };
    const auto start = draw(m, grey, FoldStyle(C::origami), 0.0f);
    EXPECT_EQ(pixel(start, 2, 50), 128);
    // Progress 0 shows the plain desktop. The smallest step into the fold may change a byte by 2
    // at most, so the animation starts without a visible jump.
    const auto justStarted = draw(m, grey, FoldStyle(C::origami), 1e-6f);
    for (std::size_t i = 0; i < start.size(); ++i)
        ASSERT_LE(std::abs(int(justStarted[i]) - int(start[i])), 2) << "a jump just above progress 0 at byte " << i;
    const auto folded = draw(m, grey, FoldStyle(C::origami), 0.9f);
    // At progress 0.9 the factor is 1 - 0.54 = 0.46 and 128 * 0.46 = 58.88, so values from 56 to
    // 61 pass.
    EXPECT_NEAR(pixel(folded, 2, 50), 128 * (1 - 0.6 * 0.9), 3) << "dimmed desktop beside the fan";
    EXPECT_GT(pixel(folded, 80, 50), 60) << "the fan in the middle";
}

}  // namespace
}  // namespace snoozle
