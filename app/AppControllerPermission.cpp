// Screen-recording permission and launch at login.
#include <exception>
#include <string>

#include "app/AppController.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

namespace snoozle {

namespace {

// Builds that never register themselves at login (they still show the real state).
bool skipsLoginRegistration(const std::string& bundleIdentifier) {
    return bundleIdentifier == "com.grelm.snoozle.sandbox" || bundleIdentifier == "com.grelm.wask1.checkout-test" ||
           bundleIdentifier.starts_with("com.grelm.wask1.designer-review");
}

}  // namespace

void AppController::openScreenRecordingSettings() {
    if (isUIPreview_) return;
    const bool permitted = services_.preflightScreenCapture && services_.preflightScreenCapture();
    if (!permitted) {
        const bool prompted = defaults_->boolValue("screenCapturePrompted");
        const bool granted = requestScreenCapture();
        if (prompted) {
            // Asked before: show why the desktop cannot be captured, near the pointer.
            if (!permissionPanel_ && services_.makePermissionGuide) permissionPanel_ = services_.makePermissionGuide();
            if (permissionPanel_) permissionPanel_->open();
            return;
        }
        if (!granted) return;
    }
    refreshSystemState();
}

void AppController::refreshSystemState() {
    if (isUIPreview_) {
        updateStatus();
        return;
    }
    const bool permitted = services_.preflightScreenCapture && services_.preflightScreenCapture();
    ui_->setScreenCapturePermission(permitted);
    if (permitted) {
        if (!permissionPanel_ && services_.makePermissionGuide) permissionPanel_ = services_.makePermissionGuide();
        if (permissionPanel_) permissionPanel_->close();
    }
    refreshLaunchAtLoginState();
    updateStatus();
}

void AppController::configureLaunchAtLogin() {
    // Without a login-item service (a test or a program that is not the application) nothing is
    // set up at all.
    if (!services_.loginItem) return;
    // A program run from a build tree leaves the first registration to the installed one.
    if (!skipsLoginRegistration(services_.bundleIdentifier) && services_.loginItem->installed() &&
        !defaults_->boolValue("loginItemConfigured")) {
        defaults_->set("loginItemConfigured", true);
        try {
            if (services_.loginItem->status() == LoginItem::Status::notRegistered) services_.loginItem->registerItem();
        } catch (const std::exception& error) {
            logger_.error(std::string("Launch at login registration failed: ") + error.what());
        }
    }
    refreshLaunchAtLoginState();
}

void AppController::refreshLaunchAtLoginState() {
    const auto status = services_.loginItem ? services_.loginItem->status() : LoginItem::Status::notFound;
    bool on = false;
    bool approval = false;
    QString text;
    switch (status) {
    case LoginItem::Status::notRegistered: text = QStringLiteral("Off"); break;
    case LoginItem::Status::enabled:
        on = true;
        text = QStringLiteral("On");
        break;
    case LoginItem::Status::requiresApproval:
        approval = true;
        text = QStringLiteral("Approval required");
        break;
    case LoginItem::Status::notFound: text = QStringLiteral("Unavailable"); break;
    default: text = QStringLiteral("Unknown"); break;
    }
    ui_->setLaunchAtLoginEnabled(on);
    ui_->setLaunchAtLoginNeedsApproval(approval);
    ui_->setLaunchAtLoginStatus(text);
}

void AppController::setLaunchAtLogin(bool on) {
    if (isUIPreview_) {
        ui_->setLaunchAtLoginEnabled(on);
        ui_->setLaunchAtLoginStatus(on ? QStringLiteral("On") : QStringLiteral("Off"));
        return;
    }
    defaults_->set("loginItemConfigured", true);
    if (services_.loginItem) {
        try {
            const auto status = services_.loginItem->status();
            if (on) {
                // An autostart entry needs no approval: there is no settings pane to open.
                if (status != LoginItem::Status::enabled && status != LoginItem::Status::requiresApproval) {
                    services_.loginItem->registerItem();
                }
            } else if (status == LoginItem::Status::enabled) {
                services_.loginItem->unregisterItem();
            }
        } catch (const std::exception& error) {
            if (services_.windows) services_.windows->showAlert("Snoozle", error.what());
        }
    }
    refreshLaunchAtLoginState();
}

}  // namespace snoozle
