#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "catalog/CatalogError.h"
#include "catalog/CollectionPack.h"
#include "catalog/CommerceConfig.h"
#include "platform/Base64.h"
#include "tests/support/SigningKey.h"
#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

using Kind = CatalogError::Kind;

const std::string key32 = platform::encodeBase64(std::string(32, '\x07'));

void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::optional<Kind> decodeKind(const std::string& json) {
    try {
        CommerceConfig::decode(json);
        return std::nullopt;
    } catch (const CatalogError& error) {
        return error.kind();
    }
}

TEST(CommerceConfig, Decoding) {
    const struct {
        const char* what;
        std::string json;
        std::optional<Kind> expected;
    } cases[] = {
        {"all three", R"({"site": "https://backend.test", "publicKey": ")" + key32 + R"(", "version": "12"})",
         std::nullopt},
        {"extra members", R"({"site": "https://backend.test/api", "publicKey": ")" + key32 +
                              R"(", "version": "1", "pins": ["x"], "mirror": 2})",
         std::nullopt},
        {"a 31-byte key reads", R"({"site": "https://b.test", "publicKey": ")" +
                                    platform::encodeBase64(std::string(31, 'k')) + R"(", "version": "1"})",
         std::nullopt},
        {"no version", R"({"site": "https://backend.test", "publicKey": ")" + key32 + R"("})", Kind::decoding},
        {"no site", R"({"publicKey": ")" + key32 + R"(", "version": "1"})", Kind::decoding},
        {"no key", R"({"site": "https://backend.test", "version": "1"})", Kind::decoding},
        {"version a number", R"({"site": "https://backend.test", "publicKey": ")" + key32 + R"(", "version": 1})",
         Kind::decoding},
        {"site not a URL", R"({"site": "https://exa mple.test", "publicKey": ")" + key32 + R"(", "version": "1"})",
         Kind::decoding},
        {"site relative", R"({"site": "/v1", "publicKey": ")" + key32 + R"(", "version": "1"})", Kind::decoding},
        {"key not base64", R"({"site": "https://backend.test", "publicKey": "%%%%", "version": "1"})",
         Kind::decoding},
        {"key unpadded", R"({"site": "https://backend.test", "publicKey": ")" + key32.substr(0, 43) +
                             R"(", "version": "1"})",
         Kind::decoding},
        {"not an object", R"(["https://backend.test"])", Kind::decoding},
        {"not JSON", "site=https://backend.test", Kind::decoding},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeKind(c.json), c.expected) << c.what;

    const auto config =
        CommerceConfig::decode(R"({"site": "https://backend.test/api", "publicKey": ")" + key32 + R"(", "version": "12"})");
    EXPECT_EQ(config.site, QUrl("https://backend.test/api"));
    EXPECT_EQ(config.publicKey, std::string(32, '\x07'));
    EXPECT_EQ(config.version, "12");
}

TEST(CommerceConfig, ReadsOnlyTheFileOfTheEnvironment) {
    const test::TempDir dir;
    const auto production = R"({"site": "https://production.test", "publicKey": ")" + key32 + R"(", "version": "2"})";
    const auto other = R"({"site": "https://sandbox.test", "publicKey": ")" + key32 + R"(", "version": "1"})";

    // Only "commerce.json": a production build has no configuration.
    write(dir.path() / "Included" / "commerce.json", other);
    EXPECT_EQ(CommerceConfig::read(dir.path(), false).site, QUrl("https://sandbox.test"));
    try {
        CommerceConfig::read(dir.path(), true);
        ADD_FAILURE() << "production read commerce.json";
    } catch (const CatalogError& error) {
        EXPECT_EQ(error.kind(), Kind::fileSystem);
    }

    // Only "commerce-production.json": any other build has none.
    std::filesystem::remove(dir.path() / "Included" / "commerce.json");
    write(dir.path() / "Included" / "commerce-production.json", production);
    EXPECT_EQ(CommerceConfig::read(dir.path(), true).site, QUrl("https://production.test"));
    EXPECT_THROW(CommerceConfig::read(dir.path(), false), CatalogError);

    write(dir.path() / "Included" / "commerce.json", "{");
    try {
        CommerceConfig::read(dir.path(), false);
        ADD_FAILURE() << "a broken file decoded";
    } catch (const CatalogError& error) {
        EXPECT_EQ(error.kind(), Kind::decoding);
    }
}

TEST(CommerceConfig, EndpointsGoBelowTheSitePath) {
    const struct {
        const char* site;
        const char* expected;
    } cases[] = {
        {"https://backend.test", "https://backend.test/v1/pack"},
        {"https://backend.test/", "https://backend.test/v1/pack"},
        {"https://backend.test/deploy/api", "https://backend.test/deploy/api/v1/pack"},
        {"https://backend.test/deploy/api/", "https://backend.test/deploy/api/v1/pack"},
        {"https://backend.test:8443/x", "https://backend.test:8443/x/v1/pack"},
    };
    for (const auto& c : cases) {
        const CommerceConfig config{QUrl(c.site), {}, "1"};
        EXPECT_EQ(config.endpoint("v1/pack").toString().toStdString(), c.expected) << c.site;
    }
    const CommerceConfig config{QUrl("https://backend.test/api"), {}, "1"};
    EXPECT_EQ(config.endpoint("v1/catalog/archive").toString().toStdString(),
              "https://backend.test/api/v1/catalog/archive");
}

TEST(CommerceConfig, AShortKeyFailsAtTheFirstVerificationWithTheKeyError) {
    const test::SigningKey key;
    const auto config = CommerceConfig::decode(R"({"site": "https://backend.test", "publicKey": ")" +
                                               platform::encodeBase64(key.publicKey().substr(0, 31)) +
                                               R"(", "version": "1"})");
    const std::string manifest = R"({"version":"1","bytes":1,"sha256":"","chunks":["x"]})";
    try {
        CollectionPack::verify({manifest, key.sign(manifest)}, config);
        ADD_FAILURE() << "verified with a 31-byte key";
    } catch (const CatalogError& error) {
        EXPECT_EQ(error.kind(), Kind::keyConstruction);
    }
}

}  // namespace
}  // namespace snoozle
