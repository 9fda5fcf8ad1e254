/*
 * Exercises a JSON settings store through the files it leaves on disk. Values go in through one
 * UserDefaults, and a second one opened on the same path shows what really reached the file. Other
 * tests plant a damaged, oversized, unreadable or symlinked file first, then check that the first
 * set() sets it aside, drops a single key, leaves it untouched or writes through the link, as its
 * state requires. The fixture supplies the folder and path, and two helpers read a file back and
 * list the set-aside copies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/UserDefaults.h"
#include "tests/support/TempDir.h"

namespace snoozle::platform {
namespace {

// A missing file and an empty one both come back as an empty string, so a test that must tell them
// apart has to check for existence itself.
std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class UserDefaultsTest : public ::testing::Test {
protected:
    // Must stay declared before `file`, whose initializer calls dir.path(). The Snoozle subfolder
    // is not created here, so a test that plants its own file creates the folder first, while the
    // others rely on the store to make it when saving.
    test::TempDir dir;
    std::filesystem::path file = dir.path() / "Snoozle" / "defaults.json";
};

TEST_F(UserDefaultsTest, TypedValuesSurviveAReload) {
    {
        UserDefaults defaults(file);
        defaults.set("motionStartAngle", 120.0);
        defaults.set("wholeDegrees", 135.0);
        defaults.set("effectVersion", 2);
        defaults.set("followLidEnabled", true);
        defaults.set("style", "Duo");
        defaults.set("favorites", nlohmann::json::array({"Duo", "frozen.2"}));
    }
    UserDefaults reread(file);
    EXPECT_EQ(reread.doubleValue("motionStartAngle"), 120.0);
    ASSERT_TRUE(reread.object("wholeDegrees"));
    // 135.0 has no fractional part, so a writer that shortened it to 135 would bring it back as an
    // integer. The stored type has to survive, not just the value.
    EXPECT_TRUE(reread.object("wholeDegrees")->is_number_float());
    ASSERT_TRUE(reread.object("effectVersion"));
    EXPECT_TRUE(reread.object("effectVersion")->is_number_integer());
    EXPECT_EQ(reread.integerValue("effectVersion"), 2);
    ASSERT_TRUE(reread.object("followLidEnabled"));
    EXPECT_TRUE(reread.object("followLidEnabled")->is_boolean());
    EXPECT_TRUE(reread.boolValue("followLidEnabled"));
    EXPECT_EQ(reread.string("style"), "Duo");
    EXPECT_EQ(reread.stringArray("favorites"), (std::vector<std::string>{"Duo", "frozen.2"}));
}

TEST_F(UserDefaultsTest, ConversionsBetweenTypes) {
    UserDefaults defaults(file);
    defaults.set("text", "abc");
    defaults.set("numericText", "1.5");
    defaults.set("flag", true);
    defaults.set("zero", 0);
    defaults.set("list", nlohmann::json::array({1, 2}));

    EXPECT_FALSE(defaults.doubleValue("text"));
    EXPECT_EQ(defaults.doubleValue("numericText"), 1.5);
    EXPECT_EQ(defaults.doubleValue("flag"), 1.0);
    EXPECT_FALSE(defaults.doubleValue("list"));
    EXPECT_FALSE(defaults.doubleValue("missing"));
    // boolValue gives plain false for a missing key, a zero and text that is no boolean alike.
    // optionalBool is the call that keeps "no value" apart from false.
    EXPECT_FALSE(defaults.boolValue("missing"));
    EXPECT_FALSE(defaults.boolValue("zero"));
    EXPECT_FALSE(defaults.boolValue("text"));
    // The list holds the numbers 1 and 2. An array with elements that are not strings gives no
    // string array, rather than an empty or converted one.
    EXPECT_FALSE(defaults.stringArray("list"));
    EXPECT_FALSE(defaults.string("list"));
}

TEST_F(UserDefaultsTest, RemoveForgetsAKey) {
    UserDefaults defaults(file);
    defaults.set("style", "Duo");
    defaults.remove("style");
    EXPECT_FALSE(defaults.object("style"));
    EXPECT_FALSE(UserDefaults(file).object("style"));
}

TEST_F(UserDefaultsTest, MissingFileReadsEmptyAndIsNotCreatedByReading) {
    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.object("style"));
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Finds the files named like "defaults.json.corrupt-..." beside `file`. The folder must exist,
// because directory_iterator throws otherwise. Iteration order is unspecified, hence the sort by
// path.
std::vector<std::filesystem::path> asideCopies(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path())) {
        if (e.path().filename().string().starts_with(file.filename().string() + ".corrupt-")) found.push_back(e.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST_F(UserDefaultsTest, CorruptFileIsKeptAsideNotClobbered) {
    std::filesystem::create_directories(file.parent_path());
    // The text breaks off inside the array. "style" is complete by then, but the document as a
    // whole does not parse, so the key must read as missing.
    const std::string corrupt = "{\"style\": \"Duo\", \"favorites\": [";
    std::ofstream(file) << corrupt;

    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.object("style"));
    EXPECT_EQ(contents(file), corrupt);  // reading changes nothing

    defaults.set("style", "Origami");
    const auto copies = asideCopies(file);
    // The copy appears with the first save, not with the read above. This is an ASSERT because
    // copies[0] is used next.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(contents(copies[0]), corrupt);
    // `defaults` is still alive here, so the value must already be on disk when set() returns, not
    // only once the object is destroyed.
    EXPECT_EQ(UserDefaults(file).string("style"), "Origami");
}

TEST_F(UserDefaultsTest, NonObjectJsonCountsAsCorrupt) {
    std::filesystem::create_directories(file.parent_path());
    // This is valid JSON, but a top-level array cannot hold keys, so it gets the same treatment as
    // text that does not parse.
    std::ofstream(file) << "[1, 2, 3]";
    UserDefaults defaults(file);
    defaults.set("style", "Duo");
    EXPECT_EQ(asideCopies(file).size(), 1u);
}

TEST_F(UserDefaultsTest, NoTemporaryFilesAreLeftBehind) {
    UserDefaults defaults(file);
    for (int i = 0; i < 5; ++i) defaults.set("n", i);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(file.parent_path())) ++entries;
    // After five saves the folder holds defaults.json alone, so a save that goes through a
    // temporary file has to rename or remove it each time.
    EXPECT_EQ(entries, 1);
}

TEST_F(UserDefaultsTest, NonFiniteDoublesDoNotBreakTheFile) {
    {
        UserDefaults defaults(file);
        // JSON has no notation for NaN. The key may be lost, but the file must still parse so that
        // "style", saved after it, can be read.
        defaults.set("motionSensitivity", std::nan(""));
        defaults.set("style", "Duo");
    }
    UserDefaults reread(file);
    EXPECT_FALSE(reread.doubleValue("motionSensitivity"));
    EXPECT_EQ(reread.string("style"), "Duo");
}

TEST_F(UserDefaultsTest, EveryCorruptCopyIsKeptUpToTheNewestFew) {
    std::filesystem::create_directories(file.parent_path());
    // Runs two rounds past the limit so that old copies have to be dropped. If keptCopies were 3,
    // the counts after the five rounds would be 1, 2, 3, 3, 3.
    for (int i = 0; i < UserDefaults::keptCopies + 2; ++i) {
        const std::string corrupt = "{broken " + std::to_string(i);
        SCOPED_TRACE(i);
        std::ofstream(file) << corrupt;
        UserDefaults defaults(file);
        defaults.set("style", "Duo");
        const auto copies = asideCopies(file);
        ASSERT_EQ(copies.size(), std::min(i + 1, UserDefaults::keptCopies));
        // The newest copy holds this round's file, the oldest kept one the round before the window.
        std::vector<std::string> kept;
        for (const auto& c : copies) kept.push_back(contents(c));
        EXPECT_NE(std::find(kept.begin(), kept.end(), corrupt), kept.end());
        // Looks the previous round up by content, so it does not depend on how the copies are
        // named. It needs keptCopies to be at least 2.
        if (i >= 1) { EXPECT_NE(std::find(kept.begin(), kept.end(), "{broken " + std::to_string(i - 1)), kept.end()); }
    }
}

// Files that must never be replaced: they exist but cannot be read.
TEST_F(UserDefaultsTest, UnreadableFileIsNeverReplaced) {
    // `make` puts an unreadable thing at the path and `heal` turns it into a readable file holding
    // wholeDegrees 120. needsNonRoot marks the case that depends on permission checks, which root
    // bypasses.
    struct Case {
        const char* name;
        bool needsNonRoot;
        std::function<void(const std::filesystem::path&)> make;
        std::function<void(const std::filesystem::path&)> heal;
    };
    const Case cases[] = {
        {"a directory (EISDIR)", false,
         [](const auto& f) { std::filesystem::create_directories(f); },
         [](const auto& f) {
             std::filesystem::remove_all(f);
             std::ofstream(f) << R"({"wholeDegrees": 120})";
         }},
        {"mode 000 (EACCES)", true,
         [](const auto& f) {
             std::ofstream(f) << R"({"wholeDegrees": 120})";
             ::chmod(f.c_str(), 0);
         },
         [](const auto& f) { ::chmod(f.c_str(), 0600); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && ::geteuid() == 0) continue;  // root reads any file
        std::filesystem::remove_all(file.parent_path());
        std::filesystem::create_directories(file.parent_path());
        c.make(file);
        struct stat before {};
        // lstat describes the entry at the path itself. An unchanged inode and mode after the
        // failed save show that nothing was renamed over it and that its permissions were not
        // altered.
        ASSERT_EQ(::lstat(file.c_str(), &before), 0);
        {
            UserDefaults defaults(file);
            defaults.set("style", "Duo");
            EXPECT_EQ(defaults.string("style"), "Duo");  // kept in memory
            struct stat after {};
            ASSERT_EQ(::lstat(file.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_TRUE(asideCopies(file).empty());

            // Readable again: the next save keeps what the file holds and this session's change.
            c.heal(file);
            // This save must merge three sources: wholeDegrees from the healed file, "style" set
            // while the file could not be read, and the new key. Writing only the memory contents
            // would lose wholeDegrees.
            defaults.set("followLidEnabled", true);
        }
        UserDefaults reread(file);
        EXPECT_EQ(reread.doubleValue("wholeDegrees"), 120.0);
        EXPECT_EQ(reread.string("style"), "Duo");
        EXPECT_TRUE(reread.boolValue("followLidEnabled"));
    }
}

// Files that parse into something unusable are set aside whole; a value out of range drops its key.
TEST_F(UserDefaultsTest, BoundedParsing) {
    struct Case {
        const char* name;
        std::string text;
        bool setAside;
        std::vector<std::string> keptKeys;
    };
    const std::string deep = "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    // The outer object counts as one level, so 63 arrays make depth 64, the deepest accepted, and
    // the 64 arrays in tooDeep make 65.
    const std::string justDeepEnough = "{\"a\": " + std::string(63, '[') + std::string(63, ']') + ", \"style\": \"Duo\"}";
    const std::string tooDeep = "{\"a\": " + std::string(64, '[') + std::string(64, ']') + ", \"style\": \"Duo\"}";
    std::string large = "{\"style\": \"Duo\", \"pad\": \"";
    // The prefix is 25 characters and the closing quote and brace are 2, so the padding brings the
    // whole text to 16777217 bytes, one more than 16 MiB. atLimit is built the same way but ends
    // 64 bytes below 16 MiB, because the file must still be readable after the save adds a key.
    large += std::string((16u << 20) + 1 - large.size() - 2, 'x') + "\"}";
    std::string atLimit = "{\"style\": \"Duo\", \"pad\": \"";
    atLimit += std::string((16u << 20) - 64 - atLimit.size() - 2, 'x') + "\"}";  // room for the save
    // A number too large for a double removes the whole top-level key it sits under, even when
    // nested, as with the 1E+400 inside the escaped key. 1e-999 is merely too small and its key
    // stays.
    const Case cases[] = {
        {"nested 100k deep", deep, true, {}},
        {"depth 64 read", justDeepEnough, false, {"a", "style"}},
        {"depth 65 refused", tooDeep, true, {}},
        {"16 MiB + 1", large, true, {}},
        {"16 MiB read", atLimit, false, {"style", "pad"}},
        {"1e999 drops its key", R"({"motionSensitivity": 1e999, "style": "Duo", "list": [1, -1e999], "tiny": 1e-999})", false,
         {"style", "tiny"}},
        {"escaped key with 1e999", R"({"we\"ird": {"x": 1E+400}, "style": "Duo"})", false, {"style"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file.parent_path());
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << c.text;
        UserDefaults defaults(file);
        for (const auto& key : c.keptKeys) EXPECT_TRUE(defaults.object(key)) << key;
        if (c.setAside) { EXPECT_FALSE(defaults.object("style")); }
        defaults.set("followLidEnabled", true);
        // Counted after set(), since reading alone sets nothing aside. A file that only lost a key
        // is rewritten in place and leaves no copy.
        EXPECT_EQ(asideCopies(file).size(), c.setAside ? 1u : 0u);
        UserDefaults reread(file);
        EXPECT_TRUE(reread.boolValue("followLidEnabled"));
        for (const auto& key : c.keptKeys) EXPECT_TRUE(reread.object(key)) << key;
        EXPECT_FALSE(reread.object("motionSensitivity"));
    }
}

TEST_F(UserDefaultsTest, NonFiniteTextIsNeitherNumberNorTrue) {
    UserDefaults defaults(file);
    // strtod would accept each of these, giving NaN, infinity, 16 for "0x10" or 1 for " 1". The
    // store is stricter: only plain finite decimal text such as "1.5" counts as a number.
    for (const char* text : {"nan", "NaN", "inf", "-inf", "Infinity", "1e999", "0x10", " 1"}) {
        SCOPED_TRACE(text);
        defaults.set("v", text);
        EXPECT_FALSE(defaults.doubleValue("v"));
        EXPECT_FALSE(defaults.integerValue("v"));
        EXPECT_FALSE(defaults.boolValue("v"));
    }
    // Words match in either case and numeric text is true when it is not zero, so "2" reads as
    // true. An array or null is no boolean at all, which boolValue then reports as false.
    const std::pair<nlohmann::json, std::optional<bool>> booleans[] = {
        {"YES", true}, {"NO", false}, {"true", true}, {"no", false}, {"2", true}, {"0", false},
        {nlohmann::json::array(), std::nullopt}, {nullptr, std::nullopt},
    };
    for (const auto& [stored, reading] : booleans) {
        defaults.set("b", stored);
        EXPECT_EQ(defaults.optionalBool("b"), reading) << stored.dump();
        EXPECT_EQ(defaults.boolValue("b"), reading.value_or(false)) << stored.dump();
    }
}

TEST_F(UserDefaultsTest, SymlinkedFileIsWrittenThroughToItsTarget) {
    const auto real = dir.path() / "dotfiles" / "snoozle.json";
    std::filesystem::create_directories(real.parent_path());
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(real) << R"({"style": "Duo"})";
    // The relative target resolves from the folder holding the link, so it leads from Snoozle up
    // and into dotfiles.
    std::filesystem::create_symlink("../dotfiles/snoozle.json", file);
    {
        UserDefaults defaults(file);
        EXPECT_EQ(defaults.string("style"), "Duo");
        defaults.set("followLidEnabled", true);
    }
    // Renaming a new file over the path would replace the link with a regular file and leave the
    // target stale. The link must survive and the target must hold the new key.
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_TRUE(UserDefaults(real).boolValue("followLidEnabled"));
    EXPECT_TRUE(UserDefaults(file).boolValue("followLidEnabled"));
}

TEST_F(UserDefaultsTest, FailedSaveKeepsTheValueInMemory) {
    // The folder is a file: nothing can be written there.
    std::ofstream(dir.path() / "blocked") << "x";
    UserDefaults defaults(dir.path() / "blocked" / "defaults.json");
    defaults.set("style", "Duo");
    // A second set() after a failed save shows that the failure neither throws nor freezes the
    // first value in memory.
    defaults.set("style", "Origami");
    EXPECT_EQ(defaults.string("style"), "Origami");
}

}  // namespace
}  // namespace snoozle::platform
