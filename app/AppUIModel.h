#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/AppUIActions.h"
#include "app/AppUITypes.h"
#include "catalog/CatalogSnapshot.h"
#include "lid/EffectCategory.h"
#include "lid/EffectMode.h"
#include "lid/FoldStyle.h"
#include "lid/MotionSettings.h"

namespace snoozle {

// The observable state through which every view reads the application. The controller writes it;
// each write notifies only when the value really changes. Main thread only.
//
// C++ readers use the typed accessors; QML reads the properties, whose values are plain strings,
// numbers, lists and maps (modes by raw value; none as null).
class AppUIModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasCatalog READ hasCatalog NOTIFY catalogChanged)
    Q_PROPERTY(QVariant installedModes READ installedModesValue NOTIFY installedModesChanged)
    Q_PROPERTY(QString inspected READ inspectedName NOTIFY inspectedChanged)
    Q_PROPERTY(QString effectMode READ effectModeName NOTIFY effectModeChanged)
    Q_PROPERTY(QString selectedMode READ selectedModeName NOTIFY selectedModeChanged)
    Q_PROPERTY(bool isEffectEnabled READ isEffectEnabled NOTIFY isEffectEnabledChanged)
    Q_PROPERTY(bool randomMode READ randomMode NOTIFY randomModeChanged)
    Q_PROPERTY(bool isDemoRunning READ isDemoRunning NOTIFY isDemoRunningChanged)
    Q_PROPERTY(bool hasScreenCapturePermission READ hasScreenCapturePermission NOTIFY hasScreenCapturePermissionChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString statusKind READ statusKindName NOTIFY statusKindChanged)
    Q_PROPERTY(bool launchAtLoginEnabled READ launchAtLoginEnabled NOTIFY launchAtLoginEnabledChanged)
    Q_PROPERTY(bool launchAtLoginNeedsApproval READ launchAtLoginNeedsApproval NOTIFY launchAtLoginNeedsApprovalChanged)
    Q_PROPERTY(QString launchAtLoginStatus READ launchAtLoginStatus NOTIFY launchAtLoginStatusChanged)
    Q_PROPERTY(QVariantMap motionSettings READ motionSettingsValue NOTIFY motionSettingsChanged)
    Q_PROPERTY(double effectProgress READ effectProgress NOTIFY effectProgressChanged)
    Q_PROPERTY(QVariant lidAngle READ lidAngleValue NOTIFY lidAngleChanged)
    Q_PROPERTY(QString tab READ tabName NOTIFY tabChanged)
    Q_PROPERTY(QString category READ categoryName NOTIFY categoryChanged)
    Q_PROPERTY(QStringList favorites READ favoriteNames NOTIFY favoritesChanged)
    Q_PROPERTY(QVariant playback READ playbackValue NOTIFY playbackChanged)
    Q_PROPERTY(QStringList posters READ posterNames NOTIFY postersChanged)
    Q_PROPERTY(double desktopAspect READ desktopAspect NOTIFY desktopAspectChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    // Derived lists, by raw value.
    Q_PROPERTY(QStringList catalogModes READ catalogModeNames NOTIFY catalogModesChanged)
    Q_PROPERTY(QStringList featuredModes READ featuredModeNames NOTIFY catalogModesChanged)
    Q_PROPERTY(QStringList visibleModes READ visibleModeNames NOTIFY visibleModesChanged)

public:
    using ModeSet = std::unordered_set<EffectMode>;
    using Posters = std::unordered_map<EffectMode, QImage>;
    // Returns an index in [0, count); count is at least 1.
    using RandomSource = std::function<std::size_t(std::size_t count)>;

    static constexpr const char* defaultStatusText = "Select an effect to apply it. Frames stay on this computer.";

    // Starts from the given catalog (the process's active catalog, copied by the caller).
    explicit AppUIModel(std::optional<CatalogSnapshot> catalog, QObject* parent = nullptr);

    // Not observed; the controller clears it before it goes away.
    AppUIActions* actions() const { return actions_; }
    void setActions(AppUIActions* actions) { actions_ = actions; }

    const std::optional<CatalogSnapshot>& catalog() const { return catalog_; }
    const std::optional<ModeSet>& installedModes() const { return installedModes_; }
    const std::optional<EffectMode>& inspected() const { return inspected_; }
    const EffectMode& effectMode() const { return effectMode_; }
    const EffectMode& selectedMode() const { return selectedMode_; }
    bool isEffectEnabled() const { return isEffectEnabled_; }
    bool randomMode() const { return randomMode_; }
    bool isDemoRunning() const { return isDemoRunning_; }
    bool hasScreenCapturePermission() const { return hasScreenCapturePermission_; }
    const QString& statusText() const { return statusText_; }
    InterfaceStatusKind statusKind() const { return statusKind_; }
    bool launchAtLoginEnabled() const { return launchAtLoginEnabled_; }
    bool launchAtLoginNeedsApproval() const { return launchAtLoginNeedsApproval_; }
    const QString& launchAtLoginStatus() const { return launchAtLoginStatus_; }
    const MotionSettings& motionSettings() const { return motionSettings_; }
    double effectProgress() const { return effectProgress_; }
    std::optional<double> lidAngle() const { return lidAngle_; }
    AppTab tab() const { return tab_; }
    EffectCategory category() const { return category_; }
    const ModeSet& favorites() const { return favorites_; }
    const std::optional<SamplePlayback>& playback() const { return playback_; }
    const Posters& posters() const { return posters_; }
    double desktopAspect() const { return desktopAspect_; }
    // The desktop's reduced-motion setting.
    bool reduceMotion() const { return reduceMotion_; }

    // Every write of the catalog notifies (snapshots are not compared).
    void setCatalog(std::optional<CatalogSnapshot> catalog);
    void setInstalledModes(std::optional<ModeSet> modes);
    void setInspected(std::optional<EffectMode> mode);
    void setEffectMode(const EffectMode& mode);
    void setSelectedMode(const EffectMode& mode);
    void setEffectEnabled(bool on);
    void setRandomMode(bool on);
    void setDemoRunning(bool on);
    void setScreenCapturePermission(bool granted);
    void setStatusText(const QString& text);
    void setStatusKind(InterfaceStatusKind kind);
    void setLaunchAtLoginEnabled(bool on);
    void setLaunchAtLoginNeedsApproval(bool on);
    void setLaunchAtLoginStatus(const QString& text);
    void setMotionSettings(const MotionSettings& settings);
    void setEffectProgress(double progress);
    void setLidAngle(std::optional<double> angle);
    void setTab(AppTab tab);
    void setCategory(EffectCategory category);
    void setFavorites(ModeSet favorites);
    void setPlayback(std::optional<SamplePlayback> playback);
    // Changes the open player's state in place; notifies whenever a player is open.
    void updatePlayback(const std::function<void(SamplePlayback&)>& change);
    void setPosters(Posters posters);
    void setDesktopAspect(double aspect);
    void setReduceMotion(bool on);

    // The catalog's modes in catalog order (the built-in gallery order without a catalog), limited
    // to the installed modes once those are known.
    std::vector<EffectMode> catalogModes() const;
    // `catalogModes` without "Shade", "Warp" and "Bloom".
    std::vector<EffectMode> featuredModes() const;
    // The gallery's list for the current category.
    std::vector<EffectMode> visibleModes() const;
    std::string displayName(const EffectMode& mode) const;
    // "Off" always; any mode without a catalog; with one, a mode whose style has a card.
    bool isUsable(const EffectMode& mode) const;
    // A random usable style of `modes` other than `excluded`; the first style when only the
    // excluded one is usable; none when no style is usable.
    std::optional<FoldStyle> randomEffect(const FoldStyle& excluded, const std::vector<EffectMode>& modes) const;

    void setRandomSource(RandomSource source) { random_ = std::move(source); }

    // The picture of a poster for QML, or a null image.
    QImage poster(const QString& rawMode) const;
    Q_INVOKABLE QString displayName(const QString& rawMode) const;

signals:
    void catalogChanged();
    void installedModesChanged();
    void inspectedChanged();
    void effectModeChanged();
    void selectedModeChanged();
    void isEffectEnabledChanged();
    void randomModeChanged();
    void isDemoRunningChanged();
    void hasScreenCapturePermissionChanged();
    void statusTextChanged();
    void statusKindChanged();
    void launchAtLoginEnabledChanged();
    void launchAtLoginNeedsApprovalChanged();
    void launchAtLoginStatusChanged();
    void motionSettingsChanged();
    void effectProgressChanged();
    void lidAngleChanged();
    void tabChanged();
    void categoryChanged();
    void favoritesChanged();
    void playbackChanged();
    void postersChanged();
    void desktopAspectChanged();
    void reduceMotionChanged();
    void catalogModesChanged();
    void visibleModesChanged();

private:
    bool hasCatalog() const { return catalog_.has_value(); }
    QVariant installedModesValue() const;
    QString inspectedName() const;
    QString effectModeName() const;
    QString selectedModeName() const;
    QString statusKindName() const;
    QVariantMap motionSettingsValue() const;
    QVariant lidAngleValue() const;
    QString tabName() const;
    QString categoryName() const;
    QStringList favoriteNames() const;
    QVariant playbackValue() const;
    QStringList posterNames() const;
    QStringList catalogModeNames() const;
    QStringList featuredModeNames() const;
    QStringList visibleModeNames() const;

    AppUIActions* actions_ = nullptr;
    std::optional<CatalogSnapshot> catalog_;
    std::optional<ModeSet> installedModes_;
    std::optional<EffectMode> inspected_;
    EffectMode effectMode_ = EffectMode::off();
    EffectMode selectedMode_;
    bool isEffectEnabled_ = false;
    bool randomMode_ = false;
    bool isDemoRunning_ = false;
    bool hasScreenCapturePermission_ = false;
    QString statusText_ = QString::fromUtf8(defaultStatusText);
    InterfaceStatusKind statusKind_ = InterfaceStatusKind::normal;
    bool launchAtLoginEnabled_ = false;
    bool launchAtLoginNeedsApproval_ = false;
    QString launchAtLoginStatus_ = QStringLiteral("Off");
    MotionSettings motionSettings_;
    double effectProgress_ = 0;
    std::optional<double> lidAngle_;
    AppTab tab_ = AppTab::effects;
    EffectCategory category_ = EffectCategory::all;
    ModeSet favorites_;
    std::optional<SamplePlayback> playback_;
    Posters posters_;
    double desktopAspect_ = 1.6;
    bool reduceMotion_ = false;
    RandomSource random_;
};

// Whether two poster dictionaries hold the same keys with equal images.
bool samePosters(const AppUIModel::Posters& a, const AppUIModel::Posters& b);

}  // namespace snoozle
