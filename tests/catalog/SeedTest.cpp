/*
 * Checks the catalog seed that ships in the application resources of a development build; other
 * builds skip both tests. One test verifies the seed with the public key from the built
 * configuration and has the release tool compare it with the resources on disk. The other searches
 * the resource files for the development private key.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <fstream>
#include <sstream>
#include <string>

#include "catalog/CatalogEnvelope.h"
#include "catalog/CatalogRelease.h"
#include "catalog/CommerceConfig.h"
#include "platform/Base64.h"
#include "platform/Paths.h"

namespace snoozle {
namespace {

std::string readFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

TEST(Seed, VerifiesWithTheBuiltConfigurationAndNamesTheShippedResources) {
    if (!SNOOZLE_DEVELOPMENT_SEED) GTEST_SKIP() << "this build ships an outside-signed seed";
    const auto resources = platform::applicationResources();
    const auto config = CommerceConfig::read(resources, false);
    // The .invalid top-level domain is reserved and never resolves, so this configuration names no
    // reachable backend.
    EXPECT_EQ(config.site, QUrl("https://backend.invalid"));
    EXPECT_EQ(config.publicKey.size(), 32u);
    EXPECT_EQ(config.version, SNOOZLE_PACK_VERSION);

    const auto envelope = CatalogEnvelope::decode(readFile(resources / "Included" / "catalog-seed.json"));
    const auto release = CatalogRelease::verified(envelope, config.publicKey);
    EXPECT_EQ(release.revision, 1);
    // Configuration, seed and build setting must all name the same pack version.
    EXPECT_EQ(release.paidVersion, SNOOZLE_PACK_VERSION);
    std::vector<std::string> ids;
    for (const auto& card : release.cards) ids.push_back(card.id);
    // Compares the order of the cards as well as their names.
    EXPECT_EQ(ids, (std::vector<std::string>{"Duo", "Origami", "Curtains", "fx.lanterns", "fx.confetti"}));

    // The release tool zips the shipped resources again and compares with the seed's archive.
    QProcess tool;
    // The key goes over as Base64 because raw key bytes may include zeros, which a command-line
    // argument cannot hold.
    tool.start(SNOOZLE_PYTHON, {SNOOZLE_RELEASE_TOOL, "check-seed", "--seed",
                                QString::fromStdString((resources / "Included" / "catalog-seed.json").string()),
                                "--resources", QString::fromStdString(resources.string()), "--public-key",
                                QString::fromStdString(platform::encodeBase64(config.publicKey))});
    ASSERT_TRUE(tool.waitForFinished(120000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}

TEST(Seed, NoResourceHoldsTheDevelopmentPrivateKey) {
    if (!SNOOZLE_DEVELOPMENT_SEED) GTEST_SKIP() << "this build has no development key";
    const auto key = readFile(SNOOZLE_DEVELOPMENT_KEY);
    // A missing key file reads as an empty string, which find() would locate in every file, so the
    // length is checked before the search.
    ASSERT_EQ(key.size(), 32u);
    const auto encoded = platform::encodeBase64(key);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(platform::applicationResources())) {
        if (!entry.is_regular_file()) continue;
        const auto bytes = readFile(entry.path());
        // Looks for the key both as raw bytes and as Base64 text.
        EXPECT_EQ(bytes.find(key), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find(encoded), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace snoozle
