// Posters: their size rule, the built-in styles drawn on lavapipe against the engine's reference
// stills, and the fallback stills read from gallery animations with their cache.
#include "app/EffectPoster.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <filesystem>
#include <fstream>

#include "app/EnginePosterRenderer.h"
#include "catalog/LiveCatalog.h"
#include "gpu/Device.h"
#include "gpu/Validation.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/DesktopPicture.h"
#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;

// The height is width * desktopHeight / desktopWidth, rounded, and at least 1: 640 * 1800 / 2880 =
// 400, while 64 * 1 / 400 = 0.16 rounds to 0 and is raised to 1. The 2.5 case is the one that
// tells rounding away from zero (3) from rounding to even (2); 3.5 gives 4 either way.
TEST(EffectPoster, HeightRule) {
    struct Case {
        int width, desktopWidth, desktopHeight, height;
    };
    const Case cases[] = {
        {640, 2880, 1800, 400},
        {160, 320, 200, 100},
        {64, 400, 1, 1},     // rounds to 0: at least 1
        {5, 2, 1, 3},        // 2.5 rounds away from zero
        {7, 2, 1, 4},        // 3.5 too
        {640, 100, 0, 6},    // a height of 0 counts as 1
        {640, 1, 1, 640},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EffectPoster::posterHeight(c.width, c.desktopWidth, c.desktopHeight), c.height)
            << c.width << " for " << c.desktopWidth << "x" << c.desktopHeight;
    // A width of 0 neither divides by zero nor overflows.
    const int tall = EffectPoster::posterHeight(640, 0, 100);
    // Only the lower bound is fixed; the exact height for a desktop without width is left open.
    EXPECT_GE(tall, 1);
}

// A null picture, a zero width and a negative width each give an empty optional. No device check
// is needed, as the answer is the same with or without Vulkan.
TEST(EffectPoster, NothingToDrawGivesNone) {
    EXPECT_FALSE(EffectPoster::render(QImage(), 160));
    EXPECT_FALSE(EffectPoster::render(test::desktopImage(32, 20), 0));
    EXPECT_FALSE(EffectPoster::render(test::desktopImage(32, 20), -4));
}

// ---- on lavapipe ----------------------------------------------------------------------------

// The validation layer stays silent.
struct QuietVulkan {
    // Drops messages left by earlier tests, so that only those from this object's lifetime count.
    QuietVulkan() { gpu::validation::clear(); }
    // Reporting in the destructor also covers a test that leaves early through a failed ASSERT.
    // Declare the object before the posters, so that it is destroyed after them.
    ~QuietVulkan() {
        for (const auto& message : gpu::validation::messages()) ADD_FAILURE() << "Vulkan validation: " << message;
    }
};

// SNOOZLE_TESTS_DIR has to be defined by the build as a path string.
const fs::path referenceFolder = fs::path(SNOOZLE_TESTS_DIR) / "render" / "reference";

TEST(EffectPoster, BuiltInStylesMatchTheEngineStills) {
    if (!gpu::Device::systemDefault()) GTEST_SKIP() << "no Vulkan device";
    QuietVulkan quiet;
    // Without a pack, the three built-in styles and the seed catalog's two free programs are drawn.
    const auto posters = EnginePosterRenderer().render(test::desktopImage(160, 100), 160);
    ASSERT_TRUE(posters);
    EXPECT_EQ(posters->size(), 5u);
    EXPECT_TRUE(posters->contains(FoldStyle::published("fx.lanterns")));
    EXPECT_TRUE(posters->contains(FoldStyle::published("fx.confetti")));
    for (const auto& [style, file] : {std::pair{FoldStyle::Case::duo, "duo-50.png"},
                                      std::pair{FoldStyle::Case::origami, "origami-50.png"},
                                      std::pair{FoldStyle::Case::curtains, "curtains-50.png"}}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(posters->contains(style));
        // Both pictures are brought to the same format without alpha, so that only the colours are
        // compared.
        const QImage image = posters->at(style).convertToFormat(QImage::Format_RGB32);
        const QImage reference =
            QImage(QString::fromStdString((referenceFolder / file).string())).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(reference.isNull());
        ASSERT_EQ(image.size(), reference.size());
        // A pixel is an outlier when its worst colour channel is off by more than 10. One pixel in
        // 200 may be, which for 160 x 100 allows 80; this leaves room for small drawing
        // differences but not for a wrong picture.
        int outliers = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb a = image.pixel(x, y), b = reference.pixel(x, y);
                if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))}) > 10)
                    ++outliers;
            }
        EXPECT_LE(outliers, image.width() * image.height() / 200);
    }
}

// The height rule must also hold for the drawn images, down to a desktop one pixel high, which
// gives a poster of 64 x 1.
TEST(EffectPoster, SizesOnTheDevice) {
    if (!gpu::Device::systemDefault()) GTEST_SKIP() << "no Vulkan device";
    QuietVulkan quiet;
    struct Case {
        int desktopWidth, desktopHeight, width;
        QSize size;
    };
    for (const Case& c : {Case{2880, 1800, 640, QSize(640, 400)}, Case{400, 1, 64, QSize(64, 1)},
                          Case{300, 300, 120, QSize(120, 120)}}) {
        const auto posters = EffectPoster::render(test::desktopImage(c.desktopWidth, c.desktopHeight), c.width);
        ASSERT_TRUE(posters);
        ASSERT_TRUE(posters->contains(FoldStyle::Case::duo));
        EXPECT_EQ(posters->at(FoldStyle::Case::duo).size(), c.size);
    }
}

// ---- fallback stills ------------------------------------------------------------------------

// A GIF of `frames` solid frames of 4 x 3 pixels: uncompressed LZW (a clear code before every
// second pixel keeps the code width at 3 bits).
void writeGif(const fs::path& file, const std::vector<QColor>& frames) {
    std::string out = "GIF89a";
    // GIF stores its 16-bit numbers with the low byte first.
    auto u16 = [&](int v) {
        out += char(v & 0xff);
        out += char((v >> 8) & 0xff);
    };
    u16(4);
    u16(3);
    out += char(0xF1);  // global colour table of 4 entries
    out += char(0);
    out += char(0);
    for (int i = 0; i < 4; ++i) {
        // The table must have its full four entries, so unused ones are filled with black.
        const QColor c = i < int(frames.size()) ? frames[i] : QColor(Qt::black);
        out += char(c.red());
        out += char(c.green());
        out += char(c.blue());
    }
    for (std::size_t f = 0; f < frames.size(); ++f) {
        out += "\x21\xF9\x04";  // graphic control: 0.1 s
        // Zero bytes are added one at a time, because appending a string literal stops at its
        // first zero.
        out += char(0);
        u16(10);
        out += char(0);
        out += char(0);
        out += ',';
        u16(0);
        u16(0);
        u16(4);
        u16(3);
        // No local colour table, so the global one applies.
        out += char(0);
        out += char(2);  // LZW minimum code size
        std::vector<int> codes;
        // Twelve pixels with a clear code before each pair, then the end code: 6 + 12 + 1 = 19
        // codes.
        for (int p = 0; p < 12; ++p) {
            if (p % 2 == 0) codes.push_back(4);
            codes.push_back(int(f));
        }
        codes.push_back(5);
        std::string data;
        unsigned bits = 0, count = 0;
        // Codes are packed from the lowest bit up. For frame 1 the first three are 4, 1, 1: 4 + (1
        // << 3) + (1 << 6) = 76 goes out as the first byte, and one bit is carried over.
        for (int code : codes) {
            bits |= unsigned(code) << count;
            count += 3;
            while (count >= 8) {
                data += char(bits & 0xff);
                bits >>= 8;
                count -= 8;
            }
        }
        // The 19 codes take 57 bits, so one bit is left for an eighth byte. Without it the end
        // code would be cut off.
        if (count) data += char(bits & 0xff);
        // The length must fit in one byte; the 8 bytes here do. The zero after the data closes the
        // image's blocks.
        out += char(data.size());
        out += data;
        out += char(0);
    }
    out += ';';
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // function returns. An existing file is replaced.
    std::ofstream(file, std::ios::binary) << out;
}

// Without an image this gives an invalid colour, which equals none of the expected ones, so a
// missing still fails the comparison instead of crashing.
QColor firstPixel(const std::optional<QImage>& image) { return image ? image->pixelColor(0, 0) : QColor(); }

// Points the active catalog at a temporary folder. The catalog and the still cache outlive a
// single test, so SetUp sets both afresh and TearDown drops the stills.
struct FallbackTest : ::testing::Test {
    test::TempDir folder;
    const QColor red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0}, yellow{255, 255, 0};

    void SetUp() override {
        EffectPoster::clearFallbacks();
        LiveCatalog::replaceActive(CatalogSnapshot(test::catalogWith({"Duo", "origami.2"}).release(), folder.path()));
    }
    void TearDown() override { EffectPoster::clearFallbacks(); }
};

// Deleting the file shows where an answer comes from: red after the removal can only be the cached
// still, and green at the end, with no clearing in between, shows that the failed lookup was not
// kept.
TEST_F(FallbackTest, FirstFrameCachedUntilCleared) {
    const fs::path duo = folder.path() / "Gallery" / "Duo.gif";
    writeGif(duo, {red, blue});
    const EffectMode mode(FoldStyle::Case::duo);
    const auto still = EffectPoster::fallback(mode);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->size(), QSize(4, 3));
    EXPECT_EQ(firstPixel(still), red);

    // Kept: the file is not read again.
    fs::remove(duo);
    EXPECT_EQ(firstPixel(EffectPoster::fallback(mode)), red);
    // A new catalog empties the cache; a miss is not remembered.
    EffectPoster::clearFallbacks();
    EXPECT_FALSE(EffectPoster::fallback(mode));
    writeGif(duo, {green});
    EXPECT_EQ(firstPixel(EffectPoster::fallback(mode)), green);
}

// Three ways to have no still: a mode without an effect, a missing file, and a file that does not
// decode.
TEST_F(FallbackTest, OffAndUnreadableFilesHaveNone) {
    EXPECT_FALSE(EffectPoster::fallback(EffectMode::off()));
    EXPECT_FALSE(EffectPoster::fallback(EffectMode(FoldStyle::Case::curtains)));  // no file
    fs::create_directories(folder.path() / "Gallery");
    std::ofstream(folder.path() / "Gallery" / "Curtains.gif") << "not a picture";
    EXPECT_FALSE(EffectPoster::fallback(EffectMode(FoldStyle::Case::curtains)));
}

// The V2 animation is chosen only when both it and the mesh file exist. Otherwise the plain one is
// used, and with neither animation there is none, even though the mesh is still there.
TEST_F(FallbackTest, OrigamiTakesTheV2AnimationOnlyWithItsMesh) {
    const fs::path base = folder.path();
    writeGif(base / "Gallery" / "Origami.gif", {green});
    writeGif(base / "Gallery" / "Origami V2.gif", {yellow});
    const FoldStyle origami = FoldStyle::Case::origami;
    EXPECT_EQ(EffectGallery::animationURL(origami), base / "Gallery" / "Origami.gif");

    fs::create_directories(base / "Included");
    // Its presence is enough for the choice; the content here is not a real mesh.
    std::ofstream(base / "Included" / "origami-v2.bin") << "mesh";
    EXPECT_EQ(EffectGallery::animationURL(origami), base / "Gallery" / "Origami V2.gif");
    // This is the test's first call to fallback(), so no cached still can hide which file was
    // chosen.
    EXPECT_EQ(firstPixel(EffectPoster::fallback(EffectMode(origami))), yellow);

    // The mesh alone is not enough.
    fs::remove(base / "Gallery" / "Origami V2.gif");
    EXPECT_EQ(EffectGallery::animationURL(origami), base / "Gallery" / "Origami.gif");
    fs::remove(base / "Gallery" / "Origami.gif");
    EXPECT_FALSE(EffectGallery::animationURL(origami));
}

TEST_F(FallbackTest, ReadFromTheActiveCatalogsResources) {
    writeGif(folder.path() / "Gallery" / "Duo.gif", {red});
    EXPECT_EQ(firstPixel(EffectPoster::fallback(EffectMode(FoldStyle::Case::duo))), red);
    test::TempDir next;
    writeGif(next.path() / "Gallery" / "Duo.gif", {blue});
    LiveCatalog::replaceActive(CatalogSnapshot(test::catalogWith({"Duo"}).release(), next.path()));
    // Cleared after the catalog is replaced, so the red still cannot answer and the next one has
    // to come from the new folder.
    EffectPoster::clearFallbacks();
    EXPECT_EQ(firstPixel(EffectPoster::fallback(EffectMode(FoldStyle::Case::duo))), blue);
}

}  // namespace
}  // namespace snoozle
