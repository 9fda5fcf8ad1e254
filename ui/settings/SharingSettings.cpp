/*
 * Keeps no copy of either choice: the getters read the defaults store afresh through one lenient
 * reader, and the setters write the store, then signal QML, then call the service. The defaults
 * object is held by reference, so it must outlive this one.
 */
#include "ui/settings/SharingSettings.h"

#include "platform/UserDefaults.h"

namespace snoozle::ui {

SharingSettings::SharingSettings(platform::UserDefaults& defaults, Services services, QObject* parent)
    : QObject(parent), defaults_(defaults), services_(std::move(services)) {}

bool SharingSettings::storedChoice(const platform::UserDefaults& defaults, const char* key) {
    // As the crash reporter reads its key: numbers count as Booleans, anything else as on.
    const auto value = defaults.object(key);
    if (!value) return true;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0.0;
    return true;
}

bool SharingSettings::shareCrashReports() const { return storedChoice(defaults_, crashReportsKey); }

bool SharingSettings::shareUsageStats() const { return storedChoice(defaults_, usageStatsKey); }

void SharingSettings::setShareCrashReports(bool on) {
    // Read before the write, which replaces the old value. An absent key reads as on, so storing
    // true for the first time emits no signal, yet the service is still told.
    const bool before = shareCrashReports();
    defaults_.set(crashReportsKey, on);
    if (before != on) emit shareCrashReportsChanged();
    if (services_.crashReportsChanged) services_.crashReportsChanged(on);
}

void SharingSettings::setShareUsageStats(bool on) {
    const bool before = shareUsageStats();
    defaults_.set(usageStatsKey, on);
    if (before != on) emit shareUsageStatsChanged();
    if (services_.usageStatsChanged) services_.usageStatsChanged(on);
}

}  // namespace snoozle::ui
