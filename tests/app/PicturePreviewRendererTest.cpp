/*
 * Feeds the preview renderer solid-colour images and checks what comes out, either as frames
 * passed to its handler or as the picture it holds. A picture set while the renderer is paused is
 * stored without a frame, and the next wake-up draws the latest one. The handler appends to a
 * vector in the test, so its size shows which calls drew.
 */
#include "app/PicturePreviewRenderer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace snoozle {
namespace {

QImage solid(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(PicturePreviewRendererTest, StartsPausedAndKnowsNoInstalledModes) {
    PicturePreviewRenderer renderer(QSize(1280, 620));
    EXPECT_TRUE(renderer.isPaused());
    EXPECT_TRUE(renderer.hasDevice());
    EXPECT_FALSE(renderer.installedModes().has_value());
    EXPECT_EQ(renderer.style().rawValue(), "Duo");
    EXPECT_EQ(renderer.drawableSize(), QSize(1280, 620));
    EXPECT_THROW(PicturePreviewRenderer(QSize(0, 620)), std::runtime_error);
}

TEST(PicturePreviewRendererTest, FramesFlowOnlyWhileRunning) {
    PicturePreviewRenderer renderer(QSize(1280, 620));
    std::vector<QImage> frames;
    renderer.setFrameHandler([&](const QImage& frame) { frames.push_back(frame); });

    renderer.setPreviewPicture(solid(16, 9, Qt::red));
    EXPECT_TRUE(frames.empty());  // paused: nothing drawn

    // Resuming has to draw the stored red picture before it returns, since no event loop runs
    // between this call and the count.
    renderer.resume(12.5);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(renderer.previousTime(), 12.5);
    EXPECT_EQ(frames[0].format(), QImage::Format_RGBA8888_Premultiplied);
    // The 16:9 picture is narrower in shape than the 1280 by 620 surface (1.78 against 2.06), yet
    // a pixel near the corner must already have its colour.
    EXPECT_EQ(QColor(frames[0].pixel(3, 3)), QColor(Qt::red));

    renderer.setPreviewPicture(solid(16, 9, Qt::blue));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(QColor(frames[1].pixel(3, 3)), QColor(Qt::blue));

    renderer.pause();
    renderer.setPreviewPicture(solid(16, 9, Qt::green));
    EXPECT_EQ(frames.size(), 2u);
    renderer.setProgressImmediately(0.5f, false);  // wakes it, like the effect renderer
    EXPECT_FALSE(renderer.isPaused());
    EXPECT_EQ(renderer.progress(), 0.5f);
    EXPECT_EQ(renderer.target(), 0.5f);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(QColor(frames[2].pixel(3, 3)), QColor(Qt::green));
}

TEST(PicturePreviewRendererTest, ANullPictureIsRefusedAndTheOldOneKept) {
    PicturePreviewRenderer renderer(QSize(1280, 620));
    renderer.setPreviewPicture(solid(4, 4, Qt::red));
    EXPECT_THROW(renderer.setPreviewPicture(QImage()), std::runtime_error);
    EXPECT_EQ(QColor(renderer.picture().pixel(0, 0)), QColor(Qt::red));
}

}  // namespace
}  // namespace snoozle
