// The release collection: the test collection's files with the looks library's functions over the
// family's and the generated meshes and plates over its placeholders, small enough to ship, and
// complete for the catalog renderer and the engine.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "catalog/CatalogSnapshot.h"
#include "effects/CatalogEffect.h"
#include "effects/CatalogRenderers.h"
#include "effects/WeatherPlate.h"
#include "gpu/Gpu.h"
#include "gpu/ShaderLibraryFile.h"
#include "lid/EffectMode.h"
#include "platform/Paths.h"
#include "render/BlenderMesh.h"
#include "render/EffectEngine.h"
#include "tests/gpu/GpuTest.h"
#include "tests/shaders/Looks.h"
#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
const fs::path kRelease = SNOOZLE_RELEASE_COLLECTION_DIR;
const fs::path kTestCollection = SNOOZLE_TEST_COLLECTION;

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

gpu::ShaderLibraryFile library(const fs::path& file) {
    const std::string bytes = contents(file);
    return gpu::ShaderLibraryFile::parse(std::as_bytes(std::span(bytes.data(), bytes.size())), file.filename().string());
}

const gpu::ShaderLibraryFile::Function* find(const gpu::ShaderLibraryFile& l, const std::string& name) {
    for (const auto& f : l.functions)
        if (f.name == name) return &f;
    return nullptr;
}

TEST(ReleaseCollectionTest, TheLooksReplaceTheFamilysFunctions) {
    const auto release = library(kRelease / "Collection.metallib");
    const auto looks = library(SNOOZLE_COLLECTION_LIBRARY);
    const auto family = library(kTestCollection / "Collection.metallib");
    for (const auto& f : looks.functions) {
        SCOPED_TRACE(f.name);
        const auto* r = find(release, f.name);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->entryPoint, f.entryPoint);
        EXPECT_EQ(r->variant, f.variant);
        EXPECT_EQ(release.modules.at(r->module), looks.modules.at(f.module)) << "the looks' own module";
    }
    for (const auto& f : family.functions) {
        SCOPED_TRACE(f.name);
        const auto* r = find(release, f.name);
        ASSERT_TRUE(r) << "a family function went missing";
        if (!find(looks, f.name)) {
            EXPECT_EQ(release.modules.at(r->module), family.modules.at(f.module));
        }
    }
    // Every module is used by some function.
    std::set<uint32_t> used;
    for (const auto& f : release.functions) used.insert(f.module);
    EXPECT_EQ(used.size(), release.modules.size());

    // Apart from the library the files are the test collection's, which its own test reads back, or
    // generated meshes, plates and mesh track files, which read back here.
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(kRelease)) {
        if (!entry.is_regular_file()) continue;
        const auto name = fs::relative(entry.path(), kRelease);
        names.insert(name.string());
        if (name == "Collection.metallib" || contents(entry.path()) == contents(kTestCollection / name)) continue;
        SCOPED_TRACE(name);
        const auto extension = name.extension();
        if (extension == ".bin") {
            const auto mesh = BlenderMeshData::read(entry.path());
            ASSERT_TRUE(mesh);
            EXPECT_GT(mesh->indexCount, 0u);
        } else if (extension == ".plate") {
            const std::string bytes = contents(entry.path());
            const std::span data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            const auto plate = WeatherPlateData::read(data);
            ASSERT_TRUE(plate);
            for (std::size_t frame = 0; frame < plate->slices.size(); ++frame)
                EXPECT_TRUE(plate->decodePixels(data, frame)) << "frame " << frame;
        } else if (extension == ".drops" || extension == ".motion") {
            const std::string json = contents(entry.path());
            const auto timing = MeshTiming::decode(json);
            ASSERT_TRUE(timing);
            const auto mesh = BlenderMeshData::read(fs::path(entry.path()).replace_extension(".bin"));
            ASSERT_TRUE(mesh);
            EXPECT_TRUE(timing->covers(mesh->indexCount));
        } else {
            ADD_FAILURE() << "differs from the test collection's file";
        }
    }
    std::set<std::string> testNames;
    for (const auto& entry : fs::recursive_directory_iterator(kTestCollection))
        if (entry.is_regular_file()) testNames.insert(fs::relative(entry.path(), kTestCollection).string());
    EXPECT_EQ(names, testNames);
}

TEST(ReleaseCollectionTest, StaysWithinTheBudget) {
    std::uintmax_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kRelease))
        if (entry.is_regular_file()) total += entry.file_size();
    EXPECT_LE(total, 64u << 20);
    for (const auto& entry : fs::directory_iterator(kRelease)) {
        if (entry.path().extension() != ".plate") continue;
        const std::string bytes = contents(entry.path());
        const auto parsed = WeatherPlateData::read(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(parsed) << entry.path();
        EXPECT_LE(parsed->width, 1280u) << entry.path();
    }
}

// On the Vulkan device, with the release collection's library as the fixture's library.
using ReleaseCollectionGpuTest = test::GpuTest;

TEST_F(ReleaseCollectionGpuTest, TheEngineInstallsEveryStyle) {
    const auto& shaders = library;
    CatalogEffect effect(device, shaders, gpu::PixelFormat::BGRA8Unorm, kRelease);
    EXPECT_EQ(effect.pipelines().size(), 66u);

    test::TempDir home;
    const fs::path resources = home.path() / "catalog";
    fs::create_directories(resources);
    fs::copy(platform::applicationResources() / "Included", resources / "Included", fs::copy_options::recursive);
    CatalogRelease release;
    release.revision = 1;
    EffectEngine engine(device, kRelease, nullptr, CatalogSnapshot(release, resources), effects::catalogRenderers());
    const auto modes = engine.installedModes();
    ASSERT_TRUE(modes);
    EXPECT_EQ(modes->size(), 73u);
    for (const auto& style : FoldStyle::allCases()) EXPECT_TRUE(modes->contains(EffectMode(style))) << style.rawValue();

    // Every look draws through the engine's own frame (catalog frames, the spectral passes, the generic
    // fold on a pack card) as the look review draws it.
    const QImage desktop = QImage(QString::fromStdString((fs::path(SNOOZLE_TESTS_DIR) / "shaders" / "desktop.png").string()))
                               .scaled(160, 100, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_ARGB32);
    test::LookRenderer review(device, shaders, desktop);
    auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, 160, 100, false);
    const auto source = device->makeTexture(descriptor);
    ASSERT_TRUE(source->replaceRegion(gpu::Region::make2D(0, 0, 160, 100), 0, desktop.constBits(), 160 * 4));
    descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
    const auto output = device->makeTexture(descriptor);
    for (const auto& look : test::collectionLooks()) {
        // The style whose file stem (its raw value in lower case, spaces as hyphens) the look carries.
        std::optional<FoldStyle> style;
        for (const auto& s : FoldStyle::allCases()) {
            std::string stem(s.rawValue());
            for (auto& c : stem) c = c == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
            if (stem == look.stem) style = s;
        }
        ASSERT_TRUE(style) << look.stem;
        const QImage drawn = engine.renderImage(source, output, *style, 0.5f, 0, nullptr).convertToFormat(QImage::Format_RGB32);
        const QImage expected = review.draw(look, 0.5f);
        int outliers = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 160; ++x) {
                const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                outliers += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))}) > 8;
            }
        EXPECT_LE(outliers, 160 * 100 / 100) << look.stem;
    }
}


}  // namespace
}  // namespace snoozle
