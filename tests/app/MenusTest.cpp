// The main menu, the Effect menu, the status item and line, and the hot keys as the controller
// drives them.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "app/AppController.h"
#include "app/MenuModel.h"
#include "tests/app/AppControllerFakes.h"
#include "tests/app/AppTestSupport.h"

namespace snoozle {
namespace {

using test::ControllerHarness;
using test::mode;
using test::style;

// "Title [shortcut]" per item, "-" for a separator.
std::vector<std::string> describe(const Menu& menu) {
    std::vector<std::string> lines;
    for (const MenuItem* item : menu.items()) {
        if (item->isSeparator()) {
            lines.push_back("-");
            continue;
        }
        std::string line = item->title().toStdString();
        if (!item->shortcut().isEmpty()) line += " [" + item->shortcut().toStdString() + "]";
        lines.push_back(line);
    }
    return lines;
}

// Returns the first match in menu order; the item still belongs to its menu. An empty shortcut
// would match the first item that has none, so callers pass a real one and check for null.
MenuItem* itemWithShortcut(const std::vector<Menu*>& menus, const QString& shortcut) {
    for (const Menu* menu : menus) {
        for (MenuItem* item : menu->items()) {
            if (item->shortcut() == shortcut) return item;
        }
    }
    return nullptr;
}

// Counts up to the first separator, which in the Effect menu means "Off" plus one item per mode. A
// menu without a separator is counted whole.
std::size_t effectItemCount(const Menu& menu) {
    std::size_t count = 0;
    for (const MenuItem* item : menu.items()) {
        if (item->isSeparator()) break;
        ++count;
    }
    return count;
}

struct BundleCase {
    const char* bundleIdentifier;
    std::vector<std::string> applicationMenu;
};

// Each row launches its own controller, so no menu state carries over. The rows differ only in the
// application menu: the .dev identifier has no "Check for Updates…" and loses the separator that
// would go with it.
TEST(MenusTest, MainMenuTreePerBundleIdentifier) {
    const std::vector<BundleCase> cases = {
        {"com.grelm.snoozle",
         {"About Snoozle", "-", "Check for Updates…", "Settings… [Ctrl+,]", "-", "Hide Snoozle [Ctrl+H]", "-",
          "Quit Snoozle [Ctrl+Q]"}},
        {"com.grelm.snoozle.sandbox",
         {"About Snoozle", "-", "Check for Updates…", "Settings… [Ctrl+,]", "-", "Hide Snoozle [Ctrl+H]", "-",
          "Quit Snoozle [Ctrl+Q]"}},
        {"com.grelm.snoozle.dev",
         {"About Snoozle", "-", "Settings… [Ctrl+,]", "-", "Hide Snoozle [Ctrl+H]", "-", "Quit Snoozle [Ctrl+Q]"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.bundleIdentifier);
        ControllerHarness h;
        h.bundleIdentifier = row.bundleIdentifier;
        // Two installed modes, set before launch(), give the two lines expected between "Off" and
        // the separator of the Effect menu.
        h.installed = AppUIModel::ModeSet{mode("Duo"), mode("Origami")};
        auto& controller = h.launch();

        const auto& menus = controller.mainMenus();
        // Fatal on a mismatch, because the checks below index up to menus[3].
        ASSERT_EQ(menus.size(), 4u);
        // The menu system must have been given the same menu objects the controller keeps, not
        // equal copies; otherwise later changes made by the controller would not reach it.
        EXPECT_EQ(h.menus->mainMenu, menus);
        EXPECT_EQ(menus[0]->title(), "Snoozle");
        EXPECT_EQ(menus[1]->title(), "Edit");
        EXPECT_EQ(menus[2]->title(), "Effect");
        EXPECT_EQ(menus[3]->title(), "Window");
        EXPECT_EQ(describe(*menus[0]), row.applicationMenu);
        EXPECT_EQ(describe(*menus[1]), (std::vector<std::string>{"Cut [Ctrl+X]", "Copy [Ctrl+C]", "Paste [Ctrl+V]",
                                                                 "Select All [Ctrl+A]"}));
        // The titles are taken from the styles themselves, so a renamed style does not break this
        // test.
        const auto duo = FoldStyle(FoldStyle::Case::duo).displayName();
        const auto origami = style("Origami").displayName();
        EXPECT_EQ(describe(*menus[2]),
                  (std::vector<std::string>{"Off", duo, origami, "-", "Preview Effect [Ctrl+R]", "Try on Desktop [Ctrl+D]"}));
        EXPECT_EQ(describe(*menus[3]), (std::vector<std::string>{"Snoozle [Ctrl+1]", "-", "Minimize [Ctrl+M]",
                                                                 "Close [Ctrl+W]", "-", "Bring All to Front"}));

        ASSERT_NE(controller.statusMenu(), nullptr);
        EXPECT_EQ(h.menus->statusMenu, controller.statusMenu());
        EXPECT_EQ(h.menus->accessibilityDescription, "Snoozle");
        EXPECT_EQ(describe(*controller.statusMenu()),
                  (std::vector<std::string>{"Open Snoozle…", "Turn effect on", "Settings…", "-", "Quit Snoozle [Ctrl+Q]"}));
        // The on/off item is the second one in the status menu, and the controller hands out that
        // very object so its title can be changed later.
        EXPECT_EQ(controller.pauseItem(), controller.statusMenu()->items()[1]);
        EXPECT_EQ(h.menus->toolTip, "Snoozle paused");
    }
}

TEST(MenusTest, EffectItemsFollowTheCatalogAndTheActiveMode) {
    ControllerHarness h;
    // Three cards are put in the catalog but only two get an item, since "unknown.card" matches no
    // style. With "Off" that makes the count of three below.
    h.catalog = test::catalogWith({"Origami", "frozen.window.2", "unknown.card"});
    auto& controller = h.launch();
    Menu& menu = *controller.effectMenu();

    // "Off", then the catalog's modes by their card names.
    ASSERT_EQ(effectItemCount(menu), 3u);
    EXPECT_EQ(describe(menu)[0], "Off");
    EXPECT_EQ(describe(menu)[1], "Card Origami");
    EXPECT_EQ(describe(menu)[2], "Card frozen.window.2");
    // The title is the card's name while the represented string is the style's raw name. Selection
    // goes by the latter, as the trigger below shows: the item titled "Card frozen.window.2"
    // selects "Frozen V2".
    EXPECT_EQ(menu.items()[2]->representedObject(), "Frozen V2");
    EXPECT_EQ(controller.effectMenuItems(), (std::vector<MenuItem*>{menu.items()[0], menu.items()[1], menu.items()[2]}));

    // Off is checked while the effect is off; the shown mode once it is on.
    EXPECT_TRUE(menu.items()[0]->isChecked());
    EXPECT_FALSE(menu.items()[1]->isChecked());
    // One trigger both selects the style and switches the effect on, so no separate setEnabled()
    // is needed.
    menu.items()[2]->trigger();
    EXPECT_TRUE(controller.enabled());
    EXPECT_EQ(controller.style().rawValue(), "Frozen V2");
    EXPECT_FALSE(menu.items()[0]->isChecked());
    EXPECT_TRUE(menu.items()[2]->isChecked());

    menu.items()[0]->trigger();
    EXPECT_FALSE(controller.enabled());
    EXPECT_TRUE(menu.items()[0]->isChecked());

    // A rebuild replaces the effect items in place; the fixed items stay below them.
    h.controller->ui().setInstalledModes(AppUIModel::ModeSet{mode("Origami")});
    // Connected after the installed modes were changed, so that only signals from the rebuild
    // itself are counted.
    test::SignalCounter rebuilds(&menu, &Menu::itemsChanged);
    controller.rebuildEffects(menu);
    EXPECT_EQ(rebuilds.count, 1);  // the views rebuild once
    // The items are read from the menu again after the rebuild; pointers taken earlier may belong
    // to items that were replaced.
    EXPECT_EQ(describe(menu), (std::vector<std::string>{"Off", "Card Origami", "-", "Preview Effect [Ctrl+R]",
                                                        "Try on Desktop [Ctrl+D]"}));
    EXPECT_TRUE(menu.items()[0]->isChecked());

    // A represented string that names no style does nothing.
    controller.selectEffectFromMenu(QStringLiteral("No Such Style"));
    EXPECT_FALSE(controller.enabled());
}

TEST(MenusTest, EnabledStatesFollowTheModel) {
    ControllerHarness h;
    auto& controller = h.launch();
    // These pointers are looked up once and then watched through every change below, so the same
    // item objects must be updated in place.
    MenuItem* preview = controller.effectMenu()->find(QStringLiteral("Preview Effect"));
    MenuItem* desktop = controller.effectMenu()->find(QStringLiteral("Try on Desktop"));
    ASSERT_TRUE(preview && desktop);

    // Effect off: no desktop demo to try.
    EXPECT_TRUE(preview->isEnabled());
    EXPECT_FALSE(desktop->isEnabled());

    controller.setEnabled(true, true);
    EXPECT_TRUE(desktop->isEnabled());
    // Try on Desktop needs the effect on and no demo running: it goes off when a demo starts and
    // returns when the demo ends.
    controller.ui().setDemoRunning(true);
    EXPECT_FALSE(desktop->isEnabled());
    controller.ui().setDemoRunning(false);
    EXPECT_TRUE(desktop->isEnabled());

    // The player's state reaches the item at once, not only when a menu opens.
    controller.ui().setPlayback(SamplePlayback(mode("Duo"), 0.25, true));
    EXPECT_FALSE(preview->isEnabled());
    // Validation, which a menu can ask for when it opens, must agree with the state that was
    // already pushed to the item.
    EXPECT_FALSE(controller.validateMenuItem(*preview));
    controller.ui().setPlayback(std::nullopt);
    EXPECT_TRUE(preview->isEnabled());

    // Items of the other menus are always enabled.
    for (const Menu* menu : controller.mainMenus()) {
        // The Effect menu is one of the main menus, so it is left out by pointer: two of its items
        // do get disabled.
        if (menu == controller.effectMenu()) continue;
        for (const MenuItem* item : menu->items()) EXPECT_TRUE(item->isEnabled()) << item->title().toStdString();
    }
}

TEST(MenusTest, PreviewShortcutDoesNothingWhileThePlayerIsOpen) {
    ControllerHarness h;
    auto& controller = h.launch();
    MenuItem* previewShortcut = itemWithShortcut(controller.mainMenus(), QStringLiteral("Ctrl+R"));
    ASSERT_NE(previewShortcut, nullptr);
    EXPECT_EQ(previewShortcut->title(), "Preview Effect");

    // The last argument is false here and true in the test above. Preview Effect is disabled in
    // both, so an open player is enough to block it.
    const SamplePlayback open(mode("Duo"), 0.4, false);
    controller.ui().setPlayback(open);
    // Another mode than the one in the player is inspected, so a new playback of the inspected
    // mode would compare unequal to the open one.
    controller.ui().setInspected(mode("Origami"));
    // trigger() reports false for a disabled item and runs no action, which is the path a pressed
    // shortcut takes too.
    EXPECT_FALSE(previewShortcut->trigger());
    EXPECT_EQ(controller.ui().playback(), open);
}

TEST(MenusTest, ItemActions) {
    ControllerHarness h;
    auto& controller = h.launch();
    auto& menus = controller.mainMenus();

    menus[0]->find(QStringLiteral("About Snoozle"))->trigger();
    EXPECT_EQ(h.menus->abouts, 1);

    // Hidden by hand first, so that a visible window afterwards can only come from the Settings
    // item.
    h.windows->window->visible = false;
    menus[0]->find(QStringLiteral("Settings…"))->trigger();
    EXPECT_EQ(controller.ui().tab(), AppTab::settings);
    EXPECT_TRUE(h.windows->window->visible);

    menus[1]->find(QStringLiteral("Copy"))->trigger();
    menus[3]->find(QStringLiteral("Close"))->trigger();
    menus[0]->find(QStringLiteral("Hide Snoozle"))->trigger();
    // The whole list is compared, so order and number count. It also shows that About and
    // Settings, triggered earlier, do not go through the standard actions.
    EXPECT_EQ(h.menus->performed,
              (std::vector<MenuSystem::StandardAction>{MenuSystem::StandardAction::copy, MenuSystem::StandardAction::close,
                                                       MenuSystem::StandardAction::hide}));

    // The status menu's on/off item switches the effect and names what it will do next.
    MenuItem* pause = controller.pauseItem();
    // The title names the next action, not the current state: once the effect is on it reads "Turn
    // effect off". The new state is also written to the defaults.
    pause->trigger();
    EXPECT_TRUE(controller.enabled());
    EXPECT_EQ(h.defaults.boolValue("followLidEnabled"), true);
    EXPECT_EQ(pause->title(), "Turn effect off");
    pause->trigger();
    EXPECT_FALSE(controller.enabled());
    EXPECT_EQ(pause->title(), "Turn effect on");

    // Both Quit items lead to the same termination call. The fake only counts it, so the
    // controller lives on and the second trigger still works.
    controller.statusMenu()->find(QStringLiteral("Quit Snoozle"))->trigger();
    menus[0]->find(QStringLiteral("Quit Snoozle"))->trigger();
    EXPECT_EQ(h.windows->terminations, 2);
}

TEST(MenusTest, OpeningAMenuRefreshesTheSystemState) {
    ControllerHarness h;
    h.permission = false;
    auto& controller = h.launch();
    EXPECT_FALSE(controller.ui().hasScreenCapturePermission());
    // Changing the fake's answer alone does nothing. The model keeps the last value read until the
    // controller asks again, which the Effect menu causes when it is about to open and the status
    // menu does not.
    h.permission = true;
    controller.statusMenu()->aboutToOpen();  // the status menu has no delegate
    EXPECT_FALSE(controller.ui().hasScreenCapturePermission());
    controller.effectMenu()->aboutToOpen();
    EXPECT_TRUE(controller.ui().hasScreenCapturePermission());
}

// ---- status line -----------------------------------------------------------------------------

struct StatusCase {
    const char* name;
    bool permission;
    bool enabled;
    const char* style;
    InterfaceStatusKind kind;
    const char* text;
    const char* toolTip;
};

// Missing permission outranks the style: without it both styles show the same request. The style
// changes the text only when the effect is permitted and on. No row combines a missing permission
// with the effect switched on.
TEST(MenusTest, StatusTruthTable) {
    const std::vector<StatusCase> cases = {
        {"permitted, off", true, false, "Duo", InterfaceStatusKind::normal,
         "Paused. Screen capture is off. Preview works without permission.", "Snoozle paused"},
        {"permitted, off, curtains", true, false, "Curtains V3", InterfaceStatusKind::normal,
         "Paused. Screen capture is off. Preview works without permission.", "Snoozle paused"},
        {"permitted, on", true, true, "Duo", InterfaceStatusKind::normal,
         "Ready when you close the lid. Pause to clear your desktop.", "Snoozle enabled"},
        {"permitted, on, curtains", true, true, "Curtains V3", InterfaceStatusKind::normal,
         "Close the lid to draw the curtains. Lift it to open them.", "Snoozle enabled"},
        {"not permitted, off", false, false, "Duo", InterfaceStatusKind::permission,
         "Allow screen recording to use effects on your desktop. You can preview them here.", "Snoozle paused"},
        {"not permitted, off, curtains", false, false, "Curtains V3", InterfaceStatusKind::permission,
         "Allow screen recording to use effects on your desktop. You can preview them here.", "Snoozle paused"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ControllerHarness h;
        // Every row launches with permission, so the style and the switch are set under the same
        // conditions. The row's own value is applied afterwards.
        h.permission = true;
        auto& controller = h.launch();
        // "Curtains V3" is only ever selected in code: stored names migrate it to "Curtains".
        controller.changeStyle(std::string_view(row.style) == "Curtains V3" ? FoldStyle(FoldStyle::Case::curtainsV3)
                                                                            : style(row.style));
        // Stops here if the name was migrated to another style, since the texts below would then
        // be checked against the wrong one.
        ASSERT_EQ(controller.style().rawValue(), row.style);
        if (row.enabled) controller.setEnabled(true, false);
        h.permission = row.permission;
        // Reads the permission again and brings the status up to date; without this call the model
        // would still show the value from the launch.
        controller.refreshSystemState();
        EXPECT_EQ(controller.ui().statusKind(), row.kind);
        EXPECT_EQ(controller.ui().statusText().toStdString(), row.text);
        EXPECT_EQ(h.menus->toolTip, row.toolTip);
    }
}

TEST(MenusTest, StatusNotifiesOnlyOnChange) {
    ControllerHarness h;
    auto& controller = h.launch();
    // Brings the status to its final value before the counters are connected, so a late first
    // update is not counted as a change.
    controller.updateStatus();
    test::SignalCounter texts(&controller.ui(), &AppUIModel::statusTextChanged);
    test::SignalCounter kinds(&controller.ui(), &AppUIModel::statusKindChanged);
    controller.updateStatus();
    // Takes the longer path, reading the system state again before it updates the status. With
    // nothing changed, it must be as silent as the direct call.
    controller.refreshSystemState();
    EXPECT_EQ(texts.count, 0);
    EXPECT_EQ(kinds.count, 0);
}

// ---- hot keys --------------------------------------------------------------------------------

TEST(MenusTest, ToggleHotKeySwitchesTheEffect) {
    ControllerHarness h;
    auto& controller = h.launch();
    // Fatal if no handler was registered, because the next line calls it. Calling it stands for a
    // press of the key.
    ASSERT_TRUE(static_cast<bool>(h.hotKeys->toggle));
    h.hotKeys->toggle();
    EXPECT_TRUE(controller.enabled());
    EXPECT_EQ(h.defaults.boolValue("followLidEnabled"), true);
    h.hotKeys->toggle();
    EXPECT_FALSE(controller.enabled());
    EXPECT_EQ(h.defaults.boolValue("followLidEnabled"), false);

    // Without permission the press asks for it and the effect stays off.
    h.permission = false;
    // The effect was just switched off, so this press tries to switch it on. The refusal leaves
    // the stored switch false and records that the user was prompted.
    h.hotKeys->toggle();
    EXPECT_FALSE(controller.enabled());
    EXPECT_EQ(h.defaults.boolValue("screenCapturePrompted"), true);
    EXPECT_EQ(h.defaults.boolValue("followLidEnabled"), false);
}

TEST(MenusTest, EscapeIsRegisteredOnceAndSwitchesTheEffectOff) {
    ControllerHarness h;
    auto& controller = h.launch();
    controller.setEnabled(true, true);
    controller.registerEscape();
    // The second call finds the key registered and does nothing, so the count stays at one.
    controller.registerEscape();
    EXPECT_EQ(h.hotKeys->escapeRegistrations, 1);
    EXPECT_TRUE(controller.isEscapeRegistered());

    h.hotKeys->escape();
    EXPECT_FALSE(controller.enabled());
    EXPECT_EQ(h.defaults.boolValue("followLidEnabled"), false);

    controller.unregisterEscape();
    EXPECT_FALSE(controller.isEscapeRegistered());
    EXPECT_FALSE(static_cast<bool>(h.hotKeys->escape));
    // Registering after unregisterEscape() is a new registration, so the count goes to two. This
    // shows that the guard follows the current state rather than remembering that the key was once
    // registered.
    controller.registerEscape();
    EXPECT_EQ(h.hotKeys->escapeRegistrations, 2);
}

TEST(MenusTest, UIPreviewRegistersNoGlobalHotKey) {
    ControllerHarness h;
    // The true argument launches the controller for a UI preview, which leaves the toggle handler
    // empty.
    h.launch(true);
    EXPECT_FALSE(static_cast<bool>(h.hotKeys->toggle));
}

TEST(MenusTest, EscapeWithoutAnOverlayReachesTheApplication) {
    ControllerHarness h;
    auto& controller = h.launch();
    controller.setEnabled(true, true);

    // The monitor sees the press before its receiver and lets it through.
    struct Receiver : QObject {
        int presses = 0;
        bool event(QEvent* e) override {
            if (e->type() == QEvent::KeyPress) ++presses;
            return QObject::event(e);
        }
    } receiver;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    escape.setTimestamp(1000);
    // sendEvent() runs the application's event filters and the receiver before it returns, so the
    // count can be read at once. It takes no ownership, which is why the event can live on the
    // stack.
    QCoreApplication::sendEvent(&receiver, &escape);
    EXPECT_EQ(receiver.presses, 1);
    // The effect is on but no overlay is open, so the press must not switch it off either.
    EXPECT_TRUE(controller.enabled());
}

}  // namespace
}  // namespace snoozle
