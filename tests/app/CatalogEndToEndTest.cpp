// The controller's catalog refresh with the real catalog service (fetch, pack install, engines on
// lavapipe, "active.json") against the backend in the namespace that tests/support/backend-namespace
// makes; everything else outside the controller is a fake.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/LiveCatalogService.h"
#include "catalog/CollectionPack.h"
#include "catalog/LiveCatalog.h"
#include "tests/app/AppControllerFakes.h"
#include "tests/catalog/DeliveryTestRun.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;

std::string packZip() { return test::zipBytes(test::collectionEntries()); }

// The built "Included/" files, and a file that makes each archive's hash its own.
std::vector<std::string> catalogPieces(const std::string& tag) {
    auto entries = test::includedEntries();
    entries.push_back({"Included/tag.txt", tag});
    return {test::zipBytes(entries)};
}

int requestsFor(const std::string& path) { return static_cast<int>(test::queries(path).size()); }

class CatalogEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::inBackendRun()) GTEST_SKIP() << "runs inside tests/support/backend-namespace";
        test::useRunBackend();
        test::publishPack("1", packZip(), 8 << 20);
        first = test::publishCatalog(2, catalogPieces("2"));

        h.bundleIdentifier = "com.grelm.snoozle";
        h.catalog = LiveCatalog::active();  // none: the test resources hold no seed
        auto services = h.services();
        services.catalog = std::make_shared<LiveCatalogService>();
        services.catalogLog = [this](const std::string& line) { log.push_back(line); };
        h.controller = std::make_unique<AppController>(false, std::move(services));
        h.controller->applicationDidFinishLaunching();
        h.workers.runAll();  // the launch pack install
        c = h.controller.get();
    }

    void refresh() {
        c->refreshCatalog();
        h.workers.runAll();
    }

    std::int64_t activeRevision() const {
        const auto active = LiveCatalog::active();
        return active ? active->release().revision : 0;
    }

    std::string activeFile() const { return test::readFile(LiveCatalog::root() / "active.json"); }

    test::ControllerHarness h;
    AppController* c = nullptr;
    std::vector<std::string> log;
    test::PublishedCatalog first;
};

TEST_F(CatalogEndToEndTest, RefreshesActivateNewerCatalogs) {
    // The launch installed the configured pack version.
    EXPECT_TRUE(CollectionPack::installed(CollectionPack::root(), std::string("1")));
    EXPECT_EQ(test::queries("/v1/pack"), (std::vector<std::string>{"version=1", "version=1&chunk=0"}));
    ASSERT_EQ(h.preview->engines.size(), 1u);
    // Built with the catalog renderers over the installed test collection, it draws every style.
    const auto modes = h.preview->engines.back()->installedModes();
    ASSERT_TRUE(modes);
    EXPECT_EQ(modes->size(), FoldStyle::allCases().size());

    test::BackendControl::call("DELETE", "/log");
    refresh();
    EXPECT_TRUE(log.empty()) << log.front();
    EXPECT_EQ(activeRevision(), 2);
    EXPECT_EQ(activeFile(), first.envelope);
    ASSERT_TRUE(c->ui().catalog());
    EXPECT_EQ(c->ui().catalog()->release().revision, 2);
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

TEST_F(CatalogEndToEndTest, FailingRefreshesKeepTheOldCatalog) {
    refresh();
    ASSERT_EQ(activeRevision(), 2);
    const CatalogSnapshot before = *LiveCatalog::active();

    struct Case {
        const char* label;
        QJsonObject rule;
        std::string tag;          // the next release's archive
        std::string paidVersion;  // its pack
    } cases[] = {
        {"catalog answer 500", {{"endpoint", "catalog"}, {"status", 500}}, "2", "1"},
        {"a piece changed", {{"endpoint", "archive"}, {"bytes", QJsonArray{QJsonObject{{"op", "flip"}, {"offset", 10}}}}},
         "new", "1"},
        {"pack of the new version missing", {{"endpoint", "pack"}, {"status", 404}}, "2", "2"},
    };
    int revision = 3;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        log.clear();
        test::BackendControl::call("DELETE", "/rules");
        test::publishCatalog(revision++, catalogPieces(k.tag), [](nlohmann::json&) {}, k.paidVersion);
        test::BackendControl::rule(k.rule);
        refresh();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind("Catalog refresh: ", 0), 0u) << log[0];
        EXPECT_EQ(activeRevision(), 2);
        EXPECT_EQ(activeFile(), first.envelope);
        EXPECT_EQ(c->ui().catalog()->release().revision, 2);
        EXPECT_EQ(h.preview->engines.size(), 2u);
        EXPECT_FALSE(c->hasPendingCatalog());
    }
    EXPECT_EQ(LiveCatalog::active()->resources(), before.resources());
}

TEST_F(CatalogEndToEndTest, AnActiveFileThatCannotBeReplacedKeepsTheOldCatalog) {
    refresh();
    ASSERT_EQ(activeRevision(), 2);
    // The file under a read-only bind mount of itself: nothing can be renamed over it.
    const fs::path file = LiveCatalog::root() / "active.json";
    ASSERT_EQ(::mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(::mount(nullptr, file.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);

    test::publishCatalog(3, catalogPieces("2"));
    refresh();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("Activate catalog: ", 0), 0u) << log[0];
    EXPECT_EQ(activeRevision(), 2);
    EXPECT_EQ(c->ui().catalog()->release().revision, 2);
    EXPECT_EQ(activeFile(), first.envelope);
    EXPECT_FALSE(c->hasPendingCatalog());
    ::umount(file.c_str());
}

}  // namespace
}  // namespace snoozle
