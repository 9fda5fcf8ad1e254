#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "tools/collection/release/ReleaseAssets.h"

namespace snoozle::collection::release {
namespace {

constexpr float pi = 3.14159265358979f;

float clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }
float smooth(float a, float b, float x) {
    const float t = clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}
float mix(float a, float b, float t) { return a + (b - a) * t; }

struct Rgb {
    float r = 0, g = 0, b = 0;
    Rgb operator*(float s) const { return {r * s, g * s, b * s}; }
    Rgb operator+(Rgb o) const { return {r + o.r, g + o.g, b + o.b}; }
};
Rgb mix(Rgb a, Rgb b, float t) { return a * (1 - t) + b * t; }

// Lattice noise that wraps every `period` cells (0: never), so that a map can tile.
float lattice(int x, int y, uint32_t seed, int period) {
    if (period > 0) x = ((x % period) + period) % period, y = ((y % period) + period) % period;
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}
float noise(float x, float y, uint32_t seed, int period = 0) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - float(x0), fy = y - float(y0);
    fx = fx * fx * (3 - 2 * fx), fy = fy * fy * (3 - 2 * fy);
    const float a = lattice(x0, y0, seed, period), b = lattice(x0 + 1, y0, seed, period);
    const float c = lattice(x0, y0 + 1, seed, period), d = lattice(x0 + 1, y0 + 1, seed, period);
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}
// Four octaves; with a period the octaves double it, so the sum tiles too.
float fbm(float x, float y, uint32_t seed, int period = 0) {
    float sum = 0, weight = 0.5f;
    for (int o = 0; o < 4; ++o) {
        sum += weight * noise(x, y, seed + uint32_t(o), period);
        x *= 2, y *= 2, period *= 2, weight *= 0.5f;
    }
    return sum / 0.9375f;
}
// Distance to the nearest of one jittered point per cell (wrapping every `period` cells); `pick`
// gets a number 0 … 1 of that point's own.
float cellDistance(float x, float y, uint32_t seed, int period = 0, float* pick = nullptr) {
    const int cx = int(std::floor(x)), cy = int(std::floor(y));
    float best = 9;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const float px = float(cx + i) + lattice(cx + i, cy + j, seed, period);
            const float py = float(cy + j) + lattice(cx + i, cy + j, seed + 7, period);
            const float d = std::hypot(px - x, py - y);
            if (d < best && pick) *pick = lattice(cx + i, cy + j, seed + 3, period);
            best = std::min(best, d);
        }
    return best;
}

// A picture drawn pixel by pixel from its place (u, v in 0 … 1, top left first).
QImage picture(int width, int height, bool alpha, const std::function<std::array<float, 4>(float u, float v)>& at) {
    QImage image(width, height, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uint8_t* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const auto c = at((float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(height));
            const int channels = alpha ? 4 : 3;
            for (int k = 0; k < channels; ++k) line[x * channels + k] = uint8_t(std::lround(clamp01(c[size_t(k)]) * 255));
        }
    }
    return image;
}

Bytes encoded(const QImage& image, const char* format, int quality = -1) {
    return encodeImage(image, format, quality);
}

// ---- Zipper: two leather panels, a metal zip down the middle, the slider at its foot. ----
// Places are the closed pose's: x -1.6 … 1.6 across, y 1 … -1 down; the teeth are the mesh's rows.
constexpr float zipTop = 1.05f, zipTeeth = 0.055f;

// Pebbled leather: a dark crease between the pebbles; `crease` 0 on a pebble's crown, 1 in the fold.
float leatherCrease(float x, float y) {
    const float d = cellDistance(x * 44, y * 44, 11);
    const float e = cellDistance(x * 44 + 0.5f, y * 44 + 0.5f, 13);
    return smooth(0.3f, 0.7f, std::min(d, e * 1.1f));
}

// A tooth of row r: its body spans the column, its rounded head reaches over to the other side.
// Returns coverage 0 … 1 and, in `shine`, a highlight across its crown.
float toothAt(float x, float y, int rows, float& shine, int& row) {
    const float h = 2.1f / float(rows);
    row = int(std::floor((zipTop - y) / h));
    shine = 0;
    if (row < 0 || row >= rows || std::abs(x) > zipTeeth + 0.01f) return 0;
    const float within = (zipTop - y) / h - float(row);  // 0 top … 1 bottom of the row
    const float sign = row % 2 == 0 ? -1.0f : 1.0f;      // the side the tooth is fixed to
    const float across = (x * -sign + zipTeeth) / (2 * zipTeeth);  // 0 at its root, 1 at its head
    const float half = 0.4f - 0.12f * smooth(0.6f, 1.0f, across);  // the head rounds off
    const float body = smooth(0.0f, 0.05f, half - std::abs(within - 0.5f)) * smooth(1.04f, 0.9f, across);
    shine = std::exp(-std::pow((within - 0.35f) / 0.14f, 2.0f)) * smooth(0.1f, 0.4f, across);
    return clamp01(body);
}

constexpr float sliderFoot = -0.93f;  // the slider's centre in the closed pose
bool onSlider(float x, float y) { return std::abs(x) < 0.09f && y < sliderFoot + 0.07f; }

// The paint is read as sRGB and drawn as it decodes: store the encoding of the colour meant.
float srgb(float linear) {
    linear = clamp01(linear);
    return linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1 / 2.4f) - 0.055f;
}

QImage zipperPaint() {
    const int width = 1024, height = 640;
    return picture(width, height, false, [](float u, float v) -> std::array<float, 4> {
        const float x = u * 3.2f - 1.6f, y = 1 - 2 * v;
        const float ax = std::abs(x);
        // Cognac leather, darker and redder on the right panel, mottled.
        const Rgb left{0.42f, 0.24f, 0.12f}, right{0.34f, 0.17f, 0.09f};
        Rgb c = x < 0 ? left : right;
        c = c * (0.8f + 0.4f * fbm(x * 3, y * 3, 3));
        c = c * (0.88f + 0.24f * fbm(x * 1.5f, y * 9, 5));  // soft wrinkles across the panel
        c = c * (1 - 0.3f * leatherCrease(x, y));
        // A fold of the leather turned over at the tape, and a row of cream stitches beside it.
        c = c * (1 - 0.5f * std::exp(-std::pow((ax - 0.14f) / 0.012f, 2.0f)));
        const float stitchY = std::fmod(y + 4.0f, 0.05f) / 0.05f;
        const float stitch = smooth(0.012f, 0.004f, std::abs(ax - 0.18f)) * smooth(0.2f, 0.3f, stitchY) * smooth(0.85f, 0.75f, stitchY);
        c = mix(c, Rgb{0.86f, 0.8f, 0.66f}, stitch);
        // The woven tape the teeth are set in.
        if (ax < 0.14f) {
            const float weave = 0.5f + 0.5f * std::sin(y * 900) * std::sin(x * 700);
            c = Rgb{0.09f, 0.08f, 0.08f} * (0.85f + 0.3f * weave);
        }
        // Nickel teeth.
        float shine = 0;
        int row = 0;
        const float tooth = toothAt(x, y, 40, shine, row);
        const Rgb metal = Rgb{0.62f, 0.63f, 0.66f} * (0.75f + 0.25f * float(row % 3) / 2) + Rgb{1, 1, 1} * (0.35f * shine);
        c = mix(c, metal, tooth);
        // The slider body at the foot, and its pull below.
        if (onSlider(x, y)) {
            const float bevel = smooth(0.09f, 0.07f, ax);
            c = Rgb{0.55f, 0.56f, 0.6f} * (0.7f + 0.3f * bevel) + Rgb{1, 1, 1} * (0.3f * std::exp(-std::pow((x + 0.02f) / 0.02f, 2.0f)));
        }
        return {srgb(c.r), srgb(c.g), srgb(c.b), 1};
    });
}

// The light: 0.5 leaves the paint as it is. Pebbles catch the light from the top left, the tape's
// edge shades the leather, the teeth and slider carry a bright crown.
QImage zipperLight() {
    const int width = 512, height = 320;
    return picture(width, height, false, [](float u, float v) -> std::array<float, 4> {
        const float x = u * 3.2f - 1.6f, y = 1 - 2 * v;
        const float ax = std::abs(x);
        const float e = 0.004f;
        const float slope = (leatherCrease(x + e, y + e) - leatherCrease(x - e, y - e)) / (2 * e);
        float l = 0.5f + 0.06f * std::clamp(-slope * 0.02f, -1.0f, 1.0f);
        // A broad key light from the top left, falling off towards the bottom right.
        l *= 0.88f + 0.24f * clamp01(0.6f - 0.18f * x + 0.3f * y);
        // The tape sinks below the leather; the leather's edge rolls into it.
        l *= 1 - 0.25f * std::exp(-std::pow((ax - 0.15f) / 0.03f, 2.0f));
        float shine = 0;
        int row = 0;
        const float tooth = toothAt(x, y, 40, shine, row);
        l = mix(l, 0.52f + 0.25f * shine, tooth);
        if (onSlider(x, y)) l = 0.55f + 0.2f * smooth(0.09f, 0.03f, ax);
        return {l, l, l * 0.98f, 1};
    });
}

// A twill weave that tiles: threads running two ways, stepping along diagonally. Red: the weave's
// height; green: fibre noise; blue: the weft's share.
QImage zipperGrain() {
    const int size = 256;
    return picture(size, size, false, [](float u, float v) -> std::array<float, 4> {
        constexpr int threads = 32;
        const float tx = u * threads, ty = v * threads;
        const int ix = int(std::floor(tx)), iy = int(std::floor(ty));
        const bool weftOnTop = ((ix + iy) % 4 + 4) % 4 < 2;
        const float fx = tx - float(ix), fy = ty - float(iy);
        const float warp = std::sin(pi * fx), weft = std::sin(pi * fy);
        const float height = weftOnTop ? 0.35f + 0.65f * weft * (0.6f + 0.4f * warp) : 0.35f + 0.65f * warp * (0.6f + 0.4f * weft);
        const float fibre = fbm(u * 64, v * 8, 21, 8) * 0.5f + fbm(u * 8, v * 64, 22, 8) * 0.5f;
        return {height, fibre, weftOnTop ? 1.0f : 0.0f, 1};
    });
}

// ---- Silk: fibres, the air behind the web, the studio's light. ----

// Fine strands that tile. Red: strands along x; green: slow sheen; blue: rare glints.
QImage silkFibres() {
    const int size = 256;
    return picture(size, size, false, [](float u, float v) -> std::array<float, 4> {
        float strands = 0;
        for (int k = 0; k < 3; ++k) {
            const float waver = 0.04f * (fbm(u * 4, v * 4, 30 + uint32_t(k), 4) - 0.5f);
            const float lines = std::sin((v + waver) * 2 * pi * float(24 + 16 * k));
            strands += std::pow(std::abs(lines), 6.0f) * (0.5f + 0.5f * noise(u * 8, v * 48, 40 + uint32_t(k), 8));
        }
        const float sheen = fbm(u * 4, v * 4, 50, 4);
        const float glint = std::pow(noise(u * 64, v * 64, 60, 64), 12.0f) * 4;
        return {clamp01(strands * 0.6f), sheen, clamp01(glint), 1};
    });
}

// The air of a garden at first light: deep foliage out of focus above, a golden haze low down,
// a shaft of sun and soft motes.
QImage silkAir() {
    const int width = 512, height = 320;
    return picture(width, height, false, [](float u, float v) -> std::array<float, 4> {
        const float leaves = fbm(u * 5, v * 4, 70);
        Rgb c = mix(Rgb{0.1f, 0.17f, 0.07f}, Rgb{0.2f, 0.28f, 0.1f}, leaves);
        c = mix(c, Rgb{0.62f, 0.5f, 0.26f}, smooth(0.35f, 1.0f, v) * 0.8f);
        // A shaft of sun from the upper left.
        const float shaft = std::exp(-std::pow((u * 0.8f + v * 0.6f - 0.55f) / 0.12f, 2.0f));
        c = c + Rgb{0.22f, 0.2f, 0.1f} * shaft;
        // Out-of-focus motes.
        float pick = 0;
        const float m = cellDistance(u * 14, v * 9, 80, 0, &pick);
        const float mote = smooth(0.16f, 0.1f, m) * (pick > 0.55f ? 1.0f : 0.0f);
        c = c + Rgb{0.35f, 0.32f, 0.18f} * mote * 0.5f;
        c = c * (0.9f + 0.1f * fbm(u * 6, v * 4, 90));
        return {c.r, c.g, c.b, 1};
    });
}

// The studio: a dark stage, a warm key light from the upper left and a cool rim light from the
// right. Its colour lights the threads; its alpha is the key light's share.
QImage silkStudio() {
    const int width = 512, height = 320;
    return picture(width, height, true, [](float u, float v) -> std::array<float, 4> {
        const float key = std::exp(-(std::pow((u - 0.28f) / 0.32f, 2.0f) + std::pow((v - 0.25f) / 0.35f, 2.0f)));
        const float rim = std::exp(-std::pow((u - 0.92f) / 0.12f, 2.0f)) * (0.6f + 0.4f * smooth(1.0f, 0.2f, v));
        Rgb c = Rgb{0.04f, 0.045f, 0.06f} + Rgb{1.0f, 0.86f, 0.66f} * (0.9f * key) + Rgb{0.5f, 0.66f, 0.95f} * (0.7f * rim);
        // Large soft discs of far lights.
        float pick = 0;
        const float d = cellDistance(u * 7, v * 4.5f, 95, 0, &pick);
        const float disc = smooth(0.3f, 0.24f, d) * (pick > 0.6f ? 1.0f : 0.0f);
        c = c + Rgb{0.25f, 0.22f, 0.3f} * disc * 0.4f;
        return {c.r * 0.8f, c.g * 0.8f, c.b * 0.8f, clamp01(key * 1.2f)};
    });
}

// ---- Mercury V2: how the chrome flows in, a studio to reflect, the beads at its front. ----

// The front's arrival in 0 … 1: from the left edge, in fingers, the last places top and bottom right.
float mercuryArrival(float u, float v) {
    const float fingers = 0.1f * (fbm(u * 2, v * 5, 100) - 0.5f) + 0.05f * std::sin(v * 17 + u * 3);
    const float bow = 0.12f * std::pow(std::abs(v - 0.5f) * 2, 2.0f);
    return clamp01(0.08f + 0.8f * u + bow + fingers);
}

// Half-precision bits of a float in 0 … 1 (no infinities or subnormals needed).
uint16_t half(float value) {
    value = clamp01(value);
    if (value < 6.2e-5f) return 0;
    int exponent = 0;
    const float mantissa = std::frexp(value, &exponent);  // value = mantissa · 2^exponent, mantissa 0.5 … 1
    uint32_t bits = uint32_t(exponent - 1 + 15) << 10;
    bits += uint32_t(std::lround((mantissa * 2 - 1) * 1024));  // a carry rounds up into the exponent
    return uint16_t(bits);
}

// RGBA16F KTX, so that the front's slope is smooth: red arrival, green the pool's swell, blue the
// ripples' phase, alpha 1.
Bytes mercuryControls() {
    const uint32_t width = 256, height = 160;
    Bytes level(std::size_t(width) * height * 8);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const float u = (float(x) + 0.5f) / float(width), v = (float(y) + 0.5f) / float(height);
            const uint16_t texel[4] = {half(mercuryArrival(u, v)), half(fbm(u * 3, v * 2, 110)),
                                       half(fbm(u * 5 + 9, v * 5, 120)), half(1)};
            uint8_t* p = level.data() + (std::size_t(y) * width + x) * 8;
            for (int k = 0; k < 4; ++k) p[2 * k] = uint8_t(texel[k] & 0xff), p[2 * k + 1] = uint8_t(texel[k] >> 8);
        }
    KtxFile file;
    file.glType = 0x140B, file.glTypeSize = 2, file.glInternalFormat = 0x881A;
    file.width = width, file.height = height;
    file.orientation = "S=r,T=d";
    file.levels = {level};
    return writeKtx1(file);
}

// A latitude-longitude studio: grey walls fading into a dark floor, two tall softboxes and a long
// cool strip light, all with soft edges so that the chrome's reflections run smoothly.
QImage mercuryLight() {
    const int width = 256, height = 128;
    return picture(width, height, false, [](float u, float v) -> std::array<float, 4> {
        Rgb c = mix(Rgb{0.34f, 0.36f, 0.4f}, Rgb{0.58f, 0.6f, 0.63f}, smooth(0.0f, 0.5f, v));
        c = mix(c, Rgb{0.06f, 0.06f, 0.07f}, smooth(0.45f, 0.8f, v));
        auto box = [&](float cu, float cv, float hu, float hv) {
            const float du = std::max(std::abs(u - cu) - hu, 0.0f) / 0.03f, dv = std::max(std::abs(v - cv) - hv, 0.0f) / 0.04f;
            return std::exp(-(du * du + dv * dv));
        };
        c = c + Rgb{1.0f, 0.97f, 0.92f} * (0.9f * (box(0.25f, 0.2f, 0.035f, 0.12f) + box(0.7f, 0.25f, 0.02f, 0.1f)));
        c = c + Rgb{0.7f, 0.8f, 1.0f} * (0.6f * box(0.5f, 0.4f, 0.12f, 0.03f));
        c = c * (0.95f + 0.05f * fbm(u * 8, v * 4, 130));
        return {c.r, c.g, c.b, 1};
    });
}

// Beads that run ahead of the front: red a bead's dome (0 between beads), green fine ripples.
QImage mercuryOutline() {
    const int width = 512, height = 320;
    return picture(width, height, false, [](float u, float v) -> std::array<float, 4> {
        float pick = 0;
        const float d = cellDistance(u * 40, v * 25, 140, 0, &pick);
        const float size = 0.15f + 0.25f * pick;
        const float dome = std::sqrt(clamp01(1 - std::pow(d / size, 2.0f)));
        const float ripple = 0.5f + 0.5f * std::sin((u * 3.2f + 0.3f * fbm(u * 6, v * 6, 150)) * 60);
        return {dome, ripple, 0, 1};
    });
}

}  // namespace

std::map<std::string, Bytes> clothAssets() {
    std::map<std::string, Bytes> files;
    files["zipper.jpg"] = encoded(zipperPaint(), "jpg", 88);
    files["zipper-light.png"] = encoded(zipperLight(), "png");
    files["zipper-grain.png"] = encoded(zipperGrain(), "png");
    files["silk-v2-fibres.png"] = encoded(silkFibres(), "png");
    files["silk-v2-air.png"] = encoded(silkAir(), "png");
    files["silk-studio.png"] = encoded(silkStudio(), "png");
    files["mercury-cast-controls.ktx"] = mercuryControls();
    files["mercury-cast-light.png"] = encoded(mercuryLight(), "png");
    files["mercury-cast-outline.png"] = encoded(mercuryOutline(), "png");
    return files;
}

}  // namespace snoozle::collection::release
