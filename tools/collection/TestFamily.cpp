/*
 * Builds the table that ties each shader function name to a module and a variant, and lists the
 * program folders. The table is put together once, on first use, and variantOf searches that same
 * table, so the tool that writes a library and the tests that predict its colours work from the
 * same numbers. For style fragments the number is the position in the name list, so inserting or
 * moving a name renumbers those after it and changes their colours.
 */
#include "tools/collection/TestFamily.h"

#include <algorithm>

namespace snoozle::collection::family {

namespace {

// Every style, material and alternative fragment a catalog renderer looks up, then the winter
// fragments; each is numbered from 1 in this order.
const char* const kStyleFragments[] = {
    "cameraMaterial",      "venomSatinMaterial",  "ghostbustersMaterial", "runoffMaterial",
    "doorStageMaterial",   "crystalIceFaces",     "studioMirror",         "bloodV2Fragment",
    "bloodGlossFragment",  "studioPaper",         "origamiFragment",      "origamiStudioV2",
    "blindsStudioV2",      "zipperStudioV2",      "bricksV2Fragment",     "blockfallV2Fragment",
    "obsidianFragment",    "basketballProFragment", "footballV2Fragment", "craneFragment",
    "garlandRowsFragment", "festoonFragment",     "photoPlateFragment",   "cathedralFragment",
    "spruceV2Fragment",    "mercuryCastFragment", "floodFragment",        "lagoonFragment",
    "beerFragment",        "frozenFragment",      "windowFrostStudio",    "frozenV2Studio",
    "burnFragment",        "hyperspaceFragment",  "matrixFragment",       "curtainsFragment",
    "agentFragment",       "minecraftFragment",   "infernoFragment",      "polarLightFragment",
    "sandPlate",           "siroccoFragment",     "wineStudio",           "wineCellarFragment",
    "slimeStudio",         "slimeV2Fragment",     "atlasFragment",        "weatherPlateFragment",
    "crtFragment",         "vacuumFragment",      "paperFragment",        "eclipseFragment",
    "inkV2Studio",         "pitstopFragment",     "silkV2Fragment",       "silkStudioV2",
    "auraFragment",        "blindsFragment",      "telemetryFragment",    "bricksFragment",
    "blockfallFragment",   "snowfallMaterial",    "powderFragment",
    "winterCopy",          "winterDesktop",       "winterSurfaceFragment", "winterHaloFragment",
    "winterShadowFragment",
};

const char* const kMeshVertices[] = {
    "blenderSurfaceVertex", "studioSurfaceVertex", "festoonVertex",  "cathedralVertex",
    "castBlockVertex",      "courtPanelVertex",    "obsidianVertex", "bloodGlossVertex",
};

// What a variant means depends on the module, so equal numbers in different modules are unrelated.
std::vector<Function> makeFunctions() {
    std::vector<Function> all;
    uint32_t number = 0;
    // Counting starts at 1, so no style fragment gets the 0 that variantOf returns for an unknown
    // name. The 68 names stay below 100, where the numbers of foldColor begin, and within the 125
    // that signature can tell apart: number 2 gives (0.5, 0.1, 0.1).
    for (const char* name : kStyleFragments) all.push_back({name, Module::style, ++number});
    for (const char* name : {"foldVertex", "refinementVertex", "winterSurfaceVertex", "winterHaloVertex",
                             "winterShadowVertex"})
        all.push_back({name, Module::screen, 0});
    for (const char* name : kMeshVertices) all.push_back({name, Module::pose, 0});
    // For the fans the variant is the number of triangles, so 13 needs 39 vertices and 16 needs
    // 48. It is not a style number.
    all.push_back({"craneVertex", Module::fan, 13});
    all.push_back({"paperFoldVertex", Module::fan, 16});
    all.push_back({"crystalGrowthVertex", Module::blade, 0});
    all.push_back({"foldFragment", Module::fold, 0});
    all.push_back({"effectComposite", Module::composite, 0});
    // Shares its module with effectComposite, and the variant alone sets them apart: this one adds
    // the third texture at a fixed weight instead of one taken from the bytes.
    all.push_back({"crystalGlassComposite", Module::composite, 1});
    // The two highlight functions have the same module and variant, so they draw the same under
    // either name. The spectral pair on the mix module works likewise.
    all.push_back({"effectHighlights", Module::highlights, 0});
    all.push_back({"spectralHighlights", Module::highlights, 0});
    all.push_back({"hyperspaceExposure", Module::exposure, 0});
    all.push_back({"spectralRibbons", Module::mix, 0});
    all.push_back({"spectralComposite", Module::mix, 0});
    all.push_back({"spectralIntegrateColumns", Module::columns, 0});
    return all;
}

}  // namespace

const std::vector<Function>& functions() {
    // A local static is initialised once even when several threads call first, and the reference
    // stays valid until the program ends.
    static const std::vector<Function> all = makeFunctions();
    return all;
}

// A result of 0 does not prove that a name is missing, since functions such as foldVertex have
// variant 0 as well. The match is exact and case sensitive.
uint32_t variantOf(std::string_view name) {
    const auto& all = functions();
    const auto it = std::find_if(all.begin(), all.end(), [&](const Function& f) { return f.name == name; });
    return it == all.end() ? 0 : it->variant;
}

const std::vector<Program>& programs() {
    // "ember" repeats its first texture on purpose of the list's order: three entries, two files.
    // Code that walks the list must not take the entries for distinct files.
    static const std::vector<Program> all = {
        {"tide", {"tide-wash.png"}},
        {"ember", {"ember-coal.png", "ember-ash.jpg", "ember-coal.png"}},
    };
    return all;
}

}  // namespace snoozle::collection::family
