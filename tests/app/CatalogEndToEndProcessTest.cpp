// The real application in the backend namespace: its resources overlaid by a bind mount (the run's
// configuration and pins, a seed, a release bundle identifier), the run's authority as the system's only one.
// It starts on the seed, takes revision 2 with its pack, a pushed revision 3 refreshes it, and killed
// while the pack of revision 4 is held it restarts on revision 3.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/catalog/DeliveryTestRun.h"
#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(200ms);
    }
    return done();
}

class CatalogEndToEndProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::inBackendRun()) GTEST_SKIP() << "runs inside tests/support/backend-namespace";
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
        const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
        executable = bin / "snoozle";
        const fs::path shipped = fs::canonical(bin / ".." / "share" / "snoozle");

        // The overlay: the built resources with the run's configuration, pins, a seed and identifier.
        const fs::path overlay = home.path() / "resources";
        fs::copy(shipped, overlay, fs::copy_options::recursive);
        const fs::path run = test::runFolder("SNOOZLE_TEST_RESOURCES");
        fs::copy_file(run / "Included/commerce.json", overlay / "Included/commerce.json",
                      fs::copy_options::overwrite_existing);
        fs::create_directories(overlay / "Included/Pins/backend.test");
        fs::copy_file(test::pkiFile("intermediate.cer"), overlay / "Included/Pins/backend.test/intermediate.cer");
        const std::string seedManifest = test::catalogManifest(1, std::string(64, 'a'));
        test::writeFile(overlay / "Included/catalog-seed.json", test::envelope(test::runKey(), seedManifest));
        nlohmann::json info = nlohmann::json::parse(test::readFile(overlay / "Info.json"));
        info["CFBundleIdentifier"] = "com.grelm.snoozle";
        test::writeFile(overlay / "Info.json", info.dump());
        ASSERT_EQ(::mount(overlay.c_str(), shipped.c_str(), nullptr, MS_BIND, nullptr), 0);

        // The run's authority as the only system one (with its hash link for on-demand lookup).
        const fs::path certs = home.path() / "certs";
        fs::create_directories(certs);
        fs::copy_file(test::pkiFile("root.crt"), certs / "snoozle-test-root.pem");
        QProcess hash;
        hash.start("openssl", {"x509", "-hash", "-noout", "-in", QString::fromStdString((certs / "snoozle-test-root.pem").string())});
        ASSERT_TRUE(hash.waitForFinished(10000));
        const std::string name = QString::fromLatin1(hash.readAllStandardOutput()).trimmed().toStdString() + ".0";
        fs::create_symlink("snoozle-test-root.pem", certs / name);
        fs::copy_file(certs / "snoozle-test-root.pem", certs / "ca-certificates.crt");
        ASSERT_EQ(::mount(certs.c_str(), "/etc/ssl/certs", nullptr, MS_BIND, nullptr), 0);

        test::BackendControl::reset();
        test::publishPack("1", test::zipBytes(test::collectionEntries()), 8 << 20);
        overlay_ = overlay;
        pieces = archive("2");
        second = test::publishCatalog(2, pieces);

        for (const char* sub : {"config", "data", "runtime"}) fs::create_directories(home.path() / sub);
        fs::permissions(home.path() / "runtime", fs::perms::owner_all);
    }

    void TearDown() override {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    void start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home.path() / "config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home.path() / "data").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((home.path() / "runtime").string()));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("SNOOZLE_TEST_RUNNER");  // usage statistics on
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QString::fromStdString(executable.string()), {});
        ASSERT_TRUE(app.waitForStarted(10000));
    }

    // The catalog archive of the overlay's "Included/" files, made unique by `tag`.
    std::vector<std::string> archive(const std::string& tag) const {
        std::vector<test::ZipEntry> entries;
        for (const auto& file : fs::recursive_directory_iterator(overlay_ / "Included")) {
            const std::string rel = fs::relative(file.path(), overlay_).string();
            if (!file.is_regular_file() || rel.rfind("Included/Pins", 0) == 0 || rel == "Included/commerce.json" ||
                rel == "Included/catalog-seed.json") {
                continue;
            }
            entries.push_back({rel, test::readFile(file.path())});
        }
        entries.push_back({"Included/tag.txt", tag});
        return {test::zipBytes(entries)};
    }

    std::string activeFile() const {
        return test::readFile(home.path() / "data/Snoozle/SandboxCatalog/active.json");
    }

    test::TempDir home;
    fs::path overlay_;
    fs::path executable;
    std::vector<std::string> pieces;
    test::PublishedCatalog second;
    QProcess app;
};

TEST_F(CatalogEndToEndProcessTest, KeepsItsCatalogCurrentAndSurvivesAKill) {
    start();
    ASSERT_TRUE(waitFor([&] { return activeFile() == second.envelope; }, 90s)) << "revision 2 never activated";
    EXPECT_TRUE(fs::exists(home.path() / "data/Snoozle/SandboxCollection/1/release.json"));
    EXPECT_EQ(test::queries("/v1/catalog/archive").size(), 1u);

    // The push of 3 refreshes once: one "v1/catalog", and no piece of the archive cached already.
    test::BackendControl::call("DELETE", "/log");
    const auto third = test::publishCatalog(3, pieces);
    EXPECT_TRUE(waitFor([&] { return activeFile() == third.envelope; }, 60s)) << "the push of 3 did not refresh";
    EXPECT_EQ(test::queries("/v1/catalog").size(), 1u);
    EXPECT_TRUE(test::queries("/v1/catalog/archive").empty());

    // Usage statistics: the first upload 20 s after launch, taken by the server's schema check.
    EXPECT_TRUE(waitFor([] { return !test::BackendControl::call("GET", "/usage").toArray().isEmpty(); }, 60s));
    EXPECT_EQ(app.state(), QProcess::Running);

    // Revision 4 with a new archive and pack: killed while the server holds the pack, its archive
    // already in the cache folder.
    auto packTwo = test::collectionEntries();
    packTwo.push_back({"tag.txt", "2"});
    test::publishPack("2", test::zipBytes(packTwo), 8 << 20);
    test::BackendControl::rule({{"endpoint", "pack"}, {"version", "2"}, {"hold", "pack"}});
    const auto fourth = test::publishCatalog(4, archive("4"), [](nlohmann::json&) {}, "2");
    const std::string sha = fourth.manifest["archive"]["sha256"];
    ASSERT_TRUE(waitFor([&] {
        return fs::exists(home.path() / "data/Snoozle/SandboxCatalog" / sha) &&
               !test::queries("/v1/pack").empty() && test::queries("/v1/pack").back().rfind("version=2", 0) == 0;
    }, 60s));
    app.kill();
    app.waitForFinished(5000);
    EXPECT_EQ(activeFile(), third.envelope);

    test::BackendControl::call("DELETE", "/log");
    start();
    ASSERT_TRUE(waitFor([] { return !test::queries("/v1/catalog").empty(); }, 60s));
    // The restarted application asks for what is newer than the revision it restored.
    std::string asked;
    for (const auto& request : test::BackendControl::requests()) {
        const QJsonObject object = request.toObject();
        if (object.value("path").toString() != "/v1/catalog") continue;
        for (const auto& header : object.value("headers").toArray()) {
            if (header.toArray()[0].toString().toLower() == "if-none-match") asked = header.toArray()[1].toString().toStdString();
        }
        break;
    }
    EXPECT_EQ(asked, "\"3\"");
    EXPECT_EQ(activeFile(), third.envelope);
    test::BackendControl::release("pack");
}

}  // namespace
}  // namespace snoozle
