/*
 * Pins decodeBase64 to the standard alphabet with complete padding, and checks that it restores
 * what encodeBase64 made of inputs of 0 to 69 bytes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/Base64.h"

namespace snoozle::platform {
namespace {

TEST(Base64, StrictStandardDecoding) {
    const struct {
        std::string text;
        // nullopt means the text was refused; the empty string is a successful decoding of empty
        // text.
        std::optional<std::string> bytes;
    } cases[] = {
        {"", std::string()},
        {"QQ==", std::string("A")},
        {"QUI=", std::string("AB")},
        {"QUJD", std::string("ABC")},
        {"+/8A", std::string("\xFB\xFF\x00", 3)},
        {"QQ", std::nullopt},        // padding required
        {"QUI", std::nullopt},
        {"QQ=", std::nullopt},
        {"QQ===", std::nullopt},
        {"Q===", std::nullopt},
        {"====", std::nullopt},
        {"QQ==QUJD", std::nullopt},  // padding only at the end
        {"QU=D", std::nullopt},
        {"QUJD\n", std::nullopt},    // no white space
        {" QUJD", std::nullopt},
        {"QU JD", std::nullopt},
        {"-_8A", std::nullopt},      // not the URL-safe alphabet
        {"QUJ\xC3\xA9", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeBase64(c.text), c.bytes) << c.text;
}

TEST(Base64, EncodingRoundTripsEveryLength) {
    std::string bytes;
    for (int i = 0; i < 70; ++i) {
        const auto text = encodeBase64(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(decodeBase64(text), bytes) << text;
        // Growing by one byte a round passes through all three padding cases; the cast wraps
        // values above 255, so 274 becomes 18.
        bytes.push_back(static_cast<char>(i * 37 + 200));
    }
    // The bits 111110 111111 1111(00) are 62, 63 and 60, hence both special characters, an 8 and
    // one padding sign.
    EXPECT_EQ(encodeBase64("\xFB\xFF"), "+/8=");
}

}  // namespace
}  // namespace snoozle::platform
