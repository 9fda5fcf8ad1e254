#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include "lid/MotionSettings.h"
#include "ui/settings/SettingsPageFacts.h"
#include "ui/settings/SharingSettings.h"

namespace snoozle::ui {

// What the settings page's QML reaches besides the model and the controller's operations
// ("SettingsContext" in QML): the page's fixed configuration, the sharing choices and the card
// rules that live in C++.
class SettingsContext : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showsCrashReports READ showsCrashReports NOTIFY configurationChanged)
    Q_PROPERTY(bool showsUpdates READ showsUpdates NOTIFY configurationChanged)
    Q_PROPERTY(QString versionText READ versionText NOTIFY configurationChanged)
    Q_PROPERTY(bool opensAtEnd READ opensAtEnd NOTIFY configurationChanged)
    Q_PROPERTY(snoozle::ui::SharingSettings* sharing READ sharing NOTIFY configurationChanged)

public:
    explicit SettingsContext(QObject* parent = nullptr) : QObject(parent) {}

    // What the page works from; the application sets it before the page is built.
    void configure(SettingsPageConfiguration configuration, SharingSettings* sharing);

    bool showsCrashReports() const { return configuration_.showsCrashReports; }
    bool showsUpdates() const { return configuration_.showsUpdates; }
    QString versionText() const { return configuration_.versionText; }
    bool opensAtEnd() const { return configuration_.opensAtEnd; }
    SharingSettings* sharing() const { return sharing_; }

    // The settings to send for one slider of the lid response ("startAngle", "sensitivity" or
    // "holdDuration"): `current` with that value, every number sanitised.
    Q_INVOKABLE QVariantMap withMotionValue(const QVariantMap& current, const QString& field, double value) const;
    Q_INVOKABLE QVariantMap defaultMotionSettings() const;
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
    static QVariantMap motionMap(const MotionSettings& settings);

    // The one context of the process, the "SettingsContext" QML singleton of every engine.
    static SettingsContext& shared();

signals:
    void configurationChanged();

private:
    SettingsPageConfiguration configuration_;
    QPointer<SharingSettings> sharing_;
};

// Makes the settings page's types known ("Snoozle.Settings" 1.0), `SettingsContext::shared()`
// and the page itself ("SettingsPage") among them. Later calls do nothing.
void registerSettingsTypes();

}  // namespace snoozle::ui
