/*
 * Holds the state the interface shows and tells its readers when it changes. A setter stores the
 * new value first and emits afterwards, so a slot already reads the new state. The mode lists are
 * not stored: they are computed at each read from the catalog, the installed modes, the favorites
 * and the category, so a setter that touches one of these inputs must also emit the signals of the
 * lists built on it. The getters at the end turn the typed state into raw names, lists and maps
 * for QML.
 */
#include "app/AppUIModel.h"

#include <algorithm>
#include <random>

namespace snoozle {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString modeName(const EffectMode& mode) { return QString::fromStdString(mode.rawValue()); }

std::optional<EffectMode> modeFromName(const QString& raw) { return EffectMode::fromRawValue(raw.toStdString()); }

std::size_t systemRandom(std::size_t count) {
    static std::mt19937_64 generator{std::random_device{}()};
    // `count` must be at least 1: for 0 the upper bound would wrap around to the largest size_t.
    // randomEffect() returns before it could pass 0.
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(generator);
}

QStringList names(const std::vector<EffectMode>& modes) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(modes.size()));
    for (const auto& mode : modes) list.append(modeName(mode));
    return list;
}

}  // namespace

std::string_view rawValue(AppTab tab) { return tab == AppTab::settings ? "settings" : "effects"; }

std::string_view rawValue(InterfaceStatusKind kind) {
    switch (kind) {
    case InterfaceStatusKind::permission: return "permission";
    case InterfaceStatusKind::error: return "error";
    case InterfaceStatusKind::normal: break;
    }
    return "normal";
}

bool samePosters(const AppUIModel::Posters& a, const AppUIModel::Posters& b) {
    if (a.size() != b.size()) return false;
    // Keys are unique, so with equal sizes it is enough to look up each key of `a` in `b`. Images
    // that do not share their data are compared by content, which costs time for large pictures.
    for (const auto& [mode, image] : a) {
        const auto it = b.find(mode);
        if (it == b.end() || !(it->second == image)) return false;
    }
    return true;
}

// A style is selected from the start, although the effect mode itself begins as off.
AppUIModel::AppUIModel(std::optional<CatalogSnapshot> catalog, QObject* parent)
    : QObject(parent), catalog_(std::move(catalog)), selectedMode_(FoldStyle(FoldStyle::Case::duo)),
      random_(systemRandom) {}

// ---- writes --------------------------------------------------------------------------------

void AppUIModel::setCatalog(std::optional<CatalogSnapshot> catalog) {
    catalog_ = std::move(catalog);
    emit catalogChanged();
    // This signal also serves the featuredModes property, which has none of its own.
    emit catalogModesChanged();
    emit visibleModesChanged();
}

void AppUIModel::setInstalledModes(std::optional<ModeSet> modes) {
    // None and an empty set are different values: none means no limit, while an empty set removes
    // every mode from the lists.
    if (modes == installedModes_) return;
    installedModes_ = std::move(modes);
    emit installedModesChanged();
    emit catalogModesChanged();
    emit visibleModesChanged();
}

void AppUIModel::setInspected(std::optional<EffectMode> mode) {
    if (mode == inspected_) return;
    inspected_ = std::move(mode);
    emit inspectedChanged();
}

void AppUIModel::setEffectMode(const EffectMode& mode) {
    if (mode == effectMode_) return;
    effectMode_ = mode;
    emit effectModeChanged();
}

void AppUIModel::setSelectedMode(const EffectMode& mode) {
    if (mode == selectedMode_) return;
    selectedMode_ = mode;
    emit selectedModeChanged();
}

// The `return` leaves the calling setter, not just the macro, so nothing that must run for an
// unchanged value may follow it. `value` is evaluated twice and should be a plain variable.
#define SNOOZLE_SET(field, value, signal) \
    do {                                  \
        if ((value) == (field)) return;   \
        (field) = (value);                \
        emit signal();                    \
    } while (false)

void AppUIModel::setEffectEnabled(bool on) { SNOOZLE_SET(isEffectEnabled_, on, isEffectEnabledChanged); }
void AppUIModel::setRandomMode(bool on) { SNOOZLE_SET(randomMode_, on, randomModeChanged); }
void AppUIModel::setDemoRunning(bool on) { SNOOZLE_SET(isDemoRunning_, on, isDemoRunningChanged); }
void AppUIModel::setReduceMotion(bool on) { SNOOZLE_SET(reduceMotion_, on, reduceMotionChanged); }
void AppUIModel::setScreenCapturePermission(bool granted) {
    SNOOZLE_SET(hasScreenCapturePermission_, granted, hasScreenCapturePermissionChanged);
}
void AppUIModel::setStatusText(const QString& text) { SNOOZLE_SET(statusText_, text, statusTextChanged); }
void AppUIModel::setStatusKind(InterfaceStatusKind kind) { SNOOZLE_SET(statusKind_, kind, statusKindChanged); }
void AppUIModel::setLaunchAtLoginEnabled(bool on) { SNOOZLE_SET(launchAtLoginEnabled_, on, launchAtLoginEnabledChanged); }
void AppUIModel::setLaunchAtLoginNeedsApproval(bool on) {
    SNOOZLE_SET(launchAtLoginNeedsApproval_, on, launchAtLoginNeedsApprovalChanged);
}
void AppUIModel::setLaunchAtLoginStatus(const QString& text) {
    SNOOZLE_SET(launchAtLoginStatus_, text, launchAtLoginStatusChanged);
}
// Doubles compare as doubles: a NaN on either side is never equal, so it always notifies.
void AppUIModel::setMotionSettings(const MotionSettings& settings) {
    SNOOZLE_SET(motionSettings_, settings, motionSettingsChanged);
}
void AppUIModel::setEffectProgress(double progress) { SNOOZLE_SET(effectProgress_, progress, effectProgressChanged); }
// Two absent angles are equal, but going from none to 0.0 is a change and notifies.
void AppUIModel::setLidAngle(std::optional<double> angle) { SNOOZLE_SET(lidAngle_, angle, lidAngleChanged); }
void AppUIModel::setTab(AppTab tab) { SNOOZLE_SET(tab_, tab, tabChanged); }
void AppUIModel::setDesktopAspect(double aspect) { SNOOZLE_SET(desktopAspect_, aspect, desktopAspectChanged); }

#undef SNOOZLE_SET

void AppUIModel::setCategory(EffectCategory category) {
    if (category == category_) return;
    category_ = category;
    emit categoryChanged();
    // The category only selects among the catalog's modes, so catalogModesChanged is not needed
    // here.
    emit visibleModesChanged();
}

void AppUIModel::setFavorites(ModeSet favorites) {
    if (favorites == favorites_) return;
    favorites_ = std::move(favorites);
    emit favoritesChanged();
    // Emitted in every category, even though only the favorites list depends on this set.
    emit visibleModesChanged();
}

void AppUIModel::setPlayback(std::optional<SamplePlayback> playback) {
    if (playback == playback_) return;
    playback_ = std::move(playback);
    emit playbackChanged();
}

void AppUIModel::updatePlayback(const std::function<void(SamplePlayback&)>& change) {
    if (!playback_) return;
    // `change` works on the stored object, so it must not call setPlayback(): that could replace
    // or destroy what its reference points to. The result is not compared, so a change that alters
    // nothing still notifies.
    change(*playback_);
    emit playbackChanged();
}

void AppUIModel::setPosters(Posters posters) {
    if (samePosters(posters, posters_)) return;
    posters_ = std::move(posters);
    emit postersChanged();
}

// ---- derived lists -------------------------------------------------------------------------

std::vector<EffectMode> AppUIModel::catalogModes() const {
    std::vector<EffectMode> modes = catalog_ ? catalog_->modes() : EffectMode::galleryOrder();
    if (installedModes_) {
        // Erasing keeps the order: modes A, B, C with C and A installed give A, C.
        std::erase_if(modes, [&](const EffectMode& mode) { return !installedModes_->contains(mode); });
    }
    return modes;
}

std::vector<EffectMode> AppUIModel::featuredModes() const {
    auto modes = catalogModes();
    std::erase_if(modes, [](const EffectMode& mode) {
        const auto raw = mode.rawValue();
        return raw == "Shade" || raw == "Warp" || raw == "Bloom";
    });
    return modes;
}

std::vector<EffectMode> AppUIModel::visibleModes() const {
    switch (category_) {
    case EffectCategory::all: return featuredModes();
    case EffectCategory::favorites: {
        // Starts from catalogModes(), not featuredModes(), so a favorite "Shade" is listed here
        // although the other categories leave it out.
        auto modes = catalogModes();
        std::erase_if(modes, [&](const EffectMode& mode) { return !favorites_.contains(mode); });
        return modes;
    }
    default: {
        auto modes = featuredModes();
        std::erase_if(modes, [&](const EffectMode& mode) { return mode.category() != category_; });
        return modes;
    }
    }
}

std::string AppUIModel::displayName(const EffectMode& mode) const {
    if (!mode.foldStyle) return "Off";
    if (catalog_) {
        // The name on the catalog's card wins; a style without a card falls back to its built-in
        // name.
        if (const auto card = catalog_->card(*mode.foldStyle)) return card->name;
    }
    return mode.foldStyle->displayName();
}

bool AppUIModel::isUsable(const EffectMode& mode) const {
    if (!mode.foldStyle || !catalog_) return true;
    return catalog_->card(*mode.foldStyle).has_value();
}

std::optional<FoldStyle> AppUIModel::randomEffect(const FoldStyle& excluded, const std::vector<EffectMode>& modes) const {
    std::vector<FoldStyle> styles;
    for (const auto& mode : modes) {
        // The style is tested separately because isUsable() also accepts "Off", which has no style
        // to return. A style that occurs twice in `modes` is kept twice and so becomes likelier to
        // be picked.
        if (mode.foldStyle && isUsable(mode)) styles.push_back(*mode.foldStyle);
    }
    if (styles.empty()) return std::nullopt;
    std::vector<FoldStyle> candidates;
    for (const auto& style : styles) {
        if (style.rawValue() != excluded.rawValue()) candidates.push_back(style);
    }
    // `styles` is not empty here, so each entry is the excluded style, and returning it repeats
    // the current effect rather than giving none.
    if (candidates.empty()) return styles.front();
    // An empty source can be set through setRandomSource(), and calling it would throw, hence the
    // fallback.
    const std::size_t pick = random_ ? random_(candidates.size()) : systemRandom(candidates.size());
    // Guards against a source that exceeds its range: index 5 with three candidates picks the last
    // one, index 2.
    return candidates[std::min(pick, candidates.size() - 1)];
}

// ---- QML values ----------------------------------------------------------------------------

QImage AppUIModel::poster(const QString& rawMode) const {
    // An unknown name and a mode without a poster both give a null image, so the caller cannot
    // tell them apart.
    const auto mode = modeFromName(rawMode);
    if (!mode) return {};
    const auto it = posters_.find(*mode);
    return it == posters_.end() ? QImage() : it->second;
}

QString AppUIModel::displayName(const QString& rawMode) const {
    const auto mode = modeFromName(rawMode);
    return mode ? QString::fromStdString(displayName(*mode)) : QString();
}

QVariant AppUIModel::installedModesValue() const {
    // An invalid QVariant means the installed modes are not known yet; an empty list means that
    // none is installed.
    if (!installedModes_) return {};
    QStringList list;
    for (const auto& mode : *installedModes_) list.append(modeName(mode));
    // An unordered set has no dependable order, so sorting gives QML the same list for the same
    // contents.
    list.sort();
    return list;
}

QString AppUIModel::inspectedName() const { return inspected_ ? modeName(*inspected_) : QString(); }
QString AppUIModel::effectModeName() const { return modeName(effectMode_); }
QString AppUIModel::selectedModeName() const { return modeName(selectedMode_); }
QString AppUIModel::statusKindName() const { return qs(rawValue(statusKind_)); }

QVariantMap AppUIModel::motionSettingsValue() const {
    // QML looks these keys up by name, so renaming one breaks its readers without a compile error.
    return {{QStringLiteral("startAngle"), motionSettings_.startAngle},
            {QStringLiteral("sensitivity"), motionSettings_.sensitivity},
            {QStringLiteral("holdDuration"), motionSettings_.holdDuration},
            {QStringLiteral("earlyPeak"), motionSettings_.earlyPeak}};
}

// The absent angle stays distinct from a real angle of 0.
QVariant AppUIModel::lidAngleValue() const { return lidAngle_ ? QVariant(*lidAngle_) : QVariant(); }
QString AppUIModel::tabName() const { return qs(rawValue(tab_)); }
QString AppUIModel::categoryName() const { return qs(rawValue(category_)); }

QStringList AppUIModel::favoriteNames() const {
    QStringList list;
    for (const auto& mode : favorites_) list.append(modeName(mode));
    list.sort();
    return list;
}

QVariant AppUIModel::playbackValue() const {
    if (!playback_) return {};
    return QVariantMap{{QStringLiteral("mode"), modeName(playback_->mode)},
                       {QStringLiteral("progress"), playback_->progress},
                       {QStringLiteral("isPlaying"), playback_->isPlaying},
                       {QStringLiteral("isScrubbing"), playback_->isScrubbing}};
}

// Only the names are listed; the pictures are fetched through poster() by the same names.
// Replacing the picture of a mode leaves this list equal, although postersChanged is still
// emitted.
QStringList AppUIModel::posterNames() const {
    QStringList list;
    for (const auto& [mode, image] : posters_) list.append(modeName(mode));
    list.sort();
    return list;
}

// These three keep the order of the lists they convert and are not sorted, since that order is the
// gallery's.
QStringList AppUIModel::catalogModeNames() const { return names(catalogModes()); }
QStringList AppUIModel::featuredModeNames() const { return names(featuredModes()); }
QStringList AppUIModel::visibleModeNames() const { return names(visibleModes()); }

}  // namespace snoozle
