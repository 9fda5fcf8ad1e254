/*
 * Installs collection packs from the test backend and judges each attempt by four things: the
 * outcome as a short text, the requests the backend logged, the progress values and what is left
 * on disk. A test publishes a signed manifest with its chunks, may add a rule that spoils one
 * response, and installs into a folder of its own. The backend's rules and log, and the failures
 * the process remembers, outlive a single install, so tests clear them where a case depends on a
 * fresh start.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <thread>

#include "catalog/CatalogEnvelope.h"
#include "catalog/CatalogRelease.h"
#include "catalog/CollectionPack.h"
#include "catalog/DeliveryFiles.h"
#include "catalog/LiveCatalog.h"
#include "tests/catalog/DeliveryTestRun.h"
#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Same form as test::kindOf gives for a pack error: the kind, a colon and the message.
const std::string cannotOpen = "pack: " + std::string(PackError::cannotOpen);
const std::string download = "pack: " + std::string(PackError::download);

// The pack archive: the built shader library as the collection's, and an asset beside it.
std::string packZip(std::vector<test::ZipEntry> extra = {}, bool library = true) {
    std::vector<test::ZipEntry> entries;
    if (library) {
        // The real library is needed for a pack that installs; an archive without it is refused,
        // as the archive test shows.
        entries.push_back({"Collection.metallib", test::readFile(test::builtResources() / "Included/Included.metallib")});
    }
    entries.push_back({"asset.bin", std::string(500000, 'a')});
    // Extra entries go last, so an unpacker meets a bad one after it has already handled the good
    // ones.
    entries.insert(entries.end(), extra.begin(), extra.end());
    return test::zipBytes(entries);
}

// Takes the normal path through signing, decoding and verification with the run's key. paidVersion
// is the pack version an install picks when it gets this snapshot and no version argument.
CatalogSnapshot snapshotOf(const std::string& paidVersion) {
    const std::string manifest = test::catalogManifest(5, std::string(64, 'a'), paidVersion);
    const auto release = CatalogRelease::verified(CatalogEnvelope::decode(test::envelope(test::runKey(), manifest)),
                                                  test::runKey().publicKey());
    return CatalogSnapshot(release, test::builtResources());
}

class CollectionPackTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::inBackendRun()) GTEST_SKIP() << "runs inside tests/support/backend-namespace";
        test::useRunBackend();
        // An archive that couldn't be opened is remembered per version, and these tests mostly use
        // version 1. Without this, a test could get an earlier test's error and send no request.
        CollectionPack::forgetFailuresForTesting();
    }

    // Gives a new path on each call and doesn't create it, so a test can also check that a failed
    // install left the root itself uncreated.
    fs::path freshRoot() { return roots.path() / std::to_string(++rootCount) / "SandboxCollection"; }

    // Turns the result into a text: "ok", or what test::kindOf makes of the exception. This lets
    // the tables compare successes and failures of different types in the same way.
    std::string outcome(const fs::path& in, const std::optional<std::string>& version = std::nullopt,
                        const std::optional<CatalogSnapshot>& snapshot = std::nullopt, std::stop_token stop = {}) {
        // Cleared first, so progress holds the values of the latest call.
        progress.clear();
        try {
            CollectionPack::install(in, version, snapshot, [this](double value) { progress.push_back(value); }, stop);
            return "ok";
        } catch (...) {
            return test::kindOf(std::current_exception());
        }
    }

    // No version folder, no temporary folder.
    void expectNothingLeft(const fs::path& in, const std::string& version) {
        EXPECT_FALSE(fs::exists(in / version));
        EXPECT_TRUE(test::temporaryFolders(in).empty());
    }

    std::vector<double> progress;
    test::TempDir roots;
    int rootCount = 0;
};

// Follows one install from the empty folder to the finished one, then repeats it to show that a
// found version costs no request.
TEST_F(CollectionPackTest, InstallsInCheckedChunksAndThenFindsIt) {
    const std::string zip = packZip();
    const std::string body = test::publishPack("1", zip, 200000);
    const size_t chunks = test::cut(zip, 200000).size();
    // Fewer chunks would leave the order of requests and the fault tests on chunk 1 with little to
    // check.
    ASSERT_GE(chunks, 3u);
    const fs::path in = freshRoot();

    EXPECT_FALSE(CollectionPack::installed(in, "1"));
    ASSERT_EQ(outcome(in), "ok");
    // The manifest is requested first, without a chunk number, then the chunks from 0 upwards. The
    // comparison is exact, so a repeated or reordered request fails.
    std::vector<std::string> expected{"version=1"};
    for (size_t i = 0; i < chunks; ++i) expected.push_back("version=1&chunk=" + std::to_string(i));
    EXPECT_EQ(test::queries("/v1/pack"), expected);
    ASSERT_EQ(progress.size(), chunks);
    EXPECT_EQ(progress.back(), 1.0);
    // Progress is the bytes received so far over the archive's size, reported once per chunk. For
    // an archive of 800,000 bytes the values would be 0.25, 0.5, 0.75 and 1.
    EXPECT_DOUBLE_EQ(progress.front(), 200000.0 / double(zip.size()));
    EXPECT_EQ(CollectionPack::installed(in, "1"), in / "1");
    // The envelope is stored byte for byte as served, so its signature still covers the stored
    // manifest text.
    EXPECT_EQ(test::readFile(in / "1/release.json"), body);
    EXPECT_TRUE(fs::exists(in / "1/asset.bin"));
    EXPECT_TRUE(test::temporaryFolders(in).empty());

    // Installed: nothing is requested, nothing reported.
    test::BackendControl::call("DELETE", "/log");
    EXPECT_EQ(outcome(in), "ok");
    EXPECT_TRUE(test::queries("/v1/pack").empty());
    EXPECT_TRUE(progress.empty());
}

// Each fault is found in the manifest response, so the install stops after one request and doesn't
// even create the root folder.
TEST_F(CollectionPackTest, EnvelopeFaultsWriteNothing) {
    const std::string zip = packZip();
    // Rules travel as JSON, so replacement bodies are passed in base64.
    const auto b64 = [](const std::string& bytes) { return QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64()); };
    const test::SigningKey other;
    const struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string expected;
    } cases[] = {
        {"bad signature",
         [&] {
             json envelope = json::parse(test::publishPack("1", zip, 200000));
             // The added space leaves the JSON's meaning alone but changes its bytes, and the
             // signature is over the bytes.
             envelope["manifest"] = envelope["manifest"].get<std::string>() + " ";
             // A null chunk aims the rule at the manifest request, which carries no chunk number.
             test::BackendControl::rule({{"endpoint", "pack"}, {"chunk", QJsonValue()},
                                         {"bytes", QJsonArray{QJsonObject{{"op", "replace"}, {"base64", b64(envelope.dump())}}}}});
         },
         "pack: " + std::string(PackError::signature)},
        {"other key",
         [&] {
             // The manifest is unchanged and its signature is valid, but for a key the client
             // doesn't have.
             const json manifest = json::parse(json::parse(test::publishPack("1", zip, 200000))["manifest"].get<std::string>());
             test::BackendControl::rule({{"endpoint", "pack"}, {"chunk", QJsonValue()},
                                         {"bytes", QJsonArray{QJsonObject{{"op", "replace"}, {"base64", b64(test::envelope(other, manifest.dump()))}}}}});
         },
         "pack: " + std::string(PackError::signature)},
        {"other version", [&] { test::publishPack("1", zip, 200000, [](json& m) { m["version"] = "2"; }); },
         "pack: " + std::string(PackError::version)},
        {"no chunks", [&] { test::publishPack("1", zip, 200000, [](json& m) { m["chunks"] = json::array(); }); },
         "pack: " + std::string(PackError::version)},
        {"bytes 0", [&] { test::publishPack("1", zip, 200000, [](json& m) { m["bytes"] = 0; }); },
         "pack: " + std::string(PackError::version)},
        {"garbage",
         [&] {
             test::publishPack("1", zip, 200000);
             test::BackendControl::rule({{"endpoint", "pack"}, {"chunk", QJsonValue()},
                                         {"bytes", QJsonArray{QJsonObject{{"op", "replace"}, {"base64", b64("garbage")}}}}});
         },
         "decoding"},
        {"404", [] { test::BackendControl::rule({{"endpoint", "pack"}, {"status", 404}}); }, download},
        {"500", [] { test::BackendControl::rule({{"endpoint", "pack"}, {"status", 500}}); }, download},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's rule. Remembered failures are not cleared here, and each
        // case still sends its request: these faults are not kept the way an unopenable archive
        // is.
        test::BackendControl::reset();
        c.arrange();
        const fs::path in = freshRoot();
        EXPECT_EQ(outcome(in), c.expected);
        EXPECT_FALSE(fs::exists(in));
        EXPECT_EQ(test::queries("/v1/pack").size(), 1u);
    }
}

// A fault in chunk 1 ends the install there. The chunk is checked on arrival, not with the whole
// archive at the end.
TEST_F(CollectionPackTest, ChunkFaultsStopTheDownload) {
    test::publishPack("1", packZip(), 200000);
    // Shortened so that the delayed chunk runs into the time-out without a long test.
    delivery::setRequestTimeoutForTesting(1500ms);
    // Completes a fault with its target, chunk 1, so that one good chunk is already there when it
    // strikes.
    const auto rule = [](QJsonObject extra) {
        extra["endpoint"] = "pack";
        extra["chunk"] = 1;
        return extra;
    };
    const struct Case {
        const char* what;
        QJsonObject rule;
        std::string expected;
    } cases[] = {
        {"flipped byte", rule({{"bytes", QJsonArray{QJsonObject{{"op", "flip"}, {"offset", 7}}}}}), "corrupt-file"},
        {"truncated", rule({{"bytes", QJsonArray{QJsonObject{{"op", "truncate"}, {"length", 7}}}}}), "corrupt-file"},
        {"404", rule({{"status", 404}}), download},
        {"500", rule({{"status", 500}}), download},
        {"302", rule({{"status", 302}, {"headers", QJsonObject{{"Location", "https://backend.test/"}}}}), download},
        {"reset mid-body", rule({{"cut", 100}}), "transport"},
        {"held past the time-out", rule({{"delay", 4}}), "transport"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the last case's rule; the pack published above the loop stays available.
        test::BackendControl::reset();
        test::BackendControl::rule(c.rule);
        const fs::path in = freshRoot();
        EXPECT_EQ(outcome(in), c.expected);
        // The exact list shows that chunk 1 is asked for once, with no second try, and that chunk
        // 2 is never requested.
        EXPECT_EQ(test::queries("/v1/pack"),
                  (std::vector<std::string>{"version=1", "version=1&chunk=0", "version=1&chunk=1"}));
        expectNothingLeft(in, "1");
    }
}

TEST_F(CollectionPackTest, SizeAndDigestOfTheWhole) {
    const std::string zip = packZip();
    const size_t chunks = test::cut(zip, 200000).size();
    {
        SCOPED_TRACE("chunks add up to more than bytes: all fetched, then refused");
        // The edit is made before signing, so the manifest verifies and the chunks match their
        // digests. What is wrong is the sum: with half the size declared, progress ends near 2,
        // since it isn't capped at 1.
        test::publishPack("1", zip, 200000, [&](json& m) { m["bytes"] = zip.size() / 2; });
        const fs::path in = freshRoot();
        EXPECT_EQ(outcome(in), "corrupt-file");
        // One request per chunk and one for the manifest.
        EXPECT_EQ(test::queries("/v1/pack").size(), chunks + 1);
        ASSERT_EQ(progress.size(), chunks);
        EXPECT_GT(progress.back(), 1.0);
        expectNothingLeft(in, "1");
    }
    {
        SCOPED_TRACE("digest of the whole wrong");
        // Size and chunk digests are right here, so it takes the digest over the whole archive to
        // notice.
        test::publishPack("1", zip, 200000, [](json& m) { m["sha256"] = std::string(64, 'f'); });
        const fs::path in = freshRoot();
        EXPECT_EQ(outcome(in), "corrupt-file");
        expectNothingLeft(in, "1");
    }
}

// These packs download and verify without error and fail when unpacked. That error is remembered
// for the version, so a second install fails at once with the same text.
TEST_F(CollectionPackTest, ArchivesThatCannotBeOpened) {
    const std::string outside = (roots.path() / "outside").string();
    const struct Case {
        const char* what;
        std::string zip;
        std::string expected;
    } cases[] = {
        {"zip-slip", packZip({{"../../outside", "x"}}), cannotOpen},
        {"absolute path", packZip({{outside, "x"}}), cannotOpen},
        {"symbolic link", packZip({{"link", "/", S_IFLNK | 0777}}), cannotOpen},
        {"device", packZip({{"tty", "", S_IFCHR | 0666}}), cannotOpen},
        {"corrupt zip", packZip().substr(0, 1000), cannotOpen},
        {"no Collection.metallib", packZip({}, false), "other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::publishPack("1", c.zip, 200000);
        // All cases use version 1, so without this the second case would get the first one's
        // remembered error.
        CollectionPack::forgetFailuresForTesting();
        const fs::path in = freshRoot();
        test::BackendControl::call("DELETE", "/log");
        const std::string got = outcome(in);
        // Compared by prefix because "other" may be followed by further text. The full text is
        // kept for the repeated attempt below.
        EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << got;
        expectNothingLeft(in, "1");
        EXPECT_FALSE(fs::exists(outside));
        // Walks all roots of this test, since a link could have been made outside the folder being
        // installed.
        for (const auto& entry : fs::recursive_directory_iterator(roots.path())) EXPECT_FALSE(entry.is_symlink());

        // The same version again: the remembered error, without a request.
        test::BackendControl::call("DELETE", "/log");
        EXPECT_EQ(outcome(in), got);
        EXPECT_TRUE(test::queries("/v1/pack").empty());
    }
}

// The version to install comes from the argument, else from the snapshot, else from the
// configuration, which asks for 1 in this run.
TEST_F(CollectionPackTest, VersionArgumentThenSnapshotThenConfiguration) {
    for (const char* version : {"1", "2", "3"}) test::publishPack(version, packZip(), 400000);
    const fs::path in = freshRoot();
    const auto snapshot = snapshotOf("2");
    const struct Case {
        std::optional<std::string> version;
        std::optional<CatalogSnapshot> snapshot;
        const char* requested;
    } cases[] = {{"3", snapshot, "version=3"}, {std::nullopt, snapshot, "version=2"}, {std::nullopt, std::nullopt, "version=1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        test::BackendControl::call("DELETE", "/log");
        EXPECT_EQ(outcome(in, c.version, c.snapshot), "ok");
        EXPECT_EQ(test::queries("/v1/pack").front(), c.requested);
    }
    // A manifest of another version than the one asked for.
    test::publishPack("4", packZip(), 400000, [](json& m) { m["version"] = "3"; });
    // The signature is valid, but the manifest names version 3 where 4 was asked for.
    EXPECT_EQ(outcome(in, "4"), "pack: " + std::string(PackError::version));

    // The lookup follows the active catalog, else the configuration.
    EXPECT_EQ(CollectionPack::installed(in, std::nullopt), in / "1");
    // From here the lookup without a version follows the snapshot's 2 instead of the
    // configuration's 1; a version passed in still wins.
    LiveCatalog::replaceActive(snapshot);
    EXPECT_EQ(CollectionPack::installed(in, std::nullopt), in / "2");
    EXPECT_EQ(CollectionPack::installed(in, "3"), in / "3");
    EXPECT_FALSE(CollectionPack::installed(in, "4"));
}

// A version folder counts as installed only if its release.json belongs to that version. Otherwise
// the install downloads the pack again and replaces the folder.
TEST_F(CollectionPackTest, ABrokenVersionFolderIsReplaced) {
    const std::string body = test::publishPack("1", packZip(), 400000);
    const std::string body2 = test::publishPack("2", packZip(), 400000);
    const struct Case {
        const char* what;
        std::function<void(const fs::path&)> arrange;
    } cases[] = {
        {"no release.json", [](const fs::path& folder) { test::writeFile(folder / "Collection.metallib", "old"); }},
        {"release.json of another version",
         [&](const fs::path& folder) {
             test::writeFile(folder / "Collection.metallib", "old");
             // A properly signed envelope, but for version 2, so it's the version that gives the
             // folder away.
             test::writeFile(folder / "release.json", body2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path in = freshRoot();
        c.arrange(in / "1");
        EXPECT_FALSE(CollectionPack::installed(in, "1"));
        EXPECT_EQ(outcome(in), "ok");
        EXPECT_EQ(CollectionPack::installed(in, "1"), in / "1");
        EXPECT_EQ(test::readFile(in / "1/release.json"), body);
        // Shows that the whole folder was exchanged, not just release.json added.
        EXPECT_NE(test::readFile(in / "1/Collection.metallib"), "old");
        EXPECT_TRUE(test::temporaryFolders(in).empty());
    }
}

// Both installs are held in the middle of their download, so neither can find the other's finished
// folder at the start. Whichever comes second must still succeed and leave one version folder.
TEST_F(CollectionPackTest, TwoInstallsOfOneVersionAtOnce) {
    test::publishPack("1", packZip(), 400000);
    // Holds the responses for chunk 0 until the test releases them by this name.
    test::BackendControl::rule({{"endpoint", "pack"}, {"chunk", 0}, {"hold", "both"}});
    const fs::path in = freshRoot();
    std::string first, second;
    std::thread a([&] {
        try {
            // Called directly because outcome writes to the fixture's progress, which the two
            // threads would share.
            CollectionPack::install(in, std::nullopt, std::nullopt, {});
            first = "ok";
        } catch (...) {
            first = test::kindOf(std::current_exception());
        }
    });
    std::thread b([&] {
        try {
            CollectionPack::install(in, std::nullopt, std::nullopt, {});
            second = "ok";
        } catch (...) {
            second = test::kindOf(std::current_exception());
        }
    });
    // Four requests mean two manifests and two for chunk 0: both installs are then waiting. The
    // loop gives up after about ten seconds.
    for (int i = 0; i < 500 && test::queries("/v1/pack").size() < 4; ++i) std::this_thread::sleep_for(20ms);
    test::BackendControl::release("both");
    a.join();
    b.join();
    EXPECT_EQ(first, "ok");
    EXPECT_EQ(second, "ok");
    EXPECT_EQ(CollectionPack::installed(in, "1"), in / "1");
    EXPECT_TRUE(test::temporaryFolders(in).empty());
    // Counts what lies in the root, so a leftover under any name would show up beside folder 1.
    size_t folders = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(in)) ++folders;
    EXPECT_EQ(folders, 1u);
}

TEST_F(CollectionPackTest, DiskFullIsAFileSystemError) {
    test::publishPack("1", packZip(), 200000);
    const fs::path data = roots.path() / "small";
    fs::create_directories(data);
    // A file system of 256 KiB can't hold the pack, whose asset alone is 500,000 bytes, so a write
    // has to fail. The ASSERT keeps the install from running on the normal disk if the mount
    // fails.
    ASSERT_EQ(::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
    EXPECT_EQ(outcome(data / "SandboxCollection"), "file-system");
    expectNothingLeft(data / "SandboxCollection", "1");
    ::umount(data.c_str());
}

// The stop has to break off a request that is already waiting for its response, and the partly
// downloaded pack has to go.
TEST_F(CollectionPackTest, StopWhileAChunkIsHeld) {
    test::publishPack("1", packZip(), 200000);
    test::BackendControl::rule({{"endpoint", "pack"}, {"chunk", 1}, {"hold", "chunk"}});
    const fs::path in = freshRoot();
    std::stop_source stop;
    std::string got;
    // Lets the polling loop end if the install finishes early. The text in got is read after the
    // join.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        got = outcome(in, std::nullopt, std::nullopt, stop.get_token());
        done = true;
    });
    while (!done && test::queries("/v1/pack").size() < 3) std::this_thread::sleep_for(20ms);
    stop.request_stop();
    // Joined before the chunk is released: an install that looked at the token only between chunks
    // would still be waiting here.
    worker.join();
    test::BackendControl::release("chunk");
    EXPECT_EQ(got, "cancelled");
    expectNothingLeft(in, "1");
}

}  // namespace
}  // namespace snoozle
