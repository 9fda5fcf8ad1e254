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
#include "tests/support/TempDir.h"
#include "tools/collection/release/ReleaseAssets.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
// Both folders come from macros that have to be defined when this test is compiled.
const fs::path kRelease = SNOOZLE_RELEASE_COLLECTION_DIR;
const fs::path kTestCollection = SNOOZLE_TEST_COLLECTION;

// Binary mode keeps the bytes unchanged for the exact comparisons below. A file that can't be
// opened reads as an empty string rather than an error.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file name goes to the parser along with the bytes.
gpu::ShaderLibraryFile library(const fs::path& file) {
    const std::string bytes = contents(file);
    return gpu::ShaderLibraryFile::parse(std::as_bytes(std::span(bytes.data(), bytes.size())), file.filename().string());
}

// Takes the first function of that name. The pointer leads into the library's own list, so the
// library has to outlive it.
const gpu::ShaderLibraryFile::Function* find(const gpu::ShaderLibraryFile& l, const std::string& name) {
    for (const auto& f : l.functions)
        if (f.name == name) return &f;
    return nullptr;
}

// Matches functions by name across three libraries, then sorts the release files into those equal
// to a known source and those that have to parse.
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
        // Module numbers belong to one library, so the words behind the numbers are compared and
        // not the numbers.
        EXPECT_EQ(release.modules.at(r->module), looks.modules.at(f.module)) << "the looks' own module";
    }
    for (const auto& f : family.functions) {
        SCOPED_TRACE(f.name);
        const auto* r = find(release, f.name);
        ASSERT_TRUE(r) << "a family function went missing";
        // A name that the looks also define was already compared with the looks' module above, so
        // just the remaining names must keep the family's module.
        if (!find(looks, f.name)) {
            EXPECT_EQ(release.modules.at(r->module), family.modules.at(f.module));
        }
    }
    // Every module is used by some function.
    std::set<uint32_t> used;
    // The set holds each module number once however many functions share it. With three modules
    // and functions on 0, 0 and 2 it has two entries, and the comparison fails.
    for (const auto& f : release.functions) used.insert(f.module);
    EXPECT_EQ(used.size(), release.modules.size());

    // Apart from the library the files are the test collection's, which its own test reads back, the
    // built-in paper grain, the generated files of the asset styles byte for byte
    // (their own tests read them back), or generated meshes, plates and mesh track files, which read
    // back here.
    const auto generated = collection::release::releaseAssets();
    const fs::path included = platform::applicationResources() / "Included";
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(kRelease)) {
        if (!entry.is_regular_file()) continue;
        const auto name = fs::relative(entry.path(), kRelease);
        // Recorded before the early exits below, so files accepted there still take part in the
        // final comparison of names.
        names.insert(name.string());
        // A file that the test collection lacks reads as empty there, so a release file with
        // content goes on to the checks below.
        if (name == "Collection.metallib" || name.string().starts_with("Programs/") ||
            contents(entry.path()) == contents(kTestCollection / name))
            continue;
        SCOPED_TRACE(name);
        if (name == "paper-tooth.png") {
            EXPECT_EQ(contents(entry.path()), contents(included / name)) << "the built-in file";
            continue;
        }
        // Looked up before the extension is considered, so a generated mesh or plate must match
        // byte for byte and not just parse.
        if (const auto it = generated.find(name.string()); it != generated.end()) {
            EXPECT_EQ(contents(entry.path()), std::string(it->second.begin(), it->second.end()));
            continue;
        }
        const auto extension = name.extension();
        if (extension == ".bin") {
            const auto mesh = BlenderMeshData::read(entry.path());
            ASSERT_TRUE(mesh);
            EXPECT_GT(mesh->indexCount, 0u);
        } else if (extension == ".plate") {
            const std::string bytes = contents(entry.path());
            // A view into the string above, which has to stay alive while the frames are decoded
            // from it.
            const std::span data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            const auto plate = WeatherPlateData::read(data);
            ASSERT_TRUE(plate);
            // Reading the plate and decoding its pixels are separate steps, so each frame is
            // decoded as well.
            for (std::size_t frame = 0; frame < plate->slices.size(); ++frame)
                EXPECT_TRUE(plate->decodePixels(data, frame)) << "frame " << frame;
        } else if (extension == ".drops" || extension == ".motion") {
            const std::string json = contents(entry.path());
            const auto timing = MeshTiming::decode(json);
            ASSERT_TRUE(timing);
            // The track file shares its stem with its mesh: waves.drops belongs to waves.bin in
            // the same folder. The timing is then checked against that mesh's index count.
            const auto mesh = BlenderMeshData::read(fs::path(entry.path()).replace_extension(".bin"));
            ASSERT_TRUE(mesh);
            EXPECT_TRUE(timing->covers(mesh->indexCount));
        } else {
            ADD_FAILURE() << "differs from the test collection's file";
        }
    }
    // The same files as the test collection, with the pack's own programs in place of the family's
    // (their own test draws them).
    std::set<std::string> expected;
    // The expected names are the test collection's without its programs, plus the release's own
    // programs. Comparing whole sets finds a missing file as well as an extra one, though program
    // names can't differ here.
    for (const auto& entry : fs::recursive_directory_iterator(kTestCollection))
        if (entry.is_regular_file() && !fs::relative(entry.path(), kTestCollection).string().starts_with("Programs/"))
            expected.insert(fs::relative(entry.path(), kTestCollection).string());
    for (const auto& entry : fs::recursive_directory_iterator(kRelease))
        if (entry.is_regular_file() && fs::relative(entry.path(), kRelease).string().starts_with("Programs/"))
            expected.insert(fs::relative(entry.path(), kRelease).string());
    EXPECT_EQ(names, expected);
}

TEST(ReleaseCollectionTest, StaysWithinTheBudget) {
    std::uintmax_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kRelease))
        if (entry.is_regular_file()) total += entry.file_size();
    // The limit is 64 times 2 to the 20th, or 67108864 bytes, summed over the files in all
    // subfolders.
    EXPECT_LE(total, 64u << 20);
    // This walk doesn't enter subfolders, so the width limit applies to plates at the top of the
    // collection.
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
    // Inside the fixture this name means the fixture's member, which hides the function of the
    // same name above.
    const auto& shaders = library;
    CatalogEffect effect(device, shaders, gpu::PixelFormat::BGRA8Unorm, kRelease);
    EXPECT_EQ(effect.pipelines().size(), 66u);

    // Declared before the engine, so it is destroyed after the engine that was given a folder
    // inside it.
    test::TempDir home;
    const fs::path resources = home.path() / "catalog";
    fs::create_directories(resources);
    // The snapshot gets a folder of its own holding a copy of the built-in files, while the
    // collection is still read from the release folder.
    fs::copy(platform::applicationResources() / "Included", resources / "Included", fs::copy_options::recursive);
    CatalogRelease release;
    release.revision = 1;
    EffectEngine engine(device, kRelease, nullptr, CatalogSnapshot(release, resources), effects::catalogRenderers());
    const auto modes = engine.installedModes();
    ASSERT_TRUE(modes);
    EXPECT_EQ(modes->size(), 73u);
    // The count alone would accept one mode in place of another, so each fold style is looked up
    // too.
    for (const auto& style : FoldStyle::allCases()) EXPECT_TRUE(modes->contains(EffectMode(style))) << style.rawValue();
}

}  // namespace
}  // namespace snoozle
