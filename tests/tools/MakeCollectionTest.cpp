// The generated test collection: the same bytes on every run, and every file accepted by its reader.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "effects/CatalogProgram.h"
#include "effects/CrystalFerns.h"
#include "effects/RefinementScene.h"
#include "effects/WeatherPlate.h"
#include "gpu/Gpu.h"
#include "render/BlenderMesh.h"
#include "render/CurtainDrape.h"
#include "render/SlimeRig.h"
#include "tests/gpu/GpuTest.h"
#include "tests/support/TempDir.h"
#include "tools/collection/TestFamily.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
namespace family = collection::family;
const fs::path kCollection = SNOOZLE_TEST_COLLECTION;

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file of a folder, by relative path, with its bytes.
std::map<std::string, std::string> tree(const fs::path& folder) {
    // Keyed and sorted by relative path, so two trees compare equal whatever order the file system
    // lists them in. Folders themselves are not recorded, so an empty one goes unnoticed.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = contents(entry.path());
    return files;
}

// Returns the tool's exit code, or a negative number if it cannot start or crashes, so only 0
// means success.
int run(const fs::path& folder) {
    return QProcess::execute(SNOOZLE_MAKE_COLLECTION,
                             {"--shaders", SNOOZLE_TEST_FAMILY_LIBRARY, QString::fromStdString(folder.string())});
}

TEST(MakeCollectionTest, EveryRunWritesTheSameBytes) {
    test::TempDir temp;
    ASSERT_EQ(run(temp.path() / "a"), 0);
    ASSERT_EQ(run(temp.path() / "b"), 0);
    const auto a = tree(temp.path() / "a");
    const auto b = tree(temp.path() / "b");
    // Two empty trees would compare equal and prove nothing.
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b);
    // Names the files that differ. It walks only a, so a file present in b alone shows up only in
    // the comparison above.
    for (const auto& [name, bytes] : a) EXPECT_EQ(bytes, b.count(name) ? b.at(name) : "") << name;
    EXPECT_TRUE(a == tree(kCollection)) << "the build's collection differs from a fresh run";

    // A run over a folder it did not make leaves it alone.
    const fs::path other = temp.path() / "other";
    fs::create_directories(other);
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // tool runs.
    std::ofstream(other / "keep.txt") << "mine";
    // A tool that failed to start would also give a nonzero code; the two successful runs above
    // rule that out.
    EXPECT_NE(run(other), 0);
    EXPECT_TRUE(fs::exists(other / "keep.txt"));
}

// On the Vulkan device, with the collection's library as the fixture's library.
class CollectionFilesTest : public test::GpuTest {
protected:

    // The colour of the texel at (0, 0) of an 8-bit RGBA texture.
    std::array<int, 3> texel(const gpu::Texture& texture) {
        // One texel needs four bytes, which is also the row pitch passed below. Alpha is read but
        // not returned.
        uint8_t bytes[4] = {};
        EXPECT_TRUE(texture.getBytes(bytes, 4, gpu::Region::make2D(0, 0, 1, 1), 0));
        return {bytes[0], bytes[1], bytes[2]};
    }
    // The expected colour is derived from the name alone, so a file holding another file's picture
    // fails. The tolerance is in 8-bit steps per channel.
    void expectColor(const gpu::Texture& texture, const std::string& name, int tolerance = 0) {
        const auto expected = family::fileColor(name);
        const auto got = texel(texture);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], expected[c], tolerance) << name << " channel " << c;
    }
};

// Walks the top level of the collection, sends each file to the reader for its extension and
// tallies the extensions. The tally is compared at the end because the loop alone cannot notice a
// file that is absent.
TEST_F(CollectionFilesTest, EveryFilePassesItsReader) {
    ASSERT_TRUE(fs::exists(kCollection / "Collection.metallib"));
    EXPECT_FALSE(fs::exists(kCollection / "release.json"));

    ASSERT_TRUE(library);
    const auto names = library->functionNames();
    std::set<std::string> expectedNames;
    for (const auto& f : family::functions()) expectedNames.insert(f.name);
    // Compared as sets, so order does not matter, but a function missing on either side fails.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expectedNames);
    for (const char* name : {"craneVertex", "bloodV2Fragment", "crystalGlassComposite"})
        EXPECT_EQ(library->makeFunction(name)->variant(), family::variantOf(name)) << name;

    gpu::TextureLoader loader(device);
    std::map<std::string, int> kinds;
    std::set<std::string> blockKinds;
    for (const auto& entry : fs::directory_iterator(kCollection)) {
        const fs::path file = entry.path();
        const std::string name = file.filename().string(), extension = file.extension().string();
        SCOPED_TRACE(name);
        // Programs is the one folder allowed. Its contents are checked after the loop, and it
        // stays out of the tally.
        if (entry.is_directory()) {
            EXPECT_EQ(name, "Programs");
            continue;
        }
        ++kinds[extension];
        if (extension == ".png" || extension == ".jpg" || extension == ".ktx") {
            gpu::TextureLoader::Options options;
            options.generateMipmaps = true;
            const auto texture = loader.load(file, options);
            ASSERT_TRUE(texture);
            // JPEG is lossy, so its colour may be off by 2; PNG and KTX must match exactly.
            expectColor(*texture, name, extension == ".jpg" ? 2 : 0);
        } else if (extension == ".bin") {
            // A sidecar with the same stem decides how the mesh is read: with x.drops beside x.bin
            // the timing is "drops". If both sidecars existed, "motion" would win. Without one it
            // stays empty, and the mesh must then report no timing either.
            std::optional<std::string_view> timing;
            if (fs::exists(fs::path(file).replace_extension("drops"))) timing = "drops";
            if (fs::exists(fs::path(file).replace_extension("motion"))) timing = "motion";
            const auto mesh = BlenderMeshData::read(file, timing);
            ASSERT_TRUE(mesh);
            EXPECT_EQ(mesh->timing.has_value(), timing.has_value());
            const auto tint = family::unorm(family::fileColor(name));
            EXPECT_EQ(mesh->tint, (std::array<float, 4>{tint[0], tint[1], tint[2], 1}));
            EXPECT_TRUE(BlenderMesh::load(*device, file, timing));
        } else if (extension == ".drops" || extension == ".motion") {
            // The mesh branch finds sidecars by starting from the .bin, so one without its mesh
            // would otherwise never be read.
            EXPECT_TRUE(fs::exists(fs::path(file).replace_extension("bin")));
        } else if (extension == ".plate") {
            const auto plate = WeatherPlate::load(device, file);
            ASSERT_TRUE(plate);
            ASSERT_EQ(plate->frameCount(), 3u);
            // With three frames, position 0 must give frames 0 and 1, and position 0.5 frames 1
            // and 2. Each frame has its own colour, looked up as the file name, a colon and the
            // frame number.
            for (int frame = 0; frame < 2; ++frame) {
                const auto sample = plate->sample(float(frame) / 2, true);
                ASSERT_TRUE(sample);
                expectColor(*sample->first, name + ":" + std::to_string(frame), plate->photographic() ? 2 : 0);
                expectColor(*sample->second, name + ":" + std::to_string(frame + 1), plate->photographic() ? 2 : 0);
            }
            plate->waitForWorkers();
            // Collects the four-character block marker at byte 20 of plates that are not
            // photographic. substr throws if the file is shorter than 20 bytes.
            if (!plate->photographic()) blockKinds.insert(contents(file).substr(20, 4));
        } else if (extension == ".f32") {
            // Only the size is checked here; any name but garland-rows.f32 must have the second
            // size.
            EXPECT_EQ(fs::file_size(file), name == "garland-rows.f32" ? 133584u : 462720u);
        } else if (extension == ".frost") {
            EXPECT_TRUE(CrystalFerns::load(*device, file));
        } else if (extension == ".mdr") {
            EXPECT_TRUE(RefinementScene::load(*device, file));
        } else if (extension == ".drape") {
            EXPECT_TRUE(CurtainDrape::load(*device, file));
        } else if (extension == ".json") {
            EXPECT_TRUE(SlimePlayback::load(file));
        } else if (extension == ".metallib") {
            EXPECT_EQ(name, "Collection.metallib");
        } else {
            ADD_FAILURE() << "a file no reader takes";
        }
    }
    // These are the LZFSE block markers. Together the plates must show all four, so dropping the
    // only plate with one of them fails here.
    EXPECT_EQ(blockKinds, (std::set<std::string>{"bvx-", "bvxn", "bvx1", "bvx2"}));
    const std::map<std::string, int> expectedKinds = {
        {".png", 38}, {".jpg", 7}, {".ktx", 11}, {".bin", 19}, {".drops", 1}, {".motion", 1}, {".plate", 7},
        {".f32", 2}, {".frost", 1}, {".mdr", 1}, {".drape", 1}, {".json", 2}, {".metallib", 1}};
    // 92 files in all. Adding or removing a file in the collection means changing these counts
    // too.
    EXPECT_EQ(kinds, expectedKinds);

    // Each program folder builds over the collection's vertex function and loads its textures.
    for (const auto& program : family::programs()) {
        SCOPED_TRACE(program.stem);
        CatalogProgram built(device, kCollection / "Programs" / program.stem, library);
        built.prepare();
        const auto textures = built.textures();
        // Must stop the test on a mismatch, since the loop indexes both lists with the same i.
        ASSERT_EQ(textures.size(), program.textures.size());
        for (std::size_t i = 0; i < textures.size(); ++i)
            expectColor(*textures[i], program.textures[i], program.textures[i].ends_with(".jpg") ? 2 : 0);
    }
}

}  // namespace
}  // namespace snoozle
