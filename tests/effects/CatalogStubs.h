/*
 * Lists the names of the shader functions and asset files that make up a full catalog library and
 * collection, for tests that need them present but not their contents. The function names are
 * split by role and the file names into fixed textures and style files, so that a test can combine
 * the groups it wants with join() or leave one out to see what happens. The lists are inline
 * constants, so all the sources that include this header share one copy of each. A name has to
 * match letter for letter.
 */
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace snoozle::test {

// The vertex functions, shared passes and winter functions a catalog library provides.
inline const std::vector<std::string> kFrame = {
    "foldVertex", "foldFragment", "effectComposite", "crystalGlassComposite", "effectHighlights", "hyperspaceExposure",
};
// foldVertex is not repeated here, as it already belongs to kFrame. A library made from this list
// alone would therefore lack the vertex function of the plain full-screen passes.
inline const std::vector<std::string> kVertices = {
    "studioSurfaceVertex", "blenderSurfaceVertex", "festoonVertex", "cathedralVertex", "castBlockVertex",
    "courtPanelVertex",    "obsidianVertex",       "bloodGlossVertex", "craneVertex",   "paperFoldVertex",
    "crystalGrowthVertex", "refinementVertex",
};
// Holds both vertex and fragment functions, so the winter set can be added or left out as a whole:
// one copy, one desktop, and a pair each for surface, halo and shadow.
inline const std::vector<std::string> kWinter = {
    "winterCopy",         "winterDesktop",    "winterSurfaceVertex",  "winterSurfaceFragment",
    "winterHaloVertex",   "winterHaloFragment", "winterShadowVertex", "winterShadowFragment",
};
// Every fragment any row can use.
inline const std::vector<std::string> kFragments = {
    "cameraMaterial",  "venomSatinMaterial", "ghostbustersMaterial", "runoffMaterial", "doorStageMaterial",
    "crystalIceFaces", "studioMirror",       "bloodV2Fragment",      "bloodGlossFragment", "studioPaper",
    "origamiFragment", "origamiStudioV2",    "blindsStudioV2",       "zipperStudioV2", "bricksV2Fragment",
    "blockfallV2Fragment", "obsidianFragment", "basketballProFragment", "footballV2Fragment", "craneFragment",
    "garlandRowsFragment", "festoonFragment", "photoPlateFragment",  "cathedralFragment", "spruceV2Fragment",
    "mercuryCastFragment", "floodFragment",  "lagoonFragment",       "beerFragment",   "frozenFragment",
    "windowFrostStudio", "frozenV2Studio",   "burnFragment",         "hyperspaceFragment", "matrixFragment",
    "curtainsFragment",  "agentFragment",    "minecraftFragment",    "infernoFragment", "polarLightFragment",
    "sandPlate",         "siroccoFragment",  "wineStudio",           "wineCellarFragment", "slimeStudio",
    "slimeV2Fragment",   "atlasFragment",    "weatherPlateFragment", "crtFragment",    "vacuumFragment",
    "paperFragment",     "eclipseFragment",  "inkV2Studio",          "pitstopFragment", "silkV2Fragment",
    "silkStudioV2",      "auraFragment",     "blindsFragment",       "telemetryFragment", "bricksFragment",
    "blockfallFragment", "snowfallMaterial", "powderFragment",
};

// Appends the lists in the order given and keeps duplicates: {a, b} and {b} give a, b, b. The
// arguments are copied, so the shared constants stay unchanged, and no arguments give an empty
// list.
inline std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Shares no name with kStyleFiles below, so the two can be joined without repeats. Neither list
// has blood-v2.drops or venom.motion, the timing files that writeAsset puts beside their meshes.
inline const std::vector<std::string> kFixedTextures = {
    "code-glyphs.png", "lake-fracture.png", "vacuum-surface.png", "paper-tooth.png", "sea-lace.png",
    "blood-v2-light.png", "pit-door.png", "hyperspace-exposure.png", "studio-flow.png", "aura-fill.png",
};

// Every file a style of the full library needs (only their presence counts here).
inline const std::vector<std::string> kStyleFiles = {
    "blood-v2.bin", "mirror-v2.bin", "zipper.bin", "venom.bin", "basketball-v2.bin", "football.bin",
    "lord-of-the-rings.bin", "blast-doors-v2.bin", "ghostbusters.bin", "blinds-studio.bin", "zipper-studio.bin",
    "origami-studio.bin", "bricks-v2.bin", "blockfall-v2.bin", "basketball-pro.bin", "football-v2.bin",
    "origami-v2.bin", "cathedral-hinges.bin", "sandstorm-v3.plate", "dust-v2.plate", "spruce.plate",
    "spruce-v2.plate", "garland.plate", "garland-glow.plate", "garland-rows.f32", "festoon-pivots.f32",
    "slime-v2-motion.json", "zipper.jpg", "zipper-light.png", "venom-micro.png", "venom-light.png",
    "basketball-v2.jpg", "basketball-v2-light.png", "football.jpg", "football-light.png", "lord-of-the-rings.jpg",
    "lord-of-the-rings-light.png", "blast-doors-v2.jpg", "blast-doors-v2-light.png", "ghostbusters.png",
    "ghostbusters-light.png", "window-frost.png", "frozen-fractures.ktx", "bricks-v1-resin.png",
    "blood-v2-pool.ktx", "silk-v2-fibres.png", "paper-backing.png", "ghostbusters-ectoplasm.ktx",
    "specter-runoff.ktx", "mercury-cast-controls.ktx", "mercury-cast-light.png", "mercury-cast-outline.png",
    "snowfall-field.ktx", "sandstorm-v3-grain.png", "sandstorm-v3-bed.png", "specter-studio.ktx",
    "slime-v2-veils.ktx", "festoon-room.ktx", "origami-light.png", "zipper-grain.png", "silk-v2-air.png",
    "silk-studio.png", "basketball-pro-grain.png", "spruce-v2.motion.png", "cathedral-studio.jpg",
    "cathedral-visibility.ktx", "specter-body.ktx",
};

}  // namespace snoozle::test
