/*
 * Translates calls carrying Qt values into typed calls on the model's actions object. Names are
 * resolved to enum or mode values first, and a name that resolves to nothing drops the call
 * silently. The actions pointer is fetched anew on each call and may be null, in which case the
 * request is ignored. The bridge keeps a reference to the model, so the model must outlive it.
 */
#include "app/UIActionsBridge.h"

#include <array>
#include <optional>
#include <vector>

#include "app/AppUIModel.h"
#include "app/SamplePlayerSetup.h"

namespace snoozle {

namespace {

// Matches exactly, including case, against rawValue(). A tab missing from this list cannot be
// reached by name, so a new AppTab has to be added here.
std::optional<AppTab> tabFromName(const QString& name) {
    for (const AppTab tab : {AppTab::effects, AppTab::settings})
        if (name.toStdString() == rawValue(tab)) return tab;
    return std::nullopt;
}

// The same lookup for categories, with the same need to extend the list when a category is added.
std::optional<EffectCategory> categoryFromName(const QString& name) {
    using enum EffectCategory;
    for (const EffectCategory category : {all, favorites, materials, lightAndMotion, playful})
        if (name.toStdString() == rawValue(category)) return category;
    return std::nullopt;
}

std::optional<EffectMode> modeFromName(const QString& name) { return EffectMode::fromRawValue(name.toStdString()); }

}  // namespace

UIActionsBridge::UIActionsBridge(AppUIModel& model, QObject* parent) : QObject(parent), model_(model) {}

void UIActionsBridge::showTab(const QString& tab) {
    const auto value = tabFromName(tab);
    if (auto* actions = model_.actions(); actions && value) actions->showTab(*value);
}

void UIActionsBridge::setEnabled(bool on) {
    if (auto* actions = model_.actions()) actions->setEnabled(on);
}

void UIActionsBridge::setEffectMode(const QString& mode) {
    const auto value = modeFromName(mode);
    if (auto* actions = model_.actions(); actions && value) actions->setEffectMode(*value);
}

void UIActionsBridge::setCategory(const QString& category) {
    const auto value = categoryFromName(category);
    if (auto* actions = model_.actions(); actions && value) actions->setCategory(*value);
}

void UIActionsBridge::toggleFavorite(const QString& mode) {
    const auto value = modeFromName(mode);
    if (auto* actions = model_.actions(); actions && value) actions->toggleFavorite(*value);
}

void UIActionsBridge::pickRandomEffect() {
    if (auto* actions = model_.actions()) actions->pickRandomEffect();
}

void UIActionsBridge::setRandomMode(bool on) {
    if (auto* actions = model_.actions()) actions->setRandomMode(on);
}

void UIActionsBridge::setMotionSettings(const QVariantMap& settings) {
    auto* actions = model_.actions();
    if (!actions) return;
    // Starting from the current settings makes the map a partial update: a map with just
    // "sensitivity" keeps the angle, the hold duration and earlyPeak as they are.
    MotionSettings value = model_.motionSettings();
    // Leaves the field untouched when the key is absent or its value's type cannot convert to
    // double.
    const auto number = [&](const char* key, double& field) {
        const auto it = settings.constFind(QLatin1String(key));
        if (it != settings.constEnd() && it->canConvert<double>()) field = it->toDouble();
    };
    number("startAngle", value.startAngle);
    number("sensitivity", value.sensitivity);
    number("holdDuration", value.holdDuration);
    if (const auto it = settings.constFind(QStringLiteral("earlyPeak")); it != settings.constEnd())
        value.earlyPeak = it->toBool();
    actions->setMotionSettings(value);
}

void UIActionsBridge::openScreenRecordingSettings() {
    if (auto* actions = model_.actions()) actions->openScreenRecordingSettings();
}

void UIActionsBridge::setLaunchAtLogin(bool on) {
    if (auto* actions = model_.actions()) actions->setLaunchAtLogin(on);
}

void UIActionsBridge::checkForUpdates() {
    if (auto* actions = model_.actions()) actions->checkForUpdates();
}

void UIActionsBridge::openPlayer(const QString& mode) {
    // Uses playerMode() and not modeFromName(), so the mode of the open playback can be opened
    // again even if the parser no longer knows its name.
    const auto value = playerMode(model_, mode);
    if (auto* actions = model_.actions(); actions && value) actions->openPlayer(*value);
}

void UIActionsBridge::closePlayer() {
    if (auto* actions = model_.actions()) actions->closePlayer();
}

void UIActionsBridge::togglePlayback() {
    if (auto* actions = model_.actions()) actions->togglePlayback();
}

void UIActionsBridge::restartPlayback() {
    if (auto* actions = model_.actions()) actions->restartPlayback();
}

void UIActionsBridge::scrub(double progress, bool ended) {
    if (auto* actions = model_.actions()) actions->scrub(progress, ended);
}

void UIActionsBridge::startSorting() {
    if (auto* actions = model_.actions()) actions->startSorting();
}

void UIActionsBridge::selectNumbers(const QVariant& stroke) {
    auto* actions = model_.actions();
    if (!actions) return;
    // A null or invalid value is passed on as "no stroke", which stays distinct from an empty
    // list: that one reaches the actions as a stroke with zero points.
    if (stroke.isNull() || !stroke.isValid()) {
        actions->selectNumbers(std::nullopt);
        return;
    }
    std::vector<std::array<float, 2>> points;
    for (const QVariant& point : stroke.toList()) {
        const QVariantList xy = point.toList();
        // One malformed point discards the whole stroke: [[0, 0], [1]] sends nothing, as a
        // shortened stroke could select something else than was drawn.
        if (xy.size() != 2) return;
        points.push_back({xy[0].toFloat(), xy[1].toFloat()});
    }
    actions->selectNumbers(points);
}

void UIActionsBridge::fileNumbers(int bin) {
    if (auto* actions = model_.actions()) actions->fileNumbers(bin);
}

}  // namespace snoozle
