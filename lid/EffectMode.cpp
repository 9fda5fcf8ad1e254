/*
 * Supplies the text, category, stored name and ordering of every effect choice, where a mode is
 * either a FoldStyle or, with no style set, off. Built-in styles find their text in a compile-time
 * table indexed by FoldStyle::Case, while off and published styles have no row and fall back to
 * fixed texts. The strings stay untranslated in the table and are translated on each request. Two
 * lists are built once on first use: allCases() starts with off, and galleryOrder() leaves it out
 * and puts a featured selection first.
 */
#include "lid/EffectMode.h"

#include <QCoreApplication>

#include <array>

namespace snoozle {

namespace {

using C = FoldStyle::Case;

// The stored name for having no style. fromRawValue() and rawValue() share it, and the hash at the
// end of the file uses the same text, so all three must change together.
constexpr std::string_view offRawValue = "Off";
// Must equal the first argument of the QT_TRANSLATE_NOOP markers below. Qt files the source
// strings under that context, and a lookup under a different one would find no translation.
constexpr const char* textContext = "EffectMode";

// Gallery data for one built-in style. It holds plain pointers and enum values so that the whole
// table can be constexpr and be checked by the compiler.
struct ModeRow {
    // Not used for lookup, which goes by position; it is there so that
    // rowsFollowDeclarationOrder() can prove that each row sits at its own index.
    C kind;
    EffectCategory category;  // a variant's own category is overridden by its base's
    // Source text, marked for extraction but not translated. It has to pass through translated()
    // before it is shown.
    const char* tagline;
    // Untranslated like the tagline, and may contain a line break, as the row for duo does.
    const char* detail;
};

// Relies on published being declared after all the built-in cases, so that its numeric value
// equals their number. A case added before it enlarges the table by one row, while one added after
// it would get no row at all.
constexpr std::size_t builtInCount = static_cast<std::size_t>(C::published);

// One row per built-in case, in declaration order.
constexpr std::array<ModeRow, builtInCount> modeRows{{
    {C::duo, EffectCategory::lightAndMotion,
     QT_TRANSLATE_NOOP("EffectMode", "A familiar glow, softly fading"),
     QT_TRANSLATE_NOOP("EffectMode", "A familiar flash of light.\nA lovely way to call it a day.")},
    {C::spectral, EffectCategory::lightAndMotion,
     QT_TRANSLATE_NOOP("EffectMode", "Ribbons of light"),
     QT_TRANSLATE_NOOP("EffectMode", "Your desktop stretches into ribbons of light as the lid closes.")},
    {C::mercury, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Liquid chrome in motion"),
     QT_TRANSLATE_NOOP("EffectMode", "Chrome curls in from the left and beads along the panel.")},
    {C::flood, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "A rising tide across your screen"),
     QT_TRANSLATE_NOOP("EffectMode", "A rising tide submerges your desktop.")},
    {C::beer, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Last round, on the house"),
     QT_TRANSLATE_NOOP("EffectMode", "Amber bubbles rise beneath a head of foam.")},
    {C::frozen, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "A slow spread of clear ice"),
     QT_TRANSLATE_NOOP("EffectMode", "Clear ice spreads into fractured, frosted sheets.")},
    {C::windowFrost, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Frost feathers on the glass"),
     QT_TRANSLATE_NOOP("EffectMode", "Silver frost feathers grow around a clear pane of glass.")},
    {C::crystalFerns, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Ice grows one crystal at a time"),
     QT_TRANSLATE_NOOP("EffectMode", "Ice feathers grow around a pane of misted glass.")},
    {C::ghost, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Ectoplasm at the edges"),
     QT_TRANSLATE_NOOP("EffectMode", "A pale veil of ectoplasm creeps across the glass.")},
    {C::burn, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "A white-hot edge burns through"),
     QT_TRANSLATE_NOOP("EffectMode", "A glowing edge burns your desktop away.")},
    {C::hyperspace, EffectCategory::lightAndMotion,
     QT_TRANSLATE_NOOP("EffectMode", "Jump to light speed"),
     QT_TRANSLATE_NOOP("EffectMode", "The center of your desktop recedes as light stretches toward the edges.")},
    {C::matrix, EffectCategory::lightAndMotion,
     QT_TRANSLATE_NOOP("EffectMode", "Your desktop, rewritten in code"),
     QT_TRANSLATE_NOOP("EffectMode", "Glowing code streams from above and below.")},
    {C::curtains, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "A theatrical close to your day"),
     QT_TRANSLATE_NOOP("EffectMode", "Velvet curtains close over your desktop.")},
    {C::curtainsV3, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "Velvet with a weighted hem"),
     QT_TRANSLATE_NOOP("EffectMode", "The lid draws the velvet. Hold it still to watch the folds sway and settle.")},
    {C::agent, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "Shaken, not stirred"),
     QT_TRANSLATE_NOOP("EffectMode", "Metal aperture blades close beneath a crimson sheet.")},
    {C::minecraft, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "Pistons close the door"),
     QT_TRANSLATE_NOOP("EffectMode", "Pistons push stone doors closed, then pull them open.")},
    {C::inferno, EffectCategory::lightAndMotion,
     QT_TRANSLATE_NOOP("EffectMode", "Aurora made of fire"),
     QT_TRANSLATE_NOOP("EffectMode", "Fiery aurora curtains ripple across your desktop.")},
    {C::rime, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Frost creeps in from the edges"),
     QT_TRANSLATE_NOOP("EffectMode", "Fine frost branches crystallize inward from the edges.")},
    {C::mirrorV2, EffectCategory::lightAndMotion,
     QT_TRANSLATE_NOOP("EffectMode", "A reflection with a twist"),
     QT_TRANSLATE_NOOP("EffectMode", "Mirrored planes fold the desktop into a kaleidoscope.")},
    {C::sandstorm, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Carried off by the wind"),
     QT_TRANSLATE_NOOP("EffectMode", "A moving sand front carries your desktop away.")},
    {C::sandstormV2, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Grains catch the last light"),
     QT_TRANSLATE_NOOP("EffectMode", "Wind lifts sand across the glass and leaves a low ridge.")},
    {C::sandstormV3, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "A crosswind skims the lee slope"),
     QT_TRANSLATE_NOOP("EffectMode", "A low wind shears golden grains off a dune under cool side light.")},
    {C::wine, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "A deep ruby pour"),
     QT_TRANSLATE_NOOP("EffectMode", "Deep garnet wine rises in ripples across your desktop.")},
    {C::slime, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "A rising green slick"),
     QT_TRANSLATE_NOOP("EffectMode", "Acid-green slime bulges at the rim as it climbs the glass.")},
    {C::bloodV2, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Drops gather and break free"),
     QT_TRANSLATE_NOOP("EffectMode", "Heavy drops pull away from a dark film and fall down the glass.")},
    {C::atlas, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "An ink drawing on old paper"),
     QT_TRANSLATE_NOOP("EffectMode", "Your desktop becomes a fading ink drawing on paper.")},
    {C::dustV2, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Ash drifts across the desktop"),
     QT_TRANSLATE_NOOP("EffectMode", "A bank of fine ash curls upward and settles into haze.")},
    {C::crt, EffectCategory::lightAndMotion,
     QT_TRANSLATE_NOOP("EffectMode", "Lights out, old-school"),
     QT_TRANSLATE_NOOP("EffectMode", "A phosphor-lit image collapses into a thin beam.")},
    {C::vacuum, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Drawn into a taut membrane"),
     QT_TRANSLATE_NOOP("EffectMode", "A taut clear membrane draws your desktop inward.")},
    {C::origami, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "Fold your desktop away"),
     QT_TRANSLATE_NOOP("EffectMode", "Paper creases bend and shade your desktop.")},
    {C::origamiV2, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "Bright paper catches the light"),
     QT_TRANSLATE_NOOP("EffectMode", "The desktop stays printed on cotton paper as the peaks and valleys deepen.")},
    {C::paper, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "Turn back the corner"),
     QT_TRANSLATE_NOOP("EffectMode", "A paper corner rolls back to reveal its printed underside.")},
    {C::paperCrane, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "A crane takes flight"),
     QT_TRANSLATE_NOOP("EffectMode", "Your desktop folds into a paper crane and flies away.")},
    {C::eclipse, EffectCategory::lightAndMotion,
     QT_TRANSLATE_NOOP("EffectMode", "A dark disc crosses the light"),
     QT_TRANSLATE_NOOP("EffectMode", "A dark disk crosses the screen with a quiet luminous rim.")},
    {C::inkV2, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Two clouds of indigo meet"),
     QT_TRANSLATE_NOOP("EffectMode", "Two injections of ink curl through clear fluid and spread into a blue-black wash.")},
    {C::pitstop, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "The shutter comes down"),
     QT_TRANSLATE_NOOP("EffectMode", "A metal garage shutter rolls down over your desktop.")},
    {C::silkV2, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Suspended silk"),
     QT_TRANSLATE_NOOP("EffectMode", "Fine silk bridges hang between tensioned spokes.")},
    {C::aura, EffectCategory::lightAndMotion,
     QT_TRANSLATE_NOOP("EffectMode", "Golden energy, blue lightning"),
     QT_TRANSLATE_NOOP("EffectMode", "Golden energy seals the screen with sharp flares and blue lightning.")},
    {C::blinds, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "Brushed metal slats close"),
     QT_TRANSLATE_NOOP("EffectMode", "Brushed metal slats rotate shut in a single smooth motion.")},
    {C::zipper, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "Zip it up in leather"),
     QT_TRANSLATE_NOOP("EffectMode", "A metal zipper joins two textured leather panels.")},
    {C::telemetry, EffectCategory::lightAndMotion,
     QT_TRANSLATE_NOOP("EffectMode", "Numbers that fill the room"),
     QT_TRANSLATE_NOOP("EffectMode", "Floating windows fill your desktop with luminous numbers.")},
    {C::severance, EffectCategory::lightAndMotion,
     QT_TRANSLATE_NOOP("EffectMode", "A field of numbers"),
     QT_TRANSLATE_NOOP("EffectMode", "Circle a group of numbers and send it to a sorting dial.")},
    {C::bricks, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "One row at a time"),
     QT_TRANSLATE_NOOP("EffectMode", "Staggered rows of bricks settle onto the studs below.")},
    {C::blockfall, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "Lock in the last piece"),
     QT_TRANSLATE_NOOP("EffectMode", "A game in progress drops and locks one block piece at a time.")},
    {C::venom, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "A symbiote takes hold"),
     QT_TRANSLATE_NOOP("EffectMode", "Black tendrils reach across the glass and pool where they meet.")},
    {C::basketballV2, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "Leather gives under pressure"),
     QT_TRANSLATE_NOOP("EffectMode", "Four leather panels meet along their rubber seams.")},
    {C::football, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "Stitch the ball together"),
     QT_TRANSLATE_NOOP("EffectMode", "Black and white football panels close along their stitched seams.")},
    {C::moria, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "A gate cut from stone"),
     QT_TRANSLATE_NOOP("EffectMode", "Carved stone leaves close over the passage.")},
    {C::starWars, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "Seal the blast doors"),
     QT_TRANSLATE_NOOP("EffectMode", "Two steel blast doors meet between banks of signal lights.")},
    {C::ghostbusters, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "Close the ghost trap"),
     QT_TRANSLATE_NOOP("EffectMode", "Green ectoplasm spills from the trap and coats the screen.")},
    {C::shade, EffectCategory::lightAndMotion,
     QT_TRANSLATE_NOOP("EffectMode", "Tilt into the dark"),
     QT_TRANSLATE_NOOP("EffectMode", "Your desktop tilts into the dark.")},
    {C::frost, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Behind frosted glass"),
     QT_TRANSLATE_NOOP("EffectMode", "Your desktop fades behind frosted glass.")},
    {C::bloom, EffectCategory::lightAndMotion,
     QT_TRANSLATE_NOOP("EffectMode", "Soft petals unfold"),
     QT_TRANSLATE_NOOP("EffectMode", "Soft petals bloom across your desktop.")},
    {C::warp, EffectCategory::lightAndMotion,
     QT_TRANSLATE_NOOP("EffectMode", "A twist toward the hinge"),
     QT_TRANSLATE_NOOP("EffectMode", "Your desktop twists toward the hinge.")},
    {C::credits, EffectCategory::lightAndMotion,
     QT_TRANSLATE_NOOP("EffectMode", "Roll the credits"),
     QT_TRANSLATE_NOOP("EffectMode", "Your desktop rolls upward and out of view.")},
    {C::prism, EffectCategory::lightAndMotion,
     QT_TRANSLATE_NOOP("EffectMode", "Color splits along the fold"),
     QT_TRANSLATE_NOOP("EffectMode", "Color separates along the fold.")},
    {C::dissolve, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Breaks into fine grain"),
     QT_TRANSLATE_NOOP("EffectMode", "Your desktop breaks into a fine grain.")},
    {C::minecraftV2, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "Push the stone into place"),
     QT_TRANSLATE_NOOP("EffectMode", "Wooden pistons extend from fixed housings and push the stone into place.")},
    {C::mercuryCast, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Liquid chrome in motion"),
     QT_TRANSLATE_NOOP("EffectMode", "Liquid chrome flows across your desktop.\nA little spectacle before you step away.")},
    {C::venomV2, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Black tendrils in soft light"),
     QT_TRANSLATE_NOOP("EffectMode", "Broad reflections move over black tendrils as they grip the glass.")},
    {C::starWarsV2, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "Signal lights at the airlock"),
     QT_TRANSLATE_NOOP("EffectMode", "The signal lamps blink as the steel doors close.")},
    {C::snowfall, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Snow settles on the glass"),
     QT_TRANSLATE_NOOP("EffectMode", "Snow lands on the glass and gathers in soft patches.")},
    {C::spruce, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Falling evergreen sprigs"),
     QT_TRANSLATE_NOOP("EffectMode", "Spruce branches turn as they fall and settle against the glass.")},
    {C::garland, EffectCategory::lightAndMotion,
     QT_TRANSLATE_NOOP("EffectMode", "A string of colored lights"),
     QT_TRANSLATE_NOOP("EffectMode", "Three strands of glass bulbs swing into place and twinkle in shifting colors.")},
    {C::ghostbustersV2, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "Ectoplasm on the run"),
     QT_TRANSLATE_NOOP("EffectMode", "Glowing ectoplasm runs back into the seam as the doors seal.")},
    {C::stoneGateV2, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "An ornate cathedral portal"),
     QT_TRANSLATE_NOOP("EffectMode", "Two oak doors framed by Gothic arches and crowned statues swing shut.")},
    {C::spruceV2, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Falling evergreen sprigs"),
     QT_TRANSLATE_NOOP("EffectMode", "Spruce branches turn as they fall and settle against the glass.")},
    {C::slimeV2, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Lime gel under glass"),
     QT_TRANSLATE_NOOP("EffectMode", "Bubbles and green ribbons rise inside a translucent gel.")},
    {C::bricksV2, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "Studs click into place"),
     QT_TRANSLATE_NOOP("EffectMode", "Glossy bricks catch the light as the walls meet.")},
    {C::blockfallV2, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "A cascade of colour"),
     QT_TRANSLATE_NOOP("EffectMode", "Bevelled pieces settle into a stack of brilliant colour.")},
    {C::blindsV2, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "Brushed metal in motion"),
     QT_TRANSLATE_NOOP("EffectMode", "Reflections slide across brushed metal slats as they turn.")},
    {C::zipperV2, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "A brass zip on dark cloth"),
     QT_TRANSLATE_NOOP("EffectMode", "The slider draws two folds of fabric together, tooth by tooth.")},
    {C::silkPro, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "A web of silver threads"),
     QT_TRANSLATE_NOOP("EffectMode", "Fine strands catch the light across a suspended web.")},
    {C::winePro, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "A glass of garnet"),
     QT_TRANSLATE_NOOP("EffectMode", "A thin ruby rim sways above a deep red tide.")},
    {C::bloodPro, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Scarlet drops on glass"),
     QT_TRANSLATE_NOOP("EffectMode", "Dark drops stretch and merge into a glossy red sheet.")},
    {C::auroraPro, EffectCategory::lightAndMotion,
     QT_TRANSLATE_NOOP("EffectMode", "Golden rays at dusk"),
     QT_TRANSLATE_NOOP("EffectMode", "Amber rays ripple in folds across a violet sky.")},
    {C::floodPro, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Light under the waves"),
     QT_TRANSLATE_NOOP("EffectMode", "Sunlight shimmers beneath a rolling surface of clear water.")},
    {C::venomPro, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Liquid obsidian"),
     QT_TRANSLATE_NOOP("EffectMode", "Dark elastic membranes stretch into glistening strands.")},
    {C::basketballPro, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "Burnt orange leather"),
     QT_TRANSLATE_NOOP("EffectMode", "Pebbled leather panels roll into view from all four corners.")},
    {C::footballV2, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "Stitched in black and white"),
     QT_TRANSLATE_NOOP("EffectMode", "Raised seams draw the black and white panels together.")},
    {C::snowfallV2, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Fresh powder in the wind"),
     QT_TRANSLATE_NOOP("EffectMode", "Snow swirls into soft drifts as ice crystals settle on the glass.")},
    {C::sandPro, EffectCategory::materials,
     QT_TRANSLATE_NOOP("EffectMode", "Copper dust on the wind"),
     QT_TRANSLATE_NOOP("EffectMode", "A sunlit front of sand rolls in from the lower right.")},
    {C::origamiPro, EffectCategory::playful,
     QT_TRANSLATE_NOOP("EffectMode", "A landscape of folded paper"),
     QT_TRANSLATE_NOOP("EffectMode", "A sheet of textured paper folds your desktop into overlapping facets.")},
}};

// Compares each row's kind with its position. If the rows for spectral (1) and mercury (2) were
// swapped, position 1 would hold the value 2 and the result would be false. A forgotten row is
// caught as well: the array's unfilled tail is zero-initialized, so its last kind reads 0, which
// does not match its index.
constexpr bool rowsFollowDeclarationOrder() {
    for (std::size_t i = 0; i < modeRows.size(); ++i) {
        if (static_cast<std::size_t>(modeRows[i].kind) != i) return false;
    }
    return true;
}
// Stops the build when the table and the enum disagree. Without it, rowOf() would quietly return
// another effect's text and category.
static_assert(rowsFollowDeclarationOrder());

// Differs from the detail text below only by the full stop, which makes them two separate entries
// for translators.
constexpr const char* offTagline = QT_TRANSLATE_NOOP("EffectMode", "Your desktop stays as it is");
constexpr const char* offDetail = QT_TRANSLATE_NOOP("EffectMode", "Your desktop stays as it is.");
// Generic wording for styles of kind published, which have no row of their own. The same two texts
// serve each of them.
constexpr const char* publishedTagline = QT_TRANSLATE_NOOP("EffectMode", "Lid effect");
constexpr const char* publishedDetail = QT_TRANSLATE_NOOP("EffectMode", "Preview this effect on the sample desktop.");

// Shown first in the gallery, in this order.
constexpr std::array<C, 24> featured{
    C::duo, C::frozen, C::windowFrost, C::crystalFerns, C::ghost, C::curtains, C::flood, C::floodPro,
    C::mirrorV2, C::matrix, C::origami, C::origamiPro, C::paper, C::paperCrane, C::spectral, C::inkV2,
    C::hyperspace, C::burn, C::beer, C::minecraft, C::agent, C::inferno, C::auroraPro, C::mercuryCast,
};

// Finds the table row of a built-in style, or null when there is none. Null covers both an empty
// optional and a published style, so callers that treat those differently must test for the empty
// one first, as tagline(), detail() and category() do.
const ModeRow* rowOf(const std::optional<FoldStyle>& style) {
    // The published check also protects the index: its value equals builtInCount, one past the
    // last row.
    if (!style || style->kind() == C::published) return nullptr;
    return &modeRows[static_cast<std::size_t>(style->kind())];
}

// Looks the text up at call time and stores nothing, so a change of translator shows on the next
// call. Qt returns the source text itself when it finds no translation.
QString translated(const char* text) { return QCoreApplication::translate(textContext, text); }

}  // namespace

// Turns a stored name back into a mode. An unknown name gives nullopt and not off, so the caller
// can tell a deliberate "Off" from a name that no longer matches a style.
std::optional<EffectMode> EffectMode::fromRawValue(std::string_view raw) {
    // Tested before FoldStyle sees the name, so "Off" means no style whatever FoldStyle would make
    // of it. The comparison is exact: "off" is not caught here and is passed on to FoldStyle.
    if (raw == offRawValue) return off();
    if (auto style = FoldStyle::fromRawValue(raw)) return EffectMode(std::move(style));
    return std::nullopt;
}

// The counterpart of fromRawValue(): a mode without a style gives "Off", any other gives its
// style's own name. The result is a separate string, so it stays valid after the mode is gone.
std::string EffectMode::rawValue() const {
    return std::string(foldStyle ? foldStyle->rawValue() : offRawValue);
}

// Short line for the effect, chosen in three steps: off has its own text, a built-in style uses
// its row, and a published one gets the generic text.
QString EffectMode::tagline() const {
    // Has to come before rowOf(), which returns null for off as well; without this test, off would
    // be described with the text for published styles.
    if (!foldStyle) return translated(offTagline);
    const ModeRow* row = rowOf(foldStyle);
    // The choice is made on the untranslated pointers, so each path goes through the same single
    // translation call.
    return translated(row ? row->tagline : publishedTagline);
}

// Follows the same steps as tagline() with the longer text. A new kind of mode without a table row
// needs handling in both.
QString EffectMode::detail() const {
    if (!foldStyle) return translated(offDetail);
    const ModeRow* row = rowOf(foldStyle);
    // Off has already returned, so a null row here can only mean a published style.
    return translated(row ? row->detail : publishedDetail);
}

// Decides which gallery filter an effect belongs under. Results are lightAndMotion, materials or
// playful; no row uses all or favorites, so comparing this result with either of those never
// matches.
EffectCategory EffectMode::category() const {
    // Off has no row to read a category from, so it is given a fixed one.
    if (!foldStyle) return EffectCategory::lightAndMotion;
    // A variant is grouped with the style it is compared against. If the base is frozen, the
    // answer is materials, even if the variant's own row says playful. Only one step is taken: a
    // base of the base is not looked up.
    const std::optional<FoldStyle> base = foldStyle->comparisonBase();
    // Without a base the style's own row counts. A published style can still get a real category
    // this way, provided its base is a built-in one.
    const ModeRow* row = rowOf(base ? base : foldStyle);
    // The row is missing when the style looked up is published, which happens when it has no base
    // or when its base is published too.
    return row ? row->category : EffectCategory::lightAndMotion;
}

// Lists off followed by the styles in the order FoldStyle gives them. The list is built on the
// first call, which C++ makes thread-safe for a local static, and is not rebuilt, so callers may
// keep the reference.
const std::vector<EffectMode>& EffectMode::allCases() {
    static const std::vector<EffectMode> all = [] {
        // Off has to be added by hand because it is the absence of a style, so
        // FoldStyle::allCases() cannot supply it.
        std::vector<EffectMode> modes{off()};
        for (const FoldStyle& style : FoldStyle::allCases()) modes.emplace_back(style);
        return modes;
    }();
    return all;
}

// Order for showing effects: the featured ones as listed, then the remaining styles in FoldStyle's
// order. Off is not included, so a caller that wants to offer it must add it or use allCases().
// Like that list, this one is built once and kept.
const std::vector<EffectMode>& EffectMode::galleryOrder() {
    static const std::vector<EffectMode> order = [] {
        std::vector<EffectMode> modes;
        // Featured kinds are added straight from the array, which is why duo comes first and
        // spectral fifteenth although their enum values are 0 and 1. Nothing here removes repeats,
        // so a kind entered twice in featured would appear twice.
        for (const C kind : featured) modes.emplace_back(FoldStyle(kind));
        // Second pass for whatever was not featured. For example, mercury is missing from
        // featured, so it keeps its place relative to the other unfeatured styles.
        for (const FoldStyle& style : FoldStyle::allCases()) {
            bool isFeatured = false;
            // A plain scan of the 24 entries for each style; the cost is paid only once, when the
            // list is first built. The comparison is by kind, and published is not in featured, so
            // a published style met here would go into the second part.
            for (const C kind : featured) isFeatured = isFeatured || kind == style.kind();
            // Skips styles already added by the first loop, which would otherwise be listed a
            // second time.
            if (!isFeatured) modes.emplace_back(style);
        }
        return modes;
    }();
    return order;
}

}  // namespace snoozle

// Lets modes serve as keys in unordered containers. The hash is taken from the same text that
// rawValue() returns, so modes with equal stored names have equal hashes.
size_t std::hash<snoozle::EffectMode>::operator()(const snoozle::EffectMode& mode) const noexcept {
    // Must stay the same text as offRawValue to keep the hash in step with rawValue().
    if (!mode.foldStyle) return std::hash<std::string_view>{}("Off");
    // Uses the name and not the kind, because published styles share a single kind and would all
    // get the same hash from it.
    return std::hash<std::string_view>{}(mode.foldStyle->rawValue());
}
