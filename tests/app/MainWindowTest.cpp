// The Qt main window on the test display: its view loads, shows the preview's frames and the
// status line, the close button only asks, and the frame is kept across windows.
#include "app/QtMainWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QQuickItem>
#include <QQuickWidget>

#include "app/AppUIModel.h"
#include "app/PicturePreviewRenderer.h"
#include "platform/UserDefaults.h"
#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

// Members are built in this order, so the folder is there before the defaults file named inside
// it. A window made in a test body is destroyed before the fixture, so the model and preview it
// points to outlive it.
struct MainWindowTest : ::testing::Test {
    test::TempDir folder;
    platform::UserDefaults defaults{folder.path() / "defaults.json"};
    AppUIModel model{std::nullopt};
    PicturePreviewRenderer preview{QSize(1280, 620)};
    int closeRequests = 0;
    bool allowClose = false;

    // The result holds raw pointers to fixture members and a lambda that captures this, so neither
    // it nor a window made from it may outlive the fixture. The tests call it once per window.
    WindowSystem::MainWindowSpec spec() {
        WindowSystem::MainWindowSpec s;
        s.model = &model;
        s.preview = &preview;
        // allowClose is read at each request, not when the window is made, so a test can change
        // the answer while the window is open.
        s.shouldClose = [this] {
            ++closeRequests;
            return allowClose;
        };
        return s;
    }

    // Handling one event can post further ones, so a single pass may leave work queued. The twenty
    // passes do not wait for time to go by, so work that needs a timer may still be open
    // afterwards.
    static void settle() {
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
    }
};

// Searches depth first along childItems(), the visual tree, testing an item before its children,
// so the first match in that order wins. A null start gives null back through the first return.
QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (!from || from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

// Null means there is no quick widget, its view has no root object, or no item has that name.
// Callers assert on the result before they use it.
QQuickItem* findItem(MainWindowWidget& widget, const char* name) {
    auto* view = widget.findChild<QQuickWidget*>();
    if (!view || !view->rootObject()) return nullptr;
    return findItem(view->rootObject(), QString::fromLatin1(name));
}

TEST_F(MainWindowTest, ViewShowsStatusAndPreview) {
    QtMainWindow window(spec(), defaults);
    window.show();
    settle();
    EXPECT_EQ(window.widget().windowTitle(), QStringLiteral("Snoozle"));
    auto* status = findItem(window.widget(), "statusTitle");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("Effect off"));
    model.setStatusKind(InterfaceStatusKind::permission);
    // No settle() comes between the change and this check, so the text has to follow the model
    // within the setter call.
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("Allow screen recording"));
    auto* hero = findItem(window.widget(), "heroStage");
    ASSERT_NE(hero, nullptr);

    // A frame of the preview reaches the hero stage.
    QImage picture(64, 40, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    preview.setPreviewPicture(picture);
    preview.resume(0);
    settle();
    const QImage shown = window.widget().findChild<QQuickWidget*>()->grabFramebuffer();
    ASSERT_FALSE(shown.isNull());
    // The point lies three quarters across the stage and half way down: on a stage 800 wide and
    // 400 high it is (600, 200) from the corner. mapToScene() turns it into scene coordinates,
    // which match the grabbed image's pixels at a device pixel ratio of 1.
    const QPointF centre = hero->mapToScene(QPointF(hero->width() * 0.75, hero->height() / 2));
    // The picture is one solid colour, so scaling it to the stage leaves the sampled pixel
    // unchanged and an exact comparison works.
    EXPECT_EQ(QColor(shown.pixel(centre.toPoint())), QColor(10, 200, 30));

    // The title follows the sample player.
    model.setPlayback(SamplePlayback(EffectMode(FoldStyle::Case::duo)));
    settle();
    EXPECT_EQ(window.widget().windowTitle(), QString());
}

TEST_F(MainWindowTest, CloseButtonOnlyAsks) {
    QtMainWindow window(spec(), defaults);
    window.show();
    settle();
    // QWidget::close() returns whether the close event was accepted. With allowClose false the
    // window asks once, refuses the event and stays visible.
    EXPECT_FALSE(window.widget().close());
    EXPECT_EQ(closeRequests, 1);
    EXPECT_TRUE(window.isVisible());
    allowClose = true;
    EXPECT_TRUE(window.widget().close());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowTest, FrameIsKeptAcrossWindows) {
    QRect kept;
    {
        // The inner scope destroys the first window before the second is made, so the second can
        // only get its frame from the defaults.
        QtMainWindow window(spec(), defaults);
        window.show();
        settle();
        EXPECT_GE(window.widget().width(), 1000);
        EXPECT_GE(window.widget().height(), 700);
        // 1100 x 720 is above the 1000 x 700 minimum, so the size is not clamped and differs from
        // the minimum the second window might fall back to.
        window.widget().setGeometry(40, 60, 1100, 720);
        settle();
        window.widget().saveFrame();
        // Read back instead of reusing the literals, because the window system may place the
        // window elsewhere than asked.
        kept = window.widget().geometry();
        EXPECT_NE(window.windowNumber(), 0u);
    }
    // Tells a frame that was never written apart from one that was written but not restored.
    ASSERT_TRUE(defaults.string(MainWindowWidget::frameKey).has_value());
    QtMainWindow again(spec(), defaults);
    again.show();
    settle();
    EXPECT_EQ(again.widget().geometry().size(), kept.size());
    EXPECT_EQ(again.widget().geometry().topLeft(), kept.topLeft());
}

TEST_F(MainWindowTest, MinimumSize) {
    QtMainWindow window(spec(), defaults);
    // The window is never shown here, so the minimum size and the title must already be set by the
    // constructor.
    EXPECT_EQ(window.widget().minimumSize(), QSize(1000, 700));
    EXPECT_EQ(window.widget().windowTitle(), QStringLiteral("Snoozle"));
}

// The first frame and the minimum on screens of several sizes: the whole window with its decoration
// lies on the available area, at the preferred size where there is room.
TEST(MainWindowFrameRuleTest, FirstFrameFitsTheScreen) {
    using Rule = MainWindowFrameRule;
    const QMargins decoration = Rule::typicalDecoration;
    struct Case {
        const char* name;
        QRect available;
        // The smaller of 1280 x 900 and the available area less the decoration, which takes 8
        // across and 40 down in these rows. On 1440 x 900 that gives 1280 x 860.
        QSize first;
        // 1000 x 700, cut down by the same rule where the screen is too small: 800 x 600 leaves
        // 792 x 560.
        QSize minimum;
    };
    const Case cases[] = {
        {"1920x1080 with a panel", {0, 0, 1920, 1048}, {1280, 900}, {1000, 700}},
        {"1440x900", {0, 0, 1440, 900}, {1280, 860}, {1000, 700}},
        {"1280x800", {0, 0, 1280, 800}, {1272, 760}, {1000, 700}},
        {"1366x768 under a top panel", {0, 28, 1366, 740}, {1280, 700}, {1000, 700}},
        {"1024x600", {0, 0, 1024, 600}, {1016, 560}, {1000, 560}},
        {"800x600", {0, 0, 800, 600}, {792, 560}, {792, 560}},
        {"1280x800 right of a larger monitor", {2560, 0, 1280, 800}, {1272, 760}, {1000, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect first = Rule::first(c.available, decoration);
        EXPECT_EQ(first.size(), c.first);
        EXPECT_EQ(Rule::minimum(c.available, decoration), c.minimum);
        EXPECT_TRUE(c.available.contains(first.marginsAdded(decoration)));
        // QRect::center() works in whole pixels, so two centred rectangles may differ by one.
        EXPECT_LE(std::abs(first.marginsAdded(decoration).center().x() - c.available.center().x()), 1) << "centred";
    }
}

// A frame kept from another screen is moved and shrunk onto this one; one that fits stays.
TEST(MainWindowFrameRuleTest, KeptFramesAreMovedAndShrunkOntoTheScreen) {
    using Rule = MainWindowFrameRule;
    const QMargins decoration = Rule::typicalDecoration;
    const QRect laptop(0, 0, 1280, 800);
    struct Case {
        const char* name;
        QRect kept;
        QMargins placed;  // the decoration the window has now
        QRect expected;
    };
    const Case cases[] = {
        {"fits", {40, 60, 1100, 720}, decoration, {40, 60, 1100, 720}},
        {"taller than the screen", {200, 150, 1280, 900}, decoration, {4, 36, 1272, 760}},
        {"on a monitor no longer there", {3000, 200, 1200, 700}, decoration, {76, 96, 1200, 700}},
        {"above and left of the screen", {-500, -300, 1100, 720}, decoration, {4, 36, 1100, 720}},
        {"smaller than the minimum", {100, 100, 600, 400}, decoration, {100, 96, 1000, 700}},
        {"not framed yet, near the top", {70, 30, 1050, 740}, {}, {70, 30, 1050, 740}},
        {"not framed yet, too tall", {0, 0, 1280, 900}, {}, {0, 0, 1272, 760}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The size is settled first, then the position. With the decoration in place, 1200 x 700
        // kept at (3000, 200) moves to x = 1280 - 4 - 1200 = 76 and y = 800 - 4 - 700 = 96. A
        // window with no decoration yet is still shrunk as if it had one, so 1280 x 900 becomes
        // 1272 x 760, but it may stay at the very edge.
        const QRect fitted = Rule::fitted(c.kept, laptop, decoration, c.placed);
        EXPECT_EQ(fitted, c.expected);
        // Uses the margins the window has now, since these decide what lies on the screen at this
        // moment.
        EXPECT_TRUE(laptop.contains(fitted.marginsAdded(c.placed)));
    }
}

}  // namespace
}  // namespace snoozle
