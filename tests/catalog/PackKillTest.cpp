/*
 * Checks that a pack install or catalog fetch cut off by SIGKILL leaves either the former state or
 * the complete new one at its destination. Each run forks and re-executes this same test binary
 * with just the helper test selected, passing mode, stage log and folder through environment
 * variables. The helper appends stage names to the log, and the parent polls that log to time its
 * kill. The parent then compares snapshots of the destination folder and sweeps away temporary
 * folders before the next run.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "catalog/CollectionPack.h"
#include "catalog/DeliveryFiles.h"
#include "catalog/LiveCatalog.h"
#include "catalog/TemporaryFolder.h"
#include "tests/catalog/DeliveryTestRun.h"
#include "tests/support/TempDir.h"

// A helper process installs a pack (or fetches a catalog) and reports each stage it reaches; the test
// kills it with SIGKILL at seeded random points across the stages and checks what is left on disk.

namespace snoozle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Files = std::map<std::string, std::string>;

// Maps each relative path to its content, so two folder states compare with ==. A missing folder
// gives an empty map, the same as an empty folder.
Files filesOf(const fs::path& folder) {
    Files files;
    std::error_code ec;
    if (!fs::exists(folder, ec)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        // The link check comes first because is_directory() follows links and would report a link
        // to a folder as a folder.
        files[name] = entry.is_symlink() ? "<link>" : entry.is_directory() ? "<folder>" : test::readFile(entry.path());
    }
    return files;
}

// Drops trailing newlines, then takes what follows the last one left: "envelope\nchunks\n" gives
// "chunks". A missing separator returns the whole text.
std::string lastLine(const fs::path& file) {
    std::string text = test::readFile(file);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const auto at = text.rfind('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
}

TEST(PackKillHelper, Child) {
    const char* mode = std::getenv("SNOOZLE_KILL_CHILD");
    if (!mode) GTEST_SKIP() << "started by the kill tests";
    platform::setApplicationResourcesForTesting(test::runFolder("SNOOZLE_TEST_RESOURCES"));
    CommerceTransport::setTrustedRootsForTesting({test::pkiCertificate("root.cer")});
    // Lines go out through plain write() with no buffer in the process, so a stage reported before
    // SIGKILL is still in the log afterwards.
    const int fd = ::open(std::getenv("SNOOZLE_KILL_STAGES"), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const auto report = [fd](const std::string& stage) {
        const std::string line = stage + "\n";
        (void)!::write(fd, line.data(), line.size());
    };
    // Each stage lasts a little, so a kill can land before or inside it.
    delivery::setStageObserverForTesting([&](const char* stage) {
        // Reporting before sleeping lets the parent see the stage while the helper is still held
        // in it.
        report(stage);
        std::this_thread::sleep_for(15ms);
    });
    const fs::path folder = std::getenv("SNOOZLE_KILL_FOLDER");
    if (std::string(mode) == "pack") {
        CollectionPack::install(folder, "12", std::nullopt, {});
    } else {
        ASSERT_TRUE(LiveCatalog::fetch(0, folder, test::runFolder("SNOOZLE_TEST_RESOURCES")));
    }
    // Ends the parent's wait when the work finishes without the awaited stage being seen.
    report("done");
}

class PackKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::inBackendRun()) GTEST_SKIP() << "runs inside tests/support/backend-namespace";
        test::useRunBackend();
        const char* given = std::getenv("SNOOZLE_KILL_SEED");
        // gtest builds a new fixture for each test, so without the variable each test draws and
        // prints its own seed.
        seed = given ? std::stoul(given) : std::random_device()();
        std::printf("kill test seed %u (set SNOOZLE_KILL_SEED to repeat)\n", seed);
        random.seed(seed);
    }

    // Starts the helper, waits until it reports `stage`, waits `delay` more and kills it. Returns the
    // last stage it reported.
    std::string killAt(const char* mode, const fs::path& folder, const std::string& stage,
                       std::chrono::milliseconds delay) {
        // The log lies beside the destination folder, not in it, so it never shows up in the
        // snapshots. Removing it keeps stages of an earlier run from matching.
        const fs::path stages = dir.path() / "stages";
        fs::remove(stages);
        ::setenv("SNOOZLE_KILL_CHILD", mode, 1);
        ::setenv("SNOOZLE_KILL_STAGES", stages.c_str(), 1);
        ::setenv("SNOOZLE_KILL_FOLDER", folder.c_str(), 1);
        // The variables are set before the fork because execl() hands the helper the environment
        // as it stands then.
        const pid_t child = ::fork();
        if (child == 0) {
            // Hides the helper's gtest output on stdout. If execl() fails, _exit() ends the copy
            // without running the parent's exit handlers.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=PackKillHelper.Child", nullptr);
            ::_exit(127);
        }
        ::unsetenv("SNOOZLE_KILL_CHILD");
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string text = test::readFile(stages);
            // Searching with the newline included means a stage counts once its line is complete.
            if (text.find(stage + "\n") != std::string::npos || text.find("done\n") != std::string::npos) break;
            int status = 0;
            // The helper ended by itself and is reaped here, so no kill follows. The "exited "
            // prefix keeps the result from counting as a reached stage.
            if (::waitpid(child, &status, WNOHANG) == child) return "exited " + lastLine(stages);
            std::this_thread::sleep_for(1ms);
        }
        // With 15 ms or more per stage, a delay of up to 24 ms can carry the helper into a later
        // stage, so the stage returned may differ from the one awaited.
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // The helper has been reaped, so neither the log nor the destination changes any more.
        return lastLine(stages);
    }

    unsigned seed = 0;
    std::mt19937 random;
    test::TempDir dir;
};

TEST_F(PackKillTest, AnInstallKilledAnywhereLeavesTheOldPacksUsable) {
    const auto zip = [](char fill) {
        return test::zipBytes({{"Collection.metallib", test::readFile(test::builtResources() / "Included/Included.metallib")},
                               {"asset.bin", std::string(600000, fill)}});
    };
    test::publishPack("11", zip('b'), 200000);
    const std::string envelope12 = test::publishPack("12", zip('c'), 200000);
    test::BackendControl::rule({{"endpoint", "pack"}, {"delay", 0.01}});
    const fs::path in = dir.path() / "SandboxCollection";
    CollectionPack::install(in, "11", std::nullopt, {});
    const Files eleven = filesOf(in / "11");
    // A finished install holds the unpacked archive plus the envelope, byte for byte, as
    // release.json.
    Files twelve = {{"Collection.metallib", test::readFile(test::builtResources() / "Included/Included.metallib")},
                    {"asset.bin", std::string(600000, 'c')},
                    {"release.json", envelope12}};

    const std::vector<std::string> stages = {"envelope", "chunks", "fsync", "extraction", "trial load", "release.json", "exchange"};
    std::set<std::string> reached;
    // 105 runs over seven stages aim about fifteen kills at each, which makes a missed stage very
    // unlikely.
    for (int run = 0; run < 105; ++run) {
        SCOPED_TRACE("run " + std::to_string(run) + ", seed " + std::to_string(seed));
        fs::remove_all(in / "12");
        // Odd runs must replace a damaged version 12, even runs install where there is none.
        if (run % 2) test::writeFile(in / "12/Collection.metallib", "broken");
        const Files before = filesOf(in / "12");
        const std::string& target = stages[random() % stages.size()];
        const std::string last = killAt("pack", in, target, std::chrono::milliseconds(random() % 25));
        reached.insert(last);

        EXPECT_EQ(filesOf(in / "11"), eleven);
        EXPECT_EQ(CollectionPack::installed(in, "11"), in / "11");
        const Files after = filesOf(in / "12");
        // Any change at all must be the whole new pack; a mix of old and new files fails here.
        if (after != before) {
            EXPECT_EQ(after, twelve) << "killed after " << last;
            EXPECT_EQ(CollectionPack::installed(in, "12"), in / "12");
        }
        TemporaryFolder::sweep(in, true);
        EXPECT_TRUE(test::temporaryFolders(in).empty());
        // Runs 9, 19 and so on up to 99 also install without a kill, to show that what a killed
        // run left does not block a later install.
        if (run % 10 == 9) {
            EXPECT_NO_THROW(CollectionPack::install(in, "12", std::nullopt, {}));
            EXPECT_EQ(filesOf(in / "12"), twelve);
        }
    }
    for (const auto& stage : stages) EXPECT_TRUE(reached.count(stage)) << "no kill after " << stage;
}

TEST_F(PackKillTest, AFetchKilledAnywhereLeavesNoHalfCatalog) {
    const auto entries = test::includedEntries();
    const std::string archive = test::zipBytes(entries);
    test::publishCatalog(2, {archive});
    const fs::path root = dir.path() / "SandboxCatalog";
    const fs::path cache = root / test::sha(archive);
    Files complete;
    for (const auto& entry : entries) complete[entry.name] = entry.data;
    // filesOf() lists folders too, so the folder that holds the entries needs its own line.
    complete["Included"] = "<folder>";

    const std::vector<std::string> stages = {"envelope", "pieces", "fsync", "extraction", "trial load", "move"};
    std::set<std::string> reached;
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE("run " + std::to_string(run) + ", seed " + std::to_string(seed));
        // Starting without the cache means that a folder found after the kill was made by this
        // run, and it must then be complete.
        fs::remove_all(cache);
        const std::string last = killAt("catalog", root, stages[random() % stages.size()],
                                        std::chrono::milliseconds(random() % 25));
        reached.insert(last);
        if (fs::exists(cache)) EXPECT_EQ(filesOf(cache), complete) << "killed after " << last;
        TemporaryFolder::sweep(root, true);
        EXPECT_TRUE(test::temporaryFolders(root).empty());
    }
    for (const auto& stage : stages) EXPECT_TRUE(reached.count(stage)) << "no kill after " << stage;
    // Runs in this process with no kill, on whatever the last killed run and its sweep left.
    EXPECT_TRUE(LiveCatalog::fetch(0, root, test::runFolder("SNOOZLE_TEST_RESOURCES")));
}

}  // namespace
}  // namespace snoozle
