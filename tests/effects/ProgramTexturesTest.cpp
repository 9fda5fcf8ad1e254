/*
 * Checks which texture file names a program may list and how a bad list is reported. validName()
 * is tested on its own; parse() is tested through errorOf(), which turns the thrown error into a
 * value that can be compared.
 */
#include <gtest/gtest.h>

#include "effects/ProgramTextures.h"
#include "tools/collection/AssetWriters.h"

namespace snoozle {
namespace {

using Kind = ProgramTextures::Error::Kind;

// Returns nothing when parsing succeeds. An exception of another type is not caught and fails the
// test.
std::optional<Kind> errorOf(std::string_view json) {
    try {
        ProgramTextures::parse(json);
    } catch (const ProgramTextures::Error& error) {
        return error.kind;
    }
    return std::nullopt;
}

TEST(ProgramTexturesTest, Names) {
    // The limit of 80 applies to the stem, without the dot and extension: 80 letters pass and 81
    // do not.
    const std::string stem80(80, 'a');
    const std::pair<std::string, bool> table[] = {
        {"grain.png", true},
        {"lake-fracture-2.jpg", true},
        {"festoon-room.ktx", true},
        {stem80 + ".png", true},
        {stem80 + "a.png", false},  // 81
        {".png", false},
        {"Grain.png", false},
        {"grain.PNG", false},
        {"grain.jpeg", false},
        {"../grain.png", false},
        {"a/b.png", false},
        {"a.png/", false},
        {"grain", false},
        {"grain.", false},
        {"a.b.png", false},
        {"grain_1.png", false},
        {"gr ain.png", false},
        {"gr\xC3\xA4in.png", false},
        {"", false},
    };
    for (const auto& [name, valid] : table) EXPECT_EQ(ProgramTextures::validName(name), valid) << name;
}

TEST(ProgramTexturesTest, ListRules) {
    EXPECT_TRUE(ProgramTextures::parse("[]").empty());
    const std::vector<std::string> eight = {"a.png", "b.jpg", "c.ktx", "a.png", "e.png", "f.png", "g.png", "h.png"};
    EXPECT_EQ(ProgramTextures::parse(collection::writeTexturesJson(eight)), eight);  // repeats are allowed
    auto nine = eight;
    nine.push_back("i.png");
    // Every one of the nine names is valid by itself, so the limit of eight is what refuses the
    // list.
    EXPECT_EQ(errorOf(collection::writeTexturesJson(nine)), Kind::corruptFile);
    // A proper array of strings that breaks a rule is corruptFile; text that is not such an array,
    // as below, is decoding.
    EXPECT_EQ(errorOf(R"(["a.png", "B.png"])"), Kind::corruptFile);
    for (const char* json : {"", "{", R"({"a": "b.png"})", R"("a.png")", R"(["a.png", 3])", R"([null])", R"([["a.png"]])"})
        EXPECT_EQ(errorOf(json), Kind::decoding) << json;
}

}  // namespace
}  // namespace snoozle
