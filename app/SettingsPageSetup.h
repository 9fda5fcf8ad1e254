#pragma once

namespace snoozle {

class AppUIModel;

// Gives the settings page what it reads besides the model: the build's facts, the sharing
// choices wired to the crash reporter, and the controller's operations through `model`.
// Before the page is loaded; the model must outlive the page.
void installSettingsPage(AppUIModel& model);

}  // namespace snoozle
