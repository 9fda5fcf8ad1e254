// Snoozle's own catalog programs, drawn by the effect engine from their folders over the committed
// desktop picture: the two of the seed catalog's free cards and the release collection's pack program.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "effects/CatalogProgram.h"
#include "gpu/Validation.h"
#include "platform/Paths.h"
#include "tests/shaders/EngineLooks.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
using Access = CatalogRelease::Card::Access;

const fs::path folder = fs::path(SNOOZLE_TESTS_DIR) / "shaders";
const fs::path kRelease = SNOOZLE_RELEASE_COLLECTION_DIR;
// These double as percentages in the reference names, 0 to 100, and as the five frames of a strip.
constexpr float stops[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};

// `access` does two jobs: it goes into the catalog card, and it decides whether the folder is
// expected in the application's resources or in the release collection.
struct Program {
    const char* id;
    const char* stem;  // the program folder, and the stem of its references and strip
    Access access;
};
const Program programs[] = {
    {"fx.lanterns", "lanterns", Access::free},
    {"fx.confetti", "confetti", Access::free},
    {"fx.kaleidoscope", "kaleidoscope", Access::paid},
};

// The cards come from the same table the tests walk, so every id that `still` asks for is known to
// the engine.
std::vector<CatalogRelease::Card> cards() {
    std::vector<CatalogRelease::Card> all;
    for (const auto& p : programs) all.push_back({p.id, p.stem, p.access, p.stem});
    return all;
}

// Ignoring the aspect ratio forces the exact size, which the pixel-by-pixel comparison with the
// engine's stills depends on.
QImage desktopAt(int width, int height) {
    return QImage(QString::fromStdString((folder / "desktop.png").string()))
        .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// Share of pixels whose largest channel difference exceeds `threshold`, and the mean difference.
std::pair<double, double> compare(const QImage& a, const QImage& b, int threshold) {
    // The loops run over the size of `a`, so `b` must be at least as large. A pixel differing by
    // 30 in red alone counts as over a threshold of 24 and adds 30 / 3 = 10 to the mean before the
    // division by the pixel count. With a threshold of 255 no pixel can count; such callers want
    // the mean alone.
    long over = 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int dr = std::abs(qRed(p) - qRed(q)), dg = std::abs(qGreen(p) - qGreen(q)),
                      db = std::abs(qBlue(p) - qBlue(q));
            over += std::max({dr, dg, db}) > threshold;
            sum += dr + dg + db;
        }
    const double n = double(a.width()) * a.height();
    return {double(over) / n, sum / (3.0 * n)};
}

class ProgramLooksTest : public test::EngineLooksTest {
protected:
    static void SetUpTestSuite() { startEngine(kRelease, desktopAt(160, 100), cards()); }
    // The engine is a parameter so that the strips can use a larger one. A failed draw is reported
    // here, and a blank-format image of the right size is returned so that the comparisons after
    // it do not run on a null image.
    static QImage still(test::EngineLooks& engine, const Program& program, float p, float strength = 1.0f) {
        QImage image = engine.draw(FoldStyle::published(program.id), p, strength);
        EXPECT_FALSE(image.isNull()) << program.id << " at " << p << " was not drawn";
        return image.isNull() ? QImage(engine.width(), engine.height(), QImage::Format_RGB32) : image;
    }
};

TEST_F(ProgramLooksTest, TheFoldersAreWhereTheirCardsLookForThem) {
    const auto library = device->makeLibrary(kRelease / "Collection.metallib");
    for (const auto& program : programs) {
        SCOPED_TRACE(program.stem);
        // Free programs are looked up in the application's resources and paid ones in the release
        // collection, the same split the engine's catalog works with.
        const fs::path dir = (program.access == Access::free ? platform::applicationResources() : kRelease) /
                             "Programs" / program.stem;
        CatalogProgram built(device, dir, library);
        built.prepare();
        EXPECT_FALSE(built.textures().empty()) << "each program has a texture of its own";
        // The two lists must be of equal length, so a texture without its map, or the reverse,
        // fails here.
        EXPECT_EQ(built.textures().size(), built.maps().size());
    }
    // The release collection carries only its own programs.
    std::vector<std::string> shipped;
    for (const auto& entry : fs::directory_iterator(kRelease / "Programs")) shipped.push_back(entry.path().filename());
    // The comparison is exact: an additional folder or even a stray file among the programs fails
    // the test.
    EXPECT_EQ(shipped, std::vector<std::string>{"kaleidoscope"});
}

TEST_F(ProgramLooksTest, StillsMatchTheReferencesAndFollowTheProgress) {
    // Setting the variable to any value, even an empty one, turns on updating, since only its
    // presence is tested. The references are then overwritten instead of compared, while the
    // checks on progress and strength still run.
    const bool update = std::getenv("SNOOZLE_UPDATE_REFERENCES");
    const QImage desktop = desktopAt(160, 100);
    std::vector<QImage> halfway;
    for (const auto& program : programs) {
        SCOPED_TRACE(program.stem);
        for (float p : stops) {
            // Rounding gives whole percentages: p = 0.25 of the lanterns becomes "lanterns-25".
            const std::string name = std::string(program.stem) + "-" + std::to_string(int(std::lround(p * 100)));
            const QImage actual = still(*looks, program, p);
            const fs::path reference = folder / "reference" / (name + ".png");
            if (update) {
                ASSERT_TRUE(actual.save(QString::fromStdString(reference.string())));
            } else {
                const QImage expected = QImage(QString::fromStdString(reference.string())).convertToFormat(QImage::Format_RGB32);
                ASSERT_FALSE(expected.isNull()) << "missing reference " << reference;
                // At 160 × 100 the limit is 80 of 16000 pixels; beyond that the actual still is
                // saved for a look beside the reference.
                if (compare(actual, expected, 24).first > 1.0 / 200) {
                    const fs::path out = fs::path(SNOOZLE_LOOKS_OUTPUT_DIR);
                    fs::create_directories(out);
                    actual.save(QString::fromStdString((out / (name + ".png")).string()));
                    ADD_FAILURE() << name << " differs from " << reference << "; see " << out / (name + ".png");
                }
            }
        }
        // A channel may be off by up to 3, which leaves room for rounding on the way through the
        // GPU, but not one pixel may exceed that.
        EXPECT_EQ(compare(still(*looks, program, 0.0f), desktop, 3).first, 0.0) << "p = 0 is the desktop";
        EXPECT_GE(compare(still(*looks, program, 1.0f), desktop, 24).first, 0.9) << "p = 1 covers the desktop";
        // Shrinking to 40 × 25 averages blocks of about 4 × 4 pixels, so small moving details
        // weigh little and a change of the whole picture stands out. Each of the 40 steps advances
        // p by 0.025.
        QImage previous = still(*looks, program, 0.0f).scaled(40, 25, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int i = 1; i <= 40; ++i) {
            const QImage next =
                still(*looks, program, float(i) / 40).scaled(40, 25, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            EXPECT_LT(compare(previous, next, 255).second, 32.0) << "jumps at p = " << float(i) / 40;
            previous = next;
        }
        EXPECT_GT(compare(still(*looks, program, 0.5f), still(*looks, program, 0.5f, 0.3f), 255).second, 1.0)
            << "the strength is honoured";
        // Pushed in table order, so an index into `halfway` is also valid for `programs` in the
        // messages below.
        halfway.push_back(still(*looks, program, 0.5f));
    }
    // Starting j after i compares each pair once: three programs give three comparisons.
    for (std::size_t i = 0; i < halfway.size(); ++i)
        for (std::size_t j = i + 1; j < halfway.size(); ++j)
            EXPECT_GT(compare(halfway[i], halfway[j], 255).second, 12.0) << programs[i].stem << " and " << programs[j].stem;
}

TEST_F(ProgramLooksTest, Strips) {
    const char* target = std::getenv("SNOOZLE_LOOK_STRIPS");
    if (!target) GTEST_SKIP() << "SNOOZLE_LOOK_STRIPS is not set";
    // The suite's engine is fixed to the size of its desktop, so the larger frames need an engine
    // of their own, on the same device.
    test::EngineLooks large(device, kRelease, desktopAt(320, 200), cards());
    fs::create_directories(target);
    for (const auto& program : programs) {
        QImage strip(320 * 5, 200, QImage::Format_RGB32);
        for (int i = 0; i < 5; ++i) {
            const QImage image = still(large, program, stops[i]);
            // Both images are RGB32, so a row can be copied as whole pixels. The offset counts
            // pixels, not bytes: frame 2 starts at column 640.
            for (int y = 0; y < 200; ++y)
                std::copy_n(reinterpret_cast<const QRgb*>(image.constScanLine(y)), 320,
                            reinterpret_cast<QRgb*>(strip.scanLine(y)) + 320 * i);
        }
        const fs::path file = fs::path(target) / ("program-" + std::string(program.stem) + ".jpg");
        EXPECT_TRUE(strip.save(QString::fromStdString(file.string()), "JPG", 85)) << file;
    }
}

}  // namespace
}  // namespace snoozle
