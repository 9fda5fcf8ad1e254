#include "ui/settings/SettingsContext.h"

#include <QQmlEngine>

#include "app/AppUIActions.h"
#include "ui/settings/LidDiagram.h"
#include "ui/settings/LidResponse.h"
#include "ui/settings/SliderMaths.h"
#include "ui/settings/Spring.h"

namespace snoozle::ui {

void SettingsContext::configure(SettingsPageConfiguration configuration, Model model, SharingSettings* sharing) {
    configuration_ = std::move(configuration);
    model_ = std::move(model);
    sharing_ = sharing;
    emit configurationChanged();
}

SettingsContext& SettingsContext::shared() {
    static SettingsContext* context = new SettingsContext();
    return *context;
}

AppUIActions* SettingsContext::actions() const { return model_.actions ? model_.actions() : nullptr; }

MotionSettings SettingsContext::motionSettings(const QVariantMap& map) {
    MotionSettings s;
    s.startAngle = map.value(QStringLiteral("startAngle"), s.startAngle).toDouble();
    s.sensitivity = map.value(QStringLiteral("sensitivity"), s.sensitivity).toDouble();
    s.holdDuration = map.value(QStringLiteral("holdDuration"), s.holdDuration).toDouble();
    s.earlyPeak = map.value(QStringLiteral("earlyPeak"), s.earlyPeak).toBool();
    return s;
}

void SettingsContext::setMotionValue(const QString& field, double value) {
    AppUIActions* target = actions();
    if (!target || !model_.motionSettings) return;
    LidResponse::Field which;
    if (field == QLatin1String("startAngle")) which = LidResponse::Field::startAngle;
    else if (field == QLatin1String("sensitivity")) which = LidResponse::Field::sensitivity;
    else if (field == QLatin1String("holdDuration")) which = LidResponse::Field::holdDuration;
    else return;
    target->setMotionSettings(LidResponse::withValue(model_.motionSettings(), which, value));
}

void SettingsContext::setEarlyPeak(bool on) {
    AppUIActions* target = actions();
    if (!target || !model_.motionSettings) return;
    MotionSettings s = model_.motionSettings();
    s.earlyPeak = on;
    target->setMotionSettings(s);
}

void SettingsContext::resetLidResponse() {
    if (AppUIActions* target = actions()) target->setMotionSettings(MotionSettings());
}

void SettingsContext::setRandomMode(bool on) {
    if (AppUIActions* target = actions()) target->setRandomMode(on);
}

void SettingsContext::setLaunchAtLogin(bool on) {
    if (AppUIActions* target = actions()) target->setLaunchAtLogin(on);
}

void SettingsContext::openScreenRecordingSettings() {
    if (AppUIActions* target = actions()) target->openScreenRecordingSettings();
}

void SettingsContext::checkForUpdates() {
    if (AppUIActions* target = actions()) target->checkForUpdates();
}

bool SettingsContext::isDefaultMotion(const QVariantMap& settings) const {
    return LidResponse::isDefault(motionSettings(settings));
}

bool SettingsContext::holdFollowsHinge(const QString& selectedMode) const {
    return LidResponse::holdFollowsHinge(selectedMode);
}

QString SettingsContext::degreesText(double degrees) const { return LidResponse::degreesText(degrees); }
QString SettingsContext::sensitivityText(double value) const { return LidResponse::sensitivityText(value); }
QString SettingsContext::holdText(double seconds) const { return LidResponse::holdText(seconds); }
QString SettingsContext::percentText(double progress) const { return LidResponse::percentText(progress); }

double SettingsContext::simulatedProgress(double testAngle, const QVariantMap& settings) const {
    return LidResponse::simulatedProgress(testAngle, motionSettings(settings));
}

double SettingsContext::sliderFraction(double value, double lower, double upper) const {
    return SliderMaths::fraction(value, lower, upper);
}

double SettingsContext::sliderValueAt(double x, double width, double lower, double upper, double step) const {
    return SliderMaths::valueAt(x, width, lower, upper, step);
}

double SettingsContext::sliderKeyValue(double value, int direction, double lower, double upper, double step) const {
    return SliderMaths::keyValue(value, direction, lower, upper, step);
}

void registerSettingsTypes() {
    static const bool once = [] {
        qmlRegisterType<LidDiagramItem>("Snoozle.Settings", 1, 0, "LidDiagram");
        qmlRegisterType<SpringValue>("Snoozle.Settings", 1, 0, "SpringValue");
        qmlRegisterUncreatableType<SharingSettings>("Snoozle.Settings", 1, 0, "SharingSettings",
                                                    QStringLiteral("Given by the application"));
        // Every engine sees the one context.
        qmlRegisterSingletonType<SettingsContext>("Snoozle.Settings", 1, 0, "SettingsContext",
                                                  [](QQmlEngine*, QJSEngine*) -> QObject* {
                                                      SettingsContext* context = &SettingsContext::shared();
                                                      QJSEngine::setObjectOwnership(context, QJSEngine::CppOwnership);
                                                      return context;
                                                  });
        qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/snoozle/settings/ThemeValues.qml")), "Snoozle.Settings", 1, 0,
                                 "Theme");
        qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/snoozle/settings/SettingsColorValues.qml")),
                                 "Snoozle.Settings", 1, 0, "SettingsColors");
        return true;
    }();
    (void)once;
}

}  // namespace snoozle::ui
