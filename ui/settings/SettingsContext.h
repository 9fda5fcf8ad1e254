#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

#include "lid/MotionSettings.h"
#include "ui/settings/SettingsPageFacts.h"
#include "ui/settings/SharingSettings.h"

namespace snoozle {
class AppUIActions;
}

namespace snoozle::ui {

// What the settings page's QML reaches besides the model ("SettingsContext" in QML): the page's
// fixed configuration, the sharing choices, the controller's operations the page calls (each does
// nothing once the controller is gone) and the card rules that live in C++.
class SettingsContext : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showsCrashReports READ showsCrashReports NOTIFY configurationChanged)
    Q_PROPERTY(bool showsUpdates READ showsUpdates NOTIFY configurationChanged)
    Q_PROPERTY(QString versionText READ versionText NOTIFY configurationChanged)
    Q_PROPERTY(bool opensAtEnd READ opensAtEnd NOTIFY configurationChanged)
    Q_PROPERTY(snoozle::ui::SharingSettings* sharing READ sharing NOTIFY configurationChanged)

public:
    struct Model {
        // The model's weak reference to the controller; null once it is gone.
        std::function<AppUIActions*()> actions;
        // The model's current motion settings.
        std::function<MotionSettings()> motionSettings;
    };

    explicit SettingsContext(QObject* parent = nullptr) : QObject(parent) {}

    // What the page works from; the application sets it once before the page is built.
    void configure(SettingsPageConfiguration configuration, Model model, SharingSettings* sharing);

    bool showsCrashReports() const { return configuration_.showsCrashReports; }
    bool showsUpdates() const { return configuration_.showsUpdates; }
    QString versionText() const { return configuration_.versionText; }
    bool opensAtEnd() const { return configuration_.opensAtEnd; }
    SharingSettings* sharing() const { return sharing_; }

    // The controller's operations.
    // One slider of the lid response: "startAngle", "sensitivity" or "holdDuration"; sanitised,
    // then sent whole.
    Q_INVOKABLE void setMotionValue(const QString& field, double value);
    Q_INVOKABLE void setEarlyPeak(bool on);
    Q_INVOKABLE void resetLidResponse();
    Q_INVOKABLE void setRandomMode(bool on);
    Q_INVOKABLE void setLaunchAtLogin(bool on);
    Q_INVOKABLE void openScreenRecordingSettings();
    Q_INVOKABLE void checkForUpdates();

    // Rules, for bindings.
    Q_INVOKABLE bool isDefaultMotion(const QVariantMap& settings) const;
    Q_INVOKABLE bool holdFollowsHinge(const QString& selectedMode) const;
    Q_INVOKABLE QString degreesText(double degrees) const;
    Q_INVOKABLE QString sensitivityText(double value) const;
    Q_INVOKABLE QString holdText(double seconds) const;
    Q_INVOKABLE QString percentText(double progress) const;
    Q_INVOKABLE double simulatedProgress(double testAngle, const QVariantMap& settings) const;
    Q_INVOKABLE double sliderFraction(double value, double lower, double upper) const;
    Q_INVOKABLE double sliderValueAt(double x, double width, double lower, double upper, double step) const;
    Q_INVOKABLE double sliderKeyValue(double value, int direction, double lower, double upper, double step) const;

    static MotionSettings motionSettings(const QVariantMap& map);

    // The one context of the process, the "SettingsContext" QML singleton.
    static SettingsContext& shared();

signals:
    void configurationChanged();

private:
    AppUIActions* actions() const;

    SettingsPageConfiguration configuration_;
    Model model_;
    QPointer<SharingSettings> sharing_;
};

// Makes the settings page's types known ("Snoozle.Settings" 1.0), `SettingsContext::shared()`
// among them. Before the page is loaded; later calls do nothing.
void registerSettingsTypes();

}  // namespace snoozle::ui
