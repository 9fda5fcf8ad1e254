#pragma once

// The shader family of the generated test collection, and the colours it draws, for tests that
// compare what the GPU drew with what the family should draw. The GLSL (tools/collection/shaders/)
// follows the same rules; Family.glsl holds the shared part.
//
// Files: every texture is one colour, `fileColor(name)` (sampled as byte / 255: textures load with
// sRGB off). Plate frame i of "x.plate" is `fileColor("x.plate:i")` (plates are sRGB textures, so a
// shader reads the linear value of that colour). A mesh's tint is `fileColor(name)` and its
// material `fileColor(name + ":material")`, each / 255.
//
// Style fragments (every style, material and alternative fragment name, and the winter fragments)
// share one module; each name has its own variant, its number in `functions()`:
//   c = 0.4 signature(variant) + 0.2 T0 + 0.3 Σ(i = 1 … 11) i Ti / 66
//       + 0.1 (bytes 1.x, bytes 2.x, bytes 4.y), each of the three clamped to 0 … 1
//   a = bytes 0.x (the progress) clamped to 0 … 1; output (c a, a), premultiplied
// where Ti is fragment texture i (an unbound slot reads 0) and bytes n is fragment bytes index n.
// signature(n) = 0.1 + 0.2 (n mod 5, n / 5 mod 5, n / 25 mod 5).
//
// Other functions:
//   foldFragment            rgb = mix(T0, signature(100 + mode index), 0.5 p), alpha 1
//   effectComposite         rgb = S + T1 (1 - S.a) + 0.25 (bytes 1.x) T2, clamped, alpha 1 (S = T0)
//   crystalGlassComposite   rgb = S + T1 (1 - S.a) + 0.25 T2, clamped, alpha 1
//   effectHighlights, spectralHighlights   rgb = max(T0 - 0.25, 0), alpha 1
//   hyperspaceExposure      rgb = T0 exp(bytes 0.x) bytes 0.z, alpha 1
//   spectralRibbons, spectralComposite     rgb = 0.5 T0 + 0.25 T1 + 0.25 T2, alpha 1
//   spectralIntegrateColumns  64 threads a group, one per column of texture 1 (bounds-checked):
//                           row 0 = 0, row y + 1 = mean of T0 over rows 0 … y at the output's rows
//   catalogProgram (Programs/*/effect.metallib)   rgb = T1, alpha 1
// Vertex functions:
//   foldVertex, refinementVertex, the winter vertices   one full-screen triangle from the vertex index
//   the eight mesh vertices  poses blended by vertex bytes 1.w; a vertex is (x, y, depth) in
//                            normalized device coordinates and a 2 × 16-bit unorm texture coordinate
//   craneVertex, paperFoldVertex  a fan of 13 and 16 triangles around the centre, radius 0.6,
//                            depth 0.5 (39 and 48 vertices; fewer leave wedges out)
//   crystalGrowthVertex      one rectangle per instance: blade record (min x, min y, max x, max y, …)
// The generated meshes are one quad: pose 0 spans ±0.5, pose 1 ±0.6, at depth 0.5.

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace snoozle::collection::family {

using Rgb = std::array<float, 3>;
using Rgba = std::array<float, 4>;

// The family's modules (one GLSL source each) and the names the collection gives them.
enum class Module { screen, pose, fan, blade, style, fold, composite, highlights, exposure, mix, columns };
struct Function {
    std::string name;
    Module module;
    uint32_t variant;
};
const std::vector<Function>& functions();
// The variant of a function of the collection; 0 for a name it does not have.
uint32_t variantOf(std::string_view name);

// Program folders: Programs/<stem>/ with its texture list.
struct Program {
    std::string stem;
    std::vector<std::string> textures;
};
const std::vector<Program>& programs();

inline Rgb signature(uint32_t number) {
    return {0.1f + 0.2f * float(number % 5), 0.1f + 0.2f * float(number / 5 % 5), 0.1f + 0.2f * float(number / 25 % 5)};
}

// The colour of a file (or of "<file>:<frame>", "<file>:material") as bytes.
inline std::array<uint8_t, 3> fileColor(std::string_view name) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (char c : name) h = (h ^ uint8_t(c)) * 16777619u;
    return {uint8_t(32 + h % 192), uint8_t(32 + (h >> 8) % 192), uint8_t(32 + (h >> 16) % 192)};
}
inline Rgb unorm(const std::array<uint8_t, 3>& c) { return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f}; }
inline float linearFromSrgb(float v) { return v <= 0.04045f ? v / 12.92f : float(std::pow((v + 0.055) / 1.055, 2.4)); }

// What a style fragment reads.
struct StyleInputs {
    Rgba frame{};   // bytes 0: p, strength, velocity, aspect
    float bytes1 = 0;  // bytes 1.x
    float bytes2 = 0;  // bytes 2.x
    Rgba timing{};  // bytes 4
    std::array<Rgb, 12> textures{};  // fragment textures 0 … 11 as sampled; zero for unbound slots
};

inline float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// The premultiplied colour a style fragment of this variant writes.
inline Rgba styleColor(uint32_t variant, const StyleInputs& in) {
    const Rgb sig = signature(variant);
    const Rgb bytes{clamp01(in.bytes1), clamp01(in.bytes2), clamp01(in.timing[1])};
    const float a = clamp01(in.frame[0]);
    Rgba out{0, 0, 0, a};
    for (int c = 0; c < 3; ++c) {
        float weighted = 0;
        for (int i = 1; i <= 11; ++i) weighted += float(i) * in.textures[i][c];
        const float value = 0.4f * sig[c] + 0.2f * in.textures[0][c] + 0.3f * weighted / 66.0f + 0.1f * bytes[c];
        out[c] = value * a;
    }
    return out;
}

// effectComposite (glowWeight = bytes 1.x) and crystalGlassComposite (glowWeight 1).
inline Rgb compositeColor(const Rgba& scene, const Rgb& desktop, const Rgb& extra, float glowWeight) {
    Rgb out{};
    for (int c = 0; c < 3; ++c)
        out[c] = clamp01(scene[c] + desktop[c] * (1 - scene[3]) + 0.25f * glowWeight * extra[c]);
    return out;
}

inline Rgb foldColor(const Rgb& desktop, float progress, int modeIndex) {
    const Rgb sig = signature(uint32_t(100 + (modeIndex > 0 ? modeIndex : 0)));
    const float t = 0.5f * clamp01(progress);
    return {desktop[0] + (sig[0] - desktop[0]) * t, desktop[1] + (sig[1] - desktop[1]) * t,
            desktop[2] + (sig[2] - desktop[2]) * t};
}

}  // namespace snoozle::collection::family
