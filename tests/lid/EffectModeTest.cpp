/*
 * Pins down the list of lid effects that users can choose from: its order, the raw values it is
 * parsed from, and the category and texts of each mode. An EffectMode wraps an optional FoldStyle,
 * with Off as the mode that has none, and its raw value serves as its identity in parsing,
 * equality and hashing. Some tests walk the selectable styles and others all built-in ones, which
 * also include variants that are compared with a base style. The counts are fixed numbers, so
 * adding or removing a style means updating them together.
 */
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "lid/EffectCategory.h"
#include "lid/EffectMode.h"
#include "lid/FoldStyle.h"

namespace snoozle {
namespace {

using C = FoldStyle::Case;

EffectMode mode(C kind) { return EffectMode(FoldStyle(kind)); }

std::vector<FoldStyle> allBuiltIns() {
    std::vector<FoldStyle> styles;
    // Walks the enum by number from 0 up to published, so it relies on the built-in cases being
    // contiguous and placed before that one. A case added after published would be left out of the
    // tests that use this list.
    for (int i = 0; i < static_cast<int>(C::published); ++i) styles.emplace_back(static_cast<C>(i));
    return styles;
}

TEST(EffectModeList, AllCases) {
    const auto& all = EffectMode::allCases();
    // Off comes first, followed by the 73 styles in the order of FoldStyle::allCases, which is why
    // the loop compares index i + 1 with style i.
    ASSERT_EQ(all.size(), 74u);
    EXPECT_FALSE(all.front().foldStyle);
    EXPECT_EQ(all.front().rawValue(), "Off");
    const auto& styles = FoldStyle::allCases();
    for (std::size_t i = 0; i < styles.size(); ++i) {
        ASSERT_TRUE(all[i + 1].foldStyle);
        EXPECT_EQ(all[i + 1].foldStyle->kind(), styles[i].kind());
    }
}

TEST(EffectModeList, GalleryOrder) {
    const auto& order = EffectMode::galleryOrder();
    // Off has no place in the gallery, so this is one fewer than allCases: 24 featured modes at
    // indices 0 to 23, then 49 others.
    ASSERT_EQ(order.size(), 73u);
    EXPECT_EQ(order[0].rawValue(), "Duo");
    EXPECT_EQ(order[1].rawValue(), "Frozen");
    EXPECT_EQ(order[2].rawValue(), "Frozen V2");
    EXPECT_EQ(order[23].rawValue(), "Mercury V2");    // last featured
    EXPECT_EQ(order[24].rawValue(), "Sandstorm V3");  // first of the rest
    EXPECT_EQ(order.back().rawValue(), "Dissolve");
    EXPECT_EQ(std::count(order.begin(), order.end(), EffectMode::off()), 0);

    // a permutation of the style modes, the rest following the listing order
    std::vector<std::string> gallery, listed;
    for (const EffectMode& m : order) gallery.push_back(m.rawValue());
    for (const EffectMode& m : EffectMode::allCases()) {
        if (m.foldStyle) listed.push_back(m.rawValue());
    }
    // The four-iterator form also compares the lengths, so a missing, extra or repeated mode fails
    // here.
    EXPECT_TRUE(std::is_permutation(gallery.begin(), gallery.end(), listed.begin(), listed.end()));
    std::vector<std::string> rest(gallery.begin() + 24, gallery.end());
    std::vector<std::string> restInListing;
    for (const std::string& raw : listed) {
        // Keeps a listed mode only if it isn't among the first 24 of the gallery. What is left, in
        // listing order, must equal the gallery's tail, so only the featured part may have an
        // order of its own.
        if (std::find(gallery.begin(), gallery.begin() + 24, raw) == gallery.begin() + 24) restInListing.push_back(raw);
    }
    EXPECT_EQ(rest, restInListing);
}

TEST(EffectModeParse, RawValue) {
    struct Case {
        std::string input;
        std::optional<std::string> expected;  // the parsed mode's raw value
    };
    // Matching is exact and depends on case. "Curtains V3" is refused although a mode can be built
    // from C::curtainsV3, so having a built-in style is not enough to be parsed. A published value
    // needs something after the "fx." prefix.
    const Case cases[] = {
        {"Off", "Off"},
        {"Duo", "Duo"},
        {"Frozen V2", "Frozen V2"},
        {"fx.night-sky", "fx.night-sky"},
        {"Curtains V3", std::nullopt},
        {"off", std::nullopt},
        {"", std::nullopt},
        {"fx.", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = EffectMode::fromRawValue(c.input);
        EXPECT_EQ(parsed ? std::optional<std::string>(parsed->rawValue()) : std::nullopt, c.expected) << c.input;
    }
    EXPECT_EQ(*EffectMode::fromRawValue("Off"), EffectMode::off());
    const auto published = EffectMode::fromRawValue("fx.night-sky");
    ASSERT_TRUE(published && published->foldStyle);
    // A published value isn't looked up among the built-ins: it becomes the one kind published and
    // keeps its own raw value.
    EXPECT_EQ(published->foldStyle->kind(), C::published);
}

TEST(EffectModeCategory, Samples) {
    struct Case {
        EffectMode mode;
        EffectCategory expected;
    };
    // The last two rows show the fallback: a published style and Off both land in lightAndMotion.
    const Case cases[] = {
        {mode(C::silkPro), EffectCategory::materials},
        {mode(C::auroraPro), EffectCategory::lightAndMotion},
        {mode(C::bricksV2), EffectCategory::playful},
        {mode(C::curtainsV3), EffectCategory::playful},
        {mode(C::severance), EffectCategory::lightAndMotion},
        {mode(C::rime), EffectCategory::materials},
        {EffectMode(FoldStyle::published("fx.a")), EffectCategory::lightAndMotion},
        {EffectMode::off(), EffectCategory::lightAndMotion},
    };
    for (const Case& c : cases) EXPECT_EQ(c.mode.category(), c.expected) << c.mode.rawValue();
}

TEST(EffectModeCategory, FollowsTheRawValueLists) {
    const std::set<std::string_view> materials{
        "Snowfall", "Spruce",  "Spruce V2", "Venom",   "Venom V2", "Mercury",      "Mercury V2",   "Flood",
        "Beer",     "Frozen",  "Frozen V2", "Winter",  "Ghost",    "Burn",         "Rime",         "Sandstorm",
        "Sandstorm V2", "Sandstorm V3", "Wine", "Slime", "Blood V2", "Atlas",      "Dust V2",      "Vacuum",
        "Ink V2",   "Silk V2", "Frost",     "Dissolve"};
    const std::set<std::string_view> playful{
        "Basketball V2", "Football",  "Stone Gate", "Stone Gate V2", "Blast Doors", "Blast Doors V2",
        "Specter Trap",  "Specter Trap V2", "Curtains", "Curtains V3", "007",     "Minecraft",
        "Minecraft V2",  "Origami",   "Origami V2", "Pit Stop",      "Blinds",    "Paper",
        "Paper Crane",   "Zipper",    "Bricks",     "Blockfall"};
    // A set silently drops repeats, so these sizes catch a name entered twice in the lists above.
    ASSERT_EQ(materials.size(), 28u);
    ASSERT_EQ(playful.size(), 22u);
    for (const FoldStyle& style : allBuiltIns()) {
        const EffectMode m(style);
        // A variant takes the category of its base and skips the lists, so only styles without a
        // base need an entry there. A style found in neither list is expected in lightAndMotion.
        if (const auto base = style.comparisonBase()) {
            EXPECT_EQ(m.category(), EffectMode(*base).category()) << style.rawValue();
            continue;
        }
        const EffectCategory expected = materials.count(style.rawValue()) ? EffectCategory::materials
                                        : playful.count(style.rawValue()) ? EffectCategory::playful
                                                                          : EffectCategory::lightAndMotion;
        EXPECT_EQ(m.category(), expected) << style.rawValue();
    }
}

TEST(EffectModeCategory, CountsOverSelectableStyles) {
    std::map<EffectCategory, int> counts;
    for (const FoldStyle& style : FoldStyle::allCases()) ++counts[EffectMode(style).category()];
    // The three counts add up to 31 + 25 + 17 = 73, the number of selectable styles.
    EXPECT_EQ(counts[EffectCategory::materials], 31);
    EXPECT_EQ(counts[EffectCategory::playful], 25);
    EXPECT_EQ(counts[EffectCategory::lightAndMotion], 17);
    // Indexing a map adds missing keys, but the three looked up above are already known to be
    // non-zero. A size of 3 therefore proves that no style reports all or favorites as its
    // category.
    EXPECT_EQ(counts.size(), 3u);
}

TEST(EffectModeTexts, FixedTexts) {
    struct Case {
        EffectMode mode;
        QString tagline;
        QString detail;
    };
    const Case cases[] = {
        {EffectMode::off(), "Your desktop stays as it is", "Your desktop stays as it is."},
        {mode(C::duo), "A familiar glow, softly fading",
         "A familiar flash of light.\nA lovely way to call it a day."},
        {mode(C::mercuryCast), "Liquid chrome in motion",
         "Liquid chrome flows across your desktop.\nA little spectacle before you step away."},
        {mode(C::slimeV2), "Lime gel under glass", "Bubbles and green ribbons rise inside a translucent gel."},
        {mode(C::curtainsV3), "Velvet with a weighted hem",
         "The lid draws the velvet. Hold it still to watch the folds sway and settle."},
        {mode(C::dissolve), "Breaks into fine grain", "Your desktop breaks into a fine grain."},
        {EffectMode(FoldStyle::published("fx.a")), "Lid effect", "Preview this effect on the sample desktop."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.mode.tagline(), c.tagline) << c.mode.rawValue();
        EXPECT_EQ(c.mode.detail(), c.detail) << c.mode.rawValue();
    }
    // variants have texts of their own
    for (const FoldStyle& style : allBuiltIns()) {
        const EffectMode m(style);
        EXPECT_FALSE(m.tagline().isEmpty()) << style.rawValue();
        EXPECT_FALSE(m.detail().isEmpty()) << style.rawValue();
        if (const auto base = style.comparisonBase()) {
            // A variant must describe itself differently from its base. Only the detail is
            // compared, so the two may share a tagline.
            EXPECT_NE(m.detail(), EffectMode(*base).detail()) << style.rawValue();
        }
    }
}

TEST(EffectModeEquality, ByRawValue) {
    const std::hash<EffectMode> hash;
    const EffectMode a(FoldStyle::published("fx.same"));
    // One mode is built directly and the other parsed, so equality and hash must depend on the raw
    // value and not on how the mode was made.
    const EffectMode b = *EffectMode::fromRawValue("fx.same");
    EXPECT_EQ(a, b);
    EXPECT_EQ(hash(a), hash(b));
    EXPECT_NE(a, EffectMode(FoldStyle::published("fx.other")));
    EXPECT_NE(EffectMode::off(), mode(C::duo));
    std::unordered_set<EffectMode> set{a, b, EffectMode::off(), EffectMode::off(), mode(C::duo)};
    // The five entries collapse to three: a and b are equal, Off is given twice, and Duo stands
    // alone.
    EXPECT_EQ(set.size(), 3u);
}

TEST(EffectCategory, RawValuesAndHeadings) {
    struct Case {
        EffectCategory category;
        std::string_view raw;
        QString heading;
    };
    // The order of these rows is itself tested, since it is collected and compared with
    // allEffectCategories below.
    const Case cases[] = {
        {EffectCategory::all, "all", "Effects"},
        {EffectCategory::favorites, "favorites", "Favorites"},
        {EffectCategory::materials, "materials", "Materials"},
        {EffectCategory::lightAndMotion, "lightAndMotion", "Light & motion"},
        {EffectCategory::playful, "playful", "Playful"},
    };
    std::vector<EffectCategory> order;
    for (const Case& c : cases) {
        EXPECT_EQ(rawValue(c.category), c.raw);
        EXPECT_EQ(effectCategoryFromRawValue(c.raw), c.category);
        EXPECT_EQ(heading(c.category), c.heading);
        order.push_back(c.category);
    }
    EXPECT_EQ(allEffectCategories(), order);
    // Parsing accepts only the exact raw value: a capital letter, a trailing space, an empty
    // string or the heading "Effects" in place of "all" gives no category.
    for (const std::string_view bad : {"Favorites", "", "all ", "light&motion", "Effects"}) {
        EXPECT_FALSE(effectCategoryFromRawValue(bad)) << bad;
    }
}

}  // namespace
}  // namespace snoozle
