// The ice family's files: the lake's fracture and frost grain, the window's frost feathers, the
// snow field and the crystal ferns that grow from the edges of the glass.
#include "tools/collection/release/ReleaseIce.h"

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "tools/collection/release/ReleaseAssets.h"

namespace snoozle::collection::release {

namespace {

constexpr float kTwoPi = 6.28318530717959f;
// Where the lake's long cracks start, in screen places.
constexpr std::pair<float, float> kStarPoints[] = {{0.22f, 0.3f}, {0.7f, 0.62f}, {0.45f, 0.8f}, {0.85f, 0.2f}};

uint32_t mix32(uint32_t h) {
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}
float hash(int x, int y, uint32_t seed) {
    return float(mix32(uint32_t(x) * 0x9e3779b1u ^ mix32(uint32_t(y) + seed * 0x85ebca6bu)) >> 8) / 16777216.0f;
}

// Smooth value noise on a lattice that wraps every `period` cells, so the picture tiles.
float noise(float x, float y, int period, uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    const float tx = x - fx, ty = y - fy;
    const float u = tx * tx * (3 - 2 * tx), v = ty * ty * (3 - 2 * ty);
    const auto at = [&](int cx, int cy) {
        return hash(((cx % period) + period) % period, ((cy % period) + period) % period, seed);
    };
    const float a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    return (a + (b - a) * u) * (1 - v) + (c + (d - c) * u) * v;
}
float fbm(float x, float y, int period, uint32_t seed, int octaves = 4) {
    float sum = 0, amplitude = 0.5f, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * noise(x, y, period, seed + uint32_t(i));
        total += amplitude;
        x *= 2, y *= 2, period *= 2, amplitude *= 0.5f;
    }
    return sum / total;
}

// Distances to the nearest and second nearest of the jittered points of a wrapping grid.
struct CellDistances {
    float nearest, second;
    float id;  // 0 … 1, the nearest point's own number
};
CellDistances cells(float x, float y, int period, uint32_t seed) {
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    CellDistances out{9, 9, 0};
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int cx = ((ix + dx) % period + period) % period, cy = ((iy + dy) % period + period) % period;
            const float px = float(ix + dx) + 0.1f + 0.8f * hash(cx, cy, seed);
            const float py = float(iy + dy) + 0.1f + 0.8f * hash(cx, cy, seed + 7);
            const float d = std::hypot(px - x, py - y);
            if (d < out.nearest) {
                out.second = out.nearest;
                out.nearest = d;
                out.id = hash(cx, cy, seed + 13);
            } else if (d < out.second) {
                out.second = d;
            }
        }
    return out;
}

uint8_t byte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Four channels of 0 … 1 per pixel, rows top first.
struct Picture {
    int width, height;
    std::vector<uint8_t> rgba;
    Picture(int w, int h) : width(w), height(h), rgba(std::size_t(w) * h * 4, 255) {}
    void set(int x, int y, float r, float g, float b, float a = 1) {
        uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
        p[0] = byte(r), p[1] = byte(g), p[2] = byte(b), p[3] = byte(a);
    }
};

Bytes png(const Picture& picture) {
    QImage image(picture.rgba.data(), picture.width, picture.height, picture.width * 4, QImage::Format_RGBA8888);
    return encodeImage(image, "PNG");
}

Bytes ktx(const Picture& picture) {
    KtxFile file;
    file.width = uint32_t(picture.width);
    file.height = uint32_t(picture.height);
    file.orientation = "S=r,T=d";
    file.levels = {picture.rgba};
    return writeKtx1(file);
}

// The lake's hairline fractures (red), frost grain (green) and air bubbles caught in the ice
// (blue); tiles.
Picture lakeFracture() {
    constexpr int side = 256;
    Picture out(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float u = float(x) / side, v = float(y) / side;
            const auto c = cells(u * 9, v * 9, 9, 11);
            const auto fine = cells(u * 23, v * 23, 23, 12);
            const float crack = std::max(std::exp(-std::pow((c.second - c.nearest) * 22, 2.0f)),
                                         0.55f * std::exp(-std::pow((fine.second - fine.nearest) * 30, 2.0f)));
            const float grain = fbm(u * 32, v * 32, 32, 20, 3);
            const auto bubble = cells(u * 12, v * 12, 12, 30);
            const float radius = bubble.id < 0.45f ? 0.0f : 0.06f + 0.18f * (bubble.id - 0.45f) / 0.55f;
            const float inside = std::clamp((radius - bubble.nearest) * 40.0f, 0.0f, 1.0f);
            out.set(x, y, crack, grain, inside);
        }
    return out;
}

// The sheets of the frozen lake: red the crack between sheets, green each sheet's own number,
// blue when the ice reaches a place (0 along the shore, 1 last), alpha the frost that creeps in
// along the cracks.
Picture frozenFractures() {
    constexpr int width = 320, height = 200;
    Picture out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float u = float(x) / width, v = float(y) / height;
            const float wx = 0.6f * (fbm(u * 3, v * 3, 64, 40) - 0.5f), wy = 0.6f * (fbm(u * 3, v * 3, 64, 41) - 0.5f);
            const auto sheet = cells(u * 8 + wx, v * 5 + wy, 64, 42);
            const float crack = std::exp(-std::pow((sheet.second - sheet.nearest) * 20, 2.0f));
            const auto shard = cells(u * 21 + wx * 2, v * 13 + wy * 2, 64, 43);
            const float shardCrack = std::exp(-std::pow((shard.second - shard.nearest) * 24, 2.0f));
            // Distance to the shore, measured in the screen's height, roughened.
            const float shore = std::min({u * 1.6f, (1 - u) * 1.6f, v, 1 - v}) / 0.5f;
            const float arrival = std::clamp(0.82f * shore + 0.35f * (fbm(u * 5, v * 4, 64, 44) - 0.5f) +
                                                 0.12f * sheet.id,
                                             0.0f, 1.0f);
            // Long cracks run out from a few points where the ice gave.
            float star = 0;
            for (const auto& [sx, sy] : kStarPoints) {
                const float dx = (u - sx) * 1.6f, dy = v - sy, d = std::hypot(dx, dy);
                const float angle = std::atan2(dy, dx) + 0.25f * (fbm(d * 6, sx * 10, 64, 46) - 0.5f);
                const float sector = kTwoPi / 7.0f;
                const float off = std::remainder(angle + sx * 5.0f, sector);
                const float along = std::clamp(1.0f - d / (0.25f + 0.35f * sy), 0.0f, 1.0f);
                star = std::max(star, std::exp(-std::pow(off * d * 110.0f, 2.0f)) * along);
            }
            const float lines = std::max({crack, 0.5f * shardCrack, star});
            const float creep = std::max({crack, 0.6f * shardCrack, star}) * (0.6f + 0.4f * fbm(u * 12, v * 9, 64, 45));
            out.set(x, y, lines, sheet.id, arrival, creep);
        }
    return out;
}

// Frost feathers stamped stroke by stroke: each pixel keeps its strongest cover and the earliest
// time a stroke reached it.
struct FeatherCanvas {
    int width, height;
    std::vector<float> cover, time, sparkle;
    FeatherCanvas(int w, int h)
        : width(w), height(h), cover(std::size_t(w) * h, 0), time(std::size_t(w) * h, 1), sparkle(std::size_t(w) * h, 0) {}

    void stroke(float ax, float ay, float bx, float by, float ta, float tb, float radius, float strength) {
        const int x0 = std::max(0, int(std::floor(std::min(ax, bx) - radius - 1)));
        const int x1 = std::min(width - 1, int(std::ceil(std::max(ax, bx) + radius + 1)));
        const int y0 = std::max(0, int(std::floor(std::min(ay, by) - radius - 1)));
        const int y1 = std::min(height - 1, int(std::ceil(std::max(ay, by) + radius + 1)));
        const float dx = bx - ax, dy = by - ay, length2 = std::max(dx * dx + dy * dy, 1e-6f);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float px = float(x) + 0.5f - ax, py = float(y) + 0.5f - ay;
                const float t = std::clamp((px * dx + py * dy) / length2, 0.0f, 1.0f);
                const float d = std::hypot(px - t * dx, py - t * dy);
                const float c = std::clamp(radius + 0.5f - d, 0.0f, 1.0f) * strength;
                if (c <= 0) continue;
                const std::size_t i = std::size_t(y) * width + x;
                cover[i] = std::max(cover[i], c);
                time[i] = std::min(time[i], ta + (tb - ta) * t);
                sparkle[i] = std::max(sparkle[i], c * (1 - std::min(d / (radius + 0.5f), 1.0f)));
            }
    }
};

// Inside the clear pane the feathers leave in the middle of the window.
bool inPane(float x, float y, float width, float height) {
    const float u = (x - width * 0.5f) / (width * 0.3f), v = (y - height * 0.5f) / (height * 0.3f);
    return u * u + v * v < 1;
}

// One feather: a wavering spine with side barbs that branch again; its time runs along the spine.
void feather(FeatherCanvas& canvas, float x, float y, float angle, float length, float t0, float speed, int depth,
             uint32_t seed) {
    const float step = 2.0f;
    const int steps = std::max(1, int(length / step));
    float t = t0;
    for (int i = 0; i < steps; ++i) {
        if (inPane(x, y, float(canvas.width), float(canvas.height))) return;
        const float along = float(i) / float(steps);
        angle += 0.18f * (hash(i, depth, seed) - 0.5f);
        const float nx = x + step * std::cos(angle), ny = y + step * std::sin(angle);
        const float nt = t + step / speed;
        const float radius = (depth == 0 ? 1.3f : depth == 1 ? 0.8f : 0.5f) * (1 - 0.6f * along);
        canvas.stroke(x, y, nx, ny, t, nt, radius, depth == 0 ? 1.0f : 0.85f);
        // Barbs leave the spine close together on alternate sides, swept forward, long near the
        // base and short at the tip.
        if (depth < 2 && i % 2 == 1 && along < 0.9f) {
            const float barb = length * (depth == 0 ? 0.26f : 0.4f) * std::pow(1 - along, 0.7f) *
                               (0.75f + 0.5f * hash(i, 7, seed));
            const float side = (i / 2) % 2 ? 1.0f : -1.0f;
            feather(canvas, nx, ny, angle + side * (0.6f + 0.2f * hash(i, 9, seed)), barb, nt, speed * 0.8f,
                    depth + 1, seed * 31u + uint32_t(i));
        }
        x = nx, y = ny, t = nt;
    }
}

// Frost feathers on a window: red the feathers' cover, green when they grow there (0 first, 1
// never), blue the glitter along their spines, alpha the frost mat that fills in between them.
Picture windowFrost() {
    constexpr int width = 512, height = 320;
    FeatherCanvas canvas(width, height);
    const float cx = width * 0.5f, cy = height * 0.5f;
    uint32_t seed = 1;
    // Feathers start along the frame and point inward; more of them at the corners.
    for (int i = 0; i < 90; ++i, ++seed) {
        const float s = hash(i, 1, 70), side = hash(i, 2, 70);
        float x, y;
        if (side < 0.3f) x = s * width, y = 0;
        else if (side < 0.6f) x = s * width, y = float(height);
        else if (side < 0.8f) x = 0, y = s * height;
        else x = float(width), y = s * height;
        const float inward = std::atan2(cy - y, cx - x) + 0.9f * (hash(i, 3, 70) - 0.5f);
        const float reach = std::hypot(cx - x, cy - y);
        const float length = reach * (0.4f + 0.45f * hash(i, 4, 70));
        const float start = 0.25f * hash(i, 5, 70);
        feather(canvas, x, y, inward, length, start, 420.0f, 0, seed);
    }
    // Times run from 0 to 0.92, so that the last tips grow just before the lid shuts.
    float latest = 1e-3f;
    for (std::size_t i = 0; i < canvas.cover.size(); ++i)
        if (canvas.cover[i] > 0) latest = std::max(latest, canvas.time[i]);
    Picture out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * width + x;
            const float u = float(x) / width, v = float(y) / height;
            const float edge = std::min({u * 1.6f, (1 - u) * 1.6f, v, 1 - v});
            const float mat = std::clamp(1 - edge * 4.5f + 0.4f * (fbm(u * 8, v * 5, 64, 71) - 0.5f), 0.0f, 1.0f);
            out.set(x, y, canvas.cover[i], canvas.cover[i] > 0 ? 0.92f * canvas.time[i] / latest : 1.0f, canvas.sparkle[i], mat);
        }
    return out;
}

// Where snow gathers on the glass: red the order in which it settles (low first: the sill and the
// corners), green the soft relief of the settled snow, blue single glinting crystals, alpha the
// wind's ripples across a drift.
Picture snowfallField() {
    constexpr int width = 320, height = 200;
    // The settling order spans 0 … 1: the last place is covered just before the lid shuts.
    std::vector<float> order(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float u = float(x) / width, v = float(y) / height;
            const float corner = std::min(std::hypot(u * 1.6f, v), std::hypot((1 - u) * 1.6f, v));
            const float sill = 1 - v;
            const float patches = fbm(u * 6, v * 4, 64, 80);
            order[std::size_t(y) * width + x] = 0.45f * std::min(sill * 1.6f, corner * 0.9f + 0.25f) + 0.75f * patches;
        }
    const auto [low, high] = std::minmax_element(order.begin(), order.end());
    const float first = *low, range = std::max(*high - *low, 1e-3f);
    Picture out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float u = float(x) / width, v = float(y) / height;
            const float settles = (order[std::size_t(y) * width + x] - first) / range;
            const float relief = fbm(u * 18, v * 12, 64, 81);
            const float glint = hash(x, y, 82) > 0.985f ? 0.6f + 0.4f * hash(x, y, 83) : 0.0f;
            const float ripple = 0.5f + 0.5f * std::sin(v * 70 + u * 9 + 6 * fbm(u * 4, v * 3, 64, 84));
            out.set(x, y, settles, relief, glint, ripple);
        }
    return out;
}

}  // namespace

// The crystal blades: each fern is a wavering stem of blades from the frame inward with pairs of
// barbs, and smaller barbs on those; stored in the order they are born.
CrystalFile crystalFerns() {
    std::vector<IceBlade> blades;
    const auto add = [&](float x, float y, float angle, float length, float width, float birth, float span,
                         float seed) { blades.push_back({x, y, angle, length, width, birth, span, seed}); };
    constexpr float aspect = 1.6f;
    constexpr int stems = 84;
    for (int i = 0; i < stems; ++i) {
        const float s = (float(i) + 0.2f + 0.6f * hash(i, 1, 90)) / float(stems);
        // Around the frame: top, right, bottom, left, in proportion to their lengths.
        const float perimeter = 2 * aspect + 2, along = s * perimeter;
        float x, y;
        if (along < aspect) x = along / aspect, y = 0;
        else if (along < aspect + 1) x = 1, y = along - aspect;
        else if (along < 2 * aspect + 1) x = 1 - (along - aspect - 1) / aspect, y = 1;
        else x = 0, y = 1 - (along - 2 * aspect - 1);
        // Directions in the screen's height units, x scaled by the aspect.
        float angle = std::atan2(0.5f - y, (0.5f - x) * aspect) + 0.7f * (hash(i, 2, 90) - 0.5f);
        const float reach = (0.18f + 0.16f * hash(i, 3, 90)) * (1 + 0.3f * (hash(i, 4, 90) - 0.5f));
        float birth = 0.02f + 0.2f * hash(i, 5, 90);
        const int segments = 6;
        const float segment = reach / segments;
        float px = x * aspect, py = y;
        for (int k = 0; k < segments; ++k) {
            const float width = 0.02f * (1 - 0.08f * float(k));
            const float span = 0.06f;
            const float nx = px + segment * std::cos(angle), ny = py + segment * std::sin(angle);
            // The middle of the pane stays clear.
            if (std::hypot(nx - 0.5f * aspect, ny - 0.5f) < 0.24f) break;
            add(px / aspect, py, angle, segment * 1.15f, width, birth, span, hash(i, 10 + k, 90));
            // Barbs from the middle of the segment, one on each side.
            for (float side : {-1.0f, 1.0f}) {
                const float bx = px + 0.6f * segment * std::cos(angle), by = py + 0.6f * segment * std::sin(angle);
                const float ba = angle + side * (0.9f + 0.25f * hash(k, i * 2 + int(side > 0), 91));
                float bl = segment * (1.4f - 0.12f * float(k)) * (0.7f + 0.5f * hash(k, i, 92 + int(side > 0)));
                while (bl > 0.005f && std::hypot(bx + bl * std::cos(ba) - 0.5f * aspect, by + bl * std::sin(ba) - 0.5f) < 0.16f)
                    bl *= 0.7f;
                const float bb = birth + 0.45f * span + 0.04f * hash(k, i, 94);
                add(bx / aspect, by, ba, bl, width * 0.7f, bb, 0.07f, hash(k, i, 95));
                // Small barbs on the barb.
                for (int j = 1; j <= 2; ++j) {
                    const float f = 0.35f * float(j);
                    const float sx = bx + f * bl * std::cos(ba), sy = by + f * bl * std::sin(ba);
                    const float sa = ba + (j % 2 ? -side : side) * (0.8f + 0.3f * hash(j, k, 96 + i));
                    add(sx / aspect, sy, sa, bl * (0.5f - 0.12f * float(j)), width * 0.45f, bb + 0.05f + 0.03f * float(j),
                        0.06f, hash(j, k * 50 + i, 97));
                }
            }
            px = nx, py = ny;
            angle += 0.35f * (hash(i, 20 + k, 90) - 0.5f);
            birth += 0.75f * span + 0.04f * hash(i, 30 + k, 90);
        }
    }
    // Every blade is grown a little before the lid shuts.
    float last = 0;
    for (const auto& blade : blades) last = std::max(last, blade.birth + blade.span);
    for (auto& blade : blades) blade.birth *= (0.96f - 0.07f) / std::max(last - 0.07f, 1e-3f);
    std::stable_sort(blades.begin(), blades.end(), [](const IceBlade& a, const IceBlade& b) { return a.birth < b.birth; });
    CrystalFile file;
    file.withPane = true;
    file.silver = {0.86f, 0.94f, 1.0f, 1.0f};   // the crystals' tint and brightness
    file.optics = {0.018f, 0.7f, 0.55f, 1.0f};  // refraction, glow of the diffusion, glitter, pace
    file.pane = {0.80f, 0.87f, 0.94f, 0.62f};   // the mist's colour and how thick it grows
    for (const auto& blade : blades) {
        const auto* p = reinterpret_cast<const uint8_t*>(&blade);
        file.blades.insert(file.blades.end(), p, p + sizeof(blade));
    }
    // Step k shows the blades born before k / 256.
    for (uint32_t k = 0; k <= 256; ++k) {
        const float at = float(k) / 256.0f;
        const auto born = std::lower_bound(blades.begin(), blades.end(), at,
                                           [](const IceBlade& b, float t) { return b.birth < t; });
        file.counts.push_back(uint32_t(born - blades.begin()));
    }
    file.counts.back() = uint32_t(blades.size());
    return file;
}

std::map<std::string, Bytes> iceAssets() {
    return {
        {"lake-fracture.png", png(lakeFracture())},
        {"frozen-fractures.ktx", ktx(frozenFractures())},
        {"window-frost.png", png(windowFrost())},
        {"snowfall-field.ktx", ktx(snowfallField())},
        {"crystal-ferns.frost", writeCrystal(crystalFerns())},
    };
}

}  // namespace snoozle::collection::release
