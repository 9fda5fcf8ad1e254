// Menus, status item and global hot keys.
#include "app/AppController.h"

namespace snoozle {

// The main menu, the Effect menu and the status item arrive with the menus.
void AppController::buildMenu() {}

// The status line rules arrive with the menus.
void AppController::updateStatus() {}

// The on/off shortcut arrives with the hot keys.
void AppController::installHotKeys() {}

void AppController::checkForUpdates() {
    if (services_.updates) services_.updates->checkForUpdates();
    refreshCatalog();
}

}  // namespace snoozle
