// The screen-recording permission flow and the login item as the controller drives them.
#include <gtest/gtest.h>

#include "app/AppController.h"
#include "app/AutostartLoginItem.h"
#include "tests/app/AppControllerFakes.h"

namespace snoozle {
namespace {

using test::ControllerHarness;
using Status = LoginItem::Status;

// ---- permission ------------------------------------------------------------------------------

TEST(PermissionTest, FirstPressPromptsThenTheGuideOpens) {
    // Permission stays denied throughout. The first press only stores the prompted flag, and that
    // flag sends the later presses to the guide.
    ControllerHarness h;
    h.permission = false;
    auto& controller = h.launch();

    controller.openScreenRecordingSettings();
    EXPECT_EQ(h.defaults.boolValue("screenCapturePrompted"), true);
    EXPECT_EQ(h.guide.made, 0);
    EXPECT_EQ(h.guide.opens, 0);

    controller.openScreenRecordingSettings();
    controller.openScreenRecordingSettings();
    // One guide serves both presses: it is made on the first and opened again on the second.
    EXPECT_EQ(h.guide.made, 1);  // made once, kept
    EXPECT_EQ(h.guide.opens, 2);
    EXPECT_EQ(h.defaults.boolValue("screenCapturePrompted"), true);
    EXPECT_FALSE(controller.ui().hasScreenCapturePermission());
}

TEST(PermissionTest, PressAfterGrantShowsNothingAndRefreshes) {
    // Permission is granted between launch and the press, so the press itself has to read it
    // again; the state from the earlier refresh is out of date by then.
    ControllerHarness h;
    h.permission = false;
    auto& controller = h.launch();
    controller.refreshSystemState();
    EXPECT_EQ(controller.ui().statusKind(), InterfaceStatusKind::permission);

    h.permission = true;
    controller.openScreenRecordingSettings();
    // Asking for the stored object tells a flag that was never written from one stored as false.
    EXPECT_FALSE(h.defaults.object("screenCapturePrompted").has_value());  // no prompt asked
    EXPECT_EQ(h.guide.opens, 0);
    EXPECT_TRUE(controller.ui().hasScreenCapturePermission());
    EXPECT_EQ(controller.ui().statusKind(), InterfaceStatusKind::normal);
    EXPECT_EQ(controller.ui().statusText(), "Paused. Screen capture is off. Preview works without permission.");
}

TEST(PermissionTest, GrantedRefreshClosesTheGuide) {
    ControllerHarness h;
    h.permission = false;
    // With the flag already stored, the first press goes straight to the guide.
    h.defaults.set("screenCapturePrompted", true);
    auto& controller = h.launch();
    controller.openScreenRecordingSettings();
    EXPECT_EQ(h.guide.opens, 1);

    controller.refreshSystemState();
    EXPECT_EQ(h.guide.closes, 0);  // still not granted
    h.permission = true;
    // Returning to the program reads the permission again, and this closes the guide without
    // another press.
    controller.applicationDidBecomeActive();
    EXPECT_EQ(h.guide.closes, 1);
    EXPECT_TRUE(controller.ui().hasScreenCapturePermission());
}

TEST(PermissionTest, UIPreviewAsksNothing) {
    ControllerHarness h;
    h.permission = false;
    auto& controller = h.launch(true);
    // Two presses are needed here: outside the preview the first would store the flag and the
    // second would open the guide.
    controller.openScreenRecordingSettings();
    controller.openScreenRecordingSettings();
    EXPECT_FALSE(controller.defaults().object("screenCapturePrompted").has_value());
    EXPECT_EQ(h.guide.made, 0);
}

// ---- launch at login -------------------------------------------------------------------------

struct FirstRunCase {
    const char* bundleIdentifier;
    // This one value decides the registration count, the stored flag and the state shown.
    bool registers;
};

// The last row guards against matching too widely: an identifier ending in "designer" registers,
// while "designer-review" does not, with or without a further suffix such as ".7".
TEST(PermissionTest, FirstRunRegistersPerBundleIdentifier) {
    const std::vector<FirstRunCase> cases = {
        {"com.grelm.snoozle", true},
        {"com.grelm.snoozle.dev", true},
        {"com.grelm.snoozle.sandbox", false},
        {"com.grelm.wask1.checkout-test", false},
        {"com.grelm.wask1.designer-review", false},
        {"com.grelm.wask1.designer-review.7", false},
        {"com.grelm.wask1.designer", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.bundleIdentifier);
        // A fresh harness for each row starts the counters and the stored flag anew. The
        // identifier must be set before launch, since launch does the registration.
        ControllerHarness h;
        h.bundleIdentifier = row.bundleIdentifier;
        auto& controller = h.launch();
        EXPECT_EQ(h.loginItem->registrations, row.registers ? 1 : 0);
        EXPECT_EQ(h.defaults.object("loginItemConfigured").has_value(), row.registers);
        // The real state is shown either way.
        EXPECT_EQ(controller.ui().launchAtLoginEnabled(), row.registers);
        EXPECT_EQ(controller.ui().launchAtLoginStatus(), row.registers ? "On" : "Off");
    }
}

// Run from a build tree, the first launch registers nothing and leaves the first registration to the
// installed program; the user may still turn it on.
TEST(PermissionTest, FirstRunOutsideTheInstallLocationRegistersNothing) {
    ControllerHarness h;
    h.loginItem->installedCopy = false;
    auto& controller = h.launch();
    EXPECT_EQ(h.loginItem->registrations, 0);
    // The flag stays unset, and this is what leaves the first registration open for a later
    // launch.
    EXPECT_FALSE(h.defaults.object("loginItemConfigured").has_value());
    EXPECT_EQ(controller.ui().launchAtLoginStatus(), "Off");
    controller.setLaunchAtLogin(true);
    EXPECT_EQ(h.loginItem->registrations, 1);
}

TEST(PermissionTest, FirstRunRegistersOnceAndRespectsTheUsersChoice) {
    ControllerHarness h;
    h.launch();
    EXPECT_EQ(h.loginItem->registrations, 1);
    EXPECT_EQ(h.defaults.boolValue("loginItemConfigured"), true);

    // Switching off leaves the stored flag in place, so the next launch does not take "Off" for a
    // first run.
    h.controller->setLaunchAtLogin(false);
    EXPECT_EQ(h.loginItem->unregistrations, 1);
    EXPECT_EQ(h.loginItem->current, Status::notRegistered);
    EXPECT_EQ(h.controller->ui().launchAtLoginStatus(), "Off");

    // Only the controller is replaced. The stored defaults and the login item live in the harness
    // and carry over to the second launch.
    h.controller.reset();
    auto& again = h.launch();
    EXPECT_EQ(h.loginItem->registrations, 1);  // not registered again
    EXPECT_FALSE(again.ui().launchAtLoginEnabled());
}

TEST(PermissionTest, AlreadyRegisteredIsNotRegisteredAgain) {
    ControllerHarness h;
    // The flag is still stored although nothing was registered, so the first-run step counts as
    // done.
    h.loginItem->current = Status::enabled;
    h.launch();
    EXPECT_EQ(h.loginItem->registrations, 0);
    EXPECT_EQ(h.defaults.boolValue("loginItemConfigured"), true);
}

TEST(PermissionTest, FirstRunFailureIsOnlyLogged) {
    ControllerHarness h;
    h.loginItem->failure = "disk full";
    auto& controller = h.launch();
    // The count includes the failed attempt. The flag is stored as well, so a failure at first run
    // is not tried again at the next launch, and no alert is raised because the user asked for
    // nothing.
    EXPECT_EQ(h.loginItem->registrations, 1);
    EXPECT_TRUE(h.windows->alerts.empty());
    EXPECT_TRUE(controller.isReady());
    EXPECT_EQ(controller.ui().launchAtLoginStatus(), "Off");
    EXPECT_EQ(h.defaults.boolValue("loginItemConfigured"), true);
}

TEST(PermissionTest, NoLoginItemServiceSetsNothingUp) {
    ControllerHarness h;
    // Without a service the first-run step is skipped and the flag stays unset. The status then
    // reads the same as for an item that is not found.
    h.loginItem = nullptr;
    auto& controller = h.launch();
    EXPECT_FALSE(h.defaults.object("loginItemConfigured").has_value());
    controller.refreshLaunchAtLoginState();
    EXPECT_EQ(controller.ui().launchAtLoginStatus(), "Unavailable");
}

struct StatusTextCase {
    Status status;
    bool enabled;
    // Approval is kept apart from enabled: an item waiting for approval shows as off, yet with its
    // own text.
    bool approval;
    const char* text;
};

TEST(PermissionTest, LoginItemStatusTexts) {
    const std::vector<StatusTextCase> cases = {
        {Status::notRegistered, false, false, "Off"},
        {Status::enabled, true, false, "On"},
        {Status::requiresApproval, false, true, "Approval required"},
        {Status::notFound, false, false, "Unavailable"},
        {Status::unknown, false, false, "Unknown"},
    };
    ControllerHarness h;
    // The stored flag keeps launch from registering, so the rows alone decide the status.
    h.defaults.set("loginItemConfigured", true);
    auto& controller = h.launch();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        // The status changes without the controller being told, so each refresh has to ask the
        // item again.
        h.loginItem->current = row.status;
        controller.refreshSystemState();
        EXPECT_EQ(controller.ui().launchAtLoginEnabled(), row.enabled);
        EXPECT_EQ(controller.ui().launchAtLoginNeedsApproval(), row.approval);
        EXPECT_EQ(controller.ui().launchAtLoginStatus(), row.text);
    }
}

struct SwitchCase {
    const char* name;
    Status before;
    bool on;
    // Both counts are calls made to the item, so a row with 0 and 0 means the switch found nothing
    // to do.
    int registrations;
    int unregistrations;
    Status after;
};

TEST(PermissionTest, SwitchingLaunchAtLogin) {
    const std::vector<SwitchCase> cases = {
        {"on from off", Status::notRegistered, true, 1, 0, Status::enabled},
        {"on while on", Status::enabled, true, 0, 0, Status::enabled},
        {"on from not found", Status::notFound, true, 1, 0, Status::enabled},
        {"on while it waits for approval", Status::requiresApproval, true, 0, 0, Status::requiresApproval},
        {"off from on", Status::enabled, false, 0, 1, Status::notRegistered},
        {"off while off", Status::notRegistered, false, 0, 0, Status::notRegistered},
        {"off from unknown", Status::unknown, false, 0, 0, Status::unknown},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ControllerHarness h;
        h.defaults.set("loginItemConfigured", true);
        auto& controller = h.launch();
        // The status is set after launch, behind the controller's back. In "on while on" the
        // controller last saw the item off, and the expected 0 registrations hold only if the
        // switch reads the item's present status.
        h.loginItem->current = row.before;
        controller.setLaunchAtLogin(row.on);
        EXPECT_EQ(h.loginItem->registrations, row.registrations);
        EXPECT_EQ(h.loginItem->unregistrations, row.unregistrations);
        EXPECT_EQ(h.loginItem->current, row.after);
        // Only an enabled item shows as on; after "on while it waits for approval" the switch
        // still shows off.
        EXPECT_EQ(controller.ui().launchAtLoginEnabled(), row.after == Status::enabled);
    }
}

TEST(PermissionTest, UsersFirstChangeEndsTheFirstRunRegistration) {
    ControllerHarness h;
    h.bundleIdentifier = "com.grelm.snoozle.sandbox";  // no first-run registration
    auto& controller = h.launch();
    EXPECT_FALSE(h.defaults.object("loginItemConfigured").has_value());
    // The item is already off, so there is nothing to unregister, but the choice itself is stored
    // and ends the first-run step.
    controller.setLaunchAtLogin(false);
    EXPECT_EQ(h.defaults.boolValue("loginItemConfigured"), true);
}

TEST(PermissionTest, SwitchFailureShowsAnAlertAndTheRealState) {
    ControllerHarness h;
    h.defaults.set("loginItemConfigured", true);
    auto& controller = h.launch();
    // The failure is set after launch, so it can only come from the user's switch. Unlike a
    // failure at first run, this one raises an alert, and the switch falls back to the item's real
    // state.
    h.loginItem->failure = "The autostart entry could not be written.";
    controller.setLaunchAtLogin(true);
    ASSERT_EQ(h.windows->alerts.size(), 1u);
    EXPECT_EQ(h.windows->alerts[0], "The autostart entry could not be written.");
    EXPECT_FALSE(controller.ui().launchAtLoginEnabled());
    EXPECT_EQ(controller.ui().launchAtLoginStatus(), "Off");
}

TEST(PermissionTest, UIPreviewSwitchTouchesOnlyTheModel) {
    ControllerHarness h;
    auto& controller = h.launch(true);
    // The preview shows the requested state as if it had worked, while the login item and the
    // stored flag stay untouched.
    controller.setLaunchAtLogin(true);
    EXPECT_TRUE(controller.ui().launchAtLoginEnabled());
    EXPECT_EQ(controller.ui().launchAtLoginStatus(), "On");
    EXPECT_EQ(h.loginItem->registrations, 0);
    EXPECT_FALSE(controller.defaults().object("loginItemConfigured").has_value());
}

// This uses the real login item and a real file in the harness's folder. The item and the stored
// defaults outlive each controller, so every launch after the first finds what the one before left
// behind.
TEST(PermissionTest, AutostartEntryAcrossLaunches) {
    ControllerHarness h;
    const auto folder = h.folder.path() / "autostart";
    const platform::Autostart autostart("com.grelm.snoozle.dev", "/opt/Snoozle Tools/bin/snoozle", folder);
    const auto file = *autostart.file();
    const auto item = std::make_shared<AutostartLoginItem>(autostart, true);
    // The harness's own login item is dropped, and the launch helper puts the file-backed one in
    // its place.
    h.loginItem = nullptr;
    const auto launch = [&]() -> AppController& {
        // The old controller is destroyed before its successor is built, so a reference returned
        // by an earlier launch is no longer valid.
        h.controller.reset();
        auto services = h.services();
        services.loginItem = item;
        h.controller = std::make_unique<AppController>(false, std::move(services));
        h.controller->applicationDidFinishLaunching();
        return *h.controller;
    };

    // Written on the first run.
    EXPECT_EQ(launch().ui().launchAtLoginStatus(), "On");
    ASSERT_TRUE(std::filesystem::exists(file));
    // The stored flag, not the file, marks the first run as done, so the next launch reads "Off"
    // and leaves the file missing.
    std::filesystem::remove(file);  // even a lost entry is not written again
    EXPECT_EQ(launch().ui().launchAtLoginStatus(), "Off");
    EXPECT_FALSE(std::filesystem::exists(file));

    // The user's switch writes and removes it, and the next launch leaves it off.
    h.controller->setLaunchAtLogin(true);
    // The flag holds back only the first-run step; the user's switch still writes the entry.
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(h.controller->ui().launchAtLoginStatus(), "On");
    h.controller->setLaunchAtLogin(false);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(launch().ui().launchAtLoginStatus(), "Off");
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace snoozle
