// The window root: toolbar with title, tabs and status; the page of the current tab; the sample
// player over the page and what it does to the title, toolbar and pages.
#include <gtest/gtest.h>

#include <QPointer>

#include "tests/ui/window/WindowTestSupport.h"
#include "ui/window/RendererHost.h"
#include "ui/window/Theme.h"

namespace snoozle {
namespace {

using test::pixel;
using ui::Theme;

// Each test gets a fresh window of 1200 x 800 with the main view in it. Tests change the model
// directly and read the view's requests from the harness, so the two directions are checked apart.
struct MainViewTest : ::testing::Test {
    test::WindowHarness window{QSize(1200, 800)};
    QQuickItem* root = nullptr;

    // A fatal failure here keeps the test body from running, so the tests can use root without
    // checking it.
    void SetUp() override {
        root = window.showMainView();
        ASSERT_NE(root, nullptr);
    }
    // Gives the item a Loader has built. Null means either that no such loader was found or that
    // it holds nothing at the moment.
    QQuickItem* page(const char* loader) {
        auto* l = window.item(loader);
        return l ? qvariant_cast<QQuickItem*>(l->property("item")) : nullptr;
    }
    // The player is opened through the model, not by a click; settle follows so that the view has
    // caught up before anything is checked.
    void openPlayer() { window.model.setPlayback(SamplePlayback(EffectMode(FoldStyle::Case::origami), 0, true)); window.settle(); }
    void closePlayer() { window.model.setPlayback(std::nullopt); window.settle(); }
};

TEST_F(MainViewTest, ToolbarShowsTitleTabsAndStatus) {
    auto* title = window.item("windowTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Snoozle"));
    EXPECT_EQ(title->property("font").value<QFont>().pixelSize(), 16);
    EXPECT_EQ(test::accessibleRole(title), QAccessible::Heading);
    EXPECT_EQ(root->property("windowTitle").toString(), QStringLiteral("Snoozle"));

    auto* effects = window.item("tab-effects");
    auto* settings = window.item("tab-settings");
    ASSERT_NE(effects, nullptr);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(test::accessibleName(effects), QStringLiteral("Effects"));
    EXPECT_EQ(test::accessibleName(settings), QStringLiteral("Settings"));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(effects)->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(settings)->state().selected);
    // The tabs sit in the toolbar's centre, 40 apart; the indicator at its trailing edge.
    const double left = effects->mapToScene(QPointF(0, 0)).x();
    const double right = settings->mapToScene(QPointF(settings->width(), 0)).x();
    // The pair is centred as a whole, from the left edge of the first tab to the right edge of the
    // second: half of 1200 is 600.
    EXPECT_NEAR((left + right) / 2, 600, 1.0);
    // The 40 points are the gap between the tabs, measured from the right edge of one to the left
    // edge of the next.
    EXPECT_NEAR(settings->mapToScene(QPointF(0, 0)).x() - (left + effects->width()), 40, 0.5);
    auto* indicator = window.item("statusIndicator");
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_NEAR(indicator->mapToScene(QPointF(indicator->width(), 0)).x(), 1200, 0.5);

    // The selected tab's title in primary with its underline; the other in tertiary, none.
    const QImage shot = window.grab();
    // Samples the middle of the line, one point below its top, in the shot taken above, so both
    // tabs are read from the same frame.
    auto underline = [&](QQuickItem* tab) {
        auto* line = test::WindowHarness::findItem(tab, QStringLiteral("tabUnderline"));
        return pixel(shot, line->mapToScene(QPointF(line->width() / 2, 1)).toPoint());
    };
    EXPECT_EQ(underline(effects), Theme::primary.toQColor());
    // The line item is found in the unselected tab too, but the background shows at its place.
    EXPECT_EQ(underline(settings), Theme::background.toQColor());
}

TEST_F(MainViewTest, TabsAskTheControllerAndPagesFollowTheModel) {
    // A QPointer turns null when its object is destroyed, which is how the tests tell a page that
    // was torn down from one merely hidden.
    QPointer<QQuickItem> effectsPage = page("effectsPageLoader");
    ASSERT_TRUE(effectsPage);
    EXPECT_EQ(page("settingsPageLoader"), nullptr);

    // The click only records a request. The model still says effects, so the page must not change
    // yet.
    window.click(window.item("tab-settings"));
    EXPECT_EQ(window.takeCalls(), std::vector<std::string>{"showTab(settings)"});
    EXPECT_TRUE(effectsPage) << "the page follows the model, not the click";

    // The test plays the controller's part here: the change in the model is what swaps the pages.
    window.model.setTab(AppTab::settings);
    window.settle();
    EXPECT_FALSE(effectsPage);
    ASSERT_NE(page("settingsPageLoader"), nullptr);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(window.item("tab-settings"))->state().selected);

    // The selected tab asks again; the page stays as it is.
    QPointer<QQuickItem> settingsPage = page("settingsPageLoader");
    window.click(window.item("tab-settings"));
    // A single entry, although the same request was made before, shows that taking the calls also
    // empties the list.
    EXPECT_EQ(window.takeCalls(), std::vector<std::string>{"showTab(settings)"});
    // The same pointer means that the page was kept, not built again.
    EXPECT_EQ(page("settingsPageLoader"), settingsPage.data());

    window.click(window.item("tab-effects"));
    EXPECT_EQ(window.takeCalls(), std::vector<std::string>{"showTab(effects)"});
}

TEST_F(MainViewTest, PlayerOverTheEffectsPageKeepsItInertBeneath) {
    QPointer<QQuickItem> effectsPage = page("effectsPageLoader");
    auto* pages = window.item("pageGroup");
    auto* toolbar = window.item("toolbar");
    ASSERT_TRUE(effectsPage && pages && toolbar);

    openPlayer();
    EXPECT_EQ(root->property("windowTitle").toString(), QString());
    EXPECT_FALSE(toolbar->isVisible());
    // The page group is hidden, disabled and transparent but not unloaded, which lets the same
    // page come back after the player closes.
    EXPECT_EQ(pages->opacity(), 0.0);
    EXPECT_FALSE(pages->isEnabled());
    EXPECT_FALSE(pages->isVisible());  // hidden from assistive technologies too
    EXPECT_TRUE(effectsPage) << "the effects page stays built";
    ASSERT_NE(page("playerLoader"), nullptr);
    // Clicks land on the player, never on the tabs beneath.
    window.click(QPoint(600, 26));
    EXPECT_TRUE(window.takeCalls().empty());

    closePlayer();
    EXPECT_EQ(root->property("windowTitle").toString(), QStringLiteral("Snoozle"));
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_EQ(pages->opacity(), 1.0);
    EXPECT_TRUE(pages->isEnabled());
    // The object from before the player opened is back, so whatever state it holds has survived.
    EXPECT_EQ(page("effectsPageLoader"), effectsPage.data());
    EXPECT_EQ(page("playerLoader"), nullptr);
}

TEST_F(MainViewTest, PlayerOverTheSettingsPageRebuildsItOnClose) {
    window.model.setTab(AppTab::settings);
    window.settle();
    QPointer<QQuickItem> before = page("settingsPageLoader");
    ASSERT_TRUE(before);

    openPlayer();
    // Unlike the effects page, the settings page is destroyed while the player is open, and the
    // effects page is not loaded in its place.
    EXPECT_FALSE(before);
    EXPECT_EQ(page("settingsPageLoader"), nullptr);
    EXPECT_EQ(page("effectsPageLoader"), nullptr);

    closePlayer();
    // The old page is gone, so any item here is a new one, built because the model's tab is still
    // settings.
    ASSERT_NE(page("settingsPageLoader"), nullptr);
}

TEST_F(MainViewTest, PreviewMovesBetweenHeroAndPlayer) {
    // Looked up anew on each call, because the hero's host goes away while the player is open and
    // a stored pointer would dangle.
    auto heroHost = [&] { return window.item("heroPreview"); };
    ASSERT_NE(heroHost(), nullptr);
    EXPECT_TRUE(heroHost()->property("holdsPreview").toBool());
    // Exactly one resume so far, at the time 100.
    ASSERT_EQ(window.preview.resumedAt, std::vector<double>{100});

    // Pausing the preview and moving the clock to 120 make the player's resume distinct from the
    // hero's at 100.
    window.preview.paused = true;
    window.now = 120;
    openPlayer();
    EXPECT_EQ(heroHost(), nullptr);
    auto* player = window.item("playerPreview");
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->property("holdsPreview").toBool());
    EXPECT_EQ(window.preview.resumedAt.back(), 120);

    // The player's frame covers the window.
    window.preview.deliver(test::PatternPreview::pattern(QSize(160, 100), QColor(200, 30, 30), QColor(30, 30, 200)));
    // The left half is red and the right half blue, so one sample on each side of x = 600 shows
    // that the frame spans the window and is not mirrored.
    QImage shot = window.grab();
    EXPECT_EQ(pixel(shot, QPoint(300, 400)), QColor(200, 30, 30));
    EXPECT_EQ(pixel(shot, QPoint(900, 400)), QColor(30, 30, 200));

    closePlayer();
    ASSERT_NE(heroHost(), nullptr);
    EXPECT_TRUE(heroHost()->property("holdsPreview").toBool());
    // No new frame is delivered after closing, so the hero has to show the last one. It starts at
    // 64 and is at least 440 high, reaching 504 or lower, so the samples at y = 400 fall inside
    // it.
    shot = window.grab();
    // The hero starts under the 64-point title bar, the preview fills it at the desktop aspect.
    EXPECT_EQ(pixel(shot, QPoint(300, 400)), QColor(200, 30, 30));
    EXPECT_EQ(pixel(shot, QPoint(900, 400)), QColor(30, 30, 200));
    EXPECT_EQ(pixel(shot, QPoint(300, 30)), Theme::background.toQColor());
}

}  // namespace
}  // namespace snoozle
