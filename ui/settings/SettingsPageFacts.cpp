/*
 * Derives the page's switches by exact matches: a bundle identifier outside the updatable set
 * leaves updates hidden, and one argument must equal the flag in full to open at the end.
 */
#include "ui/settings/SettingsPageFacts.h"

#include <algorithm>

namespace snoozle::ui {

SettingsPageConfiguration SettingsPageConfiguration::from(const SettingsPageFacts& facts) {
    SettingsPageConfiguration c;
    c.showsCrashReports = facts.crashReportsConfigured;
    c.showsUpdates = facts.updatableBundles.contains(facts.bundleIdentifier);
    c.versionText = QStringLiteral("Snoozle ") + QString::fromStdString(facts.shortVersion.value_or(std::string()));
    c.opensAtEnd = std::ranges::find(facts.arguments, std::string("--ui-settings-end")) != facts.arguments.end();
    return c;
}

}  // namespace snoozle::ui
