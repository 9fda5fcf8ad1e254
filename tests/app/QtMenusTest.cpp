// The Qt views of the menus: the mirrored menu bar and tray menu, and the key-down monitor, with
// real key presses (xdotool) on a private X server.
#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QThread>

#include <cstdlib>
#include <functional>

#include "app/AppEnvironment.h"
#include "app/LocalKeyMonitor.h"
#include "app/MenuModel.h"
#include "app/PermissionGuideDialog.h"
#include "app/QtMenus.h"
#include "app/StatusItem.h"
#include "tests/platform/XvfbServer.h"
#include "tests/support/XTestTools.h"

namespace snoozle {
namespace {

// Started before the test main builds its QApplication, so that the key presses of these tests
// reach no other test's windows.
test::XvfbServer privateDisplay(640, 480);



// Counts how often its action runs. The returned function keeps a pointer to this object, so the
// object must stay in place for as long as a menu can call it.
struct Counted {
    int count = 0;
    std::function<void()> action() {
        return [this] { ++count; };
    }
};

TEST(QtMenusTest, MirroredMenuFollowsItsModel) {
    Menu menu(QStringLiteral("Effect"));
    Counted off, preview;
    MenuItem* offItem = menu.addItem(QStringLiteral("Off"), off.action());
    offItem->setCheckable(true);
    offItem->setChecked(true);
    menu.addSeparator();
    MenuItem* previewItem = menu.addItem(QStringLiteral("Preview Effect"), preview.action(), QStringLiteral("Ctrl+R"));

    MirroredMenu view(menu);
    ASSERT_EQ(view.actions().size(), 3);
    EXPECT_EQ(view.title(), "Effect");
    EXPECT_EQ(view.actions()[0]->text(), "Off");
    EXPECT_TRUE(view.actions()[0]->isCheckable());
    EXPECT_TRUE(view.actions()[0]->isChecked());
    EXPECT_TRUE(view.actions()[1]->isSeparator());
    QAction* previewAction = view.actionFor(previewItem);
    ASSERT_NE(previewAction, nullptr);
    EXPECT_EQ(previewAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));

    // Changes reach the action at once.
    previewItem->setEnabled(false);
    EXPECT_FALSE(previewAction->isEnabled());
    // Qt ignores trigger() on a disabled action, so the callback is not reached.
    previewAction->trigger();
    EXPECT_EQ(preview.count, 0);
    previewItem->setEnabled(true);
    previewAction->trigger();
    EXPECT_EQ(preview.count, 1);
    // Qt reads a single ampersand in action text as a mnemonic marker, so the view has to double
    // it.
    previewItem->setTitle(QStringLiteral("Rock & Roll"));
    EXPECT_EQ(previewAction->text(), "Rock && Roll");  // shown as typed, no mnemonic

    // A checkable action shows what its item says, not its own toggle.
    view.actionFor(offItem)->trigger();
    // Triggering a checked, checkable action makes Qt clear its check. The callback only counts
    // and leaves the item checked, so the view must put the check back.
    EXPECT_EQ(off.count, 1);
    EXPECT_TRUE(view.actionFor(offItem)->isChecked());

    // New items rebuild the menu; willOpen runs before it shows.
    menu.insertItem(0, new MenuItem(QStringLiteral("Duo"), nullptr));
    // Inserting at index 0 moves Off, the separator and Preview Effect down one place. Actions are
    // looked up afresh here instead of through pointers taken before the rebuild.
    ASSERT_EQ(view.actions().size(), 4);
    EXPECT_EQ(view.actions()[0]->text(), "Duo");
    int opened = 0;
    menu.willOpen = [&](Menu&) { ++opened; };
    // Emitting the signal by hand takes the place of opening the menu, so no popup has to appear.
    emit view.aboutToShow();
    EXPECT_EQ(opened, 1);
}

TEST(QtMenusTest, StatusItemHoldsTheMenuWithoutATrayHost) {
    Menu menu(QStringLiteral("Snoozle"));
    menu.addItem(QStringLiteral("Open Snoozle…"), nullptr);
    menu.addItem(QStringLiteral("Turn effect on"), nullptr);
    StatusItem item(menu, QStringLiteral("Snoozle"));
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());  // bare Xvfb has no tray host
    EXPECT_EQ(item.icon().contextMenu(), &item.menu());
    EXPECT_FALSE(item.icon().icon().isNull());
    ASSERT_EQ(item.menu().actions().size(), 2);
    EXPECT_EQ(item.menu().actions()[1]->text(), "Turn effect on");
    menu.items()[1]->setTitle(QStringLiteral("Turn effect off"));
    EXPECT_EQ(item.menu().actions()[1]->text(), "Turn effect off");
    EXPECT_EQ(item.menu().actions()[0]->text(), "Open Snoozle…");
    item.setToolTip(QStringLiteral("Snoozle paused"));
    EXPECT_EQ(item.toolTip(), "Snoozle paused");
}

TEST(QtMenusTest, PermissionGuideOpensBesideThePointer) {
    if (!privateDisplay.running()) GTEST_SKIP() << "Xvfb is not available";
    QCursor::setPos(20, 30);
    // The dialog is placed from the pointer position, and moving the pointer goes through the X
    // server, so the new position is awaited before the guide opens.
    ASSERT_TRUE(test::waitFor([] { return QCursor::pos() == QPoint(20, 30); }));
    PermissionGuideDialog guide;
    guide.open();
    QDialog* shown = nullptr;
    // The guide's window is found as the visible top-level dialog. The loop keeps the last match,
    // so another dialog left open could be taken for it.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) shown = dialog;
    }
    ASSERT_NE(shown, nullptr);
    // The dialog's corner lies 16 pixels right of and below the pointer: 20 + 16 = 36 and 30 + 16
    // = 46.
    EXPECT_EQ(shown->pos(), QPoint(36, 46));
    const auto* label = shown->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), PermissionGuideDialog::explanation(platform::screenCaptureBlocker()));
    guide.close();
    // Closing must hide the dialog without deleting it at once, as the pointer is still read here.
    EXPECT_FALSE(shown->isVisible());

    for (const auto blocker : {platform::ScreenCaptureBlocker::wayland, platform::ScreenCaptureBlocker::noDisplay,
                               platform::ScreenCaptureBlocker::noComposite}) {
        EXPECT_FALSE(PermissionGuideDialog::explanation(blocker).isEmpty());
    }
}

// A window with the menu bar, active and focused.
class QtMenusKeysTest : public ::testing::Test {
protected:
    // A skip leaves before any menu or window is set up, and gtest then does not run the test
    // body.
    void SetUp() override {
        if (!privateDisplay.running()) GTEST_SKIP() << "Xvfb is not available";
        if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
        effect_ = new Menu(QStringLiteral("Effect"), &owner_);
        previewItem_ = effect_->addItem(QStringLiteral("Preview Effect"), preview_.action(), QStringLiteral("Ctrl+R"));
        desktopItem_ = effect_->addItem(QStringLiteral("Try on Desktop"), desktop_.action(), QStringLiteral("Ctrl+D"));
        mirrorMenus(*window_.menuBar(), {effect_});
        window_.resize(400, 300);
        window_.show();
        window_.activateWindow();
        // Menu bar shortcuts fire only in the active window, so keys sent before activation would
        // be lost.
        ASSERT_TRUE(test::waitFor([&] { return window_.isActiveWindow(); }));
    }

    // Members are destroyed in reverse order, so the window and its mirrored actions go before
    // owner_, the parent of the menu they reflect.
    QObject owner_;
    QMainWindow window_;
    Menu* effect_ = nullptr;
    MenuItem* previewItem_ = nullptr;
    MenuItem* desktopItem_ = nullptr;
    Counted preview_, desktop_;
};

TEST_F(QtMenusKeysTest, ShortcutsFireOnlyWhileTheirItemIsEnabled) {
    test::pressKeys("ctrl+r");
    ASSERT_TRUE(test::waitFor([&] { return preview_.count == 1; }));

    previewItem_->setEnabled(false);
    // Ctrl+D serves as a marker: the keys arrive in order, so once its count is 1 the earlier
    // Ctrl+R has been dealt with, and a preview count still at 1 shows that it did nothing.
    test::pressKeys("ctrl+r ctrl+d");
    ASSERT_TRUE(test::waitFor([&] { return desktop_.count == 1; }));
    EXPECT_EQ(preview_.count, 1);
}

TEST_F(QtMenusKeysTest, KeyMonitorSeesKeysBeforeShortcuts) {
    int seen = 0;
    bool take = true;
    // Returning true consumes the key, false lets it go on to the shortcuts. The flag is captured
    // by reference, so the installed monitor can be switched later from taking Ctrl+R to merely
    // watching it.
    LocalKeyMonitor monitor([&](const QKeyEvent& event) {
        if (event.key() != Qt::Key_R) return false;
        ++seen;
        return take;
    });
    test::pressKeys("ctrl+r ctrl+d");
    ASSERT_TRUE(test::waitFor([&] { return desktop_.count == 1; }));
    EXPECT_EQ(seen, 1);  // once per press, though Qt delivers it in several steps
    EXPECT_EQ(preview_.count, 0);

    take = false;
    test::pressKeys("ctrl+r");
    ASSERT_TRUE(test::waitFor([&] { return preview_.count == 1; }));
    EXPECT_EQ(seen, 2);
}

// About names the version and build of the information list.
TEST(QtMenusAboutTest, ShowsTheVersionAndBuild) {
    struct Case {
        const char* name;
        nlohmann::json list;
        const char* text;
    };
    // The build goes in parentheses after the version, and the parentheses vanish with it. A
    // version that is still a build placeholder drops the whole version paragraph, and a less-than
    // sign is escaped because the text is HTML.
    const Case cases[] = {
        {"both", {{"CFBundleShortVersionString", "1.4.0"}, {"CFBundleVersion", "212"}},
         "<b>Snoozle</b><p>Version 1.4.0 (212)</p>"},
        {"no build", {{"CFBundleShortVersionString", "1.4.0"}}, "<b>Snoozle</b><p>Version 1.4.0</p>"},
        {"placeholder", {{"CFBundleShortVersionString", "$(MARKETING_VERSION)"}}, "<b>Snoozle</b>"},
        {"markup", {{"CFBundleShortVersionString", "1<2"}}, "<b>Snoozle</b><p>Version 1&lt;2</p>"},
    };
    for (const Case& c : cases) EXPECT_EQ(QtMenuSystem::aboutText(c.list).toStdString(), c.text) << c.name;
    EXPECT_TRUE(QtMenuSystem::aboutText(AppEnvironment::informationList()).contains(QStringLiteral("Version ")))
        << "the built information list has a version";
}

}  // namespace
}  // namespace snoozle
