// The controller's catalog refresh with the real catalog service (fetch, pack install, engines on
// lavapipe, "active.json") against the backend in the namespace that tests/support/backend-namespace
// makes; everything else outside the controller is a fake.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/LiveCatalogService.h"
#include "catalog/CollectionPack.h"
#include "catalog/DeliveryFiles.h"
#include "catalog/LiveCatalog.h"
#include "tests/app/AppControllerFakes.h"
#include "tests/catalog/DeliveryTestRun.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string packZip() { return test::zipBytes(test::collectionEntries()); }

// The built "Included/" files, and a file that makes each archive's hash its own.
std::vector<std::string> catalogPieces(const std::string& tag) {
    auto entries = test::includedEntries();
    // The tag decides the archive's hash. A repeated tag gives the same archive again, which is
    // how revision 3 below is served from the cache, and a new tag such as "cut" forces a
    // download.
    entries.push_back({"Included/tag.txt", tag});
    return {test::zipBytes(entries)};
}

// Counts the logged requests for one path. The count runs since the last "DELETE /log", so a test
// clears the log just before the step it measures. The cast lets the result be compared with plain
// int literals.
int requestsFor(const std::string& path) { return static_cast<int>(test::queries(path).size()); }

// Each test starts from a launched controller with pack 1 installed and revision 2 published but
// not yet taken. Work runs only when the harness's workers are drained, so a test decides when a
// launch or refresh happens and can check the outcome on the next line.
class CatalogEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::inBackendRun()) GTEST_SKIP() << "runs inside tests/support/backend-namespace";
        test::useRunBackend();
        // The pack has to be on the server before the launch below, because the launch installs
        // it.
        test::publishPack("1", packZip(), 8 << 20);
        // Kept so that tests can compare "active.json" with this exact envelope. The first
        // refresh() is what activates it.
        first = test::publishCatalog(2, catalogPieces("2"));

        h.bundleIdentifier = "com.grelm.snoozle";
        h.catalog = LiveCatalog::active();  // none: the test resources hold no seed
        auto services = h.services();
        // The catalog service and the log sink are replaced before the services move into the
        // controller; after the move, changes here would not reach it.
        services.catalog = std::make_shared<LiveCatalogService>();
        services.catalogLog = [this](const std::string& line) { log.push_back(line); };
        h.controller = std::make_unique<AppController>(false, std::move(services));
        h.controller->applicationDidFinishLaunching();
        h.workers.runAll();  // the launch pack install
        c = h.controller.get();
    }

    // Draining the workers right after the request makes the refresh complete before this returns,
    // so callers need no waiting or polling.
    void refresh() {
        c->refreshCatalog();
        h.workers.runAll();
    }

    // Gives 0 when no catalog is active, which cannot be confused with a published revision, since
    // those start at 2 here. This reads the store; the tests check the controller's own view
    // separately through ui().catalog().
    std::int64_t activeRevision() const {
        const auto active = LiveCatalog::active();
        return active ? active->release().revision : 0;
    }

    std::string activeFile() const { return test::readFile(LiveCatalog::root() / "active.json"); }

    test::ControllerHarness h;
    // Not owned: points into h.controller, and stays null when SetUp skips.
    AppController* c = nullptr;
    // Holds the lines the controller logs about catalogs. A successful refresh leaves it empty and
    // a failed one adds exactly one line.
    std::vector<std::string> log;
    test::PublishedCatalog first;
};

TEST_F(CatalogEndToEndTest, RefreshesActivateNewerCatalogs) {
    // The launch installed the configured pack version.
    EXPECT_TRUE(CollectionPack::installed(CollectionPack::root(), std::string("1")));
    // The install asks for the version first and then for its single chunk. Comparing the whole
    // list also shows that nothing was requested twice.
    EXPECT_EQ(test::queries("/v1/pack"), (std::vector<std::string>{"version=1", "version=1&chunk=0"}));
    // Must stop the test on failure, because back() below needs an engine to exist.
    ASSERT_EQ(h.preview->engines.size(), 1u);
    // Built with the catalog renderers over the installed test collection, it draws every style.
    const auto modes = h.preview->engines.back()->installedModes();
    ASSERT_TRUE(modes);
    EXPECT_EQ(modes->size(), FoldStyle::allCases().size());

    // Drops the launch's requests, so the counts below belong to the refresh alone.
    test::BackendControl::call("DELETE", "/log");
    refresh();
    // log.front() is evaluated only if the expectation fails, that is, when the log has a line, so
    // an empty log is no problem here.
    EXPECT_TRUE(log.empty()) << log.front();
    EXPECT_EQ(activeRevision(), 2);
    EXPECT_EQ(activeFile(), first.envelope);
    ASSERT_TRUE(c->ui().catalog());
    EXPECT_EQ(c->ui().catalog()->release().revision, 2);
    // One engine from the launch and one built for the new catalog.
    EXPECT_EQ(h.preview->engines.size(), 2u);
    EXPECT_EQ(requestsFor("/v1/catalog"), 1);
    EXPECT_EQ(requestsFor("/v1/catalog/archive"), 1);
    EXPECT_EQ(requestsFor("/v1/pack"), 0);  // installed already

    // A newer one whose archive is cached already: no piece is asked for.
    const auto third = test::publishCatalog(3, catalogPieces("2"));
    test::BackendControl::call("DELETE", "/log");
    refresh();
    EXPECT_EQ(activeRevision(), 3);
    EXPECT_EQ(activeFile(), third.envelope);
    EXPECT_EQ(requestsFor("/v1/catalog"), 1);
    EXPECT_EQ(requestsFor("/v1/catalog/archive"), 0);

    // Nothing newer.
    refresh();
    EXPECT_EQ(activeRevision(), 3);
    EXPECT_TRUE(log.empty());
}

// The failing rows of the backend and the catalog store, each replayed through a refresh.
TEST_F(CatalogEndToEndTest, FailingRefreshesKeepTheOldCatalog) {
    // Shorter than the delay in the two "held past the time-out" cases, so those end by time-out
    // and not by a late answer.
    delivery::setRequestTimeoutForTesting(1500ms);
    refresh();
    ASSERT_EQ(activeRevision(), 2);
    // A copy of the snapshot, so the comparison after the loop does not depend on what the store
    // holds by then. The assertion above ensures there is one to copy.
    const CatalogSnapshot before = *LiveCatalog::active();
    const EffectMode selected = c->ui().selectedMode();
    const std::size_t engines = h.preview->engines.size();

    // Replacement bodies travel inside a JSON rule, so raw bytes are encoded first.
    const auto b64 = [](const std::string& bytes) { return QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64()); };
    const auto bytes = [](QJsonObject edit) { return QJsonArray{edit}; };
    const auto archive = [](const std::vector<test::ZipEntry>& entries) { return std::vector<std::string>{test::zipBytes(entries)}; };
    // Same contents as catalogPieces(), but still unzipped, so a case can add or remove entries
    // before packing them.
    const auto included = [](const std::string& tag) {
        auto entries = test::includedEntries();
        entries.push_back({"Included/tag.txt", tag});
        return entries;
    };
    const auto packWithout = [](const std::string& name) {
        auto entries = test::collectionEntries();
        std::erase_if(entries, [&](const test::ZipEntry& e) { return e.name == name; });
        return test::zipBytes(entries);
    };
    // Starts above the active revision 2 and rises with each publication: the first case offers 3,
    // the next 4. Every case therefore offers something newer, and a refusal cannot be mistaken
    // for "nothing newer".
    int revision = 3;
    // Pack "1" is installed since the launch, so only cases that name another version reach the
    // pack download.
    const auto publish = [&](const std::vector<std::string>& pieces, const std::string& pack = "1") {
        return test::publishCatalog(revision++, pieces, [](nlohmann::json&) {}, pack);
    };
    // Publishes a proper revision and then signs its manifest again with the given key, so that
    // the signature is what is wrong.
    const auto signedBy = [&](const test::SigningKey& key) {
        const auto published = publish(catalogPieces("2"));
        return test::envelope(key, published.manifest.dump());
    };
    const test::SigningKey stranger;

    struct Case {
        const char* label;
        std::function<void()> arrange;
    } cases[] = {
        // The catalog answer.
        {"catalog answer 500", [&] { publish(catalogPieces("2")); test::BackendControl::rule({{"endpoint", "catalog"}, {"status", 500}}); }},
        {"catalog answer 404", [&] { publish(catalogPieces("2")); test::BackendControl::rule({{"endpoint", "catalog"}, {"status", 404}}); }},
        {"catalog answer 302",
         [&] {
             publish(catalogPieces("2"));
             test::BackendControl::rule({{"endpoint", "catalog"}, {"status", 302},
                                         {"headers", QJsonObject{{"Location", "https://backend.test/v1/catalog?abi=1"}}}});
         }},
        {"catalog signed by another key",
         [&] {
             // signedBy() publishes first; the rule then swaps only the body of the server's
             // answer.
             const auto body = signedBy(stranger);
             test::BackendControl::rule({{"endpoint", "catalog"}, {"bytes", bytes({{"op", "replace"}, {"base64", b64(body)}})}});
         }},
        {"catalog garbage",
         [&] {
             publish(catalogPieces("2"));
             test::BackendControl::rule({{"endpoint", "catalog"}, {"bytes", bytes({{"op", "replace"}, {"base64", b64("garbage")}})}});
         }},
        {"catalog held past the time-out", [&] { publish(catalogPieces("2")); test::BackendControl::rule({{"endpoint", "catalog"}, {"delay", 4}}); }},
        {"certificate expired", [&] { publish(catalogPieces("2")); test::BackendControl::profile("expired"); }},
        {"certificate for another host", [&] { publish(catalogPieces("2")); test::BackendControl::profile("wrong-san"); }},
        // The archive pieces.
        {"a piece changed",
         [&] { publish(catalogPieces("new")); test::BackendControl::rule({{"endpoint", "archive"}, {"bytes", bytes({{"op", "flip"}, {"offset", 10}})}}); }},
        {"a piece truncated",
         [&] { publish(catalogPieces("cut")); test::BackendControl::rule({{"endpoint", "archive"}, {"bytes", bytes({{"op", "truncate"}, {"length", 100}})}}); }},
        {"a piece answered 404", [&] { publish(catalogPieces("gone")); test::BackendControl::rule({{"endpoint", "archive"}, {"status", 404}}); }},
        {"a piece reset mid-body", [&] { publish(catalogPieces("reset")); test::BackendControl::rule({{"endpoint", "archive"}, {"cut", 100}}); }},
        {"a piece held past the time-out", [&] { publish(catalogPieces("slow")); test::BackendControl::rule({{"endpoint", "archive"}, {"delay", 4}}); }},
        {"the whole hash wrong",
         [&] {
             // Calls publishCatalog directly because publish() passes an edit that does nothing.
             // The pieces stay as they are and only the digest in the manifest is replaced.
             test::publishCatalog(revision++, catalogPieces("hash"), [](nlohmann::json& m) { m["archive"]["sha256"] = std::string(64, 'e'); });
         }},
        // The archive's contents.
        {"zip-slip", [&] { auto e = included("slip"); e.push_back({"../../../outside", "x"}); publish(archive(e)); }},
        {"a symbolic link", [&] { auto e = included("link"); e.push_back({"Included/link", "/", S_IFLNK | 0777}); publish(archive(e)); }},
        {"a corrupt zip", [&] { publish({test::zipBytes(included("corrupt")).substr(0, 5000)}); }},
        {"no built-in shader library",
         [&] {
             auto e = included("nolibrary");
             std::erase_if(e, [](const test::ZipEntry& z) { return z.name == "Included/Included.metallib"; });
             publish(archive(e));
         }},
        // The collection pack of the new release.
        {"pack of the new version missing", [&] { publish(catalogPieces("2"), "2"); test::BackendControl::rule({{"endpoint", "pack"}, {"status", 404}}); }},
        {"pack chunk changed",
         [&] {
             // This pack is complete on the server and is changed on the way. The two cases after
             // it are the reverse: their packs arrive unchanged but lack a file. Each uses a
             // version of its own, so no installed pack can satisfy it.
             test::publishPack("3", packZip(), 8 << 20);
             publish(catalogPieces("2"), "3");
             test::BackendControl::rule({{"endpoint", "pack"}, {"chunk", 0}, {"bytes", bytes({{"op", "flip"}, {"offset", 10}})}});
         }},
        {"pack without its shader library", [&] { test::publishPack("4", packWithout("Collection.metallib"), 8 << 20); publish(catalogPieces("2"), "4"); }},
        {"pack without a shared texture", [&] { test::publishPack("5", packWithout("studio-flow.png"), 8 << 20); publish(catalogPieces("2"), "5"); }},
    };
    // All cases share one controller and one store, so each also shows that the failures before it
    // left nothing behind.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        log.clear();
        // Removes the previous case's rules and certificate profile; it has to come before
        // arrange(), which sets up this case's own.
        test::BackendControl::reset();
        k.arrange();
        refresh();
        ASSERT_EQ(log.size(), 1u);
        // rfind with position 0 can match only at the start, so this is a prefix test: 0 for a
        // match, npos otherwise.
        EXPECT_EQ(log[0].rfind("Catalog refresh: ", 0), 0u) << log[0];
        EXPECT_EQ(activeRevision(), 2);
        EXPECT_EQ(activeFile(), first.envelope);
        EXPECT_EQ(c->ui().catalog()->release().revision, 2);
        EXPECT_EQ(c->ui().selectedMode(), selected);
        EXPECT_EQ(h.preview->engines.size(), engines);
        EXPECT_FALSE(c->hasPendingCatalog());
    }
    EXPECT_EQ(LiveCatalog::active()->resources(), before.resources());
}

TEST_F(CatalogEndToEndTest, AnActiveFileThatCannotBeReplacedKeepsTheOldCatalog) {
    // Activates revision 2 first, so that "active.json" exists and can be mounted over itself.
    refresh();
    ASSERT_EQ(activeRevision(), 2);
    // The file under a read-only bind mount of itself: nothing can be renamed over it.
    const fs::path file = LiveCatalog::root() / "active.json";
    ASSERT_EQ(::mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr), 0);
    // A second call is needed because Linux ignores MS_RDONLY while a bind mount is being created;
    // only a remount makes it read-only.
    ASSERT_EQ(::mount(nullptr, file.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);

    // The archive and the pack are both present from revision 2, so the refresh gets as far as
    // replacing the file.
    test::publishCatalog(3, catalogPieces("2"));
    refresh();
    ASSERT_EQ(log.size(), 1u);
    // The prefix differs from the "Catalog refresh: " of the cases above, which shows that the
    // failure came from activation and not from the download.
    EXPECT_EQ(log[0].rfind("Activate catalog: ", 0), 0u) << log[0];
    EXPECT_EQ(activeRevision(), 2);
    EXPECT_EQ(c->ui().catalog()->release().revision, 2);
    EXPECT_EQ(activeFile(), first.envelope);
    EXPECT_FALSE(c->hasPendingCatalog());
    ::umount(file.c_str());
}

}  // namespace
}  // namespace snoozle
