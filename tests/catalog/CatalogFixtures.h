#pragma once

// Signed catalogs and backend configurations written as files, for tests of the catalog store.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "platform/Base64.h"
#include "tests/catalog/ZipFixture.h"
#include "tests/support/SigningKey.h"

namespace snoozle::test {

// A release manifest of one free card "Duo" with the given revision and archive hash.
inline std::string catalogManifest(int revision, const std::string& sha256, const std::string& paidVersion = "1") {
    nlohmann::json release = {
        {"abi", 1},
        {"revision", revision},
        {"paidVersion", paidVersion},
        {"cards", nlohmann::json::array({{{"id", "Duo"}, {"name", "Duo"}, {"access", "free"}}})},
        {"archive", {{"sha256", sha256}, {"bytes", 1}, {"chunks", nlohmann::json::array({std::string(64, 'c')})}}}};
    return release.dump();
}

inline std::string envelope(const SigningKey& key, const std::string& manifest) {
    return nlohmann::json({{"manifest", manifest}, {"signature", platform::encodeBase64(key.sign(manifest))}}).dump();
}

inline std::string commerceJson(const SigningKey& key, const std::string& site = "https://backend.invalid",
                                const std::string& version = "1") {
    return nlohmann::json({{"site", site}, {"publicKey", platform::encodeBase64(key.publicKey())}, {"version", version}})
        .dump();
}

}  // namespace snoozle::test
