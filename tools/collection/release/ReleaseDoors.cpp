/*
 * Draws the pictures for four door scenes in code (a stone gate, blast doors, a trap and a
 * cathedral portal) and returns them as encoded files keyed by name. Most pictures start in
 * field(), which works out a colour for each pixel from its place; ScenePainter then lays lines
 * and shapes over that in scene units. Paint and light of one scene run the same shape functions,
 * so their marks fall on the same pixels. encoded(), ktx() and writeWxp2() turn the results into
 * bytes. The noise seeds are fixed numbers and nothing is kept between calls, so doorAssets()
 * could make its entries in any order.
 */
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "tools/collection/release/ReleaseAssets.h"
#include "tools/collection/release/ValueNoise.h"

namespace snoozle::collection::release {
namespace {

constexpr float pi = 3.14159265358979f;
// Half the scene's width when half its height is 1. The 1.6 matches the pictures' 512 : 320 and
// the maps' 256 : 160, so a scene unit is as many pixels across as down (160 and 80), and circles
// stay round.
constexpr float halfWidth = 1.6f;
// Camera paint and light, the cathedral's painting; the detail maps are smaller.
constexpr int pictureWidth = 512, pictureHeight = 320;
// Keep the same 1.6 proportion here as in the pictures: portal() is drawn at both sizes from one
// set of scene coordinates.
constexpr int mapWidth = 256, mapHeight = 160;

float fractal(float x, float y, uint32_t seed, int octaves = 4) {
    float sum = 0, amplitude = 0.5f, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * noise(x, y, seed + uint32_t(i));
        total += amplitude;
        // A factor slightly off 2 and a shift keep the octaves' lattice points from coinciding;
        // with plain doubling they would all meet at the origin and show as a pattern there. The
        // sum does not tile as a result.
        x = x * 2.03f + 1.7f;
        y = y * 2.03f - 3.1f;
        amplitude *= 0.5f;
    }
    return sum / total;
}

// The brightness is clamped, so callers may add up noise and highlights freely. The alpha goes
// through as given and has to lie in 0 … 1 already.
QColor grey(float v, float alpha = 1) { return QColor::fromRgbF(clamp01(v), clamp01(v), clamp01(v), alpha); }
QColor rgb(float r, float g, float b, float alpha = 1) {
    return QColor::fromRgbF(clamp01(r), clamp01(g), clamp01(b), alpha);
}

Bytes encoded(const QImage& image, const char* format, int quality = -1) {
    // JPEG holds no alpha, so that channel is dropped here. The comparison is exact: a lower-case
    // "jpg" would hand the image on unconverted.
    return encodeImage(std::string(format) == "JPG" ? image.convertToFormat(QImage::Format_RGB888) : image, format,
                       quality);
}

// Straight RGBA bytes, rows top first.
Bytes rgbaBytes(const QImage& image) {
    // The conversion also undoes premultiplied alpha, so any QImage format may come in. Rows are
    // then copied one by one, 4 bytes per pixel, as scanlines are only promised to be contiguous
    // within a row.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    Bytes out;
    out.reserve(std::size_t(rgba.width()) * std::size_t(rgba.height()) * 4);
    for (int y = 0; y < rgba.height(); ++y) {
        const uint8_t* row = rgba.constScanLine(y);
        out.insert(out.end(), row, row + 4 * rgba.width());
    }
    return out;
}

// An RGBA8 KTX of one level, top row first (the loader takes such maps as stored).
Bytes ktx(const QImage& image) {
    // Only the size and the level are set. The GL type, format and orientation keep KtxFile's
    // defaults, which therefore have to describe RGBA8 with the top row first.
    KtxFile file;
    file.width = uint32_t(image.width());
    file.height = uint32_t(image.height());
    file.levels = {rgbaBytes(image)};
    return writeKtx1(file);
}

// A map made pixel by pixel from its place on the screen (u right, v down, both 0 … 1).
QImage field(int width, int height, const std::function<QColor(float u, float v)>& at) {
    // Alpha is stored apart from the colour here, not multiplied in, so a light picture can carry
    // a low alpha without darkening its grey. Sampling is at pixel centres: at a width of 256 the
    // first u is 0.5 / 256, about 0.002, and 0 and 1 themselves are not reached.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, at((float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(height)));
    return image;
}

// A painter that draws in scene units: x across -1.6 … 1.6, y up -1 … 1, as the shut mesh lies.
struct ScenePainter {
    // The painter works on the caller's image by reference, so the image has to outlive this
    // object. pen() and fill() each set both pen and brush, so no outline or filling is carried
    // over from the shape drawn before.
    QPainter painter;
    explicit ScenePainter(QImage& image) : painter(&image) {
        painter.setRenderHint(QPainter::Antialiasing);
        // Source mode replaces a pixel together with its alpha instead of blending. The light
        // pictures of the blast doors and the trap depend on this; pictures with translucent
        // strokes switch to SourceOver first.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.translate(image.width() / 2.0, image.height() / 2.0);
        // The scale applies to points before the shift to the centre, and its negative y turns the
        // scene upright. At 512 × 320 the corner (1.6, 1) becomes (256 + 256, 160 - 160) = (512,
        // 0), the top right.
        painter.scale(image.width() / (2 * halfWidth), -image.height() / 2.0);
    }
    // A pen whose width is in pixels.
    void pen(const QColor& color, double pixels) {
        QPen p(color, pixels);
        // Cosmetic pens ignore the painter's scale. Without this a width of 1.6 would mean 1.6
        // scene units, or 256 pixels. The price is that the same stroke looks twice as thick,
        // relative to the scene, on a map of half the size.
        p.setCosmetic(true);
        p.setCapStyle(Qt::RoundCap);
        p.setJoinStyle(Qt::RoundJoin);
        painter.setPen(p);
        painter.setBrush(Qt::NoBrush);
    }
    void fill(const QColor& color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
    }
    void rect(float x0, float y0, float x1, float y1, const QColor& color) {
        fill(color);
        // Callers mirror shapes by multiplying coordinates with a sign, so the corners arrive in
        // either order; normalizing turns a negative width or height into a proper rectangle.
        painter.drawRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized());
    }
    void ellipse(float cx, float cy, float rx, float ry, const QColor& color) {
        fill(color);
        painter.drawEllipse(QPointF(cx, cy), rx, ry);
    }
    // A groove cut into the surface: dark in its bed, lit along its upper-left lip.
    void groove(const QPainterPath& path, const QColor& bed, const QColor& lip, double pixels) {
        // At 512 × 320 m11 is 160 and m22 is -160, so both steps are 0.00625. The lip moves 0.9
        // pixel left and up and is drawn first; the bed then covers the overlap, and only what
        // sticks out past it shows as a lit edge. Drawn the other way round, the lip would cut
        // into the groove.
        const QTransform t = painter.transform();
        const double dx = 1.0 / t.m11(), dy = 1.0 / -t.m22();  // one pixel in scene units
        pen(lip, std::max(1.0, pixels * 0.45));
        painter.drawPath(path.translated(-0.9 * dx, 0.9 * dy));
        pen(bed, pixels);
        painter.drawPath(path);
    }
};

// ---- Stone gate -------------------------------------------------------------------------------

// The carvings across both leaves: an arch on two pillars with a band of runes, a rosette over the
// meeting line, vines up the pillars.
QPainterPath gateCarving() {
    // Coordinates are scene units with y up. The two passes give an outer arch 1.08 wide to each
    // side with its crown at 0.86, and an inner one at 0.98 and 0.76; gateRunes() sets its strokes
    // halfway between them.
    QPainterPath path;
    for (float inset : {0.0f, 0.1f}) {
        const float x = 1.08f - inset, spring = 0.22f, top = 0.86f - inset;
        path.moveTo(-x, -0.86f);
        path.lineTo(-x, spring);
        // Qt measures arc angles for a y axis that points down. In this y-up scene the sweep from
        // 180 by +180 passes through 270 at the largest y, which is the crown; a negative sweep
        // would hang the arch upside down. The rectangle is centred on the springing line, so the
        // arc begins where the pillar line ended.
        path.arcTo(QRectF(-x, spring - (top - spring), 2 * x, 2 * (top - spring)), 180, 180);
        path.lineTo(x, -0.86f);
    }
    // Capitals and bases.
    for (float sign : {-1.0f, 1.0f}) {
        path.addRect(QRectF(QPointF(sign * 1.16f, 0.16f), QPointF(sign * 0.9f, 0.24f)).normalized());
        path.addRect(QRectF(QPointF(sign * 1.16f, -0.94f), QPointF(sign * 0.9f, -0.86f)).normalized());
    }
    // The rosette.
    path.addEllipse(QPointF(0, 0.28f), 0.3, 0.3);
    path.addEllipse(QPointF(0, 0.28f), 0.12, 0.12);
    for (int k = 0; k < 12; ++k) {
        // Twelve petals 30 degrees apart: each leaves the inner ring at its own angle, bends
        // through a control point 15 degrees on, just outside the outer ring, and lands on the
        // outer ring where the next petal's angle begins.
        const float a = 2 * pi * float(k) / 12;
        path.moveTo(0.12f * std::cos(a), 0.28f + 0.12f * std::sin(a));
        const float b = a + pi / 12;
        path.quadTo(0.3f * std::cos(b) * 1.05f, 0.28f + 0.3f * std::sin(b) * 1.05f, 0.3f * std::cos(a + pi / 6),
                    0.28f + 0.3f * std::sin(a + pi / 6));
    }
    // Vines: a wave up each pillar with leaves.
    for (float sign : {-1.0f, 1.0f}) {
        const float cx = sign * 1.34f;
        path.moveTo(cx, -0.9f);
        for (int k = 1; k <= 16; ++k) {
            const float y = -0.9f + 1.8f * float(k) / 16;
            path.lineTo(cx + 0.08f * std::sin(float(k) * 1.2f), y);
        }
        for (int k = 1; k < 16; k += 2) {
            // The same formula as the stem's, so each leaf starts exactly on a stem point; change
            // both together. Integer division makes the sides alternate: k = 1 gives 0 and goes
            // right, k = 3 gives 1 and goes left.
            const float y = -0.9f + 1.8f * float(k) / 16, x = cx + 0.08f * std::sin(float(k) * 1.2f);
            const float side = (k / 2) % 2 == 0 ? 1.0f : -1.0f;
            path.moveTo(x, y);
            path.quadTo(x + side * 0.09f, y + 0.08f, x + side * 0.14f, y + 0.02f);
        }
    }
    // A door line down the middle of the arch.
    path.moveTo(-0.62f, -0.86f);
    path.lineTo(-0.62f, -0.1f);
    path.moveTo(0.62f, -0.86f);
    path.lineTo(0.62f, -0.1f);
    return path;
}

// Runes between the two arch lines: short angular strokes.
QPainterPath gateRunes() {
    QPainterPath path;
    const float spring = 0.22f;
    for (int k = 0; k < 38; ++k) {
        // The half step keeps the first and last rune clear of the springing line. The radii below
        // are the means of the two arches': (1.08 + 0.98) / 2 = 1.03 across and (0.64 + 0.54) / 2
        // = 0.59 up.
        const float a = pi * (float(k) + 0.5f) / 38;  // along the arch, from the left
        const float rx = 1.03f, ry = 0.59f;
        const float cx = -rx * std::cos(a), cy = spring + ry * std::sin(a);
        const float h = 0.035f, w = 0.02f;
        // The shape depends only on k and a fixed seed, so the paint and the light get the same
        // runes. Shape 3 takes the extra strokes of both 0 and 1; a value of 5, should lattice()
        // return exactly 1, leaves the bare upright.
        const int shape = int(lattice(k, 3, 91) * 5);
        path.moveTo(cx, cy - h);
        path.lineTo(cx, cy + h);
        if (shape == 0 || shape == 3) path.moveTo(cx, cy + h), path.lineTo(cx + w, cy);
        if (shape == 1 || shape == 3) path.moveTo(cx, cy - h * 0.2f), path.lineTo(cx - w, cy + h * 0.6f);
        if (shape == 2) path.moveTo(cx - w, cy - h), path.lineTo(cx + w, cy + h);
        if (shape == 4) path.moveTo(cx, cy), path.lineTo(cx + w, cy - h);
    }
    return path;
}

// Block joints of the leaves as the mesh builds them: six courses from each hinge, split at y = 0.
QPainterPath gateJoints() {
    QPainterPath path;
    constexpr float span = halfWidth + 0.15f;
    for (int c = 1; c < 6; ++c)
        for (float sign : {-1.0f, 1.0f}) {
            // The span of 1.75 puts the hinge beyond the picture's edge at 1.6. Course 1 ends at
            // 1.75 - 0.292 = 1.458 and course 5 at 0.292; the lines overshoot the picture at top
            // and bottom so that no round cap shows.
            path.moveTo(sign * (span - span * float(c) / 6), -1.1f);
            path.lineTo(sign * (span - span * float(c) / 6), 1.1f);
        }
    path.moveTo(-1.7f, 0);
    path.lineTo(1.7f, 0);
    return path;
}

QImage gatePaint() {
    QImage image = field(pictureWidth, pictureHeight, [](float u, float v) {
        const float x = (u * 2 - 1) * halfWidth, y = 1 - 2 * v;
        // Each block its own shade of the grey granite.
        const int block = int(std::floor((std::abs(x) + 0.15f) / 0.2917f)) + (x < 0 ? 17 : 0) + (y < 0 ? 40 : 0);
        // The offsets 17 and 40 keep the four quarters' block numbers apart: 0 … 5, 17 … 22, 40 …
        // 45 and 57 … 62. Each block thus draws its own tone.
        const float tone = 0.08f * (lattice(block, 7, 5) - 0.5f);
        const float grain = 0.1f * fractal(x * 7, y * 7, 11) + 0.05f * fractal(x * 40, y * 40, 12, 2);
        // The cells are finer than the pixels (900 across 512), so neighbouring pixels fall in
        // different cells and a fleck is a single pixel. At another picture size the flecks would
        // change.
        const float fleck = lattice(int(u * 900), int(v * 560), 13) > 0.985f ? 0.12f : 0.0f;
        float g = 0.4f + tone + grain + fleck;
        // Lichen towards the foot.
        const float lichen = smooth((fractal(x * 3, y * 3, 14) - 0.55f) * 6) * smooth((-y - 0.2f) * 2);
        return rgb(g * (1.04f - 0.1f * lichen), g * (1.0f + 0.05f * lichen), g * (0.93f - 0.2f * lichen));
    });
    ScenePainter s(image);
    // The joints' lips have an alpha of 0.6. Blended over the stone they leave the picture opaque;
    // in Source mode they would write that alpha into it.
    s.painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    s.groove(gateJoints(), grey(0.3f), grey(0.56f, 0.6f), 1.6);
    s.groove(gateCarving(), grey(0.3f), grey(0.66f), 3.4);
    s.groove(gateRunes(), grey(0.32f), grey(0.64f), 2.0);
    return image;
}

// The gate's light: grooves shadowed, lips lit; stone everywhere (alpha opaque).
QImage gateLight() {
    QImage image = field(pictureWidth, pictureHeight, [](float u, float v) {
        const float x = (u * 2 - 1) * halfWidth, y = 1 - 2 * v;
        const float wear = 0.05f * (fractal(x * 2.5f, y * 2.5f, 21) - 0.5f);
        // Each block hewn: its rim shadowed, its face rising a little to the middle.
        constexpr float course = (halfWidth + 0.15f) / 6;
        // Courses counted from the hinge, with the same span as gateJoints(), so whole numbers
        // fall on the joints. At x = 1, t = 0.75 / 0.2917 = 2.57; the nearer joint is 0.43 of a
        // course off, so `across` is about 0.125 scene units.
        const float t = (halfWidth + 0.15f - std::abs(x)) / course;
        const float across = std::min(t - std::floor(t), std::ceil(t) - t) * course;
        // The leaves' free edges meet in the middle: no joint there.
        const float free = std::abs(x) < 0.1f ? 1.0f : across;
        // The distance to the nearest of three borders: a vertical joint, the split at y = 0, and
        // the leaf's outer edge at 1.05, just outside the picture.
        const float edge = std::min(free, std::min(std::abs(y), 1.05f - std::abs(y)));
        const float hewn = -0.16f * (1 - smooth(edge / 0.035f)) + 0.05f * smooth(edge / 0.15f);
        return grey(0.48f + wear + hewn);
    });
    ScenePainter s(image);
    s.painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    s.groove(gateJoints(), grey(0.36f), grey(0.6f), 2.4);
    s.groove(gateCarving(), grey(0.3f), grey(0.7f), 3.6);
    s.groove(gateRunes(), grey(0.34f), grey(0.66f), 2.2);
    return image;
}

// ---- Blast doors -----------------------------------------------------------------------------

constexpr float toothHalf = 0.16f, band = 0.22f;

// Noise stretched 40 times further along x than along y reads as brush marks running along x; the
// trap passes its coordinates swapped to get them upright. The weights add up to 0.1, which is why
// the light pictures subtract 0.05 to centre the marks on their base grey.
float brushed(float x, float y, uint32_t seed) {
    return 0.06f * fractal(x * 1.5f, y * 60, seed, 3) + 0.04f * fractal(x * 6, y * 6, seed + 7);
}

// Diagonal hazard stripes in a rectangle, `period` wide.
void hazard(ScenePainter& s, float x0, float y0, float x1, float y1, float period, const QColor& yellow,
            const QColor& black) {
    // The yellow ground goes down first, then slanted black bars half a period wide. Each bar
    // shifts sideways by the rectangle's height, so the loop starts that much further left to fill
    // the corner, and the clip trims the excess. A period of 0 or less would loop forever. With y1
    // below y0 the slant is mirrored, as on the lower shutter and the lower trap door.
    s.rect(x0, y0, x1, y1, yellow);
    s.painter.save();
    s.painter.setClipRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized());
    s.fill(black);
    const float h = std::abs(y1 - y0);
    for (float x = std::min(x0, x1) - h - period; x < std::max(x0, x1) + period; x += period) {
        QPolygonF stripe;
        stripe << QPointF(x, y0) << QPointF(x + period / 2, y0) << QPointF(x + period / 2 + h, y1)
               << QPointF(x + h, y1);
        s.painter.drawPolygon(stripe);
    }
    // Takes back the clip as well as the brush; without it, later shapes would be cut to this
    // rectangle.
    s.painter.restore();
}

// Calls back for six columns from x = -1.25 to 1.25, at y = 0.868 and -0.868, in the middle of
// what shows of each shutter. The upper and lower lamp of a column share an index and so a lens
// colour.
void lampPlaces(const std::function<void(float x, float y, int index)>& each) {
    for (int lamp = 0; lamp < 6; ++lamp)
        for (float sign : {1.0f, -1.0f}) each(-1.25f + 0.5f * float(lamp), sign * (1 - 0.6f * band), lamp);
}

// What the blast doors' pictures share: `light` draws the light picture, else the paint.
void blastDetails(ScenePainter& s, bool light) {
    // In the light picture alpha separates materials: 140 for steel and 40 for the lamps' lenses.
    // This value has to match the background alpha in blastLight(), or the drawn details would
    // stand out from the steel around them.
    const float steelAlpha = 140.0f / 255;
    auto seam = light ? grey(0.22f, steelAlpha) : grey(0.1f);
    auto edge = light ? grey(0.72f, steelAlpha) : grey(0.68f);
    // Rib seams and rivets down each door.
    for (float sign : {-1.0f, 1.0f})
        for (int rib = 0; rib <= 4; ++rib) {
            // Ribs stand 0.385 apart: 0.16, 0.545, 0.93, 1.315 and 1.7, the last outside the
            // picture. The bright edge is on the right of the seam on both doors, not mirrored, so
            // that the light seems to come from one side.
            const float x = sign * (toothHalf + (halfWidth + 0.1f - toothHalf) * float(rib) / 4);
            s.rect(x - 0.006f, -1.05f, x + 0.006f, 1.05f, seam);
            s.rect(x + 0.008f, -1.05f, x + 0.014f, 1.05f, edge);
            for (int k = 0; k < 14; ++k) {
                const float y = -0.95f + 1.9f * float(k) / 13;
                s.ellipse(x + sign * 0.05f, y, 0.012f, 0.018f, light ? grey(0.75f, steelAlpha) : grey(0.62f));
            }
        }
    // The interlocking teeth, striped, with dark joints between them.
    const float h = 2.1f / 10;
    if (!light) hazard(s, -toothHalf, -1.05f, toothHalf, 1.05f, 0.11f, rgb(0.95f, 0.72f, 0.08f), grey(0.07f));
    for (int t = 0; t <= 10; ++t) {
        // Eleven joints, 0.21 apart, bound ten teeth. They go over the stripes, which would
        // otherwise cover them, and reach 0.02 past the column on either side.
        const float y = -1.05f + h * float(t);
        s.rect(-toothHalf - 0.02f, y - 0.008f, toothHalf + 0.02f, y + 0.008f, seam);
    }
    // Stencilled marks: a red stripe and a block code on each door.
    if (!light)
        for (float sign : {-1.0f, 1.0f}) {
            s.rect(sign * 0.55f, -0.35f, sign * 1.35f, -0.28f, rgb(0.62f, 0.1f, 0.08f));
            for (int k = 0; k < 4; ++k)
                s.rect(sign * (0.75f + 0.12f * float(k)), 0.3f, sign * (0.83f + 0.12f * float(k)), 0.45f,
                       grey(k % 2 == 0 ? 0.88f : 0.18f));
        }
    // The shutters: gunmetal with a hazard edge, and their lamps.
    for (float sign : {1.0f, -1.0f}) {
        // The shutters are drawn after ribs, teeth and marks, so they hide the ends of those. Each
        // runs from 0.78 outwards past the picture's edge, with the hazard strip in its innermost
        // 0.05; the lamps have to come later still.
        const float outer = sign * 1.06f, inner = sign * (1 - band);
        s.rect(-1.7f, inner, 1.7f, outer, light ? grey(0.46f, steelAlpha) : grey(0.24f));
        const float e0 = inner, e1 = inner + sign * 0.05f;
        if (!light) hazard(s, -1.7f, e0, 1.7f, e1, 0.14f, rgb(0.95f, 0.72f, 0.08f), grey(0.07f));
        s.rect(-1.7f, e0 - sign * 0.006f, 1.7f, e0 + sign * 0.006f, seam);
    }
    lampPlaces([&](float x, float y, int index) {
        if (light) {
            s.rect(x - 0.075f, y - 0.045f, x + 0.075f, y + 0.045f, grey(0.3f, steelAlpha));
            s.rect(x - 0.06f, y - 0.032f, x + 0.06f, y + 0.032f, grey(0.5f, 40.0f / 255));
        } else {
            s.rect(x - 0.075f, y - 0.045f, x + 0.075f, y + 0.045f, grey(0.05f));
            const QColor lens = index % 2 == 0 ? rgb(1.0f, 0.16f, 0.08f) : rgb(1.0f, 0.62f, 0.1f);
            s.rect(x - 0.06f, y - 0.032f, x + 0.06f, y + 0.032f, lens);
        }
    });
}

QImage blastPaint() {
    QImage image = field(pictureWidth, pictureHeight, [](float u, float v) {
        const float x = (u * 2 - 1) * halfWidth, y = 1 - 2 * v;
        // The cast truncates towards zero, so the tooth column, where the value is at most
        // slightly negative, counts as panel 0. Panels 1 and 3 come out 0.05 brighter; 0.385 is
        // blastDetails()'s rib spacing worked out by hand, so keep the two in step.
        const int rib = int((std::abs(x) - toothHalf) / 0.385f);
        const float proud = rib % 2 == 1 ? 0.05f : 0.0f;
        const float g = 0.4f + proud + brushed(x, y, 31);
        return rgb(g * 0.95f, g * 0.98f, g * 1.05f);
    });
    ScenePainter s(image);
    s.painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    blastDetails(s, false);
    return image;
}

QImage blastLight() {
    QImage image = field(pictureWidth, pictureHeight, [](float u, float v) {
        const float x = (u * 2 - 1) * halfWidth, y = 1 - 2 * v;
        return grey(0.5f + 0.6f * (brushed(x, y, 41) - 0.05f), 140.0f / 255);
    });
    ScenePainter s(image);
    // The painter stays in Source mode on purpose of the alpha: a lens replaces the steel's 140
    // with 40. Blended with SourceOver it would end up at 40 + 140 · 215 / 255, about 158, and no
    // longer differ from steel as a lower value.
    blastDetails(s, true);
    return image;
}

// ---- Specter trap ----------------------------------------------------------------------------

// The trap's doors, hinged top and bottom: three courses each, split down the middle.
void trapDetails(ScenePainter& s, bool light) {
    const float steelAlpha = 140.0f / 255;
    auto seam = light ? grey(0.2f, steelAlpha) : grey(0.06f);
    constexpr float span = 1.15f;
    for (float sign : {1.0f, -1.0f}) {
        for (int c = 1; c < 3; ++c) {
            // Course joints at 0.767 and 0.383 from the middle, the same thirds of 1.15 that
            // trapPaint() shades by. The vents, centred at 0.575 and 0.12 tall each way, stay
            // within the middle course.
            const float y = sign * (span - span * float(c) / 3);
            s.rect(-1.7f, y - 0.007f, 1.7f, y + 0.007f, seam);
        }
        // Vents in the middle course, bolts at the corners.
        const float vy = sign * span * 0.5f;
        for (int k = 0; k < 9; ++k) {
            const float x = -0.8f + 0.2f * float(k);
            s.fill(light ? grey(0.18f, steelAlpha) : grey(0.04f));
            s.painter.drawRoundedRect(QRectF(x - 0.035f, vy - 0.12f, 0.07f, 0.24f), 0.03, 0.03);
        }
        for (float bx : {-1.45f, -0.15f, 0.15f, 1.45f})
            for (float by : {sign * 0.2f, sign * 0.95f})
                s.ellipse(bx, by, 0.025f, 0.04f, light ? grey(0.78f, steelAlpha) : grey(0.55f));
        // The hazard rim along the meeting edge.
        if (!light) hazard(s, -1.7f, 0.0f, 1.7f, sign * 0.13f, 0.16f, rgb(0.96f, 0.78f, 0.1f), grey(0.06f));
    }
    // Both centre seams come after the loop, since the hazard rims and the middle vents would
    // otherwise paint over them.
    s.rect(-0.005f, -1.1f, 0.005f, 1.1f, seam);
    s.rect(-1.7f, -0.006f, 1.7f, 0.006f, light ? grey(0.1f, steelAlpha) : grey(0.02f));
    // Warning lamps beside the hinges.
    for (float x : {-1.3f, 1.3f})
        for (float y : {0.72f, -0.72f}) {
            if (light) {
                s.ellipse(x, y, 0.07f, 0.1f, grey(0.5f, 40.0f / 255));
            } else {
                s.ellipse(x, y, 0.09f, 0.13f, grey(0.05f));
                s.ellipse(x, y, 0.07f, 0.1f, rgb(1.0f, 0.2f, 0.1f));
            }
        }
}

QImage trapPaint() {
    QImage image = field(pictureWidth, pictureHeight, [](float u, float v) {
        const float x = (u * 2 - 1) * halfWidth, y = 1 - 2 * v;
        const int course = int(std::abs(y) / (1.15f / 3));
        // x and y are swapped on purpose, which turns the brush marks upright; the middle course
        // is 0.04 lighter than its neighbours.
        const float g = 0.3f + 0.04f * float(course % 2) + 0.7f * brushed(y, x, 51);
        return rgb(g * 0.95f, g, g * 0.97f);
    });
    ScenePainter s(image);
    s.painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    trapDetails(s, false);
    return image;
}

QImage trapLight() {
    QImage image = field(pictureWidth, pictureHeight, [](float u, float v) {
        const float x = (u * 2 - 1) * halfWidth, y = 1 - 2 * v;
        return grey(0.5f + 0.5f * (brushed(y, x, 61) - 0.05f), 140.0f / 255);
    });
    ScenePainter s(image);
    trapDetails(s, true);
    return image;
}

// The spill: r when it reaches each point (from the seam outwards, faster downwards, in drips),
// g its thickness, b its bubbles.
QImage ectoplasm() {
    return field(mapWidth, mapHeight, [](float u, float v) {
        const float below = v > 0.5f ? 1.0f : 0.0f;
        const float d = std::abs(v - 0.5f) * 2;
        // The second coordinate is constant, so a drip depends on the column alone and runs
        // straight down. Cubing leaves few columns with a strong one: noise of 0.5 gives 0.11, 0.8
        // gives 0.46.
        const float drip = below * std::pow(fractal(u * 18, 0.5f, 71, 2), 3.0f) * 0.9f;
        const float wobble = 0.16f * (fractal(u * 6, v * 6, 72) - 0.5f);
        // Smaller values are reached sooner. Halfway to the edge (d = 0.5) the base is 0.53 above
        // the seam and 0.43 below it; a drip of 0.46 takes the latter under zero, and the clamp
        // makes it 0.
        const float reach = clamp01(0.03f + d * (below > 0 ? 0.8f : 1.0f) - drip + wobble);
        const float thick = clamp01(0.25f + 0.75f * fractal(u * 9, v * 7, 73) * (1.1f - 0.5f * d));
        const float bubbles = lattice(int(u * 60), int(v * 40), 74) * noise(u * 60, v * 40, 75);
        return rgb(reach, thick, bubbles);
    });
}

// The runoff: r the way left to the seam (meandering), g the channels that run into it, b a phase.
QImage runoff() {
    return field(mapWidth, mapHeight, [](float u, float v) {
        const float d = std::abs(v - 0.5f) * 2;
        const float way = clamp01(d + 0.06f * (fractal(u * 5, v * 3, 81) - 0.5f));
        float channel = 0, phase = 0;
        for (int k = 0; k < 11; ++k) {
            // One channel per eleventh of the width, jittered within the middle of its slot so
            // that neighbours keep apart, and bent by a sine of its own phase on the way down.
            const float cx = (float(k) + 0.3f + 0.4f * lattice(k, 1, 82)) / 11 + 0.02f * std::sin(v * 14 + float(k));
            const float c = std::exp(-std::pow((u - cx) / 0.011f, 2.0f));
            // The nearest channel supplies both strength and phase. Taking the strongest rather
            // than a sum keeps the phase constant across a channel, with the change falling in the
            // faint gap between two.
            if (c > channel) channel = c, phase = lattice(k, 2, 83);
        }
        return rgb(way, channel, phase);
    });
}

// The coat's body: rg its slope (0.5 flat), b its thickness.
QImage coatBody() {
    auto height = [](float u, float v) {
        return 0.75f * fractal(u * 5, v * 3.5f, 91, 2) + 0.25f * std::pow(fractal(u * 11, v * 8, 92, 2), 2.0f);
    };
    return field(mapWidth, mapHeight, [&](float u, float v) {
        const float e = 1.0f / mapWidth;
        // Central differences one map pixel to each side, per unit of u and of v. With the factor
        // 0.04 below, slopes beyond 12.5 either way are clamped by rgb(). The height is a formula,
        // so sampling past the map's edge needs no special case.
        const float sx = (height(u + e, v) - height(u - e, v)) / (2 * e);
        const float sy = (height(u, v + e) - height(u, v - e)) / (2 * e);
        return rgb(0.5f + 0.04f * sx, 0.5f + 0.04f * sy, clamp01(0.3f + height(u, v)));
    });
}

// A neutral photo studio by direction (u the azimuth, v from straight up to straight down): soft
// boxes left and right, a strip overhead, a grey sweep below.
QImage studio() {
    return field(128, 64, [](float u, float v) {
        const float up = 1 - 2 * v;
        float g = up > 0 ? 0.12f + 0.1f * up : 0.1f + 0.06f * up;
        auto box = [&](float cu, float cv, float hu, float hv) {
            const float du = std::abs(u - cu) / hu, dv = std::abs(v - cv) / hv;
            // Taking the larger of the two offsets gives a rectangle. It is at full strength up to
            // 5/6 of its half size and fades out over the rest: a half width of 0.07 is full to
            // about 0.058.
            return smooth((1.0f - std::max(du, dv)) * 6);
        };
        g += 0.85f * box(0.28f, 0.36f, 0.07f, 0.1f) + 0.85f * box(0.72f, 0.36f, 0.07f, 0.1f);
        g += 0.7f * box(0.5f, 0.08f, 0.3f, 0.03f);
        const float rim = 0.2f * box(0.5f, 0.52f, 0.45f, 0.015f);
        return rgb(g + rim, g + rim * 0.8f, g + rim * 0.6f);
    });
}

// ---- Cathedral gate ---------------------------------------------------------------------------

constexpr float opening = 1.2f, spring = 0.15f, rise = 0.8f;
// A pointed arch: 0.95 at the middle, about 0.70 at x = 0.6, and 0.15 from the opening's edge
// outwards. The min keeps the base of pow from going negative, which with a fractional exponent
// would give NaN.
float archY(float x) { return spring + rise * std::pow(1 - std::min(std::abs(x) / opening, 1.0f), 0.55f); }

// portal() draws the same shapes for each of these and changes only the value they are painted
// with, which keeps the layers aligned.
enum class Layer { colour, occlusion, material, gilding };

// `lift` moves the arch but not its width: a small positive value sets the line on the stone just
// above the doors, a negative one on the doors. The feet lie below the picture, so their ends do
// not show.
QPainterPath archOutline(float lift) {
    QPainterPath path;
    path.moveTo(-opening, -1.1f);
    for (int k = 0; k <= 80; ++k) {
        const float x = -opening + 2 * opening * float(k) / 80;
        path.lineTo(x, archY(x) + lift);
    }
    path.lineTo(opening, -1.1f);
    return path;
}

// The portal as shut, one layer of it: colour, how open to the light, material or gilding.
QImage portal(Layer layer, int width, int height) {
    QImage image = field(width, height, [layer](float u, float v) {
        const float x = (u * 2 - 1) * halfWidth, y = 1 - 2 * v;
        const bool door = std::abs(x) < opening && y < archY(x);
        // Starting values before any detail is drawn: fully open to the light, nothing gilded, and
        // for material 0.5 on the wooden doors and 0 on stone. Iron is painted over this later as
        // 1.
        if (layer == Layer::occlusion) return grey(1);
        if (layer == Layer::gilding) return grey(0);
        if (layer == Layer::material) return grey(door ? 0.5f : 0.0f);
        if (door) {
            // Oak planks, the grain running up each.
            const int plank = int(std::floor(std::abs(x) / (opening / 10)));
            // Planks are counted from the middle, 0.12 wide like the seams drawn below. Adding a
            // multiple of the plank number shifts the noise, so the grain breaks off at each seam
            // instead of running on into the next plank.
            const float grain = fractal(x * 3 + float(plank) * 5.1f, y * 0.6f, 101) * 0.6f +
                                0.4f * std::pow(noise(x * 120 + float(plank), y * 2.5f, 102), 3.0f);
            const float tone = 0.08f * lattice(plank, x < 0 ? 1 : 2, 103);
            const float g = 0.28f + tone + 0.12f * grain;
            return rgb(g * 1.45f, g * 0.95f, g * 0.55f);
        }
        // Limestone, lighter up high.
        const float g = 0.6f + 0.08f * fractal(x * 6, y * 6, 104) + 0.04f * y;
        return rgb(g * 1.02f, g * 0.97f, g * 0.86f);
    });
    ScenePainter s(image);
    s.painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Each shape states its value for all the layers at once. The gilding defaults to 0, so a
    // later shape also wipes out gilding beneath it; the crowns are the one place that passes 1.
    auto pick = [layer](QColor colour, float occlusion, float material, float gild = 0) {
        switch (layer) {
            case Layer::colour: return colour;
            case Layer::occlusion: return grey(occlusion);
            case Layer::material: return grey(material);
            case Layer::gilding: return grey(gild);
        }
        return colour;
    };
    // Plank seams, voussoirs, pillar courses.
    for (int c = 1; c < 10; ++c)
        for (float sign : {-1.0f, 1.0f}) {
            const float x = sign * opening * float(c) / 10;
            s.pen(pick(rgb(0.12f, 0.07f, 0.03f), 0.55f, 0.5f), 1.6);
            s.painter.drawLine(QPointF(x, -1.1), QPointF(x, archY(x) - 0.01f));
        }
    s.pen(pick(rgb(0.05f, 0.03f, 0.02f), 0.35f, 0.5f), 2.5);
    s.painter.drawLine(QPointF(0, -1.1), QPointF(0, archY(0)));
    for (int k = 0; k <= 16; ++k) {
        const float x = -opening + 2 * opening * float(k) / 16;
        const float y = archY(x);
        s.pen(pick(grey(0.38f), 0.7f, 0.0f), 1.4);
        s.painter.drawLine(QPointF(x, y + 0.05f), QPointF(x * 1.25f, std::min(y + 0.45f, 1.1f)));
    }
    for (float sign : {-1.0f, 1.0f}) {
        for (int k = 0; k < 12; ++k) {
            const float y = -1.06f + 0.18f * float(k);
            s.pen(pick(grey(0.4f), 0.7f, 0.0f), 1.3);
            s.painter.drawLine(QPointF(sign * opening, y), QPointF(sign * halfWidth, y));
            // Alternate courses put their upright joint at 1.32 and 1.5, so that the joints of
            // neighbouring courses do not line up.
            const float jx = sign * (opening + (k % 2 == 0 ? 0.12f : 0.3f));
            s.painter.drawLine(QPointF(jx, y), QPointF(jx, y + 0.18f));
        }
        s.pen(pick(grey(0.3f), 0.5f, 0.0f), 2.2);
        s.painter.drawLine(QPointF(sign * opening, -1.1), QPointF(sign * opening, 1.1));
    }
    // Tracery along the arch and its shadow on the doors.
    s.pen(pick(rgb(0.78f, 0.74f, 0.64f), 1.0f, 0.0f), 4.5);
    s.painter.drawPath(archOutline(0.025f));
    s.pen(pick(rgb(0.25f, 0.2f, 0.15f, 0.6f), 0.5f, 0.5f), 3);
    s.painter.drawPath(archOutline(-0.02f));
    // Iron bands, their nails; ring handles.
    for (float y : {-0.6f, 0.0f})
        for (float sign : {-1.0f, 1.0f}) {
            // The bands stop 0.04 short of the middle and 0.05 short of the opening's edge on each
            // leaf, leaving the meeting line free. The slightly taller rectangle drawn first shows
            // as a dark rim above and below the iron.
            const float x0 = sign < 0 ? -opening + 0.05f : 0.04f, x1 = sign < 0 ? -0.04f : opening - 0.05f;
            s.rect(x0, y - 0.01f, x1, y + 0.08f, pick(grey(0.1f, 0.6f), 0.55f, 0.5f));
            s.rect(x0, y, x1, y + 0.07f, pick(rgb(0.2f, 0.19f, 0.18f), 0.9f, 1.0f));
            for (int k = 0; k < 8; ++k)
                s.ellipse(x0 + (x1 - x0) * (float(k) + 0.5f) / 8, y + 0.035f, 0.014f, 0.022f,
                          pick(grey(0.42f), 1.0f, 1.0f));
        }
    for (float sign : {-1.0f, 1.0f}) {
        s.pen(pick(grey(0.12f), 0.7f, 1.0f), 3);
        s.painter.drawEllipse(QPointF(sign * 0.14f, -0.28f), 0.07, 0.1);
        s.ellipse(sign * 0.14f, -0.17f, 0.03f, 0.04f, pick(grey(0.2f), 0.8f, 1.0f));
    }
    // Niches with crowned statues on the pillars.
    for (float sign : {-1.0f, 1.0f}) {
        // The middle of the pillar, 1.4 from the centre. The niche reaches 0.17 to each side and
        // so stays between the opening at 1.2 and the picture's edge at 1.6. From here on things
        // are drawn back to front: niche, robe, folds, head, crown, plinth.
        const float cx = sign * 0.5f * (opening + halfWidth);
        QPainterPath niche;
        niche.moveTo(cx - 0.17f, -0.72f);
        niche.lineTo(cx - 0.17f, 0.22f);
        niche.quadTo(cx - 0.17f, 0.38f, cx, 0.45f);
        niche.quadTo(cx + 0.17f, 0.38f, cx + 0.17f, 0.22f);
        niche.lineTo(cx + 0.17f, -0.72f);
        niche.closeSubpath();
        s.fill(pick(rgb(0.2f, 0.18f, 0.17f), 0.4f, 0.0f));
        s.painter.drawPath(niche);
        // The figure: a robe widening to the foot, folds, a head, a crown of three points.
        QPainterPath robe;
        robe.moveTo(cx - 0.11f, -0.6f);
        robe.lineTo(cx - 0.07f, 0.02f);
        robe.quadTo(cx, 0.06f, cx + 0.07f, 0.02f);
        robe.lineTo(cx + 0.11f, -0.6f);
        robe.closeSubpath();
        s.fill(pick(rgb(0.74f, 0.7f, 0.62f), 0.95f, 0.0f));
        s.painter.drawPath(robe);
        for (int k = -1; k <= 1; ++k) {
            s.pen(pick(grey(0.45f), 0.7f, 0.0f), 1.2);
            s.painter.drawLine(QPointF(cx + 0.035f * float(k), -0.58f), QPointF(cx + 0.02f * float(k), -0.05f));
        }
        s.ellipse(cx, 0.12f, 0.055f, 0.075f, pick(rgb(0.78f, 0.73f, 0.65f), 1.0f, 0.0f));
        QPolygonF crown;
        crown << QPointF(cx - 0.06f, 0.19f) << QPointF(cx - 0.06f, 0.27f) << QPointF(cx - 0.03f, 0.22f)
              << QPointF(cx, 0.285f) << QPointF(cx + 0.03f, 0.22f) << QPointF(cx + 0.06f, 0.27f)
              << QPointF(cx + 0.06f, 0.19f);
        s.fill(pick(rgb(0.86f, 0.66f, 0.22f), 1.0f, 0.0f, 1.0f));
        s.painter.drawPolygon(crown);
        s.rect(cx - 0.15f, -0.72f, cx + 0.15f, -0.6f, pick(rgb(0.66f, 0.62f, 0.55f), 0.85f, 0.0f));
    }
    // Trefoils in the spandrels.
    for (float sign : {-1.0f, 1.0f})
        for (int k = 0; k < 3; ++k) {
            const float a = 2 * pi * float(k) / 3 + pi / 2;
            s.pen(pick(grey(0.36f), 0.6f, 0.0f), 1.6);
            s.painter.drawEllipse(QPointF(sign * 0.86f + 0.06f * std::cos(a), 0.88f + 0.06f * std::sin(a)), 0.05, 0.05);
        }
    return image;
}

QImage visibility() {
    // Three full drawings of the portal, packed into one map: red how open to the light, green the
    // material, blue the gilding. Each layer is grey, so its red channel holds the whole value.
    const QImage occlusion = portal(Layer::occlusion, mapWidth, mapHeight);
    const QImage material = portal(Layer::material, mapWidth, mapHeight);
    const QImage gilding = portal(Layer::gilding, mapWidth, mapHeight);
    QImage out(mapWidth, mapHeight, QImage::Format_ARGB32);
    for (int y = 0; y < mapHeight; ++y)
        for (int x = 0; x < mapWidth; ++x)
            out.setPixel(x, y, qRgba(qRed(occlusion.pixel(x, y)), qRed(material.pixel(x, y)), qRed(gilding.pixel(x, y)), 255));
    return out;
}

// The portal as a plate sequence, for a library without the cathedral's mesh: pillars and arch
// come in, the doors swing shut about their hinges.
Bytes portalPlate() {
    constexpr int w = mapWidth, h = mapHeight, frames = 9;
    const QImage picture = portal(Layer::colour, w, h).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // 0.4 / 3.2 of 256 gives pillars 32 pixels wide and leaves 96 for each door leaf.
    const double hinge = (halfWidth - opening) / (2 * halfWidth) * w;  // pixels from the side
    std::vector<Bytes> sequence;
    for (int f = 0; f < frames; ++f) {
        const float p = float(f) / float(frames - 1);
        QImage frame(w, h, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The pillars start 102.4 pixels outwards, beyond the frame, and are in place by p = 0.32.
        // With nine frames the leaves first appear at p = 0.375, so they turn about pillars that
        // already stand still.
        const double arrive = (1 - smooth(p / 0.32f)) * 0.4 * w;
        // The sine slows the doors towards the end. Its argument is full at p = 0.97, so the last
        // frame shows them completely shut.
        const double shut = std::sin(0.5 * pi * smooth((p - 0.3f) / 0.67f));
        const double door = w / 2.0 - hinge;
        for (int side = 0; side < 2; ++side) {
            const double sign = side == 0 ? -1 : 1;
            const QRectF pillar = side == 0 ? QRectF(0, 0, hinge, h) : QRectF(w - hinge, 0, hinge, h);
            painter.drawImage(pillar.translated(sign * arrive, 0), picture, pillar);
            const QRectF leaf = side == 0 ? QRectF(hinge, 0, door, h) : QRectF(w / 2.0, 0, door, h);
            // A turning leaf is the whole leaf squeezed to this width, with its hinge side held in
            // place: the left one keeps its left edge, the right one its right edge. The minimum
            // of one pixel keeps the target rectangle from being empty.
            const double shown = std::max(1.0, door * shut);
            const QRectF target = side == 0 ? QRectF(hinge + sign * arrive, 0, shown, h)
                                            : QRectF(w - hinge + sign * arrive - shown, 0, shown, h);
            if (p > 0.3f) painter.drawImage(target, picture, leaf);
        }
        // The painter has to finish before the frame's pixels are read on the next line.
        painter.end();
        sequence.push_back(rgbaBytes(frame.convertToFormat(QImage::Format_RGBA8888)));
    }
    return writeWxp2(uint32_t(w), uint32_t(h), sequence, "jpg");
}

}  // namespace

std::map<std::string, Bytes> doorAssets() {
    std::map<std::string, Bytes> files;
    files["lord-of-the-rings.jpg"] = encoded(gatePaint(), "JPG", 88);
    // Light pictures go out as PNG because the doors' ones carry meaning in their alpha, which
    // encoded() drops for JPG.
    files["lord-of-the-rings-light.png"] = encoded(gateLight(), "PNG");
    files["blast-doors-v2.jpg"] = encoded(blastPaint(), "JPG", 88);
    files["blast-doors-v2-light.png"] = encoded(blastLight(), "PNG");
    files["ghostbusters.png"] = encoded(trapPaint(), "PNG");
    files["ghostbusters-light.png"] = encoded(trapLight(), "PNG");
    // Maps whose channels hold data are stored uncompressed, as lossy coding would mix errors into
    // the values and across channels.
    files["ghostbusters-ectoplasm.ktx"] = ktx(ectoplasm());
    files["specter-runoff.ktx"] = ktx(runoff());
    files["specter-body.ktx"] = ktx(coatBody());
    files["specter-studio.ktx"] = ktx(studio());
    files["cathedral-studio.jpg"] = encoded(portal(Layer::colour, pictureWidth, pictureHeight), "JPG", 88);
    files["cathedral-visibility.ktx"] = ktx(visibility());
    files["cathedral-leaves.jpg"] = encoded(portal(Layer::colour, mapWidth, mapHeight), "JPG", 85);
    files["stone-gate-v2.plate"] = portalPlate();
    return files;
}

}  // namespace snoozle::collection::release
