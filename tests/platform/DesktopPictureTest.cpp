#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/x11/DesktopPicture.h"
#include "tests/platform/XTestWindows.h"
#include "tests/platform/XvfbServer.h"

namespace snoozle::platform {
namespace {

constexpr std::uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff;

std::uint32_t rgb(const CapturedImage& image, int x, int y) {
    const std::uint8_t* p = image.pixels.get() + static_cast<std::size_t>(y) * image.stride + x * 4;
    return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

class DesktopPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server_.running()) GTEST_SKIP() << "Xvfb unavailable";
        windows_.emplace();
        x_.emplace();
    }
    std::optional<CapturedImage> picture(int width = 320, int height = 200) {
        return desktopPicture(*x_, builtInDisplay(*x_), width, height);
    }

    test::XvfbServer server_{640, 400};
    std::optional<test::XTestWindows> windows_;
    std::optional<XConnection> x_;
};

TEST_F(DesktopPictureTest, BackgroundPixmapComesFirst) {
    for (const char* property : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        SCOPED_TRACE(property);
        windows_->setBackgroundPixmap(property[0] == '_' ? kBlue : kGreen, property);
        if (property[0] == 'E')
            xcb_delete_property(windows_->connection(), windows_->root(), windows_->atom("_XROOTPMAP_ID"));
        windows_->create(0, 0, 640, 400, kRed, {.desktopType = true});
        const auto image = picture();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 320);
        EXPECT_EQ(image->height, 200);
        EXPECT_EQ(rgb(*image, 100, 100), property[0] == '_' ? kBlue : kGreen);
    }
}

TEST_F(DesktopPictureTest, DesktopWindowsWithoutTheWindowsAboveThem) {
    windows_->create(0, 0, 640, 400, kGreen, {.desktopType = true});
    windows_->create(100, 100, 200, 100, kRed);
    windows_->create(0, 0, 640, 400, kBlue, {.pid = static_cast<int>(getpid()), .desktopType = true});  // ours
    const auto image = picture();
    ASSERT_TRUE(image);
    EXPECT_EQ(rgb(*image, 100, 75), kGreen);
    EXPECT_EQ(rgb(*image, 10, 10), kGreen);
}

TEST_F(DesktopPictureTest, BareRootWhenNothingCoversIt) {
    EXPECT_TRUE(picture(640, 400).has_value());
}

TEST_F(DesktopPictureTest, NoneWhenWindowsHideThePicture) {
    windows_->create(0, 0, 300, 300, kRed);
    EXPECT_FALSE(picture().has_value());
}

}  // namespace
}  // namespace snoozle::platform
