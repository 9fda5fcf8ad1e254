/*
 * Keeps one constant table row for each built-in style and answers the queries about a style from
 * it. A FoldStyle is either a built-in case, used directly as the index into the table, or a
 * published style that carries its own id and has no row, so the queries test for published before
 * they touch the table. Text becomes a style through fromRawValue, or through fromSavedName, which
 * tries the older names first. Compile-time checks guard the tables, and equality and hashing both
 * rest on the raw value.
 */
#include "lid/FoldStyle.h"

#include <array>
#include <cassert>
#include <unordered_map>

namespace snoozle {

namespace {

using C = FoldStyle::Case;

// How a style's display name is formed (a variant always shows its base's name plus " V2").
enum class NameRule : uint8_t {
    trimVersion,  // the raw value without a trailing " V<digits>"
    fixed,        // the row's own name
    verbatim,     // the raw value unchanged
};

// The rows are filled by position, so a field added or moved here has to be matched in each row.
// Text fields are views of string literals, which last as long as the program.
struct StyleRow {
    C kind;
    std::string_view rawValue;
    NameRule nameRule;
    std::string_view fixedName;  // only with NameRule::fixed
    C base;                      // C::published: no comparison base
    // A number of its own, not the row's position: the first row has 3.
    float index;
    std::string_view fragment;   // empty: drawn without the catalog library
    PreviewTiming timing;
    std::string_view savedName;  // empty: the raw value
};

// The published case can stand for "no base" because it has no row and so could never be a base
// itself.
constexpr C noBase = C::published;
constexpr NameRule T = NameRule::trimVersion;
constexpr NameRule F = NameRule::fixed;
constexpr NameRule V = NameRule::verbatim;

// Also the timing reported for published styles, so a change here reaches them as well.
constexpr PreviewTiming standard{3.6, 1.0, 0.6};
constexpr PreviewTiming quick{2.6, 0.8, 0.6};
constexpr PreviewTiming ribbons{2.8, 1.4, 0.6};
constexpr PreviewTiming slow{4.6, 1.1, 0.7};
constexpr PreviewTiming crane{3.25, 0.8, 0.6};
constexpr PreviewTiming shutter{2.3, 0.8, 0.6};
constexpr PreviewTiming sorting{6.0, 1.1, 0.55};

// Counts the cases declared before published. This holds only while the built-in cases are
// numbered from 0 without gaps and published comes right after them.
constexpr std::size_t builtInCount = static_cast<std::size_t>(C::published);

// One row per built-in case, in declaration order.
constexpr std::array<StyleRow, builtInCount> rows{{
    {C::duo, "Duo", T, {}, noBase, 3, {}, quick, {}},
    {C::spectral, "Spectral", T, {}, noBase, 10, {}, ribbons, {}},
    {C::mercury, "Mercury", T, {}, noBase, 11, "mercuryFragment", standard, {}},
    {C::flood, "Flood", T, {}, noBase, 12, "floodFragment", standard, {}},
    {C::beer, "Beer", T, {}, noBase, 13, "beerFragment", standard, {}},
    {C::frozen, "Frozen", F, "Frozen Lake", noBase, 14, "frozenFragment", standard, {}},
    {C::windowFrost, "Frozen V2", F, "Cold Day", noBase, 82, "windowFrostStudio", standard, "frozen.window.2"},
    {C::crystalFerns, "Winter", T, {}, noBase, 83, "crystalIceFaces", standard, {}},
    {C::ghost, "Ghost", T, {}, noBase, 53, "frozenV2Studio", standard, "frozen.2"},
    {C::burn, "Burn", T, {}, noBase, 15, "burnFragment", standard, {}},
    {C::hyperspace, "Hyperspace", T, {}, noBase, 16, "hyperspaceFragment", standard, {}},
    {C::matrix, "Matrix", T, {}, noBase, 17, "matrixFragment", standard, {}},
    {C::curtains, "Curtains", T, {}, noBase, 18, "curtainsFragment", standard, {}},
    {C::curtainsV3, "Curtains V3", T, {}, noBase, 81, "curtainsV3Fragment", standard, {}},
    {C::agent, "007", T, {}, noBase, 19, "agentFragment", standard, {}},
    {C::minecraft, "Minecraft", T, {}, noBase, 20, "minecraftFragment", slow, {}},
    {C::inferno, "Inferno", F, "Northern Lights", noBase, 21, "infernoFragment", standard, {}},
    {C::rime, "Rime", T, {}, noBase, 22, "rimeStudio", standard, {}},
    {C::mirrorV2, "Mirror V2", T, {}, noBase, 44, "studioMirror", standard, {}},
    {C::sandstorm, "Sandstorm", T, {}, noBase, 24, "sandstormFragment", standard, {}},
    {C::sandstormV2, "Sandstorm V2", T, {}, noBase, 50, "sandPlate", standard, {}},
    {C::sandstormV3, "Sandstorm V3", F, "Sandstorm", noBase, 69, "sandPlate", standard, {}},
    {C::wine, "Wine", T, {}, noBase, 25, "wineStudio", standard, {}},
    {C::slime, "Slime", T, {}, noBase, 62, "slimeStudio", standard, {}},
    {C::bloodV2, "Blood V2", T, {}, noBase, 52, "bloodV2Fragment", standard, {}},
    {C::atlas, "Atlas", T, {}, noBase, 27, "atlasFragment", standard, {}},
    {C::dustV2, "Dust V2", T, {}, noBase, 51, "weatherPlateFragment", standard, {}},
    {C::crt, "CRT", T, {}, noBase, 29, "crtFragment", slow, {}},
    {C::vacuum, "Vacuum", T, {}, noBase, 30, "vacuumFragment", standard, {}},
    {C::origami, "Origami", T, {}, noBase, 31, "studioPaper", standard, {}},
    {C::origamiV2, "Origami V2", T, {}, noBase, 56, "studioPaper", standard, "origami.2"},
    {C::paper, "Paper", T, {}, noBase, 45, "paperFragment", standard, {}},
    {C::paperCrane, "Paper Crane", T, {}, noBase, 48, "craneFragment", crane, {}},
    {C::eclipse, "Eclipse", T, {}, noBase, 32, "eclipseFragment", standard, {}},
    {C::inkV2, "Ink V2", F, "Ink", noBase, 58, "inkV2Studio", standard, {}},
    {C::pitstop, "Pit Stop", T, {}, noBase, 34, "pitstopFragment", shutter, {}},
    {C::silkV2, "Silk V2", T, {}, noBase, 47, "silkV2Fragment", standard, {}},
    {C::aura, "Aura", T, {}, noBase, 37, "auraFragment", slow, {}},
    {C::blinds, "Blinds", T, {}, noBase, 38, "blindsFragment", standard, {}},
    {C::zipper, "Zipper", T, {}, noBase, 39, "cameraMaterial", standard, {}},
    {C::telemetry, "Telemetry", T, {}, noBase, 40, "telemetryFragment", slow, {}},
    {C::severance, "Severance", T, {}, noBase, 79, "refinementInk", sorting, {}},
    {C::bricks, "Bricks", T, {}, noBase, 41, "bricksFragment", slow, {}},
    {C::blockfall, "Blockfall", T, {}, noBase, 42, "blockfallFragment", slow, {}},
    {C::venom, "Venom", T, {}, noBase, 71, "cameraMaterial", standard, {}},
    {C::basketballV2, "Basketball V2", T, {}, noBase, 72, "cameraMaterial", standard, {}},
    {C::football, "Football", T, {}, noBase, 80, "cameraMaterial", standard, {}},
    {C::moria, "Stone Gate", T, {}, noBase, 75, "cameraMaterial", standard, {}},
    {C::starWars, "Blast Doors", T, {}, noBase, 76, "cameraMaterial", standard, {}},
    {C::ghostbusters, "Specter Trap", T, {}, noBase, 78, "cameraMaterial", standard, {}},
    {C::shade, "Shade", T, {}, noBase, 1, {}, quick, {}},
    {C::frost, "Frost", T, {}, noBase, 4, {}, quick, {}},
    {C::bloom, "Bloom", T, {}, noBase, 5, {}, quick, {}},
    {C::warp, "Warp", T, {}, noBase, 6, {}, quick, {}},
    {C::credits, "Credits", T, {}, noBase, 7, {}, quick, {}},
    {C::prism, "Prism", T, {}, noBase, 8, {}, quick, {}},
    {C::dissolve, "Dissolve", T, {}, noBase, 9, {}, quick, {}},
    {C::minecraftV2, "Minecraft V2", T, {}, noBase, 84, "minecraftPistonMaterial", slow, "minecraft.piston.2"},
    {C::mercuryCast, "Mercury V2", F, "Mercury", noBase, 85, "mercuryCastFragment", standard, "mercury.cast.2"},
    {C::venomV2, "Venom V2", T, {}, noBase, 86, "cameraMaterial", standard, "venom.satin.2"},
    {C::starWarsV2, "Blast Doors V2", F, "Blast Doors", noBase, 87, "cameraMaterial", standard, "blast.signal.2"},
    {C::snowfall, "Snowfall", T, {}, noBase, 88, "snowfallMaterial", standard, {}},
    {C::spruce, "Spruce", T, {}, noBase, 89, "photoPlateFragment", standard, {}},
    {C::garland, "Garland", T, {}, noBase, 90, "festoonFragment", standard, {}},
    {C::ghostbustersV2, "Specter Trap V2", V, {}, noBase, 91, "cameraMaterial", standard, "specter.runoff.2"},
    {C::stoneGateV2, "Stone Gate V2", F, "Cathedral Gate", noBase, 92, "cathedralFragment", standard, {}},
    {C::spruceV2, "Spruce V2", V, {}, noBase, 93, "photoPlateFragment", standard, {}},
    {C::slimeV2, "Slime V2", T, {}, C::slime, 94, "slimeV2Fragment", standard, {}},
    {C::bricksV2, "Bricks Studio", T, {}, C::bricks, 95, "bricksV2Fragment", slow, {}},
    {C::blockfallV2, "Blockfall Studio", T, {}, C::blockfall, 96, "blockfallV2Fragment", slow, {}},
    {C::blindsV2, "Blinds Studio", T, {}, C::blinds, 97, "blindsStudioV2", standard, {}},
    {C::zipperV2, "Zipper V2", T, {}, C::zipper, 98, "zipperStudioV2", standard, {}},
    {C::silkPro, "Silk Studio", T, {}, C::silkV2, 99, "silkStudioV2", standard, {}},
    {C::winePro, "Wine Studio", T, {}, C::wine, 100, "wineCellarFragment", standard, {}},
    {C::bloodPro, "Blood Studio", T, {}, C::bloodV2, 101, "bloodGlossFragment", standard, {}},
    {C::auroraPro, "Northern Lights V2", T, {}, C::inferno, 102, "polarLightFragment", standard, {}},
    {C::floodPro, "Flood Studio", T, {}, C::flood, 103, "lagoonFragment", standard, {}},
    {C::venomPro, "Venom Studio", T, {}, C::venom, 104, "obsidianFragment", standard, {}},
    {C::basketballPro, "Basketball Studio", T, {}, C::basketballV2, 105, "basketballProFragment", standard, {}},
    {C::footballV2, "Football V2", T, {}, C::football, 106, "footballV2Fragment", standard, {}},
    {C::snowfallV2, "Snowfall V2", T, {}, C::snowfall, 107, "powderFragment", standard, {}},
    {C::sandPro, "Sandstorm Studio", T, {}, C::sandstormV3, 108, "siroccoFragment", standard, {}},
    {C::origamiPro, "Origami Studio", T, {}, C::origami, 109, "origamiStudioV2", standard, {}},
}};

// row() indexes by case value without looking at kind, so a swapped pair of rows would give one
// style the data of another. This check stops the build instead. It also catches a missing row at
// the end, because the empty tail entry would have kind 0 at a position other than 0.
constexpr bool rowsFollowDeclarationOrder() {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (static_cast<std::size_t>(rows[i].kind) != i) return false;
    }
    return true;
}
static_assert(rowsFollowDeclarationOrder());

constexpr const StyleRow& row(C kind) { return rows[static_cast<std::size_t>(kind)]; }

// Two promises about variants: a base is never a variant itself, so displayName() recurses one
// level at most, and a variant has its base's timing. Changing the timing of a base such as
// "Bricks" therefore means changing "Bricks Studio" too.
constexpr bool variantsShareBaseTiming() {
    for (const StyleRow& r : rows) {
        if (r.base == noBase) continue;
        if (row(r.base).base != noBase) return false;  // no base has a base of its own
        if (!(row(r.base).timing == r.timing)) return false;
    }
    return true;
}
static_assert(variantsShareBaseTiming());

// The generic fold shader needs the blurred desktop copies for styles drawn without the catalog library,
// except "Shade" and "Spectral".
constexpr std::array<bool, builtInCount> blurPyramid = [] {
    std::array<bool, builtInCount> result{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const StyleRow& r = rows[i];
        // True for "Duo", "Frost", "Bloom", "Warp", "Credits", "Prism" and "Dissolve". Giving one
        // of these rows a fragment turns its flag off without further edits.
        result[i] = r.fragment.empty() && r.rawValue != "Shade" && r.rawValue != "Spectral";
    }
    return result;
}();

// The built-in materials draw these without the collection pack.
constexpr std::array<bool, builtInCount> included = [] {
    std::array<bool, builtInCount> result{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string_view raw = rows[i].rawValue;
        // Whole names are compared, so "Origami V2" and "Curtains V3" are not included. Renaming a
        // raw value in the table without changing it here would drop the style from the set.
        result[i] = raw == "Duo" || raw == "Origami" || raw == "Curtains";
    }
    return result;
}();

// The selectable styles, in listing order.
constexpr std::array<C, 73> selectable{
    C::duo, C::spectral, C::mercuryCast, C::flood, C::floodPro, C::beer, C::frozen, C::windowFrost,
    C::crystalFerns, C::ghost, C::burn, C::hyperspace, C::matrix, C::curtains, C::agent, C::minecraft,
    C::inferno, C::auroraPro, C::mirrorV2, C::sandstormV3, C::sandPro, C::wine, C::winePro, C::slime,
    C::slimeV2, C::bloodV2, C::bloodPro, C::atlas, C::dustV2, C::crt, C::vacuum, C::origami,
    C::origamiPro, C::paper, C::paperCrane, C::eclipse, C::inkV2, C::pitstop, C::silkV2, C::silkPro,
    C::aura, C::blinds, C::blindsV2, C::zipper, C::zipperV2, C::telemetry, C::bricks, C::bricksV2,
    C::blockfall, C::blockfallV2, C::venom, C::venomPro, C::basketballV2, C::basketballPro, C::football,
    C::footballV2, C::moria, C::stoneGateV2, C::starWarsV2, C::ghostbusters, C::ghostbustersV2, C::snowfall,
    C::snowfallV2, C::spruce, C::spruceV2, C::garland, C::shade, C::frost, C::bloom, C::warp,
    C::credits, C::prism, C::dissolve,
};

// Maps one stored name to the style it now stands for. Several names may lead to the same style,
// and a name may equal a raw value still in the table: "Rime" has a row but leads to crystalFerns.
struct Migration {
    std::string_view storedName;
    C style;
};

// Older stored names and their successors; checked before the raw-value lookup.
constexpr std::array<Migration, 69> migrations{{
    {"Frozen V2", C::frozen},
    {"Frozen V3", C::crystalFerns},
    {"Rime", C::crystalFerns},
    {"Curtains V2", C::curtains},
    {"Curtains V3", C::curtains},
    {"Sandstorm", C::sandstormV3},
    {"Sandstorm V2", C::sandstormV3},
    {"Lord of the Rings", C::moria},
    {"Star Wars", C::starWarsV2},
    {"Blast Doors", C::starWarsV2},
    {"Blast Doors V2", C::starWarsV2},
    {"blast.signal.2", C::starWarsV2},
    {"Mercury", C::mercuryCast},
    {"Mercury V2", C::mercuryCast},
    {"mercury.shadow.2", C::mercuryCast},
    {"mercury.cast.2", C::mercuryCast},
    {"Minecraft V2", C::minecraft},
    {"minecraft.piston.2", C::minecraft},
    {"Venom V2", C::venom},
    {"venom.satin.2", C::venom},
    {"Specter Trap V2", C::ghostbusters},
    {"specter.film.2", C::ghostbusters},
    {"Ghostbusters", C::ghostbusters},
    {"Ghostbusters Admin", C::ghostbusters},
    {"Specter Trap", C::ghostbusters},
    {"Specter Trap ip-safe", C::ghostbusters},
    {"Ghostbusters ip-safe", C::ghostbusters},
    {"Wisp Lantern ip-safe", C::ghostbusters},
    {"specter.runoff.2", C::ghostbustersV2},
    {"frozen.2", C::ghost},
    {"frozen.window.2", C::windowFrost},
    {"origami.2", C::origami},
    {"Basketball", C::basketballV2},
    {"Mirror", C::mirrorV2},
    {"Origami V2", C::paper},
    {"Eclipse V2", C::eclipse},
    {"Silk", C::silkV2},
    {"Silk V3", C::silkV2},
    {"Ink", C::inkV2},
    {"Blood", C::bloodV2},
    {"Blood V3", C::bloodV2},
    {"Dust", C::dustV2},
    {"Flood V2", C::flood},
    {"Spectral V2", C::spectral},
    {"Burn V2", C::burn},
    {"Beer V2", C::beer},
    {"Inferno V2", C::inferno},
    {"Atlas V2", C::atlas},
    {"Vacuum V2", C::vacuum},
    {"Blinds V2", C::blinds},
    {"Bricks V2", C::bricks},
    {"Wine V2", C::slime},
    {"Drop Stack", C::blockfall},
    {"Blockfall Admin", C::blockfall},
    {"Blockfall V2", C::blockfall},
    {"Blockfall V2 Admin", C::blockfall},
    {"Drop Stack V2", C::blockfall},
    {"Drop Stack ip-safe", C::blockfall},
    {"Drop Stack V2 ip-safe", C::blockfall},
    {"Blockfall ip-safe", C::blockfall},
    {"Blockfall V2 ip-safe", C::blockfall},
    {"Stone Inlay ip-safe", C::blockfall},
    {"Rose Inlay ip-safe", C::blockfall},
    {"Index Terminal", C::telemetry},
    {"Index Terminal ip-safe", C::telemetry},
    {"Severance ip-safe", C::telemetry},
    {"Post Room ip-safe", C::telemetry},
    {"Severance", C::telemetry},
    {"Severance Admin", C::telemetry},
}};

// A short initialiser list would silently fill the tail with empty entries.
constexpr bool tablesAreComplete() {
    // No style may be listed twice, which also exposes a list that is too short: the missing
    // entries would become case 0, "Duo", which is already the first entry.
    for (std::size_t i = 0; i < selectable.size(); ++i) {
        for (std::size_t j = i + 1; j < selectable.size(); ++j) {
            if (selectable[i] == selectable[j]) return false;
        }
    }
    for (std::size_t i = 0; i < migrations.size(); ++i) {
        if (migrations[i].storedName.empty()) return false;
        for (std::size_t j = i + 1; j < migrations.size(); ++j) {
            // fromSavedName takes the first match, so a second entry with the same name would
            // never be reached.
            if (migrations[i].storedName == migrations[j].storedName) return false;
        }
    }
    return true;
}
static_assert(tablesAreComplete());

constexpr std::string_view publishedPrefix = "fx.";
constexpr std::size_t maxSlugBytes = 80;

// Bytewise: 1 to 80 bytes, each a-z, 0-9 or '-'.
bool isPublishedSlug(std::string_view slug) {
    // The caller passes the part after the prefix, so "fx." alone arrives as an empty slug and is
    // refused. The limit of 80 does not include the three bytes of the prefix.
    if (slug.empty() || slug.size() > maxSlugBytes) return false;
    for (const char ch : slug) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-';
        if (!ok) return false;
    }
    return true;
}

// The name without a trailing " V<digits>".
std::string_view trimVersionMark(std::string_view name) {
    std::size_t digitsStart = name.size();
    while (digitsStart > 0 && name[digitsStart - 1] >= '0' && name[digitsStart - 1] <= '9') --digitsStart;
    // Covers names without trailing digits and those with fewer than two characters before them,
    // which the next line needs in order to index. "007" is all digits, so digitsStart is 0 and
    // the name stays whole.
    if (digitsStart == name.size() || digitsStart < 2) return name;
    if (name[digitsStart - 1] != 'V' || name[digitsStart - 2] != ' ') return name;
    // For "Mirror V2" digitsStart is 8, and cutting two more characters leaves "Mirror". The
    // result is a view into the argument, so it must not outlive that text.
    return name.substr(0, digitsStart - 2);
}

// Built on first use and shared from then on. It holds only the selectable styles, so the raw
// value of another row, such as "Rime", is not found here. The keys are views into the constant
// table and stay valid as long as the map.
const std::unordered_map<std::string_view, C>& rawValueLookup() {
    static const std::unordered_map<std::string_view, C> lookup = [] {
        std::unordered_map<std::string_view, C> map;
        map.reserve(selectable.size());
        for (const C kind : selectable) {
            [[maybe_unused]] const bool inserted = map.emplace(row(kind).rawValue, kind).second;
            // With assertions compiled out, a duplicate would be ignored and the style listed
            // first would keep the name.
            assert(inserted && "duplicate raw value among the selectable styles");
        }
        return map;
    }();
    return lookup;
}

}  // namespace

FoldStyle::FoldStyle(Case builtIn) : kind_(builtIn) {
    // A published style needs an id, and its case value lies just past the last row, so row() must
    // not be called with it.
    assert(builtIn != Case::published && "use FoldStyle::published(id)");
}

// Takes the id as it is, prefix included. The check of its form is in fromRawValue, so a direct
// caller has to supply a well-formed id.
FoldStyle FoldStyle::published(std::string id) { return FoldStyle(Case::published, std::move(id)); }

std::optional<FoldStyle> FoldStyle::fromRawValue(std::string_view s) {
    const auto& lookup = rawValueLookup();
    if (const auto found = lookup.find(s); found != lookup.end()) return FoldStyle(found->second);
    // The prefix test comes first because the second substr would throw on text shorter than the
    // prefix. "fx.blue-sky" passes and is kept whole as the id; "fx.Blue" fails on its capital
    // letter.
    if (s.substr(0, publishedPrefix.size()) == publishedPrefix && isPublishedSlug(s.substr(publishedPrefix.size()))) {
        return published(std::string(s));
    }
    return std::nullopt;
}

// The order of the two lookups matters. A stored "Frozen V2" means the frozen style here, while
// fromRawValue gives windowFrost for the same text. Use this one for stored names and fromRawValue
// for current raw values.
std::optional<FoldStyle> FoldStyle::fromSavedName(std::string_view s) {
    for (const Migration& m : migrations) {
        if (m.storedName == s) return FoldStyle(m.style);
    }
    return fromRawValue(s);
}

const std::vector<FoldStyle>& FoldStyle::allCases() {
    // Filled once in listing order; callers share the one vector by reference for the rest of the
    // program.
    static const std::vector<FoldStyle> all(selectable.begin(), selectable.end());
    return all;
}

// For a published style the view points into this object's id_, so it must not be kept after the
// style is changed or destroyed. For a built-in style it points to constant text.
std::string_view FoldStyle::rawValue() const {
    if (kind_ == Case::published) return id_;
    return row(kind_).rawValue;
}

std::string FoldStyle::cardID() const {
    if (kind_ == Case::published) return id_;
    const StyleRow& r = row(kind_);
    // The separate saved name keeps styles apart whose raw value is also an older name.
    // windowFrost gives "frozen.window.2", which fromSavedName maps back to it; its raw value
    // "Frozen V2" would come back as frozen.
    return std::string(r.savedName.empty() ? r.rawValue : r.savedName);
}

std::string FoldStyle::displayName() const {
    // An id accepted by fromRawValue contains neither a space nor a capital letter, so it comes
    // back unchanged.
    if (kind_ == Case::published) return std::string(trimVersionMark(id_));
    const StyleRow& r = row(kind_);
    // Comes before the name rule, so a variant's own rule has no effect. "Sandstorm Studio" takes
    // the fixed name "Sandstorm" of its base and becomes "Sandstorm V2"; "Basketball Studio" first
    // gets its base's name trimmed to "Basketball" and then the mark added.
    if (r.base != noBase) return FoldStyle(r.base).displayName() + " V2";
    switch (r.nameRule) {
    case NameRule::fixed: return std::string(r.fixedName);
    case NameRule::verbatim: return std::string(r.rawValue);
    case NameRule::trimVersion: break;
    }
    return std::string(trimVersionMark(r.rawValue));
}

std::optional<FoldStyle> FoldStyle::comparisonBase() const {
    if (kind_ == Case::published || row(kind_).base == noBase) return std::nullopt;
    return FoldStyle(row(kind_).base);
}

// No row uses 0, so that value marks a published style.
float FoldStyle::index() const { return kind_ == Case::published ? 0.0f : row(kind_).index; }

std::optional<std::string_view> FoldStyle::catalogFragment() const {
    // Absent has two causes: a published style, or a built-in one drawn without the catalog
    // library. Callers that need to tell them apart must look further than this result.
    if (kind_ == Case::published || row(kind_).fragment.empty()) return std::nullopt;
    return row(kind_).fragment;
}

bool FoldStyle::usesBlurPyramid() const {
    return kind_ != Case::published && blurPyramid[static_cast<std::size_t>(kind_)];
}

bool FoldStyle::isIncluded() const { return kind_ != Case::published && included[static_cast<std::size_t>(kind_)]; }

PreviewTiming FoldStyle::previewTiming() const {
    if (kind_ == Case::published) return standard;
    const StyleRow& r = row(kind_);
    // The compile-time check makes both timings equal, so either branch gives the same values for
    // a variant.
    return r.base != noBase ? row(r.base).timing : r.timing;
}

// Compares text and not the case, so a published style is told apart from others by its id alone.
// Saved and display names play no part.
bool operator==(const FoldStyle& a, const FoldStyle& b) { return a.rawValue() == b.rawValue(); }

}  // namespace snoozle

size_t std::hash<snoozle::FoldStyle>::operator()(const snoozle::FoldStyle& style) const noexcept {
    // Must use the same text as operator==, since equal styles have to hash alike in unordered
    // containers. Whoever changes one has to change the other.
    return std::hash<std::string_view>{}(style.rawValue());
}
