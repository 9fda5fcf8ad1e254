// Menus, status item and global hot keys.
#include <QKeyEvent>
#include <QPointer>
#include <QSignalBlocker>

#include "app/AppController.h"
#include "app/AppEnvironment.h"
#include "app/LocalKeyMonitor.h"
#include "app/MenuModel.h"

namespace snoozle {

namespace {

// Builds the menus and global keys and keeps their state in step with the model. Menu actions and
// key handlers lead into controller operations, mostly through a weak pointer so that a late call
// finds nothing to run. Model signals and opening a menu both end in updateMenuStates(), which
// sets check marks, enabled states and the pause title. rebuildEffects() replaces the effect items
// and leaves the rest of their menu in place. The titles below also identify items in
// validateMenuItem(), so both uses must share them.
const QString previewEffectTitle = QStringLiteral("Preview Effect");
const QString tryOnDesktopTitle = QStringLiteral("Try on Desktop");

}  // namespace

void AppController::buildMenu() {
    QPointer<AppController> weak(this);
    // Wraps a member function as an action; the weak pointer makes it do nothing once the
    // controller is gone.
    const auto act = [weak](void (AppController::*operation)()) {
        return [weak, operation] {
            if (weak) (weak.data()->*operation)();
        };
    };
    // These actions hold the menu service itself, not the controller, and do nothing when there is
    // none.
    const auto standard = [this](MenuSystem::StandardAction action) {
        return [menus = services_.menus, action] {
            if (menus) menus->perform(action);
        };
    };
    const auto terminate = [windows = services_.windows] {
        if (windows) windows->terminate();
    };

    auto* application = new Menu(QStringLiteral("Snoozle"), this);
    application->willOpen = [weak](Menu& menu) {
        if (weak) weak->menuWillOpen(menu);
    };
    application->addItem(QStringLiteral("About Snoozle"), act(&AppController::showAbout));
    application->addSeparator();
    // The item is left out for bundle identifiers that are not in the list.
    if (AppEnvironment::updatableBundles().contains(services_.bundleIdentifier)) {
        application->addItem(QStringLiteral("Check for Updates…"), act(&AppController::checkForUpdates));
    }
    application->addItem(QStringLiteral("Settings…"), act(&AppController::showSettings), QStringLiteral("Ctrl+,"));
    application->addSeparator();
    // Hiding the other applications and showing them all again has no counterpart on X11.
    application->addItem(QStringLiteral("Hide Snoozle"), standard(MenuSystem::StandardAction::hide),
                         QStringLiteral("Ctrl+H"));
    application->addSeparator();
    application->addItem(QStringLiteral("Quit Snoozle"), terminate, QStringLiteral("Ctrl+Q"));

    auto* edit = new Menu(QStringLiteral("Edit"), this);
    edit->addItem(QStringLiteral("Cut"), standard(MenuSystem::StandardAction::cut), QStringLiteral("Ctrl+X"));
    edit->addItem(QStringLiteral("Copy"), standard(MenuSystem::StandardAction::copy), QStringLiteral("Ctrl+C"));
    edit->addItem(QStringLiteral("Paste"), standard(MenuSystem::StandardAction::paste), QStringLiteral("Ctrl+V"));
    edit->addItem(QStringLiteral("Select All"), standard(MenuSystem::StandardAction::selectAll),
                  QStringLiteral("Ctrl+A"));

    effectMenu_ = new Menu(QStringLiteral("Effect"), this);
    effectMenu_->willOpen = application->willOpen;
    // The separator and two commands go in first; rebuildEffects() then inserts from index 0,
    // which puts the effects above them.
    effectMenu_->addSeparator();
    effectMenu_->addItem(previewEffectTitle, act(&AppController::replayPreview), QStringLiteral("Ctrl+R"));
    effectMenu_->addItem(tryOnDesktopTitle, act(&AppController::tryDesktop), QStringLiteral("Ctrl+D"));
    rebuildEffects(*effectMenu_);

    auto* window = new Menu(QStringLiteral("Window"), this);
    window->addItem(QStringLiteral("Snoozle"), act(&AppController::showMainWindow), QStringLiteral("Ctrl+1"));
    window->addSeparator();
    window->addItem(QStringLiteral("Minimize"), standard(MenuSystem::StandardAction::minimize), QStringLiteral("Ctrl+M"));
    window->addItem(QStringLiteral("Close"), standard(MenuSystem::StandardAction::close), QStringLiteral("Ctrl+W"));
    window->addSeparator();
    window->addItem(QStringLiteral("Bring All to Front"), standard(MenuSystem::StandardAction::bringAllToFront));

    mainMenus_ = {application, edit, effectMenu_, window};

    statusMenu_ = new Menu(QStringLiteral("Snoozle"), this);
    statusMenu_->addItem(QStringLiteral("Open Snoozle…"), act(&AppController::showMainWindow));
    // Kept because setEnabled() and updateMenuStates() retitle this item; the title given here
    // holds until the update further down.
    pauseItem_ = statusMenu_->addItem(QStringLiteral("Turn effect on"), act(&AppController::toggleEnabled));
    statusMenu_->addItem(QStringLiteral("Settings…"), act(&AppController::showSettings));
    statusMenu_->addSeparator();
    statusMenu_->addItem(QStringLiteral("Quit Snoozle"), act(&AppController::quit), QStringLiteral("Ctrl+Q"));

    // Enabled states and check marks follow the model, so a shortcut never acts while its item
    // would be disabled.
    connect(ui_.get(), &AppUIModel::playbackChanged, this, &AppController::updateMenuStates);
    connect(ui_.get(), &AppUIModel::effectModeChanged, this, &AppController::updateMenuStates);
    connect(ui_.get(), &AppUIModel::isDemoRunningChanged, this, &AppController::updateMenuStates);
    connect(ui_.get(), &AppUIModel::isEffectEnabledChanged, this, &AppController::updateMenuStates);
    updateMenuStates();

    if (services_.menus) {
        // Without a main window yet, the status item is still installed.
        if (mainWindow_) services_.menus->installMainMenu(*mainWindow_, mainMenus_);
        services_.menus->installStatusItem(*statusMenu_, "Snoozle");
        services_.menus->setStatusToolTip(enabled_ ? "Snoozle enabled" : "Snoozle paused");
    }
}

void AppController::rebuildEffects(Menu& menu) {
    // The views rebuild once, at the end.
    QSignalBlocker quiet(&menu);
    // Old items go before new ones are inserted, or the menu would hold both.
    for (auto* item : effectMenuItems_) menu.removeItem(item);
    effectMenuItems_.clear();

    // Off comes first; with three catalog modes the new items take indexes 0 to 3 and the
    // separator moves to 4.
    std::vector<EffectMode> modes{EffectMode::off()};
    const auto catalogModes = ui_->catalogModes();
    modes.insert(modes.end(), catalogModes.begin(), catalogModes.end());

    QPointer<AppController> weak(this);
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const QString raw = QString::fromStdString(modes[i].rawValue());
        const QString title = modes[i].foldStyle ? QString::fromStdString(ui_->displayName(modes[i])) : QStringLiteral("Off");
        // The action keeps the raw value, not the index, and looks it up when chosen, so a change
        // in the list's order cannot shift its target.
        auto* item = new MenuItem(title, [weak, raw] {
            if (weak) weak->selectEffectFromMenu(raw);
        });
        item->setRepresentedObject(raw);
        item->setCheckable(true);
        menu.insertItem(i, item);
        effectMenuItems_.push_back(item);
    }
    updateMenuStates();
    // Must come before the emit, since a blocked menu would drop the signal.
    quiet.unblock();
    emit menu.itemsChanged();
}

void AppController::menuWillOpen(Menu&) {
    // Refreshing first lets the states below reflect the system as it is when the menu opens.
    refreshSystemState();
    updateMenuStates();
}

void AppController::updateMenuStates() {
    const QString active = QString::fromStdString(ui_->effectMode().rawValue());
    for (auto* item : effectMenuItems_) {
        // An empty represented object gets no check mark, even if the active raw value were empty
        // too.
        item->setChecked(!item->representedObject().isEmpty() && item->representedObject() == active);
    }
    if (effectMenu_) {
        // Validation covers the effect menu; items elsewhere keep the enabled state they have.
        for (auto* item : effectMenu_->items()) item->setEnabled(validateMenuItem(*item));
    }
    if (pauseItem_) pauseItem_->setTitle(enabled_ ? QStringLiteral("Turn effect off") : QStringLiteral("Turn effect on"));
}

// Preview is refused while a playback exists, and the desktop demo while it runs or while the mode
// is off. Other items, the effects among them, stay enabled.
bool AppController::validateMenuItem(const MenuItem& item) const {
    if (!item.hasAction()) return true;
    if (item.title() == previewEffectTitle) return !ui_->playback().has_value();
    if (item.title() == tryOnDesktopTitle) return ui_->effectMode().foldStyle.has_value() && !ui_->isDemoRunning();
    return true;
}

void AppController::showAbout() {
    if (services_.menus) services_.menus->showAbout();
}

void AppController::showSettings() {
    refreshSystemState();
    showTab(AppTab::settings);
    showMainWindow();
}

void AppController::selectEffectFromMenu(const QString& represented) {
    const auto mode = EffectMode::fromRawValue(represented.toStdString());
    // A raw value that does not parse is ignored; a mode without a style goes on to
    // setEffectMode(), which switches the effect off.
    if (!mode) return;
    setEffectMode(*mode);
}

void AppController::quit() {
    if (services_.windows) services_.windows->terminate();
}

void AppController::checkForUpdates() {
    if (services_.updates) services_.updates->checkForUpdates();
    // Runs even when there is no update service.
    refreshCatalog();
}

// ---- status line -----------------------------------------------------------------------------

void AppController::updateStatus() {
    // An error outranks missing permission, which outranks the normal texts; it stays until
    // setEnabled() clears it.
    if (lastError_) {
        ui_->setStatusKind(InterfaceStatusKind::error);
        ui_->setStatusText(QString::fromStdString(*lastError_));
    } else if (ui_->hasScreenCapturePermission()) {
        ui_->setStatusKind(InterfaceStatusKind::normal);
        // The texts below follow style_, the saved choice, so a random pick for the lid does not
        // change them.
        if (!enabled_) {
            ui_->setStatusText(QStringLiteral("Paused. Screen capture is off. Preview works without permission."));
        } else if (style_.rawValue() == "Curtains V3") {
            ui_->setStatusText(QStringLiteral("Close the lid to draw the curtains. Lift it to open them."));
        } else {
            ui_->setStatusText(QStringLiteral("Ready when you close the lid. Pause to clear your desktop."));
        }
    } else {
        ui_->setStatusKind(InterfaceStatusKind::permission);
        ui_->setStatusText(QStringLiteral("Allow screen recording to use effects on your desktop. You can preview them here."));
    }
    if (services_.menus) services_.menus->setStatusToolTip(enabled_ ? "Snoozle enabled" : "Snoozle paused");
}

// ---- hot keys --------------------------------------------------------------------------------

void AppController::installHotKeys() {
    QPointer<AppController> weak(this);
    // Local keys are installed for the preview too; the global toggle below is skipped there.
    localKeys_ = new LocalKeyMonitor(
        [weak](const QKeyEvent& event) { return weak && weak->handleLocalKey(event); }, this);
    if (isUIPreview_ || !services_.hotKeys) return;
    services_.hotKeys->installToggle([weak] {
        if (!weak) return;
        // The key press is reported as user activity before the toggle acts on it.
        if (weak->services_.systemEvents) weak->services_.systemEvents->userActed();
        weak->toggleEnabled();
    });
    hotKey_ = true;
}

void AppController::registerEscape() {
    // The flag makes a repeated call do nothing and tells unregisterEscape() whether there is a
    // key to give back. streamStarted() takes the key and stopCapture() returns it, so Escape is
    // claimed just while an overlay session is live.
    if (escapeKey_ || !services_.hotKeys) return;
    QPointer<AppController> weak(this);
    services_.hotKeys->registerEscape([weak] {
        if (weak) weak->setEnabled(false, true);
    });
    escapeKey_ = true;
}

void AppController::unregisterEscape() {
    if (!escapeKey_) return;
    if (services_.hotKeys) services_.hotKeys->unregisterEscape();
    escapeKey_ = false;
}

bool AppController::handleLocalKey(const QKeyEvent& event) {
    // The player sees the key first, so an Escape it uses does not switch the effect off.
    if (handlePlayerKey(event)) return true;
    if (enabled_ && hasOverlayWindow() && event.key() == Qt::Key_Escape) {
        setEnabled(false, true);
        return true;
    }
    return false;
}

}  // namespace snoozle
