// The blood film taking over from "007", and the retired satin venom, drawn by the effect engine
// with the release collection.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "gpu/Validation.h"
#include "tests/shaders/EngineLooks.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;

QImage desktop() {
    const QImage picture(QString::fromStdString((fs::path(SNOOZLE_TESTS_DIR) / "shaders" / "desktop.png").string()));
    return picture.scaled(160, 100, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
}

// Mean absolute channel difference, 0 … 255, and the share of pixels whose largest channel
// difference exceeds 24.
struct Difference {
    double mean = 0, share = 0;
};
Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int r = std::abs(qRed(p) - qRed(q)), g = std::abs(qGreen(p) - qGreen(q)), bl = std::abs(qBlue(p) - qBlue(q));
            d.mean += r + g + bl;
            d.share += std::max({r, g, bl}) > 24;
        }
    const double pixels = double(a.width()) * a.height();
    d.mean /= 3 * pixels;
    d.share /= pixels;
    return d;
}

class LiquidLooksTest : public test::EngineLooksTest {
protected:
    static void SetUpTestSuite() { startEngine(SNOOZLE_RELEASE_COLLECTION_DIR, desktop()); }
    static QImage still(FoldStyle::Case style, float p) {
        QImage image = looks->draw(FoldStyle(style), p);
        EXPECT_FALSE(image.isNull()) << "not drawn at " << p;
        return image.isNull() ? QImage(160, 100, QImage::Format_RGB32) : image;
    }
};

// Past 0.7 "007" draws the blood mesh over its own look: just after the switch the picture is still
// its own, and the film then runs over it.
TEST_F(LiquidLooksTest, AgentHandsOverToTheBloodFilmWithoutAJump) {
    using C = FoldStyle::Case;
    const QImage before = still(C::agent, 0.7f), after = still(C::agent, 0.701f);
    EXPECT_LT(compare(before, after).mean, 2.0);
    EXPECT_LT(compare(before, after).share, 0.02);
    EXPECT_GT(compare(after, still(C::agent, 0.85f)).share, 0.1);
}

// "Venom V2" is no longer offered but still drawn: its tendrils grip the glass and close over it.
TEST_F(LiquidLooksTest, RetiredSatinVenomIsDrawn) {
    using C = FoldStyle::Case;
    const QImage open = desktop();
    EXPECT_EQ(compare(still(C::venomV2, 0.0f), open).share, 0.0);
    EXPECT_GT(compare(still(C::venomV2, 0.5f), open).share, 0.1);
    EXPECT_GT(compare(still(C::venomV2, 1.0f), open).share, 0.8);
}

}  // namespace
}  // namespace snoozle
