/*
 * Gives QML one object through which to reach the settings rules, and registers the module's
 * types. Motion settings cross the border as maps: motionSettings reads a map into the struct, the
 * rule classes work on that, and motionMap turns the result back. Most other methods only forward,
 * so limits and formats are decided in LidResponse and SliderMaths. The configuration and sharing
 * object are held in the shared instance, which the singleton registration hands to every engine.
 */
#include "ui/settings/SettingsContext.h"

#include <QQmlEngine>

#include "ui/settings/LidDiagram.h"
#include "ui/settings/LidResponse.h"
#include "ui/settings/PosterThumbnail.h"
#include "ui/settings/SliderMaths.h"
#include "ui/settings/Spring.h"

namespace snoozle::ui {

// Both members are replaced before the one signal, so a handler never sees the new configuration
// beside the old sharing object.
void SettingsContext::configure(SettingsPageConfiguration configuration, SharingSettings* sharing) {
    configuration_ = std::move(configuration);
    sharing_ = sharing;
    emit configurationChanged();
}

// Created on first use and deliberately not deleted, so an engine torn down late in the process
// still finds it alive.
SettingsContext& SettingsContext::shared() {
    static SettingsContext* context = new SettingsContext();
    return *context;
}

// A missing key keeps the struct's default, while a present value that does not convert becomes 0
// or false. Nothing is clamped here.
MotionSettings SettingsContext::motionSettings(const QVariantMap& map) {
    MotionSettings s;
    s.startAngle = map.value(QStringLiteral("startAngle"), s.startAngle).toDouble();
    s.sensitivity = map.value(QStringLiteral("sensitivity"), s.sensitivity).toDouble();
    s.holdDuration = map.value(QStringLiteral("holdDuration"), s.holdDuration).toDouble();
    s.earlyPeak = map.value(QStringLiteral("earlyPeak"), s.earlyPeak).toBool();
    return s;
}

// The keys must match those read in motionSettings; a key changed on one side only would silently
// fall back to its default.
QVariantMap SettingsContext::motionMap(const MotionSettings& s) {
    return {{QStringLiteral("startAngle"), s.startAngle},
            {QStringLiteral("sensitivity"), s.sensitivity},
            {QStringLiteral("holdDuration"), s.holdDuration},
            {QStringLiteral("earlyPeak"), s.earlyPeak}};
}

// An unknown field name changes no field, yet the result is still sanitised: a sensitivity of 2
// comes back as 1.5 either way. The early-peak flag cannot be set through here, as a name for it
// takes the last branch.
QVariantMap SettingsContext::withMotionValue(const QVariantMap& current, const QString& field, double value) const {
    const MotionSettings settings = motionSettings(current);
    LidResponse::Field which;
    if (field == QLatin1String("startAngle")) which = LidResponse::Field::startAngle;
    else if (field == QLatin1String("sensitivity")) which = LidResponse::Field::sensitivity;
    else if (field == QLatin1String("holdDuration")) which = LidResponse::Field::holdDuration;
    else return motionMap(LidResponse::sanitized(settings));
    return motionMap(LidResponse::withValue(settings, which, value));
}

QVariantMap SettingsContext::defaultMotionSettings() const { return motionMap(MotionSettings()); }

// An empty map counts as default, since missing keys take the default values.
bool SettingsContext::isDefaultMotion(const QVariantMap& settings) const {
    return LidResponse::isDefault(motionSettings(settings));
}

bool SettingsContext::holdFollowsHinge(const QString& selectedMode) const {
    return LidResponse::holdFollowsHinge(selectedMode);
}

QString SettingsContext::degreesText(double degrees) const { return LidResponse::degreesText(degrees); }
QString SettingsContext::sensitivityText(double value) const { return LidResponse::sensitivityText(value); }
QString SettingsContext::holdText(double seconds) const { return LidResponse::holdText(seconds); }
// No locale is passed, so the digits and percent sign follow the application's default locale.
QString SettingsContext::percentText(double progress) const { return LidResponse::percentText(progress); }

// The settings are used as the map gives them; neither this call nor the simulation clamps them.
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
    // The static's initialiser runs once per process, even with concurrent first calls, so calling
    // this function again registers nothing twice.
    static const bool once = [] {
        qmlRegisterType<LidDiagramItem>("Snoozle.Settings", 1, 0, "LidDiagram");
        qmlRegisterType<SpringValue>("Snoozle.Settings", 1, 0, "SpringValue");
        qmlRegisterType<PosterThumbnail>("Snoozle.Settings", 1, 0, "PosterThumbnail");
        // QML can name the type and use its properties, but an attempt to create one fails with
        // this message.
        qmlRegisterUncreatableType<SharingSettings>("Snoozle.Settings", 1, 0, "SharingSettings",
                                                    QStringLiteral("Given by the application"));
        // Every engine sees the one context.
        qmlRegisterSingletonType<SettingsContext>("Snoozle.Settings", 1, 0, "SettingsContext",
                                                  [](QQmlEngine*, QJSEngine*) -> QObject* {
                                                      SettingsContext* context = &SettingsContext::shared();
                                                      // An engine otherwise owns the object a singleton
                                                      // callback returns and deletes it when it goes. The
                                                      // next engine would then receive a dangling pointer.
                                                      QJSEngine::setObjectOwnership(context, QJSEngine::CppOwnership);
                                                      return context;
                                                  });
        qmlRegisterType(QUrl(QStringLiteral("qrc:/snoozle/settings/SettingsPage.qml")), "Snoozle.Settings", 1, 0,
                        "SettingsPage");
        qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/snoozle/settings/SettingsColorValues.qml")),
                                 "Snoozle.Settings", 1, 0, "SettingsColors");
        // The value only gives the static something to hold.
        return true;
    }();
    (void)once;
}

}  // namespace snoozle::ui
