/*
 * Checks how the autostart desktop entry is written, read back and turned into a login item
 * status. The fixture points an Autostart at a folder inside a temporary home; tests put an entry
 * there through enable() or by hand, then ask state(), and AutostartLoginItem maps that state to a
 * status. Program paths are checked twice: once by decoding the file with desktopEntry() and then
 * execArguments(), and once by letting GLib launch a real script from the entry.
 */
#include "platform/Autostart.h"

#include <gtest/gtest.h>

#include <gio/gdesktopappinfo.h>

#include <chrono>
#include <thread>

#include <fstream>
#include <sstream>

#include "app/AutostartLoginItem.h"
#include "tests/support/TempDir.h"

namespace snoozle::platform {
namespace {

// A file that is missing or cannot be opened yields an empty string, so a comparison with expected
// text fails instead of throwing.
std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the parent folders first. The stream is a temporary, so the file is flushed and closed
// before the function returns and can be read at once.
void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

struct AutostartTest : ::testing::Test {
    test::TempDir home;
    // Members are initialised in declaration order: folder needs home, and autostart and file need
    // folder. The folder itself is not created, so a test starts with no entry and no directory.
    std::filesystem::path folder = home.path() / "autostart";
    Autostart autostart{"com.grelm.snoozle.dev", "/opt/Snoozle/bin/snoozle", folder};
    std::filesystem::path file = folder / "com.grelm.snoozle.dev.desktop";
};

TEST_F(AutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
    EXPECT_EQ(autostart.file(), file);
    EXPECT_EQ(autostart.state(), Autostart::State::absent);
    autostart.enable();
    EXPECT_EQ(autostart.state(), Autostart::State::enabled);
    EXPECT_EQ(read(file),
              "[Desktop Entry]\nType=Application\nName=Snoozle\nExec=\"/opt/Snoozle/bin/snoozle\" \"--login-item\"\n");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);

    autostart.disable();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(autostart.state(), Autostart::State::absent);
    autostart.disable();  // removing a missing entry is fine
}

TEST_F(AutostartTest, DefaultFolderFollowsXdgConfigHome) {
    // Building a path from a null pointer is undefined, so the assertion has to end the test
    // before the comparison.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);  // the test main gives every binary its own
    EXPECT_EQ(Autostart::defaultFolder(), std::filesystem::path(config) / "autostart");
}

// Pairs what Autostart reads from the text with the status the login item derives from it:
// disabled becomes notRegistered and unreadable becomes unknown.
struct ReadCase {
    const char* name;
    const char* text;
    Autostart::State state;
    LoginItem::Status status;
};

TEST_F(AutostartTest, StateIsReadBack) {
    // Only keys in the [Desktop Entry] group count, so Hidden=true under an action group leaves
    // the entry enabled. Spaces around the equals sign, comments and blank lines are accepted. A
    // missing group or a line that is neither key, comment nor group makes the whole file
    // unreadable rather than disabled.
    const std::vector<ReadCase> cases = {
        {"plain entry", "[Desktop Entry]\nType=Application\nExec=x\n", Autostart::State::enabled, LoginItem::Status::enabled},
        {"hidden", "[Desktop Entry]\nExec=x\nHidden=true\n", Autostart::State::disabled, LoginItem::Status::notRegistered},
        {"hidden with spaces and comments", "# mine\n\n[Desktop Entry]\nHidden = true\n", Autostart::State::disabled,
         LoginItem::Status::notRegistered},
        {"hidden false", "[Desktop Entry]\nHidden=false\n", Autostart::State::enabled, LoginItem::Status::enabled},
        {"switched off by the desktop", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", Autostart::State::disabled,
         LoginItem::Status::notRegistered},
        {"hidden in another group only", "[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n",
         Autostart::State::enabled, LoginItem::Status::enabled},
        {"no desktop entry group", "Exec=x\n", Autostart::State::unreadable, LoginItem::Status::unknown},
        {"garbage line", "[Desktop Entry]\nthis is no key\n", Autostart::State::unreadable, LoginItem::Status::unknown},
        {"empty file", "", Autostart::State::unreadable, LoginItem::Status::unknown},
    };
    // Built once, before any of the files is written, so status() has to look at the disk again
    // for each row.
    const AutostartLoginItem item(autostart, true);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        write(file, row.text);
        EXPECT_EQ(autostart.state(), row.state);
        EXPECT_EQ(item.status(), row.status);
    }
}

TEST_F(AutostartTest, SomethingElseInItsPlaceIsUnreadable) {
    // Puts a directory at the entry's own path: something exists there, so the answer is
    // unreadable and not absent.
    std::filesystem::create_directories(file);
    EXPECT_EQ(autostart.state(), Autostart::State::unreadable);
}

TEST_F(AutostartTest, EnableReplacesAHiddenEntry) {
    write(file, "[Desktop Entry]\nHidden=true\n");
    // The old Hidden=true must not survive; enabling writes a complete entry instead of adding to
    // the existing one.
    autostart.enable();
    EXPECT_EQ(autostart.state(), Autostart::State::enabled);
}

TEST_F(AutostartTest, UnwritableFolderThrows) {
    // This is the autostart folder's own path, so the folder cannot be created and no entry can
    // exist below it. That is why the state afterwards is absent.
    write(home.path() / "autostart", "a file where the folder belongs");
    EXPECT_THROW(autostart.enable(), std::runtime_error);
    EXPECT_EQ(autostart.state(), Autostart::State::absent);
}

TEST_F(AutostartTest, BundleIdentifiersThatCannotNameAFile) {
    // The identifier becomes the file name, so an empty one, a path separator, a leading dot, a
    // space or a newline is refused.
    for (const char* id : {"", "../evil", "a/b", ".hidden", "com.grelm snoozle", "com.grelm.snoozle\n"}) {
        SCOPED_TRACE(id);
        // Construction accepts a bad identifier. The refusal shows later: file() is empty, state()
        // is unavailable and enable() throws.
        const Autostart bad(id, "/usr/bin/snoozle", folder);
        EXPECT_FALSE(bad.file().has_value());
        EXPECT_EQ(bad.state(), Autostart::State::unavailable);
        EXPECT_EQ(AutostartLoginItem(bad, true).status(), LoginItem::Status::notFound);
        EXPECT_THROW(bad.enable(), std::runtime_error);
    }
}

// Only a program in the install folder, with its installed resources beside it, counts as installed:
// a build tree has the same layout in another folder.
TEST_F(AutostartTest, InstallLocation) {
    const auto prefix = home.path() / "usr";
    write(prefix / "share" / "snoozle" / "Info.json", "{}");
    write(prefix / "bin" / "snoozle", "");
    // Only the folder is made, with no program in it; this case must fail because its folder
    // differs from the install folder.
    std::filesystem::create_directories(home.path() / "build" / "bin");
    struct Case {
        const char* name;
        std::filesystem::path executable;
        std::filesystem::path installFolder;
        std::filesystem::path resources;
        bool installed;
    };
    // The second case spells the same folder as bin/../bin, so paths have to be normalised before
    // they are compared. An empty install folder matches nothing, even with program and resources
    // in place.
    const Case cases[] = {
        {"installed", prefix / "bin" / "snoozle", prefix / "bin", prefix / "share" / "snoozle", true},
        {"through a dotted path", prefix / "bin" / ".." / "bin" / "snoozle", prefix / "bin",
         prefix / "share" / "snoozle", true},
        {"a build tree", home.path() / "build" / "bin" / "snoozle", prefix / "bin", prefix / "share" / "snoozle",
         false},
        {"resources missing", prefix / "bin" / "snoozle", prefix / "bin", prefix / "share" / "other", false},
        {"no install folder", prefix / "bin" / "snoozle", "", prefix / "share" / "snoozle", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AutostartLoginItem::runsFromInstallLocation(c.executable, c.installFolder, c.resources), c.installed);
    }
    EXPECT_FALSE(AutostartLoginItem::runsFromInstallLocation()) << "this test runs from the build tree";
}

TEST_F(AutostartTest, HostilePathsRoundTrip) {
    // Covers characters special to the key file, to Exec quoting, to percent codes and to a shell,
    // plus non-ASCII text and trailing spaces.
    const std::vector<std::string> paths = {
        "/home/a b/Snoozle App/snoozle",
        "/tmp/quote\"d/it's/snoozle",
        "/tmp/back\\slash/\\\\double/snoozle",
        "/tmp/$HOME/${PATH}/snoozle",
        "/tmp/`id`/$(id)/snoozle",
        "/tmp/100%/%f %U %%/snoozle",
        "/tmp/semi;colon|pipe&amp>lt<gt~tilde*star?q#hash()/snoozle",
        "/tmp/new\nline/tab\there/snoozle",
        "/tmp/ünïcødé/スヌーズ/snoozle",
        "/tmp/trailing space /snoozle ",
        "/tmp/=equals/[Desktop Entry]/snoozle",
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        const Autostart entry("com.grelm.snoozle.dev", path, folder);
        entry.enable();
        // The four expected newlines end the group header, Type, Name and Exec. A newline inside
        // the path therefore has to be stored as an escape.
        const std::string text = read(file);
        // One line per key: nothing in the path breaks the file's lines.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
        EXPECT_EQ(entry.state(), Autostart::State::enabled);
        // Decoding runs in two layers, in this order: desktopEntry() undoes the key file's string
        // escapes, then execArguments() undoes the quoting and percent codes of the Exec value.
        const auto keys = Autostart::desktopEntry(text);
        ASSERT_TRUE(keys.has_value());
        // Must stop the test here, since at() throws for a missing key.
        ASSERT_TRUE(keys->contains("Exec"));
        const auto arguments = Autostart::execArguments(keys->at("Exec"));
        ASSERT_TRUE(arguments.has_value()) << keys->at("Exec");
        // A path containing a percent sign is started through /usr/bin/env, so the program is an
        // argument instead of the command itself and the list has three items instead of two.
        if (path.find('%') != std::string::npos) {
            EXPECT_EQ(*arguments, (std::vector<std::string>{"/usr/bin/env", path, "--login-item"}));
        } else {
            EXPECT_EQ(*arguments, (std::vector<std::string>{path, "--login-item"}));
        }
    }
}

// GLib's own reading of the entry: it accepts it and starts the program with the right arguments.
TEST_F(AutostartTest, GLibStartsTheEntryAsWritten) {
    const std::vector<std::string> folders = {
        "plain", "a b", "100%", "%f %U %%", "50% off", "quote\"d", "back\\slash", "$HOME", "`id`", "ünïcødé",
    };
    const auto out = folder / "arguments";
    ::setenv("SNOOZLE_TEST_OUT", out.c_str(), 1);
    for (const auto& name : folders) {
        SCOPED_TRACE(name);
        const auto program = folder / "programs" / name / "snoozle";
        std::filesystem::create_directories(program.parent_path());
        // The script prints its own path and its arguments one per line into a side file, then
        // renames it. The wait loop below therefore cannot see a half-written result.
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$SNOOZLE_TEST_OUT.part\"\n"
                                  "mv \"$SNOOZLE_TEST_OUT.part\" \"$SNOOZLE_TEST_OUT\"\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        // Without this, the result of the previous name would end the wait at once and be compared
        // with the wrong path.
        std::filesystem::remove(out);

        const Autostart entry("com.grelm.snoozle.dev", program, folder);
        entry.enable();
        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
        ASSERT_NE(info, nullptr) << read(file);
        GError* error = nullptr;
        // Success means the program was started, not that it has finished, hence the polling
        // below.
        const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
        // Released before the assertion, because a failing ASSERT returns from the test and would
        // leak it. The error is a separate object, so its message can still be printed.
        g_object_unref(info);
        ASSERT_TRUE(launched) << (error ? error->message : "");
        // Waits at most 1000 times 10 ms, about ten seconds. On a timeout read() returns an empty
        // string and the comparison fails.
        for (int i = 0; i < 1000 && !std::filesystem::exists(out); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(read(out), program.string() + "\n--login-item\n") << read(file);
    }
    ::unsetenv("SNOOZLE_TEST_OUT");
}

TEST_F(AutostartTest, PathsThatCannotBeWrittenAreRefused) {
    // Refused are a relative path, a control character, bytes that are not valid UTF-8 and a
    // carriage return. Newline and tab, by contrast, are accepted in the round trip test.
    for (const std::string& path : {std::string("relative/snoozle"), std::string("/tmp/\x01/snoozle"),
                                   std::string("/tmp/\xff\xfe/snoozle"), std::string("/tmp/\r/snoozle")}) {
        const Autostart entry("com.grelm.snoozle.dev", path, folder);
        EXPECT_THROW(entry.enable(), std::runtime_error);
        // A refusal must come before anything is written, so that no partial entry is left behind.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

// nullopt means the value cannot be parsed. That differs from an empty list, which is the result
// for an empty Exec.
struct ExecCase {
    const char* exec;
    std::optional<std::vector<std::string>> arguments;
};

TEST(AutostartExecTest, ExecValuesAsOtherProgramsWriteThem) {
    // A standalone %U is dropped, %% becomes one percent sign, and an unknown or unfinished code
    // fails the whole value. Inside quotes a backslash may precede a double quote, backtick,
    // dollar sign or backslash, so the fourth row decodes to a"b`c$d\e. A quote must open and
    // close at a word boundary, which rules out "glued"tail and un"quoted.
    const std::vector<ExecCase> cases = {
        {"snoozle --login-item", std::vector<std::string>{"snoozle", "--login-item"}},
        {"  snoozle   %U ", std::vector<std::string>{"snoozle"}},
        {"\"/a b/c\" %%d", std::vector<std::string>{"/a b/c", "%d"}},
        {"\"a\\\"b\\`c\\$d\\\\e\"", std::vector<std::string>{"a\"b`c$d\\e"}},
        {"\"unterminated", std::nullopt},
        {"\"bad\\escape\"", std::nullopt},
        {"\"glued\"tail", std::nullopt},
        {"un\"quoted", std::nullopt},
        {"snoozle %z", std::nullopt},
        {"snoozle %", std::nullopt},
        {"", std::vector<std::string>{}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.exec);
        EXPECT_EQ(Autostart::execArguments(row.exec), row.arguments);
    }
}

TEST(AutostartExecTest, StringEscapesOfTheKeyFile) {
    const auto keys = Autostart::desktopEntry("[Desktop Entry]\nName=a\\sb\\nc\\td\\\\e\\rf\nName=second\n");
    ASSERT_TRUE(keys.has_value());
    EXPECT_EQ(keys->at("Name"), "a b\nc\td\\e\rf");  // the first of two keys counts
}

}  // namespace
}  // namespace snoozle::platform
