/*
 * Checks which catalog is chosen at start-up and whether a render engine can be built from it. A
 * temporary bundle and root stand for the shipped resources and the downloaded copy; files signed
 * with one key are placed in them, and the restored snapshot is compared by revision and resource
 * folder. The later tests use the real application resources, so the override made for the
 * temporary bundle has to be undone first.
 */
#include <gtest/gtest.h>

#include "catalog/CatalogEngineCheck.h"
#include "catalog/CatalogError.h"
#include "catalog/LiveCatalog.h"
#include "platform/Paths.h"
#include "render/RendererError.h"
#include "tests/catalog/CatalogFixtures.h"
#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;

// A cached release with this hash shares the seed's archive, so it can use the bundle without a
// folder of its own.
const std::string seedSha(64, 'a');
const std::string otherSha(64, 'b');

// Member order matters: bundle and root are derived from dir, which must be constructed before
// them.
struct Store {
    test::TempDir dir;
    test::SigningKey key;
    fs::path bundle = dir.path() / "bundle";
    fs::path root = dir.path() / "root";

    // Read before the constructor body installs the override, so it holds the path the destructor
    // puts back.
    fs::path shipped = platform::applicationResources();

    Store() {
        test::writeFile(bundle / "Included/commerce.json", test::commerceJson(key));
        platform::setApplicationResourcesForTesting(bundle);
    }
    ~Store() { platform::setApplicationResourcesForTesting(shipped); }
    void seed(int revision) {
        test::writeFile(bundle / "Included/catalog-seed.json", test::envelope(key, test::catalogManifest(revision, seedSha)));
    }
    void cache(int revision, const std::string& sha, bool folder, bool tampered = false) {
        std::string bytes = test::envelope(key, test::catalogManifest(revision, sha));
        // Turns revision 9 into 8, still valid JSON and still newer than seed 7, so only the
        // broken signature can make the seed win.
        if (tampered) bytes[bytes.find("revision") + 11] ^= 1;  // the digit after revision\":
        test::writeFile(root / "active.json", bytes);
        if (folder) test::writeFile(root / sha / "Included/Included.metallib", "library");
    }
};

// The higher revision wins and a tie goes to the cached copy. A cached copy that fails its
// signature or lacks its archive folder gives way to the seed; without a configuration nothing is
// restored.
TEST(CatalogStoreTest, RestoresTheNewerOfSeedAndCachedCopy) {
    enum class From { none, seed, cacheInBundle, cacheFolder };
    const struct Case {
        const char* what;
        int seed;  // 0: no seed
        int cached;  // 0: no "active.json"
        const std::string* sha;
        bool folder;
        bool tampered;
        bool config;
        From expected;
        int revision;
    } cases[] = {
        {"seed only", 7, 0, nullptr, false, false, true, From::seed, 7},
        {"equal revisions, other archive", 7, 7, &otherSha, true, false, true, From::cacheFolder, 7},
        {"equal revisions, the seed's archive", 7, 7, &seedSha, false, false, true, From::cacheInBundle, 7},
        {"seed newer", 8, 7, &otherSha, true, false, true, From::seed, 8},
        {"cached newer", 7, 9, &otherSha, true, false, true, From::cacheFolder, 9},
        {"cached newer, folder gone", 7, 9, &otherSha, false, false, true, From::seed, 7},
        {"cached tampered", 7, 9, &otherSha, true, true, true, From::seed, 7},
        {"no seed, cached", 0, 9, &otherSha, true, false, true, From::cacheFolder, 9},
        {"no seed, cached folder gone", 0, 9, &otherSha, false, false, true, From::none, 0},
        {"no configuration", 7, 9, &otherSha, true, false, false, From::none, 0},
        {"nothing", 0, 0, nullptr, false, false, true, From::none, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory and key for each case, so no files carry over.
        Store store;
        if (c.seed) store.seed(c.seed);
        // sha is null only in rows where cached is 0, so it is not dereferenced there.
        if (c.cached) store.cache(c.cached, *c.sha, c.folder, c.tampered);
        if (!c.config) fs::remove(store.bundle / "Included/commerce.json");
        const auto snapshot = LiveCatalog::restored(store.root, store.bundle);
        if (c.expected == From::none) {
            EXPECT_FALSE(snapshot);
            continue;
        }
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->release().revision, c.revision);
        const fs::path folder = c.expected == From::cacheFolder ? store.root / *c.sha : store.bundle;
        EXPECT_EQ(snapshot->resources(), folder);
    }
}

// Holds only while nothing earlier in the process has called replaceActive, since active() would
// then return that snapshot.
TEST(CatalogStoreTest, FirstAccessRestoresTheShippedSeed) {
    const auto snapshot = LiveCatalog::active();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->resources(), platform::applicationResources());
    std::vector<std::string> modes;
    for (const auto& mode : snapshot->modes()) modes.push_back(mode.rawValue());
    EXPECT_EQ(modes, (std::vector<std::string>{"Duo", "Origami", "Curtains", "fx.lanterns", "fx.confetti"}));
    EXPECT_EQ(LiveCatalog::root(), platform::applicationSupport() / "SandboxCatalog");
}

TEST(CatalogStoreTest, ValidateBuildsAnEngineFromTheFolderAlone) {
    const auto shipped = LiveCatalog::active();
    ASSERT_TRUE(shipped);
    EXPECT_NO_THROW(LiveCatalog::validate(*shipped));

    test::TempDir empty;
    // Same release, different folder: a failure here shows that the engine's files come from the
    // snapshot's own folder.
    const CatalogSnapshot missing(shipped->release(), empty.path());
    EXPECT_ANY_THROW(LiveCatalog::validate(missing));
    try {
        LiveCatalog::validate(missing);
    } catch (const RendererError&) {
        ADD_FAILURE() << "a missing library is not a missing device";
    } catch (...) {
    }

    // Simulates a machine without a graphics device, which must be reported as RendererError,
    // unlike a missing library.
    CatalogEngineCheck::setDeviceForTesting([] { return nullptr; });
    EXPECT_THROW(LiveCatalog::validate(*shipped), RendererError);
    try {
        CatalogEngineCheck::pack(empty.path(), shipped);
        ADD_FAILURE() << "no error";
    } catch (const CatalogError& error) {
        EXPECT_EQ(error.kind(), CatalogError::Kind::pack);
        EXPECT_EQ(error.message(), PackError::cannotOpen);
    }
    // Removes the null device, which would otherwise affect later tests in the process.
    CatalogEngineCheck::setDeviceForTesting({});
}

}  // namespace
}  // namespace snoozle
