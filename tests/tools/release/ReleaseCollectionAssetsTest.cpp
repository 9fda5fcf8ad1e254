// The release collection carries the generated meshes and plates in place of the test family's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "tools/collection/release/ReleaseMeshes.h"
#include "tools/collection/release/ReleasePlates.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;

collection::Bytes contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return collection::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ReleaseCollectionAssets, TheMeshAndPlateFilesAreTheGeneratedOnes) {
    const fs::path release = SNOOZLE_RELEASE_COLLECTION_DIR;
    const fs::path test = SNOOZLE_TEST_COLLECTION;
    for (const auto& generated : {collection::release::releaseMeshes(), collection::release::releasePlates()}) {
        for (const auto& [name, bytes] : generated) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(fs::exists(release / name));
            EXPECT_TRUE(contents(release / name) == bytes);
            // The test collection keeps its own small placeholder.
            EXPECT_TRUE(contents(test / name) != bytes);
        }
    }
}

}  // namespace
}  // namespace snoozle
