#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>

namespace snoozle::ui {

// What the settings page reads of the build and the command line; fixed for the process.
struct SettingsPageFacts {
    bool crashReportsConfigured = false;           // the build names a crash-report endpoint
    std::string bundleIdentifier;                  // "" when none
    std::set<std::string> updatableBundles;        // the release identifiers
    std::optional<std::string> shortVersion;       // "CFBundleShortVersionString" when a string
    std::vector<std::string> arguments;            // the command line
};

// Which optional parts the page shows.
struct SettingsPageConfiguration {
    bool showsCrashReports = false;
    bool showsUpdates = false;
    QString versionText;      // "Snoozle 1.2"; "Snoozle " without a version
    bool opensAtEnd = false;  // "--ui-settings-end": scrolled to the end when shown

    static SettingsPageConfiguration from(const SettingsPageFacts& facts);
};

}  // namespace snoozle::ui
