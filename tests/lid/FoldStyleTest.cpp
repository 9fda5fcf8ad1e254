/*
 * Checks fold styles against hand-written tables covering the two parsers, the names and the
 * per-style values. The strict parser accepts current raw values and well-formed fx. ids, while
 * the saved-name parser first maps older names to present styles, so one string can read
 * differently in each. For a selectable style, cardID() is the string that must survive the trip
 * back through the saved-name parser. Table tests walk allBuiltIns(), which still holds the
 * retired styles, whereas FoldStyle::allCases() lists just the selectable ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "lid/FoldStyle.h"

namespace snoozle {
namespace {

using C = FoldStyle::Case;

// Builds styles from their enum numbers, so the enumerators must run from 0 without holes and
// published must stand after the built-ins. That gives 83 styles: 73 selectable and 10 retired.
std::vector<FoldStyle> allBuiltIns() {
    std::vector<FoldStyle> styles;
    for (int i = 0; i < static_cast<int>(C::published); ++i) styles.emplace_back(static_cast<C>(i));
    return styles;
}

// Retired styles can still be built from the enum and keep their table values, but allCases()
// omits them and the strict parser rejects their raw values. Retiring another style means
// extending this list and the successor map, and lowering the count of 73.
const std::vector<C> retired{C::mercury, C::curtainsV3, C::rime,     C::sandstorm,   C::sandstormV2,
                             C::origamiV2, C::severance, C::starWars, C::minecraftV2, C::venomV2};

// Gives a missing style a visible text, so one EXPECT_EQ covers accepted and rejected inputs alike
// and a failure prints names.
std::string describe(const std::optional<FoldStyle>& style) {
    return style ? std::string(style->rawValue()) : std::string("<none>");
}

// Strict parsing matches raw values exactly, without trimming or case folding. Other input must be
// fx. followed by 1 to 80 characters; lowercase letters, digits and hyphens pass, while capitals,
// underscores, spaces, further dots and non-ASCII bytes do not.
TEST(FoldStyleParse, RawValue) {
    struct Case {
        std::string input;
        std::optional<FoldStyle> expected;
    };
    // The limit counts the part after the prefix: fx. plus these 80 letters is 83 bytes and
    // passes, one more letter fails.
    const std::string slug80(80, 'a');
    // The row with the zero byte gives its length of 6 explicitly. Built from the literal alone,
    // the string would stop at fx.a, which is a valid id.
    const Case cases[] = {
        {"Duo", C::duo},
        {"Frozen V2", C::windowFrost},
        {"007", C::agent},
        {"Origami Studio", C::origamiPro},
        {"duo", std::nullopt},          // case-sensitive
        {"Duo ", std::nullopt},
        {"", std::nullopt},
        {"Curtains V3", std::nullopt},  // retired
        {"Severance", std::nullopt},    // retired
        {"fx.", std::nullopt},
        {"fx", std::nullopt},
        {"FX.abc", std::nullopt},
        {"fx.a", FoldStyle::published("fx.a")},
        {"fx.neon-rain-2", FoldStyle::published("fx.neon-rain-2")},
        {"fx." + slug80, FoldStyle::published("fx." + slug80)},
        {"fx." + slug80 + "a", std::nullopt},  // 81 bytes
        {"fx.Abc", std::nullopt},
        {"fx.a_b", std::nullopt},
        {"fx.a b", std::nullopt},
        {"fx.a.b", std::nullopt},
        {"fx.caf\xC3\xA9", std::nullopt},     // non-ASCII letter
        {std::string("fx.a\0b", 6), std::nullopt},
        {"xfx.abc", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = FoldStyle::fromRawValue(c.input);
        EXPECT_EQ(describe(parsed), describe(c.expected)) << "input: " << c.input;
        // Equal text does not prove an equal kind, since a published style can be made with any
        // string. The guard also keeps the dereference away from rejected inputs.
        if (parsed && c.expected) {
            EXPECT_EQ(parsed->kind(), c.expected->kind()) << c.input;
        }
    }
}

// The migration table is asked before the raw values, so old names win: Frozen V2 gives frozen
// here but windowFrost in the strict parser. Names outside the table, such as Duo and fx.abc,
// follow the strict rules, including case and trailing spaces.
TEST(FoldStyleParse, SavedName) {
    struct Case {
        std::string input;
        std::optional<FoldStyle> expected;
    };
    const Case cases[] = {
        {"Frozen V2", C::frozen},  // migration wins over the raw value of windowFrost
        {"Specter Trap V2", C::ghostbusters},
        {"frozen.window.2", C::windowFrost},
        {"specter.runoff.2", C::ghostbustersV2},
        {"Severance", C::telemetry},
        {"Wine V2", C::slime},
        {"Origami V2", C::paper},
        {"Lord of the Rings", C::moria},
        {"Star Wars", C::starWarsV2},
        {"mercury.shadow.2", C::mercuryCast},
        {"Drop Stack V2 ip-safe", C::blockfall},
        {"Rose Inlay ip-safe", C::blockfall},
        {"Index Terminal", C::telemetry},
        {"Wisp Lantern ip-safe", C::ghostbusters},
        {"Basketball", C::basketballV2},
        {"Silk V3", C::silkV2},
        {"Duo", C::duo},
        {"fx.abc", FoldStyle::published("fx.abc")},
        {"", std::nullopt},
        {"severance", std::nullopt},  // exact comparison
        {"Rime ", std::nullopt},
        {"fx.ABC", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = FoldStyle::fromSavedName(c.input);
        EXPECT_EQ(describe(parsed), describe(c.expected)) << "input: " << c.input;
        if (parsed && c.expected) {
            EXPECT_EQ(parsed->kind(), c.expected->kind()) << c.input;
        }
    }
}

// Every stored name of the migration table reads as its style (69 names onto 34 styles).
TEST(FoldStyleParse, EveryMigratedNameReadsAsItsStyle) {
    struct Row {
        C style;
        std::vector<const char*> names;
    };
    const Row rows[] = {
        {C::frozen, {"Frozen V2"}},
        {C::crystalFerns, {"Frozen V3", "Rime"}},
        {C::curtains, {"Curtains V2", "Curtains V3"}},
        {C::sandstormV3, {"Sandstorm", "Sandstorm V2"}},
        {C::moria, {"Lord of the Rings"}},
        {C::starWarsV2, {"Star Wars", "Blast Doors", "Blast Doors V2", "blast.signal.2"}},
        {C::mercuryCast, {"Mercury", "Mercury V2", "mercury.shadow.2", "mercury.cast.2"}},
        {C::minecraft, {"Minecraft V2", "minecraft.piston.2"}},
        {C::venom, {"Venom V2", "venom.satin.2"}},
        {C::ghostbusters,
         {"Specter Trap V2", "specter.film.2", "Ghostbusters", "Ghostbusters Admin", "Specter Trap",
          "Specter Trap ip-safe", "Ghostbusters ip-safe", "Wisp Lantern ip-safe"}},
        {C::ghostbustersV2, {"specter.runoff.2"}},
        {C::ghost, {"frozen.2"}},
        {C::windowFrost, {"frozen.window.2"}},
        {C::origami, {"origami.2"}},
        {C::basketballV2, {"Basketball"}},
        {C::mirrorV2, {"Mirror"}},
        {C::paper, {"Origami V2"}},
        {C::eclipse, {"Eclipse V2"}},
        {C::silkV2, {"Silk", "Silk V3"}},
        {C::inkV2, {"Ink"}},
        {C::bloodV2, {"Blood", "Blood V3"}},
        {C::dustV2, {"Dust"}},
        {C::flood, {"Flood V2"}},
        {C::spectral, {"Spectral V2"}},
        {C::burn, {"Burn V2"}},
        {C::beer, {"Beer V2"}},
        {C::inferno, {"Inferno V2"}},
        {C::atlas, {"Atlas V2"}},
        {C::vacuum, {"Vacuum V2"}},
        {C::blinds, {"Blinds V2"}},
        {C::bricks, {"Bricks V2"}},
        {C::slime, {"Wine V2"}},
        {C::blockfall,
         {"Drop Stack", "Blockfall Admin", "Blockfall V2", "Blockfall V2 Admin", "Drop Stack V2", "Drop Stack ip-safe",
          "Drop Stack V2 ip-safe", "Blockfall ip-safe", "Blockfall V2 ip-safe", "Stone Inlay ip-safe",
          "Rose Inlay ip-safe"}},
        {C::telemetry,
         {"Index Terminal", "Index Terminal ip-safe", "Severance ip-safe", "Post Room ip-safe", "Severance",
          "Severance Admin"}},
    };
    // Gathers names across the rows, so a name entered twice would leave the set short of 69 even
    // though both lookups ran.
    std::set<std::string> names;
    for (const Row& row : rows) {
        for (const char* name : row.names) {
            names.insert(name);
            const auto parsed = FoldStyle::fromSavedName(name);
            ASSERT_TRUE(parsed) << name;
            EXPECT_EQ(parsed->kind(), row.style) << name;
        }
    }
    EXPECT_EQ(names.size(), 69u) << "the table above lists every stored name once";
    EXPECT_EQ(std::size(rows), 34u);
}

// Uses cardID() because the raw value is not enough: windowFrost would be written as Frozen V2 and
// come back as frozen. Retired styles are outside this guarantee, since their saved names read as
// another style.
TEST(FoldStyleParse, SavedNameRoundTripsForEverySelectableStyle) {
    for (const FoldStyle& style : FoldStyle::allCases()) {
        const auto parsed = FoldStyle::fromSavedName(style.cardID());
        ASSERT_TRUE(parsed) << style.cardID();
        EXPECT_EQ(parsed->kind(), style.kind()) << style.cardID();
    }
}

// A retired style's saved name still reads, but as its replacement: Severance gives telemetry. Two
// styles may share one, as sandstorm and sandstormV2 both become sandstormV3.
TEST(FoldStyleParse, RetiredStylesReadAsTheirSuccessors) {
    const std::map<C, C> successors{
        {C::mercury, C::mercuryCast}, {C::curtainsV3, C::curtains},   {C::rime, C::crystalFerns},
        {C::sandstorm, C::sandstormV3}, {C::sandstormV2, C::sandstormV3}, {C::origamiV2, C::origami},
        {C::severance, C::telemetry}, {C::starWars, C::starWarsV2},  {C::minecraftV2, C::minecraft},
        {C::venomV2, C::venom},
    };
    // Ties the map to the retired list by size, so a style added to just one of them fails here.
    ASSERT_EQ(successors.size(), retired.size());
    for (const auto& [old, successor] : successors) {
        const FoldStyle style(old);
        const auto parsed = FoldStyle::fromSavedName(style.cardID());
        ASSERT_TRUE(parsed) << style.rawValue();
        EXPECT_EQ(parsed->kind(), successor) << style.rawValue();
        EXPECT_FALSE(FoldStyle::fromRawValue(style.rawValue())) << style.rawValue();
    }
}

TEST(FoldStyleList, AllCasesAreTheSelectableStyles) {
    const auto& all = FoldStyle::allCases();
    ASSERT_EQ(all.size(), 73u);
    // The position checks guard the order of the list: a style inserted before mercuryCast or
    // after dissolve fails here.
    EXPECT_EQ(all.front().kind(), C::duo);
    EXPECT_EQ(all[2].kind(), C::mercuryCast);
    EXPECT_EQ(all.back().kind(), C::dissolve);
    std::set<C> kinds;
    for (const FoldStyle& style : all) {
        kinds.insert(style.kind());
        EXPECT_EQ(std::count(retired.begin(), retired.end(), style.kind()), 0) << style.rawValue();
        // the strict parser finds every listed style by its raw value
        const auto parsed = FoldStyle::fromRawValue(style.rawValue());
        ASSERT_TRUE(parsed) << style.rawValue();
        EXPECT_EQ(parsed->kind(), style.kind());
    }
    // A list of 73 entries with one style repeated would pass the size check above but leave 72
    // kinds here.
    EXPECT_EQ(kinds.size(), 73u);
}

// windowFrost needs a card id of its own, because its raw value Frozen V2 already serves as a
// saved name of frozen. Duo and published ids come back as their raw value.
TEST(FoldStyleNames, CardID) {
    EXPECT_EQ(FoldStyle(C::windowFrost).cardID(), "frozen.window.2");
    EXPECT_EQ(FoldStyle(C::ghost).cardID(), "frozen.2");
    EXPECT_EQ(FoldStyle(C::starWarsV2).cardID(), "blast.signal.2");
    EXPECT_EQ(FoldStyle(C::duo).cardID(), "Duo");
    EXPECT_EQ(FoldStyle(C::bricksV2).cardID(), "Bricks Studio");
    EXPECT_EQ(FoldStyle::published("fx.glow").cardID(), "fx.glow");
}

// A style with a comparison base shows the base's name plus V2: silkPro builds on silkV2, which
// itself shows Silk, and so becomes Silk V2. Other names can be unrelated to the raw value, like
// Cold Day for windowFrost.
TEST(FoldStyleNames, DisplayName) {
    struct Case {
        FoldStyle style;
        std::string expected;
    };
    // A version mark is a space, a capital V and at least one digit at the very end. One mark is
    // cut, so Glow V2 V3 keeps its V2, and a name that is nothing but the mark becomes empty.
    // published() takes these strings as they are, without the checks of fromRawValue().
    const Case cases[] = {
        {C::curtainsV3, "Curtains"},
        {C::bloodV2, "Blood"},
        {C::silkV2, "Silk"},
        {C::silkPro, "Silk V2"},              // base "Silk" + " V2"
        {C::bloodPro, "Blood V2"},
        {C::auroraPro, "Northern Lights V2"},
        {C::sandPro, "Sandstorm V2"},
        {C::bricksV2, "Bricks V2"},
        {C::origamiPro, "Origami V2"},
        {C::ghostbustersV2, "Specter Trap V2"},  // kept verbatim
        {C::spruceV2, "Spruce V2"},
        {C::frozen, "Frozen Lake"},
        {C::windowFrost, "Cold Day"},
        {C::inferno, "Northern Lights"},
        {C::sandstormV3, "Sandstorm"},
        {C::inkV2, "Ink"},
        {C::mercuryCast, "Mercury"},
        {C::starWarsV2, "Blast Doors"},
        {C::stoneGateV2, "Cathedral Gate"},
        {C::agent, "007"},
        {C::paperCrane, "Paper Crane"},
        {C::bricks, "Bricks"},
        {FoldStyle::published("fx.glow-2"), "fx.glow-2"},
        // the version mark rule on trusted published ids
        {FoldStyle::published("Glow V12"), "Glow"},
        {FoldStyle::published("Glow V2 V3"), "Glow V2"},
        {FoldStyle::published(" V2"), ""},
        {FoldStyle::published("Glow V"), "Glow V"},
        {FoldStyle::published("GlowV2"), "GlowV2"},
        {FoldStyle::published("Glow v2"), "Glow v2"},
        {FoldStyle::published("V2"), "V2"},
        {FoldStyle::published("Glow V2x"), "Glow V2x"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.style.displayName(), c.expected) << c.style.rawValue();
}

// Maps each style to the one it is compared with; built-in styles outside the map have no base.
// The enumerator's suffix is no guide: silkPro leads to silkV2, while silkV2 has no base itself.
TEST(FoldStyleNames, ComparisonBase) {
    const std::map<C, C> bases{
        {C::slimeV2, C::slime},     {C::bricksV2, C::bricks},         {C::blockfallV2, C::blockfall},
        {C::blindsV2, C::blinds},   {C::zipperV2, C::zipper},         {C::silkPro, C::silkV2},
        {C::winePro, C::wine},      {C::bloodPro, C::bloodV2},        {C::auroraPro, C::inferno},
        {C::floodPro, C::flood},    {C::venomPro, C::venom},          {C::basketballPro, C::basketballV2},
        {C::footballV2, C::football}, {C::snowfallV2, C::snowfall},  {C::sandPro, C::sandstormV3},
        {C::origamiPro, C::origami},
    };
    for (const FoldStyle& style : allBuiltIns()) {
        const auto base = style.comparisonBase();
        const auto expected = bases.find(style.kind());
        if (expected == bases.end()) {
            EXPECT_FALSE(base) << style.rawValue();
            continue;
        }
        ASSERT_TRUE(base) << style.rawValue();
        EXPECT_EQ(base->kind(), expected->second) << style.rawValue();
        // The relation is one step deep. With a longer chain the display name would gain a V2 per
        // step, such as Silk V2 V2.
        EXPECT_FALSE(base->comparisonBase()) << "base of a base: " << style.rawValue();
        EXPECT_EQ(style.displayName(), base->displayName() + " V2");
        // A pair shares its timing, as bricks and bricksV2 do with 4.6, 1.1 and 0.7, so changing
        // one side means changing the other.
        EXPECT_EQ(style.previewTiming(), base->previewTiming()) << style.rawValue();
    }
    EXPECT_FALSE(FoldStyle::published("fx.a").comparisonBase());
}

// Built-in indexes are distinct whole numbers from 1 to 109; minus the 26 gaps, that leaves
// exactly one for each of the 83 styles. Published styles share index 0, outside that range.
TEST(FoldStyleTables, Index) {
    EXPECT_EQ(FoldStyle(C::duo).index(), 3.0f);
    EXPECT_EQ(FoldStyle(C::shade).index(), 1.0f);
    EXPECT_EQ(FoldStyle(C::spectral).index(), 10.0f);
    EXPECT_EQ(FoldStyle(C::origamiPro).index(), 109.0f);
    EXPECT_EQ(FoldStyle::published("fx.a").index(), 0.0f);

    // unique, from 1 to 109 with these gaps
    const std::set<int> gaps{2,  23, 26, 28, 33, 35, 36, 43, 46, 49, 54, 55, 57,
                             59, 60, 61, 63, 64, 65, 66, 67, 68, 70, 73, 74, 77};
    std::set<int> expected;
    for (int i = 1; i <= 109; ++i) {
        if (!gaps.count(i)) expected.insert(i);
    }
    std::set<int> seen;
    for (const FoldStyle& style : allBuiltIns()) {
        const float index = style.index();
        // The cast to int drops a fraction, so 3.5 would pass for 3 in the set below; this check
        // rules that out first.
        EXPECT_EQ(index, static_cast<float>(static_cast<int>(index))) << style.rawValue();
        EXPECT_TRUE(seen.insert(static_cast<int>(index)).second) << "duplicate index " << index;
    }
    EXPECT_EQ(seen, expected);
}

TEST(FoldStyleTables, CatalogFragment) {
    struct Case {
        C style;
        std::optional<std::string_view> fragment;
    };
    const Case cases[] = {
        {C::windowFrost, "windowFrostStudio"}, {C::ghost, "frozenV2Studio"},  {C::crystalFerns, "crystalIceFaces"},
        {C::severance, "refinementInk"},       {C::origamiV2, "studioPaper"}, {C::spruceV2, "photoPlateFragment"},
        {C::duo, std::nullopt},                {C::prism, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FoldStyle(c.style).catalogFragment(), c.fragment);

    const std::set<C> withoutFragment{C::duo,  C::spectral, C::shade,   C::frost,   C::bloom,
                                      C::warp, C::credits,  C::prism,   C::dissolve};
    // operator[] starts an unseen name at 0, so a fragment that no style uses any more fails the
    // counts below instead of throwing.
    std::map<std::string, int> sharing;
    for (const FoldStyle& style : allBuiltIns()) {
        const auto fragment = style.catalogFragment();
        EXPECT_EQ(!fragment, withoutFragment.count(style.kind()) == 1) << style.rawValue();
        if (fragment) ++sharing[std::string(*fragment)];
    }
    // A fragment name does not identify a style: ten styles share this one, so a lookup from name
    // to style would be ambiguous.
    EXPECT_EQ(sharing["cameraMaterial"], 10);
    EXPECT_EQ(sharing["studioPaper"], 2);
    EXPECT_EQ(sharing["sandPlate"], 2);
    EXPECT_EQ(sharing["photoPlateFragment"], 2);
    EXPECT_FALSE(FoldStyle::published("fx.a").catalogFragment());
}

TEST(FoldStyleTables, BlurPyramidFollowsItsRule) {
    std::set<C> users;
    for (const FoldStyle& style : allBuiltIns()) {
        // Nine built-in styles have no fragment; taking away Shade and Spectral leaves the seven
        // in the set below. A published style has no fragment either, yet uses no blur pyramid, so
        // the rule holds for built-ins only.
        const bool rule = !style.catalogFragment() && style.rawValue() != "Shade" && style.rawValue() != "Spectral";
        EXPECT_EQ(style.usesBlurPyramid(), rule) << style.rawValue();
        if (style.usesBlurPyramid()) users.insert(style.kind());
    }
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(users, (std::set<C>{C::duo, C::frost, C::bloom, C::warp, C::credits, C::prism, C::dissolve}));
}

TEST(FoldStyleTables, OnlyThreeStylesAreIncluded) {
    std::set<C> includedStyles;
    for (const FoldStyle& style : allBuiltIns()) {
        if (style.isIncluded()) includedStyles.insert(style.kind());
    }
    EXPECT_EQ(includedStyles, (std::set<C>{C::duo, C::origami, C::curtains}));
}

// Retired styles are sampled too, since they keep a timing: minecraftV2 agrees with bricks, and
// severance has 6.0, 1.1 and 0.55.
TEST(FoldStyleTables, PreviewTiming) {
    struct Case {
        FoldStyle style;
        PreviewTiming timing;
    };
    const Case cases[] = {
        {C::duo, {2.6, 0.8, 0.6}},          {C::spectral, {2.8, 1.4, 0.6}},   {C::bricks, {4.6, 1.1, 0.7}},
        {C::bricksV2, {4.6, 1.1, 0.7}},     {C::minecraftV2, {4.6, 1.1, 0.7}}, {C::sandPro, {3.6, 1.0, 0.6}},
        {C::severance, {6.0, 1.1, 0.55}},   {C::paperCrane, {3.25, 0.8, 0.6}}, {C::pitstop, {2.3, 0.8, 0.6}},
        {C::curtains, {3.6, 1.0, 0.6}},     {FoldStyle::published("fx.a"), {3.6, 1.0, 0.6}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.style.previewTiming(), c.timing) << c.style.rawValue();
}

// The tables have no entry for a published id, so they answer with fixed defaults. Code that uses
// the index or the fragment must allow for 0 and for no value.
TEST(FoldStyleTables, PublishedDefaults) {
    const FoldStyle style = FoldStyle::published("fx.neon");
    EXPECT_EQ(style.kind(), C::published);
    EXPECT_EQ(style.rawValue(), "fx.neon");
    EXPECT_EQ(style.index(), 0.0f);
    EXPECT_FALSE(style.catalogFragment());
    EXPECT_FALSE(style.usesBlurPyramid());
    EXPECT_FALSE(style.isIncluded());
    EXPECT_EQ(style.previewTiming(), (PreviewTiming{3.6, 1.0, 0.6}));
}

// One style is made directly and the other by parsing, yet they must be equal and hash alike.
// unordered_set searches by hash first, so equal styles with different hashes could be stored
// twice.
TEST(FoldStyleEquality, ByRawValue) {
    const std::hash<FoldStyle> hash;
    const FoldStyle a = FoldStyle::published("fx.same");
    const FoldStyle b = *FoldStyle::fromRawValue("fx.same");
    EXPECT_EQ(a, b);
    EXPECT_EQ(hash(a), hash(b));
    EXPECT_NE(a, FoldStyle::published("fx.other"));
    EXPECT_EQ(FoldStyle(C::duo), *FoldStyle::fromRawValue("Duo"));
    for (const FoldStyle& builtIn : allBuiltIns()) EXPECT_NE(a, builtIn) << builtIn.rawValue();

    // Five entries collapse to three: a and b are equal, duo appears twice, and windowFrost stands
    // alone.
    std::unordered_set<FoldStyle> set{a, b, FoldStyle(C::duo), FoldStyle(C::duo), FoldStyle(C::windowFrost)};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(set.count(FoldStyle::published("fx.same")), 1u);
}

}  // namespace
}  // namespace snoozle
