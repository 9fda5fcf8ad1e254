#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/UserDefaults.h"
#include "tests/support/TempDir.h"

namespace snoozle::platform {
namespace {

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class UserDefaultsTest : public ::testing::Test {
protected:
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
    EXPECT_FALSE(defaults.boolValue("missing"));
    EXPECT_FALSE(defaults.boolValue("zero"));
    EXPECT_FALSE(defaults.boolValue("text"));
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

TEST_F(UserDefaultsTest, CorruptFileIsKeptAsideNotClobbered) {
    std::filesystem::create_directories(file.parent_path());
    const std::string corrupt = "{\"style\": \"Duo\", \"favorites\": [";
    std::ofstream(file) << corrupt;

    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.object("style"));
    EXPECT_EQ(contents(file), corrupt);  // reading changes nothing

    defaults.set("style", "Origami");
    auto aside = file;
    aside += ".corrupt";
    EXPECT_EQ(contents(aside), corrupt);
    EXPECT_EQ(UserDefaults(file).string("style"), "Origami");
}

TEST_F(UserDefaultsTest, NonObjectJsonCountsAsCorrupt) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "[1, 2, 3]";
    UserDefaults defaults(file);
    defaults.set("style", "Duo");
    auto aside = file;
    aside += ".corrupt";
    EXPECT_TRUE(std::filesystem::exists(aside));
}

TEST_F(UserDefaultsTest, NoTemporaryFilesAreLeftBehind) {
    UserDefaults defaults(file);
    for (int i = 0; i < 5; ++i) defaults.set("n", i);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(file.parent_path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(UserDefaultsTest, NonFiniteDoublesDoNotBreakTheFile) {
    {
        UserDefaults defaults(file);
        defaults.set("motionSensitivity", std::nan(""));
        defaults.set("style", "Duo");
    }
    UserDefaults reread(file);
    EXPECT_FALSE(reread.doubleValue("motionSensitivity"));
    EXPECT_EQ(reread.string("style"), "Duo");
}

}  // namespace
}  // namespace snoozle::platform
