#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "tools/collection/release/GarlandModel.h"
#include "tools/collection/release/ReleaseAssets.h"
#include "tools/collection/release/WeatherFiles.h"

namespace snoozle::collection::release {
namespace {

constexpr float pi = 3.14159265358979f;

float clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }
float smooth(float t) {
    t = clamp01(t);
    return t * t * (3 - 2 * t);
}

// Value noise that repeats every `period` lattice cells, so a picture made of it tiles.
float lattice(int x, int y, int period, uint32_t seed) {
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}
float tiled(float x, float y, int period, uint32_t seed) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = smooth(x - float(x0)), fy = smooth(y - float(y0));
    const float a = lattice(x0, y0, period, seed), b = lattice(x0 + 1, y0, period, seed);
    const float c = lattice(x0, y0 + 1, period, seed), d = lattice(x0 + 1, y0 + 1, period, seed);
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}
// Noise over the unit square (u, v), `cells` lattice cells across, tiling at its edges.
float tiledFractal(float u, float v, int cells, uint32_t seed) {
    float sum = 0, weight = 0, amplitude = 1;
    for (int octave = 0; octave < 3; ++octave) {
        const int n = cells << octave;
        sum += amplitude * tiled(u * float(n), v * float(n), n, seed + uint32_t(octave));
        weight += amplitude;
        amplitude *= 0.5f;
    }
    return sum / weight;
}

// A well-mixed hash of a texel, 0 … 1, for sparse points that must not line up.
float scatter(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return float(h & 0xffffff) / float(0xffffff);
}

uint8_t byte(float value) { return uint8_t(std::lround(255 * clamp01(value))); }

// A picture worked out pixel by pixel from (u, v), red, green, blue, alpha 0 … 1.
QImage field(int width, int height, const std::function<std::array<float, 4>(float u, float v)>& texel) {
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const auto t = texel((float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(height));
            for (int i = 0; i < 4; ++i) row[4 * x + i] = byte(t[std::size_t(i)]);
        }
    }
    return image;
}

Bytes encoded(const QImage& image, const char* format) {
    return std::string(format) == "jpg" ? encodeImage(image.convertToFormat(QImage::Format_RGB888), "JPG", 88)
                                        : encodeImage(image, "PNG");
}

// Sand grain, tiling: red the fine grain, green streaks drawn out along the wind (across), blue
// the sparse grains that catch the light.
QImage sandGrain() {
    return field(256, 256, [](float u, float v) -> std::array<float, 4> {
        const float fine = tiledFractal(u, v, 64, 41);
        const float streak = tiledFractal(u, v * 8, 4, 43);
        const float spark = scatter(int(u * 256), int(v * 256), 47);
        return {fine, smooth((streak - 0.35f) / 0.4f), spark > 0.985f ? 1.0f : 0.0f, 1.0f};
    });
}

// The lee slope of a dune under a low side light: a ridge across the upper part, its slip face in
// cool shade below it, and further down sand in fine ripples lit warm from the left. Alpha is the
// dune (1 below the ridge).
QImage sandBed() {
    return field(512, 256, [](float u, float v) -> std::array<float, 4> {
        const float ridge = 0.3f + 0.1f * std::sin(u * 6.5f + 0.5f) + 0.04f * std::sin(u * 17 + 1.3f);
        const float below = v - ridge;
        const float alpha = clamp01(below * 256 / 2.5f + 0.5f);
        // Ripples run across the slope, bent by the wind.
        const float bend = tiledFractal(u, v, 3, 51);
        const float ripple = std::sin((u * 0.3f + below * 1.4f + bend * 0.2f) * 2 * pi * 24);
        const float rippled = smooth((below - 0.08f) / 0.2f);
        // The slip face under the ridge is in shade; the light returns further down and on the
        // side the light comes from.
        const float sun = smooth((below - 0.03f) / 0.3f) * (0.75f + 0.25f * (1 - u));
        const float grain = 0.92f + 0.16f * tiledFractal(u, v, 48, 53);
        const float light = (0.45f + 0.55f * sun) * (1 + 0.1f * ripple * rippled) * grain;
        const float cool = (1 - sun) * 0.6f;
        return {(0.93f * (1 - cool) + 0.5f * cool) * light, (0.72f * (1 - cool) + 0.55f * cool) * light,
                (0.42f * (1 - cool) + 0.68f * cool) * light, alpha};
    });
}

// Gusts over the glass: red and green the sideways and upward push (0.5 is none), blue the mist
// gathering at the edges and corners of the glass, beaded with drops.
QImage spruceMotion() {
    return field(256, 160, [](float u, float v) -> std::array<float, 4> {
        const float gust = tiledFractal(u * 0.5f, v * 0.5f, 2, 61);
        const float angle = 2 * pi * tiledFractal(u, v, 2, 63);
        const float push = 0.35f + 0.65f * gust;
        const float edge = std::min(std::min(u, 1 - u) * 1.6f, std::min(v, 1 - v));
        const float drops = scatter(int(u * 96), int(v * 60), 67);
        const float mist = smooth((0.28f - edge) / 0.26f) * (0.7f + 0.3f * tiledFractal(u, v, 12, 65));
        return {0.5f + 0.5f * push * std::cos(angle), 0.5f + 0.5f * push * std::sin(angle),
                clamp01(mist + (drops > 0.93f ? 0.5f * mist + 0.2f : 0.0f)), 1.0f};
    });
}

// The festoon lamp's glass: clear in the middle, denser at the rim, with a bright window.
QImage festoonGlass() {
    return field(128, 128, [](float u, float v) -> std::array<float, 4> {
        const float x = u * 2 - 1, y = v * 2 - 1, r = std::sqrt(x * x + y * y);
        const float rim = smooth((r - 0.55f) / 0.4f) * (1 - smooth((r - 0.96f) / 0.04f));
        const float window = std::exp(-((x + 0.35f) * (x + 0.35f) + (y + 0.4f) * (y + 0.4f)) / 0.02f);
        const float grey = 0.85f + 0.15f * window;
        return {grey, grey, grey + 0.04f, clamp01(0.15f + 0.6f * rim + window) * (r < 1 ? 1.0f : 0.0f)};
    });
}

// The lamp cap: brushed brass, grooved across.
QImage festoonCover() {
    return field(64, 64, [](float u, float v) -> std::array<float, 4> {
        const float brush = tiledFractal(u * 8, v, 2, 71);
        const float groove = 0.75f + 0.25f * std::cos(v * 2 * pi * 6);
        const float l = (0.6f + 0.4f * brush) * groove;
        return {0.78f * l, 0.62f * l, 0.34f * l, 1.0f};
    });
}

// The rail the lamps hang from: a twisted dark cord, two strands crossing along it.
QImage festoonRail() {
    return field(256, 32, [](float u, float v) -> std::array<float, 4> {
        const float y = v * 2 - 1;
        const float twist = std::fmod(u * 32 + y * 0.9f + 4, 1.0f);
        const float strand = 0.55f + 0.45f * std::sin(twist * pi);
        const float body = 1 - smooth((std::abs(y) - 0.6f) / 0.3f);
        const float l = 0.18f * strand * (0.8f + 0.4f * (1 - std::abs(y)));
        return {l, l * 1.05f, l * 0.9f, body};
    });
}

}  // namespace

std::vector<float> festoonTable() {
    constexpr int frames = 241, entries = 120, lamps = 15;
    std::vector<float> table;
    table.reserve(std::size_t(frames) * entries * 4);
    for (int frame = 0; frame < frames; ++frame) {
        const float p = float(frame) / float(frames - 1);
        for (int j = 0; j < lamps; ++j) {
            const int row = j / 5, column = j % 5;
            // Each row of five drops in from above the screen after the one below it, and swings.
            const float arrive = smooth((p - 0.125f * float(2 - row)) / 0.6f);
            const float x = -1.28f + 0.64f * float(column) + 0.1f * float(row);
            const float y = 0.95f - 0.36f * float(row) + (1 - arrive) * 1.4f;
            const float cord = 0.22f + 0.05f * float((j * 7) % 3);
            const float settle = std::exp(-3 * p) * arrive;
            const float swing = 0.2f * std::sin(8 * p + float(j)) * settle;
            const float tilt = 0.1f * std::sin(6 * p + float(j) * 2.3f) * settle;
            const auto colour = garland::colour(j * 2 + row);
            table.insert(table.end(), {x, y, 0.15f * float(row), cord});
            table.insert(table.end(), {tilt, 0, swing, 0});
            table.insert(table.end(), {colour[0], colour[1], colour[2], 1});
        }
        // Entries 45 … 119: three rails of 25 points each, sagging between the lamps of a row.
        for (int row = 0; row < 3; ++row) {
            const float arrive = smooth((p - 0.125f * float(2 - row)) / 0.6f);
            for (int k = 0; k < 25; ++k) {
                const float t = float(k) / 24;
                const float x = -1.7f + 3.4f * t;
                const float y = 0.95f - 0.36f * float(row) + (1 - arrive) * 1.4f - 0.05f * std::sin(t * pi * 5) * std::sin(t * pi * 5);
                table.insert(table.end(), {x, y, 0.15f * float(row), 1});
            }
        }
    }
    return table;
}

Bytes festoonMesh() {
    // Each lamp a glowing disc hung at the end of its cord, at the festoon table's rest pose;
    // pose 0 holds every lamp above the screen, the last pose in place.
    const auto table = festoonTable();
    constexpr int lamps = 15, rim = 8, poses = 9;
    MeshFile file;
    file.vertexCount = lamps * (rim + 1);
    file.poseCount = poses;
    file.material = {0.2f, 0.9f, 0.0f};
    file.tint = {1.0f, 0.92f, 0.8f};
    for (int j = 0; j < lamps; ++j) {
        const uint32_t centre = uint32_t(j * (rim + 1));
        for (int k = 0; k < rim; ++k)
            file.indices.insert(file.indices.end(), {centre, centre + 1 + uint32_t(k), centre + 1 + uint32_t((k + 1) % rim)});
    }
    auto put = [&](float x, float y, float z) {
        const float values[3] = {x, y, z};
        const auto* b = reinterpret_cast<const uint8_t*>(values);
        file.poses.insert(file.poses.end(), b, b + 12);
        const auto unorm = [](float t) { return uint16_t(std::lround(clamp01(t) * 65535)); };
        const uint16_t u = unorm(x / 3.2f + 0.5f), v = unorm(0.5f - y / 2);
        file.poses.insert(file.poses.end(), {uint8_t(u), uint8_t(u >> 8), uint8_t(v), uint8_t(v >> 8)});
    };
    for (int pose = 0; pose < poses; ++pose) {
        const int frame = pose * 240 / (poses - 1);
        for (int j = 0; j < lamps; ++j) {
            const float* e = table.data() + (std::size_t(frame) * 120 + std::size_t(3 * j)) * 4;
            const float cx = e[0] + e[3] * std::sin(e[6]), cy = e[1] - e[3] * std::cos(e[6]), cz = e[2];
            put(cx, cy, cz);
            for (int k = 0; k < rim; ++k) {
                const float a = 2 * pi * float(k) / rim;
                put(cx + 0.07f * std::cos(a), cy + 0.09f * std::sin(a), cz);
            }
        }
    }
    return writeMesh(file);
}

std::map<std::string, Bytes> weatherAssets() {
    std::map<std::string, Bytes> files;
    files["sandstorm-v3-grain.png"] = encoded(sandGrain(), "png");
    files["sandstorm-v3-bed.png"] = encoded(sandBed(), "png");
    files["spruce-v2.motion.png"] = encoded(spruceMotion(), "png");
    files["garland-rows.f32"] = writeFloats(garland::rowTable());
    files["festoon-pivots.f32"] = writeFloats(festoonTable());
    files["festoon-g50.bin"] = festoonMesh();
    files["festoon-glass.png"] = encoded(festoonGlass(), "png");
    files["festoon-cover.png"] = encoded(festoonCover(), "png");
    files["festoon-rail.png"] = encoded(festoonRail(), "png");
    return files;
}

}  // namespace snoozle::collection::release
