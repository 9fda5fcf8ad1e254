// The recorded preview over clips and sheets written by the test: the frame for each progress,
// which recording is chosen, coalesced decoding, no reload for the same file, and the fallbacks.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cmath>
#include <fstream>
#include <limits>

#include "tests/support/TempDir.h"
#include "ui/player/ClipEncoder.h"
#include "ui/player/RecordedPreview.h"

namespace snoozle::ui {
namespace {

namespace fs = std::filesystem;
// Drives a real RecordedPreview over clips and sheets painted so that a pixel's colour names its
// frame or tile. The fixture points the preview's static folder source at two temporary folders,
// writeGreyClip and writeSheet fill them, and each test sets a style, then progress, and reads
// back the picture or the chosen path. Clip frames arrive through the event loop, so settle has to
// run before a clip's frame is checked. Sheet tiles are read straight after setProgress.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Frame n is grey 5n.
void writeGreyClip(const fs::path& file) {
    std::vector<QImage> frames;
    // The last frame is n = 47 with grey 235, so no value passes 255 and neighbouring frames stay
    // 5 levels apart.
    for (int n = 0; n < 48; ++n) {
        QImage frame(64, 48, QImage::Format_RGB32);
        frame.fill(QColor(5 * n, 5 * n, 5 * n));
        frames.push_back(frame);
    }
    fs::create_directories(file.parent_path());
    QString error;
    // A fatal assertion in a helper ends only the helper; the calling test goes on, and its own
    // checks then fail as well.
    ASSERT_TRUE(writeClip(file, frames, true, &error)) << error.toStdString();
}

// Thirty tiles at 12 degrees of hue run from 0 to 348, so no hue repeats. Odd tiles have value 255
// and even ones 140, so neighbours differ by at least 115 in some channel, far beyond the
// tolerance of 12 used below.
QColor tileColour(int n) { return QColor::fromHsv((n * 12) % 360, 255, n % 2 ? 255 : 140); }

// 6 × 5 tiles of 40 × 30, each its own colour.
void writeSheet(const fs::path& file) {
    QImage sheet(240, 150, QImage::Format_RGB32);
    // Tiles run row by row: tile 15 is column 3, row 2, so its corner is at (120, 60).
    for (int n = 0; n < 30; ++n)
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) sheet.setPixelColor((n % 6) * 40 + x, (n / 6) * 30 + y, tileColour(n));
    fs::create_directories(file.parent_path());
    // JPEG is lossy even at quality 100, which is why tile colours are compared with a tolerance.
    ASSERT_TRUE(sheet.save(QString::fromStdString(file.string()), "JPG", 100));
}

// The largest difference in one channel, so a tolerance bounds red, green and blue separately.
int distance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

class RecordedPreviewTest : public ::testing::Test {
protected:
    // Has to be declared before app and catalog, whose initialisers read its path.
    test::TempDir dir;
    fs::path app = dir.path() / "app";
    fs::path catalog = dir.path() / "catalog";
    bool catalogActive = false;

    void SetUp() override {
        // The lambda holds this and reads catalogActive on each call, so a test can switch the
        // catalog on half way. TearDown must replace it, since the source is static and would
        // outlive the fixture.
        RecordedPreview::setFolderSource([this] {
            RecordedPreview::Folders folders;
            if (catalogActive) folders.catalogResources = catalog;
            folders.applicationResources = app;
            return folders;
        });
    }
    void TearDown() override { RecordedPreview::setFolderSource({}); }

    static fs::path previews(const fs::path& resources) { return resources / "Included" / "Previews"; }

    // Waits until no decode is in flight.
    static void settle(RecordedPreview& preview) {
        // Twenty seconds bounds the wait, so a decode that never finishes becomes a failed
        // assertion. The extra processEvents after the loop delivers what the last decode may have
        // queued.
        QElapsedTimer timer;
        timer.start();
        while (preview.decoding() && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
        ASSERT_FALSE(preview.decoding());
    }
    static QColor centre(const RecordedPreview& preview) {
        const QImage image = preview.shownImage();
        // With no picture the colour is invalid and its channels read 0, just like the black frame
        // 0. Clip tests therefore check for a null picture first.
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    }
};

TEST_F(RecordedPreviewTest, ClipFrameForProgress) {
    writeGreyClip(previews(app) / "Duo.mp4");
    RecordedPreview preview;
    preview.setStyle(QStringLiteral("Duo"));
    struct Case { double progress; int frame; };
    // Frames are progress × 47, rounded: 0.5 gives 23.5 and so 24, 0.3 gives 14.1 and so 14.
    // Neighbouring cases expect different frames, so a picture left from the case before would be
    // noticed.
    for (const Case& c : {Case{0.5, 24}, Case{0, 0}, Case{1, 47}, Case{-0.2, 0}, Case{0.3, 14}, Case{nan, 0},
                          Case{1.7, 47}}) {
        preview.setProgress(c.progress);
        settle(preview);
        EXPECT_EQ(preview.lastFrame(), c.frame) << c.progress;
        ASSERT_FALSE(preview.shownImage().isNull()) << c.progress;
        EXPECT_LE(distance(centre(preview), QColor(5 * c.frame, 5 * c.frame, 5 * c.frame)), 2) << c.progress;
    }
}

TEST_F(RecordedPreviewTest, SheetTileForProgress) {
    writeSheet(previews(app) / "Duo.jpg");
    RecordedPreview preview;
    preview.setStyle(QStringLiteral("Duo"));
    struct Case { double progress; int tile; };
    for (const Case& c : {Case{0, 0}, Case{0.5, 15}, Case{1, 29}, Case{-0.2, 0}, Case{nan, 0}, Case{1.7, 29}}) {
        // 0.0001 × 29 still rounds to tile 0. NaN does not compare equal to 0 and is passed on as
        // it is.
        preview.setProgress(c.progress == 0 ? 0.0001 : c.progress);  // a change, so the frame is applied
        preview.setProgress(c.progress);
        EXPECT_EQ(preview.shownImage().size(), QSize(40, 30)) << c.progress;
        EXPECT_LE(distance(centre(preview), tileColour(c.tile)), 12) << c.progress;
    }
}

TEST_F(RecordedPreviewTest, WhichRecordingIsChosen) {
    struct Case {
        const char* name;
        bool catalogClip, appClip, catalogSheet, appSheet, active;
        const char* chosen;  // relative to the temporary folder
    };
    for (const Case& c : {
             Case{"catalog clip wins", true, true, false, false, true, "catalog/Included/Previews/Duo.mp4"},
             Case{"app clip with a catalog", false, true, true, false, true, "app/Included/Previews/Duo.mp4"},
             Case{"catalog sheet", false, false, true, true, true, "catalog/Included/Previews/Duo.jpg"},
             Case{"app sheet not consulted", false, false, false, true, true, "catalog/Included/Previews/Duo.jpg"},
             Case{"no catalog", false, false, false, true, false, "app/Included/Previews/Duo.jpg"},
         }) {
        // Both trees are emptied so that no file from the previous case affects the choice. The
        // folders are made again because std::ofstream does not create them.
        fs::remove_all(app);
        fs::remove_all(catalog);
        fs::create_directories(previews(app));
        fs::create_directories(previews(catalog));
        // One byte is enough: the selected path is read right after setStyle, before a failed
        // decode could move the choice to the sheet.
        auto touch = [](const fs::path& file) { std::ofstream(file) << "x"; };
        if (c.catalogClip) touch(previews(catalog) / "Duo.mp4");
        if (c.appClip) touch(previews(app) / "Duo.mp4");
        if (c.catalogSheet) writeSheet(previews(catalog) / "Duo.jpg");
        if (c.appSheet) writeSheet(previews(app) / "Duo.jpg");
        catalogActive = c.active;
        RecordedPreview preview;
        preview.setStyle(QStringLiteral("Duo"));
        EXPECT_EQ(preview.selected(), dir.path() / c.chosen) << c.name;
    }
    // The app's sheet with a catalog active: the catalog's sheet path fails, so no picture (no poster).
    catalogActive = true;
    // The last case left only the app's sheet on disk, so the catalog path chosen here has no file
    // behind it.
    RecordedPreview preview;
    preview.setStyle(QStringLiteral("Duo"));
    EXPECT_TRUE(preview.shownImage().isNull());
}

TEST_F(RecordedPreviewTest, DecodesCoalesceToTheLatest) {
    writeGreyClip(previews(app) / "Duo.mp4");
    RecordedPreview preview;
    preview.setStyle(QStringLiteral("Duo"));
    preview.setProgress(0.1);
    ASSERT_TRUE(preview.decoding());
    // Ten changes while the first decode runs.
    for (int i = 1; i <= 10; ++i) preview.setProgress(0.1 + i * 0.05);
    // No events are processed since setStyle, so the style and eleven progress values have started
    // a single decode. The second, counted after settle, goes straight to the last value, 0.6.
    EXPECT_EQ(preview.decodesStarted(), 1);
    settle(preview);
    EXPECT_EQ(preview.decodesStarted(), 2);
    EXPECT_EQ(preview.lastFrame(), 28);  // 0.6 × 47 = 28.2
    EXPECT_LE(distance(centre(preview), QColor(140, 140, 140)), 2);
}

TEST_F(RecordedPreviewTest, SameFileIsNotReloaded) {
    writeSheet(previews(app) / "Duo.jpg");
    writeSheet(previews(catalog) / "Duo.jpg");
    RecordedPreview preview;
    preview.setStyle(QStringLiteral("Duo"));
    for (int i = 0; i <= 20; ++i) preview.setProgress(i / 20.0);
    EXPECT_EQ(preview.loads(), 1);
    catalogActive = true;  // a catalog activated: the catalog's sheet now
    // No setStyle follows: the next setProgress alone has to notice the new folders and load once
    // more.
    preview.setProgress(0.3);
    EXPECT_EQ(preview.loads(), 2);
    EXPECT_EQ(preview.selected(), previews(catalog) / "Duo.jpg");
    preview.setProgress(0.35);
    EXPECT_EQ(preview.loads(), 2);
}

TEST_F(RecordedPreviewTest, BrokenClipFallsBackToTheSheet) {
    fs::create_directories(previews(app));
    std::ofstream(previews(app) / "Heat.mp4") << "not a clip at all";
    writeSheet(previews(app) / "Heat.jpg");
    RecordedPreview preview;
    preview.setStyle(QStringLiteral("Heat"));
    preview.setProgress(1);
    // The clip is chosen because it exists and fails only when decoded, so the fallback shows up
    // after the wait.
    settle(preview);
    EXPECT_EQ(preview.selected(), previews(app) / "Heat.jpg");
    EXPECT_LE(distance(centre(preview), tileColour(29)), 12);
}

}  // namespace
}  // namespace snoozle::ui
