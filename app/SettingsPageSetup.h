#pragma once

namespace snoozle {

// Gives the settings page what it reads besides the model and the controller's operations: the
// build's facts and the sharing choices wired to the crash reporter. Before the page is loaded.
void installSettingsPage();

}  // namespace snoozle
