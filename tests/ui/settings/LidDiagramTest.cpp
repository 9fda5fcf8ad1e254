// The hinge diagram: its geometry, its spoken text, and the picture against references.
#include "ui/settings/LidDiagram.h"
#include "ui/window/Theme.h"
#include "ui/window/WindowTypes.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace snoozle::ui {
namespace {

namespace fs = std::filesystem;

// The SNOOZLE_TEST_REFERENCES macro must be defined by the build as a path. The picture test reads
// from this folder and creates it when references are being rewritten.
const fs::path referenceFolder = SNOOZLE_TEST_REFERENCES;

// Compares each coordinate to within 1e-9, because products with sines and cosines rarely come out
// bit for bit equal. The text in `what` tells which point failed.
void expectNear(QPointF actual, QPointF expected, const char* what) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
}

TEST(LidDiagramTest, Geometry) {
    // 448 x 220: hinge at (152.32, 206), lid 190 long.
    const auto g = LidDiagram::geometry(448, 220, 90, 135);
    expectNear(g.hinge, {152.32, 206}, "hinge");
    EXPECT_DOUBLE_EQ(g.length, 190);
    EXPECT_DOUBLE_EQ(g.wedgeRadius, 0.58 * 190);
    expectNear(g.baseEnd, {152.32 + 1.15 * 190, 206}, "base");
    expectNear(g.lidEnd, {152.32, 16}, "lid straight up");
    // The marker ends at 0.95 of the lid's length (180.5 of 190) and the label sits 10 further out
    // (190.5). The sine is subtracted because y grows downwards. At 135 degrees the label's x
    // would be 152.32 - 134.70 = 17.62, which is below 28 and so gets clamped.
    const double c = std::cos(135 * M_PI / 180), s = std::sin(135 * M_PI / 180);
    expectNear(g.markerEnd, {152.32 + 180.5 * c, 206 - 180.5 * s}, "marker");
    // The label would sit left of the view's edge: its x is held 28 pt inside.
    expectNear(g.labelAnchor, {28, 206 - 190.5 * s}, "label clamped left");

    // Wide and low: the lid's length comes from the height, the base from the width.
    const auto wide = LidDiagram::geometry(1000, 100, 0, 0);
    // 70 is the base line's y, 100 - 14 = 86, less 16 at the top. Half the width would allow 500,
    // so the height decides.
    EXPECT_DOUBLE_EQ(wide.length, 70);
    expectNear(wide.baseEnd, {340 + 1.15 * 70, 86}, "base of a low view");
    // Narrow: the lid's length comes from the width.
    const auto narrow = LidDiagram::geometry(200, 220, 0, 0);
    EXPECT_DOUBLE_EQ(narrow.length, 100);
    expectNear(narrow.baseEnd, {68 + 115, 206}, "base of a narrow view");
    // Unclamped, the label would be at 68 + 0.95 * 100 + 10 = 173, one past the limit of 200 - 28
    // = 172.
    expectNear(narrow.labelAnchor, {172, 206}, "label clamped right");
    // Too low for a lid.
    EXPECT_EQ(LidDiagram::geometry(448, 20, 96, 135).length, 0);
}

TEST(LidDiagramTest, Texts) {
    struct Case {
        double angle, start;
        const char* spoken;
        const char* label;
    };
    // Halves round up: 44.5 is spoken as 45 and 70.5 as 71, where rounding to even would give 44
    // and 70. The 44.4 and 70.4 cases pin the other side.
    const std::vector<Case> cases = {
        {96, 135, "Lid at 96 degrees. The effect starts below 135 degrees.", "135° start"},
        {44.5, 70.4, "Lid at 45 degrees. The effect starts below 70 degrees.", "70° start"},
        {44.4, 70.5, "Lid at 44 degrees. The effect starts below 71 degrees.", "71° start"},
        {140, 150, "Lid at 140 degrees. The effect starts below 150 degrees.", "150° start"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LidDiagram::accessibleText(c.angle, c.start), QString::fromUtf8(c.spoken));
        EXPECT_EQ(LidDiagram::markerLabel(c.start), QString::fromUtf8(c.label));
    }
}

// The bundled font is set up before its family is named. A pixel size keeps the text independent
// of the screen's DPI, and hinting is off so glyph shapes are not snapped to the pixel grid.
QFont labelFont() {
    ui::useBundledFont();
    QFont font(QString::fromLatin1(Theme::fontFamily));
    font.setPixelSize(11);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QImage draw(double width, double height, double angle, double start) {
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Clearing it also lets the tests tell unpainted places
    // by an alpha of 0.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    LidDiagram::paint(painter, width, height, angle, start, labelFont());
    return image;
}

TEST(LidDiagramTest, DrawsWhereTheGeometrySays) {
    const QImage image = draw(448, 220, 96, 135);
    const auto g = LidDiagram::geometry(448, 220, 96, 135);
    // Reads the pixel that contains the point. Full colours are compared only where the drawing is
    // opaque; in the premultiplied format translucent colours are scaled by their alpha, so those
    // spots are checked by alpha alone.
    auto at = [&](QPointF p) { return QColor::fromRgba(image.pixel(int(std::floor(p.x())), int(std::floor(p.y())))); };
    EXPECT_EQ(at(g.hinge), QColor(169, 178, 191));
    EXPECT_EQ(at(LidDiagram::pointAt(g.hinge, 96, 0.75 * g.length)), QColor(245, 245, 247));
    // The middle of the base is 109.25 from the hinge, just inside the wedge's radius of 110.2.
    // The extra 20 moves the sample clear of the wedge's rim.
    EXPECT_EQ(at(QPointF((g.hinge.x() + g.baseEnd.x()) / 2 + 20, g.hinge.y())), QColor(245, 245, 247));
    // Inside the wedge: its faint fill; outside it and away from the marks: transparent.
    const QColor wedge = at(LidDiagram::pointAt(g.hinge, 48, 0.3 * g.length));
    EXPECT_NEAR(wedge.alphaF(), 0.16, 0.01);
    // 116 degrees lies between the lid at 96 and the marker at 135, about 20 degrees from either
    // line, so only a wedge reaching past the lid would colour it.
    EXPECT_EQ(at(LidDiagram::pointAt(g.hinge, 116, 0.3 * g.length)).alpha(), 0);
    EXPECT_EQ(at(QPointF(440, 10)).alpha(), 0);
}

// Set SNOOZLE_UPDATE_REFERENCES=1 to rewrite the references from this machine's output.
TEST(LidDiagramTest, MatchesTheReferences) {
    // Only the variable's presence counts, so a value of 0 also turns rewriting on.
    const bool update = std::getenv("SNOOZLE_UPDATE_REFERENCES") != nullptr;
    struct Case {
        double angle, start;
        const char* name;
    };
    // One case has the lid below the start angle, the other above it.
    for (const Case c : {Case{96, 135, "lid-96-start-135.png"}, Case{135, 96, "lid-135-start-96.png"}}) {
        const QImage image = draw(448, 220, c.angle, c.start);
        const fs::path file = referenceFolder / c.name;
        if (update) {
            fs::create_directories(referenceFolder);
            ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
            continue;
        }
        QImage reference(QString::fromStdString(file.string()));
        ASSERT_FALSE(reference.isNull()) << "missing reference " << file;
        // A loaded PNG can have another pixel format. Both images need the same 32-bit layout
        // before their scan lines can be read as QRgb.
        reference = reference.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The loop below indexes the reference by the drawn image's size, so a mismatch has to
        // stop the test here.
        ASSERT_EQ(reference.size(), image.size());
        int outliers = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                        std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
                if (d > 12) ++outliers;
            }
        }
        // 448 * 220 / 500 is 197 in whole numbers: that many pixels may differ by more than 12 in
        // some channel, which leaves room for small differences in antialiasing.
        EXPECT_LE(outliers, image.width() * image.height() / 500) << c.name;
    }
}

}  // namespace
}  // namespace snoozle::ui
