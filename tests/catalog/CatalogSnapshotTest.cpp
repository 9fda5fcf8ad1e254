#include <gtest/gtest.h>

#include <string>

#include "catalog/CatalogSnapshot.h"
#include "catalog/LiveCatalog.h"

namespace snoozle {
namespace {

CatalogRelease releaseWithCards(std::initializer_list<const char*> ids) {
    CatalogRelease release;
    release.abi = 1;
    release.revision = 7;
    release.paidVersion = "3";
    for (const char* id : ids) release.cards.push_back({id, std::string("Name of ") + id, {}, {}});
    return release;
}

TEST(CatalogSnapshot, ModesKeepOnlyCanonicalIdsInCardOrder) {
    // "Frozen V2" is a legacy name (it reads as Frozen, whose saved name is "Frozen");
    // "nonsense" names no style; "Duo" appears twice and is kept twice.
    const CatalogSnapshot snapshot(
        releaseWithCards({"origami.2", "Frozen V2", "Duo", "nonsense", "frozen.window.2", "fx.aurora", "Duo"}),
        "/tmp");
    std::vector<std::string> raw;
    for (const auto& mode : snapshot.modes()) raw.push_back(mode.rawValue());
    EXPECT_EQ(raw, (std::vector<std::string>{"Duo", "Frozen V2", "fx.aurora", "Duo"}));
    EXPECT_EQ(snapshot.byID().size(), 6u);
}

TEST(CatalogSnapshot, CardIsLookedUpByCardIdNotRawValue) {
    const CatalogSnapshot snapshot(releaseWithCards({"Ghost", "frozen.window.2", "Duo"}), "/tmp");
    // Ghost's saved name is "frozen.2": a card filed under its raw value is not found.
    EXPECT_FALSE(snapshot.card(FoldStyle::Case::ghost));
    ASSERT_TRUE(snapshot.card(FoldStyle::Case::windowFrost));
    EXPECT_EQ(snapshot.card(FoldStyle::Case::windowFrost)->id, "frozen.window.2");
    EXPECT_EQ(snapshot.card(FoldStyle::Case::duo)->name, "Name of Duo");
    EXPECT_FALSE(snapshot.card(FoldStyle::published("fx.none")));
}

TEST(CatalogRelease, SafeStem) {
    const std::pair<std::string, bool> cases[] = {
        {"a", true},
        {std::string(80, 'z'), true},
        {"cloud-2", true},
        {"", false},
        {std::string(81, 'z'), false},
        {"Cloud", false},
        {"cloud_2", false},
        {"cloud.2", false},
        {"../x", false},
        {"caf\xC3\xA9", false},
    };
    for (const auto& [text, safe] : cases) EXPECT_EQ(CatalogRelease::safeStem(text), safe) << text;
}

TEST(LiveCatalog, ReplaceThenReadACopy) {
    LiveCatalog::replaceActive(CatalogSnapshot(releaseWithCards({"Duo"}), "/tmp/catalog"));
    const auto copy = LiveCatalog::active();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->resources(), "/tmp/catalog");
    EXPECT_EQ(copy->release().revision, 7);
}

}  // namespace
}  // namespace snoozle
