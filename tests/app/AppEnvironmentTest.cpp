/*
 * The tests cover how AppEnvironment reads build information from a JSON list and what it
 * concludes from it: whether the build is production and whether its bundle may take updates. Most
 * cases pass their own list, while the last test uses the one built into the resources.
 */
#include <gtest/gtest.h>

#include "app/AppEnvironment.h"

namespace snoozle {
namespace {

TEST(AppEnvironment, InfoRules) {
    // Only non-empty strings count as values. A "$(...)" placeholder left unexpanded by the build
    // is treated as missing, but a dollar sign alone is not a placeholder, so "$5" is kept.
    const nlohmann::json list = {
        {"SnoozleEnvironment", "production"},
        {"Empty", ""},
        {"Placeholder", "$(SNOOZLE_ENVIRONMENT)"},
        {"Number", 3},
        {"Dollar", "$5"},
        {"Plain", "value"},
    };
    struct Case {
        const char* key;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"SnoozleEnvironment", "production"}, {"Empty", std::nullopt},  {"Placeholder", std::nullopt},
        {"Number", std::nullopt},             {"Missing", std::nullopt}, {"Dollar", "$5"},
        {"Plain", "value"},
    };
    for (const auto& c : cases) EXPECT_EQ(AppEnvironment::info(list, c.key), c.value) << c.key;
    // A list that is not a JSON object yields no value instead of throwing.
    EXPECT_FALSE(AppEnvironment::info(nlohmann::json::array(), "Plain"));
}

TEST(AppEnvironment, ProductionIsAnExactMatch) {
    struct Case {
        nlohmann::json list;
        bool production;
    };
    // Only the exact lower-case word counts. Different case, an unexpanded placeholder, another
    // environment or a missing key all mean not production.
    const Case cases[] = {
        {{{"SnoozleEnvironment", "production"}}, true},
        {{{"SnoozleEnvironment", "Production"}}, false},
        {{{"SnoozleEnvironment", "$(ENV)"}}, false},
        {{{"SnoozleEnvironment", "sandbox"}}, false},
        {nlohmann::json::object(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(AppEnvironment::isProduction(c.list), c.production) << c.list.dump();
}

TEST(AppEnvironment, UpdatableBundles) {
    const auto& bundles = AppEnvironment::updatableBundles();
    EXPECT_TRUE(bundles.contains("com.grelm.snoozle"));
    EXPECT_TRUE(bundles.contains("com.grelm.snoozle.sandbox"));
    // Identifiers are compared whole and with case, so a longer name that starts with a listed one
    // is not accepted.
    for (const char* other : {"", "com.grelm.snoozle.dev", "com.grelm.snoozlex", "COM.GRELM.SNOOZLE"})
        EXPECT_FALSE(bundles.contains(other)) << other;
}

TEST(AppEnvironment, TheBuiltInformationListIsReadFromTheResources) {
    EXPECT_TRUE(AppEnvironment::info("CFBundleShortVersionString"));
    EXPECT_FALSE(AppEnvironment::bundleIdentifier().empty());
    // This checks the binary running the tests, so it fails if the tests are built with a release
    // or sandbox identifier.
    EXPECT_FALSE(AppEnvironment::updatableBundles().contains(AppEnvironment::bundleIdentifier()))
        << "a development build must not take release updates";
}

}  // namespace
}  // namespace snoozle
