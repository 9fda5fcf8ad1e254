// Stills of the release collection's looks over the committed desktop picture, drawn by the effect
// engine on lavapipe.
// SNOOZLE_UPDATE_REFERENCES=1 rewrites the references; SNOOZLE_LOOK_STRIPS=<folder> also writes
// one JPEG strip per look (five stills of 320 × 200) into that folder, and with
// SNOOZLE_LOOK_SHEETS=1 PNG sheets of four strips each for review.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gpu/Validation.h"
#include "tests/shaders/EngineLooks.h"
#include "tests/shaders/Looks.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
using test::Look;

const fs::path folder = fs::path(SNOOZLE_TESTS_DIR) / "shaders";
const fs::path kRelease = SNOOZLE_RELEASE_COLLECTION_DIR;
// Shared by the references and the strips. The strip test loops over exactly five entries, so its
// width and loop have to change along with this list.
constexpr float stops[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};

// The aspect ratio is ignored so that the result has exactly the requested size and can be
// compared with a still pixel by pixel.
QImage desktopAt(int width, int height) {
    const QImage picture(QString::fromStdString((folder / "desktop.png").string()));
    return picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// Largest channel difference of each pixel.
QImage difference(const QImage& a, const QImage& b) {
    // Both images need the same size: the loops follow a and read b at the same coordinates.
    QImage d(a.size(), QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int m = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            // Written to all three channels, so the image can be viewed as grey and
            // differingShare() can read the value from red alone. Pixels (10, 20, 30) and (12, 10,
            // 30) give 10.
            d.setPixel(x, y, qRgb(m, m, m));
        }
    return d;
}

// Share of pixels whose largest channel difference exceeds `threshold`.
double differingShare(const QImage& a, const QImage& b, int threshold) {
    const QImage d = difference(a, b);
    // The comparison is strict: with a threshold of 24, a difference of 24 does not count and 25
    // does.
    long count = 0;
    for (int y = 0; y < d.height(); ++y)
        for (int x = 0; x < d.width(); ++x) count += qRed(d.pixel(x, y)) > threshold;
    return double(count) / (double(d.width()) * d.height());
}

// Mean absolute channel difference, 0 … 255.
double meanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // Dividing by three channels per pixel keeps the scale at 0 … 255. Black against white gives
    // 255; a change of 30 in one channel everywhere gives 10.
    return sum / (3.0 * a.width() * a.height());
}

// The engine is started once for the whole suite, at 160 × 100, and the tests share it. They get
// their pictures through still(), which reports a missing style or a failed draw itself, so
// callers need no checks of their own.
class CollectionLooksTest : public test::EngineLooksTest {
protected:
    static void SetUpTestSuite() { startEngine(kRelease, desktopAt(160, 100)); }

    static QImage still(const Look& look, float p, float strength = 1.0f) { return still(*looks, look, p, strength); }
    static QImage still(test::EngineLooks& looks, const Look& look, float p, float strength = 1.0f) {
        const auto style = test::styleWithStem(look.stem);
        EXPECT_TRUE(style) << "no style has the stem " << look.stem;
        QImage image = style ? looks.draw(*style, p, strength) : QImage();
        EXPECT_FALSE(image.isNull()) << look.stem << " at " << p << " was not drawn";
        // EXPECT is used above because ASSERT cannot return from a function with a result. After a
        // failed draw, an image of the engine's size with no pixels set is returned, so the
        // callers' loops stay within bounds while the test already counts as failed.
        return image.isNull() ? QImage(looks.width(), looks.height(), QImage::Format_RGB32) : image;
    }
};

TEST_F(CollectionLooksTest, StillsMatchTheReferences) {
    // Only the presence of the variable counts, so setting it to 0 also rewrites the references.
    const bool update = std::getenv("SNOOZLE_UPDATE_REFERENCES");
    const fs::path out = fs::path(SNOOZLE_LOOKS_OUTPUT_DIR);
    for (const auto& look : test::collectionLooks()) {
        for (float p : stops) {
            // The progress becomes a whole percentage, so 0.25 gives a name ending in "-25".
            // Renaming a stem or changing the stops therefore needs new reference files.
            const std::string name = std::string(look.stem) + "-" + std::to_string(int(std::lround(p * 100)));
            const QImage actual = still(look, p);
            const fs::path reference = folder / "reference" / (name + ".png");
            if (update) {
                fs::create_directories(reference.parent_path());
                ASSERT_TRUE(actual.save(QString::fromStdString(reference.string())));
                // In update mode nothing is compared; the still just saved becomes the reference
                // for later runs.
                continue;
            }
            const QImage expected = QImage(QString::fromStdString(reference.string())).convertToFormat(QImage::Format_RGB32);
            // A file that cannot be read leaves a null image, also after the conversion. This and
            // the size check have to come before differingShare(), which reads both images at the
            // same coordinates.
            ASSERT_FALSE(expected.isNull()) << "missing reference " << reference;
            ASSERT_EQ(expected.size(), actual.size()) << reference;
            // Rasterisation may move an edge by a pixel: a few outliers are allowed.
            if (differingShare(actual, expected, 24) > 1.0 / 200) {
                // Reached when more than 1 pixel in 200 is off by over 24, which is more than 80
                // pixels of a 160 × 100 still. The failure is not fatal, so one run collects the
                // pictures of all mismatching stills.
                fs::create_directories(out);
                const fs::path actualFile = out / (name + ".png"), diffFile = out / (name + "-difference.png");
                actual.save(QString::fromStdString(actualFile.string()));
                difference(actual, expected).save(QString::fromStdString(diffFile.string()));
                ADD_FAILURE() << name << " differs from " << reference << "; see " << actualFile << " and " << diffFile;
            }
        }
    }
}

TEST_F(CollectionLooksTest, ProgressZeroIsTheDesktopAndOneCoversIt) {
    const QImage desktop = desktopAt(160, 100);
    for (const auto& look : test::collectionLooks()) {
        // A share of zero allows no pixel to differ by more than 3 in any channel, so at progress
        // 0 a look may add rounding noise but no visible effect.
        EXPECT_LE(differingShare(still(look, 0.0f), desktop, 3), 0.0) << look.stem;
        // At least 90 % of the pixels, 14,400 of 16,000, have to differ clearly. The rest may
        // happen to resemble the desktop.
        EXPECT_GE(differingShare(still(look, 1.0f), desktop, 24), 0.9) << look.stem << " leaves the desktop showing";
    }
}

TEST_F(CollectionLooksTest, EveryPairDiffersHalfway) {
    const auto& looks = test::collectionLooks();
    std::vector<QImage> halfway;
    // Each look is drawn once and kept, since the pair loop below uses every picture several
    // times. Starting j at i + 1 visits each pair once and never compares a look with itself.
    for (const auto& look : looks) halfway.push_back(still(look, 0.5f));
    for (std::size_t i = 0; i < looks.size(); ++i)
        for (std::size_t j = i + 1; j < looks.size(); ++j)
            EXPECT_GT(meanDifference(halfway[i], halfway[j]), 12.0) << looks[i].stem << " and " << looks[j].stem;
}

// No step of 1/40 changes the picture by more than a steady motion would. The pictures are compared
// at a quarter of their size, so a fine pattern that slides along (ribs, glyphs) counts by the light
// it moves rather than by its phase.
QImage reduced(const QImage& image) {
    // A 160 × 100 still becomes 40 × 25, and smooth scaling averages neighbouring pixels.
    return image.scaled(image.width() / 4, image.height() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

TEST_F(CollectionLooksTest, ProgressChangesThePictureSmoothly) {
    for (const auto& look : test::collectionLooks()) {
        QImage previous = reduced(still(look, 0.0f));
        double largest = 0;
        float at = 0;
        for (int i = 1; i <= 40; ++i) {
            const float p = float(i) / 40.0f;
            const QImage next = reduced(still(look, p));
            const double change = meanDifference(previous, next);
            // Keeps the progress along with the size of the change, so the single check after the
            // loop can name the place of the largest jump.
            if (change > largest) largest = change, at = p;
            // Each still is compared with the one just before it, not with the start, so a look
            // may change completely over the run as long as no single step is large.
            previous = next;
        }
        EXPECT_LT(largest, 32.0) << look.stem << " jumps at p = " << at;
    }
}

TEST_F(CollectionLooksTest, StrengthIsHonoured) {
    for (const auto& look : test::collectionLooks())
        if (look.strength) {
            // Looks that do not declare a strength are skipped. For the others, going from 1.0 to
            // 0.3 has to shift the halfway picture by more than 1 level on average.
            EXPECT_GT(meanDifference(still(look, 0.5f, 1.0f), still(look, 0.5f, 0.3f)), 1.0) << look.stem;
        }
}

TEST_F(CollectionLooksTest, Strips) {
    const char* target = std::getenv("SNOOZLE_LOOK_STRIPS");
    if (!target) GTEST_SKIP() << "SNOOZLE_LOOK_STRIPS is not set";
    // The shared engine draws at 160 × 100, so the strips need a second one with a 320 × 200
    // desktop on the same device.
    test::EngineLooks large(device, kRelease, desktopAt(320, 200));
    fs::create_directories(target);
    const bool sheets = std::getenv("SNOOZLE_LOOK_SHEETS");
    QImage sheet;
    int onSheet = 0, sheetCount = 0;
    for (const auto& look : test::collectionLooks()) {
        QImage strip(320 * 5, 200, QImage::Format_RGB32);
        for (int i = 0; i < 5; ++i) {
            const QImage image = still(large, look, stops[i]);
            // Rows are copied as 32-bit pixels, which relies on stills 320 pixels wide in a 32-bit
            // format. The offset is added after the cast and so counts pixels, not bytes: still 2
            // starts at pixel 640.
            for (int y = 0; y < 200; ++y)
                std::copy_n(reinterpret_cast<const QRgb*>(image.constScanLine(y)), 320,
                            reinterpret_cast<QRgb*>(strip.scanLine(y)) + 320 * i);
        }
        const fs::path file = fs::path(target) / (std::string(look.stem) + ".jpg");
        EXPECT_TRUE(strip.save(QString::fromStdString(file.string()), "JPG", 85)) << file;
        if (!sheets) continue;
        // A new sheet starts with every fourth strip. It is filled with black because the last one
        // may hold fewer than four strips, and a new QImage has undefined pixels.
        if (onSheet == 0) sheet = QImage(320 * 5, 200 * 4, QImage::Format_RGB32), sheet.fill(Qt::black);
        for (int y = 0; y < 200; ++y)
            std::copy_n(reinterpret_cast<const QRgb*>(strip.constScanLine(y)), 1600,
                        reinterpret_cast<QRgb*>(sheet.scanLine(onSheet * 200 + y)));
        // Saves when the sheet is full or the last look is reached, so ten looks give sheets of 4,
        // 4 and 2 strips. Comparing addresses works only if each call of collectionLooks() returns
        // the same container.
        if (++onSheet == 4 || &look == &test::collectionLooks().back()) {
            const auto name = fs::path(target) / ("sheet-" + std::to_string(++sheetCount) + ".png");
            sheet.save(QString::fromStdString(name.string()));
            onSheet = 0;
        }
    }
}

}  // namespace
}  // namespace snoozle
