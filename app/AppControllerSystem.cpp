// Screen-recording permission, launch at login, sleep, wake and session events.
#include "app/AppController.h"

namespace snoozle {

// The login item's registration and status arrive with the settings page.
void AppController::configureLaunchAtLogin() {}
void AppController::setLaunchAtLogin(bool) {}

void AppController::refreshSystemState() {
    ui_->setScreenCapturePermission(services_.preflightScreenCapture && services_.preflightScreenCapture());
}

void AppController::openScreenRecordingSettings() {}

// Sleep, wake, session and display handling arrive with the overlay session.
void AppController::stopWakeOpening() {}
void AppController::stopDemo() {}
void AppController::willSleep() {}
void AppController::didWake() {}
void AppController::sessionResignedActive() {}
void AppController::sessionBecameActive() {}
void AppController::displayChanged() {}

}  // namespace snoozle
