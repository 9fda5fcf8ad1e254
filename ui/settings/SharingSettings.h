#pragma once

#include <QObject>

#include <functional>

namespace snoozle::platform {
class UserDefaults;
}

namespace snoozle::ui {

// The user's two sharing choices, "shareCrashReports" and "shareUsageStats": on when absent or
// neither a Boolean nor a number. Every write of either key goes through here: the key is stored first, then the
// service concerned is told.
class SharingSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shareCrashReports READ shareCrashReports WRITE setShareCrashReports NOTIFY shareCrashReportsChanged)
    Q_PROPERTY(bool shareUsageStats READ shareUsageStats WRITE setShareUsageStats NOTIFY shareUsageStatsChanged)

public:
    static constexpr const char* crashReportsKey = "shareCrashReports";
    static constexpr const char* usageStatsKey = "shareUsageStats";

    struct Services {
        // After "shareCrashReports" was written: start the reporter (on) or stop it (off).
        std::function<void(bool on)> crashReportsChanged;
        // After "shareUsageStats" was written.
        std::function<void(bool on)> usageStatsChanged;
    };

    SharingSettings(platform::UserDefaults& defaults, Services services, QObject* parent = nullptr);

    bool shareCrashReports() const;
    bool shareUsageStats() const;
    void setShareCrashReports(bool on);
    void setShareUsageStats(bool on);

    // Reading a stored choice the way the services do.
    static bool storedChoice(const platform::UserDefaults& defaults, const char* key);

signals:
    void shareCrashReportsChanged();
    void shareUsageStatsChanged();

private:
    platform::UserDefaults& defaults_;
    Services services_;
};

}  // namespace snoozle::ui
