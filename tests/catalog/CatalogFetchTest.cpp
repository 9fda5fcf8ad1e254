/*
 * Runs LiveCatalog::fetch against the test backend and checks its result, the requests it made and
 * what it left on disk. A test publishes an archive cut into pieces, may arrange a fault through
 * BackendControl, and calls outcome(), which turns a return or an exception into a short word and
 * stores a returned catalog in `result`. The backend's log then shows which pieces were asked for.
 * Table cases use a new root each, so an archive cached by one cannot spare the next its download.
 * Two tests hold a piece at the backend and fetch on a second thread, to act at a known point of
 * the download.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include <sys/mount.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "catalog/DeliveryFiles.h"
#include "catalog/LiveCatalog.h"
#include "tests/catalog/DeliveryTestRun.h"
#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// 8388608 bytes. ManifestFaults uses a piece one byte larger.
constexpr size_t pieceSize = 8 * 1024 * 1024;

// The built "Included/" files and a filler, so the archive takes three pieces.
std::vector<test::ZipEntry> catalogEntries() {
    auto entries = test::includedEntries();
    // 17 MiB is more than two pieces of 8 MiB, so the filler alone reaches into a third.
    entries.push_back({"Included/filler.bin", std::string(17 << 20, 'f')});
    return entries;
}

class CatalogFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::inBackendRun()) GTEST_SKIP() << "runs inside tests/support/backend-namespace";
        test::useRunBackend();
        archive = test::zipBytes(catalogEntries());
        pieces = test::cut(archive, pieceSize);
        // The tests put faults on chunk 1 and expect a piece before it and one after it.
        ASSERT_GE(pieces.size(), 3u);
    }

    // A fresh catalog folder for each attempt.
    fs::path freshRoot() { return roots.path() / std::to_string(++rootCount) / "SandboxCatalog"; }
    fs::path bundle() const { return test::runFolder("SNOOZLE_TEST_RESOURCES"); }

    // "none", "ok" or the error's kind.
    std::string outcome(int64_t after, const fs::path& root, std::stop_token stop = {}) {
        try {
            // When fetch throws, this assignment does not happen and `result` keeps its earlier
            // value, so read it only after "ok".
            result = LiveCatalog::fetch(after, root, bundle(), stop);
            return result ? "ok" : "none";
        } catch (...) {
            return test::kindOf(std::current_exception());
        }
    }

    // What a failed fetch must leave: no cache folder, no temporary folder, no link anywhere.
    void expectNothingLeft(const fs::path& root, const std::string& sha) {
        EXPECT_FALSE(fs::exists(root / sha));
        EXPECT_TRUE(test::temporaryFolders(root).empty());
        // A fetch may fail before it makes the root, and the iterator below throws on a missing
        // folder.
        if (!fs::exists(root)) return;
        for (const auto& entry : fs::recursive_directory_iterator(root)) EXPECT_FALSE(entry.is_symlink()) << entry.path();
    }

    std::string archive;
    std::vector<std::string> pieces;
    std::optional<LiveCatalog::Prepared> result;
    test::TempDir roots;
    int rootCount = 0;
};

// Must match the logged query text exactly, parameter order included, because the tests compare
// strings.
std::string pieceQuery(const std::string& sha, int chunk) { return "sha=" + sha + "&chunk=" + std::to_string(chunk); }

TEST_F(CatalogFetchTest, DownloadsVerifiesUnpacksAndKeepsTheArchive) {
    const auto published = test::publishCatalog(2, pieces);
    const std::string sha = test::sha(archive);
    const fs::path root = freshRoot();

    // An assertion, not an expectation: the lines below dereference `result`.
    ASSERT_EQ(outcome(0, root), "ok");
    EXPECT_EQ(result->envelope, published.envelope);
    EXPECT_EQ(result->snapshot.resources(), root / sha);
    EXPECT_EQ(result->snapshot.release().revision, 2);
    EXPECT_TRUE(fs::exists(root / sha / "Included/Included.metallib"));
    EXPECT_TRUE(test::temporaryFolders(root).empty());
    std::vector<std::string> expected;
    for (size_t i = 0; i < pieces.size(); ++i) expected.push_back(pieceQuery(sha, int(i)));
    // Comparing the whole list checks that each piece is asked for once and in order.
    EXPECT_EQ(test::queries("/v1/catalog/archive"), expected);

    const auto requests = test::BackendControl::requests();
    const QJsonObject first = requests.first().toObject();
    EXPECT_EQ(first.value("query").toString(), "abi=1");
    bool header = false;
    for (const auto& pair : first.value("headers").toArray()) {
        // Header names are case-insensitive in HTTP, so the name is lowered before the comparison.
        if (pair.toArray().at(0).toString().toLower() == "if-none-match") {
            header = true;
            // The revision passed as `after` travels as a quoted entity tag: 0 becomes "0" with
            // its quotes.
            EXPECT_EQ(pair.toArray().at(1).toString(), "\"0\"");
        }
    }
    EXPECT_TRUE(header);

    // The archive is there now: a second fetch asks for the catalog only.
    test::BackendControl::call("DELETE", "/log");
    ASSERT_EQ(outcome(0, root), "ok");
    EXPECT_EQ(result->snapshot.resources(), root / sha);
    EXPECT_TRUE(test::queries("/v1/catalog/archive").empty());

    EXPECT_EQ(outcome(2, root), "none");  // the backend answers 304
}

TEST_F(CatalogFetchTest, CatalogAnswerFaults) {
    const auto published = test::publishCatalog(2, pieces);
    const std::string manifest = published.manifest.dump();
    const auto b64 = [](const std::string& bytes) { return QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64()); };
    // A rule that swaps the whole body of the catalog answer; base64 carries it inside the JSON.
    const auto replace = [&](const std::string& body) {
        return QJsonObject{{"endpoint", "catalog"}, {"bytes", QJsonArray{QJsonObject{{"op", "replace"}, {"base64", b64(body)}}}}};
    };
    const test::SigningKey other;
    // The signature covers the manifest plus one space. Putting the plain manifest back leaves
    // valid JSON with the same meaning, so only the signature check can refuse it.
    json tampered = json::parse(test::envelope(test::runKey(), manifest + " "));
    tampered["manifest"] = manifest;  // the signature is over other text
    // The 302 points back at the catalog itself, so following it would succeed; the error shows
    // that it is not followed. In the "answered 200" case the backend claims revision 3 while the
    // envelope says 2, so the client must compare the signed revision with `after` itself and
    // answer "none".
    const struct Case {
        const char* what;
        std::function<void()> arrange;
        int64_t after;
        const char* expected;
    } cases[] = {
        {"bad signature", [&] { test::BackendControl::rule(replace(tampered.dump())); }, 0, "corrupt-file"},
        {"wrong signer", [&] { test::BackendControl::rule(replace(test::envelope(other, manifest))); }, 0, "corrupt-file"},
        {"garbage", [&] { test::BackendControl::rule(replace("garbage")); }, 0, "decoding"},
        {"500", [] { test::BackendControl::rule({{"endpoint", "catalog"}, {"status", 500}}); }, 0, "bad-server-response"},
        {"404", [] { test::BackendControl::rule({{"endpoint", "catalog"}, {"status", 404}}); }, 0, "bad-server-response"},
        {"302",
         [] {
             test::BackendControl::rule({{"endpoint", "catalog"}, {"status", 302},
                                         {"headers", QJsonObject{{"Location", "https://backend.test/v1/catalog?abi=1"}}}});
         },
         0, "bad-server-response"},
        {"revision equal to after, answered 200",
         [&] { test::BackendControl::call("PUT", "/catalog", {{"revision", 3}, {"envelope", b64(published.envelope)}}); }, 2,
         "none"},
        {"revision below after", [] {}, 5, "none"},
        {"304", [] {}, 2, "none"},
        {"over 4 MiB",
         [&] {
             // Valid JSON still, with white space after it; last, as it stays the newest.
             test::writeFile(test::runFolder("SNOOZLE_TEST_RELEASES") / "catalog/3/envelope.json",
                             published.envelope + std::string(4 << 20, ' '));
         },
         0, "corrupt-file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Comes before arrange, as it drops the previous case's rule; the log check below also
        // relies on starting afresh.
        test::BackendControl::reset();
        c.arrange();
        const fs::path root = freshRoot();
        EXPECT_EQ(outcome(c.after, root), c.expected);
        // Without a usable newer catalog the fetch does not even create its root.
        EXPECT_FALSE(fs::exists(root));
        EXPECT_TRUE(test::queries("/v1/catalog/archive").empty());
    }
}

TEST_F(CatalogFetchTest, PieceFaultsStopTheDownload) {
    test::publishCatalog(2, pieces);
    const std::string sha = test::sha(archive);
    // Shorter than the 4 seconds the last case holds its answer, so that case ends by time-out and
    // the test stays quick.
    delivery::setRequestTimeoutForTesting(1500ms);
    // Limits a fault to chunk 1. Piece 0 has then arrived intact, and the failure happens with a
    // download under way that has to be cleaned up.
    const auto rule = [&](QJsonObject extra) {
        extra["endpoint"] = "archive";
        extra["chunk"] = 1;
        return extra;
    };
    // A complete answer with the wrong bytes or status counts as a corrupt file, even a 500, while
    // a broken or late connection is a transport error.
    const struct Case {
        const char* what;
        QJsonObject rule;
        const char* expected;
    } cases[] = {
        {"flipped byte", rule({{"bytes", QJsonArray{QJsonObject{{"op", "flip"}, {"offset", 1000}}}}}), "corrupt-file"},
        {"truncated", rule({{"bytes", QJsonArray{QJsonObject{{"op", "truncate"}, {"length", 1000}}}}}), "corrupt-file"},
        {"404", rule({{"status", 404}}), "corrupt-file"},
        {"500", rule({{"status", 500}}), "corrupt-file"},
        {"302", rule({{"status", 302}, {"headers", QJsonObject{{"Location", "https://backend.test/"}}}}), "corrupt-file"},
        {"reset mid-body", rule({{"cut", 1000}}), "transport"},
        {"held past the time-out", rule({{"delay", 4}}), "transport"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::BackendControl::reset();
        test::BackendControl::rule(c.rule);
        const fs::path root = freshRoot();
        EXPECT_EQ(outcome(0, root), c.expected);
        // Two requests exactly: the failed piece is not tried again, and the pieces after it are
        // not asked for.
        EXPECT_EQ(test::queries("/v1/catalog/archive"),
                  (std::vector<std::string>{pieceQuery(sha, 0), pieceQuery(sha, 1)}));
        expectNothingLeft(root, sha);
    }
}

TEST_F(CatalogFetchTest, ManifestFaults) {
    // One byte over 8 MiB. Its hash is right, so the size alone must cause the refusal.
    const std::string big(8388609, 'x');
    const struct Case {
        const char* what;
        std::vector<std::string> pieces;
        std::function<void(json&)> edit;
    } cases[] = {
        {"piece of 8388609 bytes with its hash", {big, "y"}, [](json&) {}},
        {"running total over bytes", pieces, [&](json& m) { m["archive"]["bytes"] = archive.size() - 1; }},
        {"total under bytes", pieces, [&](json& m) { m["archive"]["bytes"] = archive.size() + 1; }},
        {"whole hash wrong", pieces, [](json& m) { m["archive"]["sha256"] = std::string(64, 'e'); }},
    };
    // Releases stay in the folder from case to case and the backend serves the newest, so each
    // case needs a higher revision than the last.
    int revision = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto published = test::publishCatalog(revision++, c.pieces, c.edit);
        const fs::path root = freshRoot();
        EXPECT_EQ(outcome(0, root), "corrupt-file");
        // The hash is read from the published manifest and not computed, because one case replaces
        // it, and a cache folder would carry the replaced name.
        expectNothingLeft(root, published.manifest["archive"]["sha256"]);
    }
}

TEST_F(CatalogFetchTest, ArchiveContents) {
    auto included = catalogEntries();
    // The extra entries come after a complete, valid set, so a refusal is due to them and not to
    // something missing, and it comes when there are already unpacked files to remove.
    const auto with = [&](std::vector<test::ZipEntry> extra) {
        auto entries = included;
        entries.insert(entries.end(), extra.begin(), extra.end());
        return entries;
    };
    std::vector<test::ZipEntry> noLibrary;
    for (const auto& entry : included) {
        if (entry.name != "Included/Included.metallib") noLibrary.push_back(entry);
    }
    // The target of the two escapes. From a temporary folder directly inside the root, "../../../"
    // climbs past SandboxCatalog and the numbered folder to `roots`.
    const std::string outside = (roots.path() / "outside").string();
    const struct Case {
        const char* what;
        std::string zip;
        const char* expected;
    } cases[] = {
        {"zip-slip", test::zipBytes(with({{"../../../outside", "x"}})), "corrupt-file"},
        {"absolute path", test::zipBytes(with({{outside, "x"}})), "corrupt-file"},
        {"symbolic link", test::zipBytes(with({{"Included/link", "/", S_IFLNK | 0777}})), "corrupt-file"},
        {"file through an earlier link",
         test::zipBytes(with({{"Included/up", "../../..", S_IFLNK | 0777}, {"Included/up/outside", "x"}})), "corrupt-file"},
        {"device", test::zipBytes(with({{"Included/tty", "", S_IFCHR | 0666}})), "corrupt-file"},
        {"corrupt zip", test::zipBytes(included).substr(0, 5000), "corrupt-file"},
        {"finder leftovers", test::zipBytes(with({{"__MACOSX/Included/._x", "fork"}, {"Included/._y", "fork"}})), "ok"},
        {"no shader library", test::zipBytes(noLibrary), "other"},
    };
    int revision = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::publishCatalog(revision++, test::cut(c.zip, pieceSize));
        const fs::path root = freshRoot();
        const std::string got = outcome(0, root);
        // Only the start is compared, since the text for "other" may go on with details; the full
        // text is printed on failure.
        EXPECT_EQ(got.substr(0, std::string(c.expected).size()), c.expected) << got;
        EXPECT_FALSE(fs::exists(outside));
        EXPECT_TRUE(test::temporaryFolders(root).empty());
        // Walks all of `roots`, not just this case's root, so a link that landed higher up is
        // found too.
        for (const auto& entry : fs::recursive_directory_iterator(roots.path())) {
            EXPECT_FALSE(entry.is_symlink()) << entry.path();
        }
        if (std::string(c.expected) == "ok") {
            EXPECT_FALSE(fs::exists(result->snapshot.resources() / "__MACOSX"));
            EXPECT_FALSE(fs::exists(result->snapshot.resources() / "Included/._y"));
        } else {
            // An archive that was refused must not be left under its hash, where a later fetch
            // would look for it.
            EXPECT_FALSE(fs::exists(root / test::sha(c.zip)));
        }
    }
}

TEST_F(CatalogFetchTest, DiskFullIsAFileSystemError) {
    test::publishCatalog(2, pieces);
    const fs::path data = roots.path() / "small";
    fs::create_directories(data);
    // 256 KiB cannot hold even the first 8 MiB piece, so writing fails early. Mounting needs the
    // privileges that the namespace gives.
    ASSERT_EQ(::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
    EXPECT_EQ(outcome(0, data / "SandboxCatalog"), "file-system");
    // Checked before the unmount, after which the folder's contents would be gone in any case.
    EXPECT_TRUE(test::temporaryFolders(data / "SandboxCatalog").empty());
    ::umount(data.c_str());
}

TEST_F(CatalogFetchTest, StopWhileThePieceIsHeld) {
    test::publishCatalog(2, pieces);
    const std::string sha = test::sha(archive);
    // The backend keeps piece 1 back until it is released, so the stop is sure to arrive in the
    // middle of a request.
    test::BackendControl::rule({{"endpoint", "archive"}, {"chunk", 1}, {"hold", "piece"}});
    const fs::path root = freshRoot();
    std::stop_source stop;
    std::string got;
    std::atomic<bool> done{false};
    // fetch blocks, so it gets its own thread. `got` is a plain string and may be read only after
    // the join; `done` is atomic because the wait below polls it, and it ends that wait if the
    // fetch fails early.
    std::thread worker([&] {
        got = outcome(0, root, stop.get_token());
        done = true;
    });
    while (!done && test::queries("/v1/catalog/archive").size() < 2) std::this_thread::sleep_for(20ms);
    stop.request_stop();
    // Joined before the piece is released: the fetch has to return because of the stop alone,
    // while its request is still unanswered.
    worker.join();
    test::BackendControl::release("piece");
    EXPECT_EQ(got, "cancelled");
    EXPECT_EQ(test::queries("/v1/catalog/archive").size(), 2u);
    expectNothingLeft(root, sha);
}

TEST_F(CatalogFetchTest, ABrokenCacheFolderIsDownloadedAgain) {
    test::publishCatalog(2, pieces);
    const std::string sha = test::sha(archive);
    const fs::path root = freshRoot();
    // A folder with the right name but without the shader library, so its mere existence must not
    // count as a cached archive.
    test::writeFile(root / sha / "Included/half-written", "x");
    ASSERT_EQ(outcome(0, root), "ok");
    EXPECT_TRUE(fs::exists(root / sha / "Included/Included.metallib"));
    // The stray file is gone, so the folder was replaced and not filled up in place.
    EXPECT_FALSE(fs::exists(root / sha / "Included/half-written"));
    EXPECT_EQ(test::queries("/v1/catalog/archive").size(), pieces.size());
    EXPECT_TRUE(test::temporaryFolders(root).empty());
}

TEST_F(CatalogFetchTest, ACacheFolderMadeMeanwhileIsUsed) {
    test::publishCatalog(2, pieces);
    const std::string sha = test::sha(archive);
    const fs::path root = freshRoot();
    // Holding the last piece stops the fetch after it has found no cache folder and before it can
    // put its own in place.
    test::BackendControl::rule({{"endpoint", "archive"}, {"chunk", int(pieces.size() - 1)}, {"hold", "last"}});
    std::string got;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        got = outcome(0, root);
        done = true;
    });
    while (!done && test::queries("/v1/catalog/archive").size() < pieces.size()) std::this_thread::sleep_for(20ms);
    // Plays another instance that finishes first: a usable folder appears at the final path while
    // the worker waits. It has to be complete before the release below.
    for (const auto& entry : test::includedEntries()) test::writeFile(root / sha / entry.name, entry.data);
    test::writeFile(root / sha / "other-instance", "x");
    test::BackendControl::release("last");
    worker.join();
    ASSERT_EQ(got, "ok");
    EXPECT_EQ(result->snapshot.resources(), root / sha);
    // The marker is in no archive, so finding it shows that the existing folder was kept and the
    // fetch dropped its own copy.
    EXPECT_TRUE(fs::exists(root / sha / "other-instance"));
    EXPECT_TRUE(test::temporaryFolders(root).empty());
}

TEST_F(CatalogFetchTest, TheSeedsArchiveIsNotDownloaded) {
    const auto published = test::publishCatalog(3, pieces);
    // The seed in the bundle names the same archive hash as the published release, which tells the
    // fetch that the bundle already holds those files.
    test::writeFile(bundle() / "Included/catalog-seed.json",
                    test::envelope(test::runKey(), test::catalogManifest(1, published.manifest["archive"]["sha256"])));
    const fs::path root = freshRoot();
    ASSERT_EQ(outcome(0, root), "ok");
    // The newer catalog is accepted, yet its resources are the bundle's own, with no piece
    // requested and no cache folder made.
    EXPECT_EQ(result->snapshot.resources(), bundle());
    EXPECT_TRUE(test::queries("/v1/catalog/archive").empty());
    EXPECT_FALSE(fs::exists(root / test::sha(archive)));
}

}  // namespace
}  // namespace snoozle
