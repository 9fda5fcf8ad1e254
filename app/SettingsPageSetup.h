#pragma once

#include <functional>

namespace snoozle {

// Gives the settings page what it reads besides the model and the controller's operations: the
// build's facts and the sharing choices wired to the crash reporter. Before the page is loaded.
void installSettingsPage();

// What the usage-statistics switch calls after it stored the choice (the uploader's setEnabled).
void setUsageStatsSwitch(std::function<void(bool on)> changed);

}  // namespace snoozle
