// The shared preview's hosts: the host shown last holds the preview, entering a window claims it
// and un-pauses a paused renderer at the current media time, size changes un-pause only the
// holder, a host outside a window never takes it, and the holder draws the newest frame over its
// whole rectangle.
#include <gtest/gtest.h>

#include <QPointer>

#include "tests/ui/window/WindowTestSupport.h"
#include "ui/window/RendererHost.h"
#include "ui/window/Theme.h"

namespace snoozle {
namespace {

using test::pixel;
using ui::RendererHost;

struct RendererHostTest : ::testing::Test {
    test::WindowHarness window{QSize(400, 300)};
    QQuickItem* root = nullptr;

    void SetUp() override {
        root = window.showQml(R"(
Rectangle {
    width: 400; height: 300; color: "black"
    property bool second: false
    RendererHost { objectName: "first"; surface: preview; x: 0; y: 0; width: 200; height: 100 }
    Loader {
        objectName: "secondLoader"; x: 0; y: 150; width: 200; height: 100; active: second
        sourceComponent: Component { RendererHost { objectName: "second"; surface: preview } }
    }
})");
        ASSERT_NE(root, nullptr);
    }
    RendererHost* host(const char* name) { return qobject_cast<RendererHost*>(window.item(name)); }
    const QColor red{220, 20, 20}, blue{20, 20, 220};
    void deliver() { window.preview.deliver(test::PatternPreview::pattern(QSize(32, 20), red, blue)); }
};

TEST_F(RendererHostTest, EnteringTheWindowClaimsAndUnpausesAtNow) {
    auto* first = host("first");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->holdsPreview());
    EXPECT_EQ(window.content.preview->holder(), first);
    EXPECT_EQ(window.preview.resumedAt, std::vector<double>{100});

    // The frame fills the holder: left half red, right half blue.
    deliver();
    QImage shot = window.grab();
    EXPECT_EQ(pixel(shot, QPoint(20, 50)), red);
    EXPECT_EQ(pixel(shot, QPoint(180, 50)), blue);
    EXPECT_EQ(pixel(shot, QPoint(300, 50)), QColor(Qt::black));

    // A second host shown later takes the preview; the first lets go of it.
    window.preview.paused = true;
    window.now = 140;
    root->setProperty("second", true);
    window.settle();
    auto* second = host("second");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->holdsPreview());
    EXPECT_FALSE(first->holdsPreview());
    EXPECT_EQ(window.preview.resumedAt, (std::vector<double>{100, 140}));
    shot = window.grab();
    EXPECT_EQ(pixel(shot, QPoint(20, 200)), red);
    EXPECT_EQ(pixel(shot, QPoint(180, 200)), blue);
    EXPECT_EQ(pixel(shot, QPoint(20, 50)), QColor(Qt::black));

    // Newer frames reach the holder only.
    window.preview.deliver(test::PatternPreview::pattern(QSize(32, 20), blue, red));
    shot = window.grab();
    EXPECT_EQ(pixel(shot, QPoint(20, 200)), blue);
    EXPECT_EQ(pixel(shot, QPoint(20, 50)), QColor(Qt::black));
}

TEST_F(RendererHostTest, ClaimingAgainChangesNothing) {
    auto* first = host("first");
    window.preview.paused = true;
    first->claim();
    first->setSurface(window.content.preview);
    EXPECT_TRUE(first->holdsPreview());
    EXPECT_EQ(window.preview.resumedAt.size(), 1u);
    EXPECT_TRUE(window.preview.paused);
}

TEST_F(RendererHostTest, SizeChangesUnpauseOnlyTheHolder) {
    auto* first = host("first");
    root->setProperty("second", true);
    window.settle();
    auto* second = host("second");
    ASSERT_TRUE(second && second->holdsPreview());
    auto* loader = window.item("secondLoader");
    const std::size_t resumes = window.preview.resumedAt.size();

    struct Case {
        const char* what;
        std::function<void()> change;
        bool resumes;
    };
    const Case cases[] = {
        {"holder, same size", [&] { loader->setSize(QSizeF(200, 100)); }, false},
        {"holder, moved only", [&] { loader->setPosition(QPointF(10, 150)); }, false},
        {"holder, new width", [&] { loader->setWidth(260); }, true},
        {"holder, new height", [&] { loader->setHeight(120); }, true},
        {"other host, new size", [&] { first->setSize(QSizeF(240, 90)); }, false},
    };
    std::size_t expected = resumes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.preview.paused = true;
        window.now += 1;
        c.change();
        window.settle();
        if (c.resumes) ++expected;
        ASSERT_EQ(window.preview.resumedAt.size(), expected);
        if (c.resumes) EXPECT_EQ(window.preview.resumedAt.back(), window.now);
        EXPECT_EQ(window.preview.paused, !c.resumes);
    }
    // A running renderer is left alone.
    window.preview.paused = false;
    loader->setWidth(300);
    window.settle();
    EXPECT_EQ(window.preview.resumedAt.size(), expected);
}

TEST_F(RendererHostTest, HostOutsideAWindowNeverTakesThePreview) {
    RendererHost loose;
    loose.setSurface(window.content.preview);
    loose.claim();
    EXPECT_FALSE(loose.holdsPreview());
    EXPECT_TRUE(host("first")->holdsPreview());

    // Put into the window, it claims.
    loose.setParentItem(window.view.contentItem());
    window.settle();
    EXPECT_TRUE(loose.holdsPreview());
    loose.setParentItem(nullptr);
}

TEST_F(RendererHostTest, HostThatGoesAwayLeavesTheRendererAsItIs) {
    root->setProperty("second", true);
    window.settle();
    ASSERT_TRUE(host("second")->holdsPreview());
    window.preview.paused = false;
    const std::size_t resumes = window.preview.resumedAt.size();
    root->setProperty("second", false);
    window.settle();
    EXPECT_EQ(host("second"), nullptr);
    EXPECT_EQ(window.content.preview->holder(), nullptr);
    EXPECT_FALSE(window.preview.paused);
    EXPECT_EQ(window.preview.resumedAt.size(), resumes);
    // The first host shows nothing until it claims again.
    deliver();
    EXPECT_EQ(pixel(window.grab(), QPoint(20, 50)), QColor(Qt::black));
    host("first")->claim();
    EXPECT_EQ(pixel(window.grab(), QPoint(20, 50)), red);
}

}  // namespace
}  // namespace snoozle
