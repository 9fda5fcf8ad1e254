#pragma once

#include <QImage>
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/AppServices.h"
#include "app/AppUIActions.h"
#include "app/AppUIModel.h"
#include "lid/FoldState.h"
#include "lid/FoldStyle.h"
#include "lid/LidCloseCycle.h"
#include "lid/LidSensor.h"

namespace snoozle {

namespace platform {
class Log;
class UserDefaults;
}

// The application's one controller and composition root: it owns the lid sensor, the fold state,
// the UI state model, the updates, the main window with its preview renderer and, while an effect
// plays, the overlay session. Its operations are split over files by concern:
//   AppController.cpp          construction, start-up, main window, application callbacks
//   AppControllerPreview.cpp   style preview, wallpaper and posters
//   AppControllerEffects.cpp   lid samples and effect switching
//   AppControllerOverlay.cpp   the overlay capture session
//   AppControllerSystem.cpp    permission, login item, sleep/wake and session events
//   AppControllerMenus.cpp     menus, status item and hot keys
//   AppControllerPlayer.cpp    the sample player
//   AppControllerCatalog.cpp   catalog refresh and activation
//   AppControllerUIPreview.cpp the "--ui-" switches of the UI-preview mode
// Main thread only.
class AppController final : public QObject, public AppUIActions {
    Q_OBJECT

public:
    static constexpr int previewWidth = 1280;
    static constexpr int previewHeight = 620;
    static constexpr int windowWidth = 1280;
    static constexpr int windowHeight = 900;
    static constexpr int desktopSampleWidth = 1440;
    static constexpr int desktopSampleHeight = 800;
    static constexpr int posterWidth = 640;

    // The UI-preview mode is only for building screenshots of the window; the application itself
    // never enters it.
    AppController(bool uiPreview, AppServices services, QObject* parent = nullptr);
    ~AppController() override;

    // ---- start-up and main window --------------------------------------------------------
    void applicationDidFinishLaunching();
    // Throws std::runtime_error when the preview renderer or the desktop picture upload fails.
    void buildWindows();
    void showMainWindow();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    // False before start-up finished; then shows the main window.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    // The main window's close button: closes the player, pauses the preview and hides the window.
    bool windowShouldClose();

    // ---- preview, wallpaper and posters --------------------------------------------------
    void updateStylePreview(bool reveal);
    void refreshWallpaper();
    void applyWallpaper(const QImage& image, std::optional<std::filesystem::path> url);
    void renderPosters(std::optional<QImage> desktop);
    // The desktop picture (or the fallback picture) aspect-filled into 1440 x 800.
    static QImage sampleDesktop(const std::optional<std::filesystem::path>& wallpaperURL);
    // The application's fallback desktop picture; never null.
    static QImage fallbackWallpaper();

    // ---- lid samples and effect switching ------------------------------------------------
    void sensorChanged(std::optional<double> angle);
    void setEnabled(bool on, bool remember);

    // ---- other concerns --------------------------------------------------------------------
    void buildMenu();
    void updateStatus();
    void installHotKeys();
    void configureLaunchAtLogin();
    void refreshSystemState();
    void refreshCatalog();
    void stopCapture();
    void stopWakeOpening();
    void stopDemo();
    void willSleep();
    void didWake();
    void sessionResignedActive();
    void sessionBecameActive();
    void displayChanged();

    // ---- AppUIActions --------------------------------------------------------------------
    void showTab(AppTab tab) override;
    void setEnabled(bool on) override { setEnabled(on, true); }
    void setEffectMode(const EffectMode& mode) override;
    void setCategory(EffectCategory category) override;
    void toggleFavorite(const EffectMode& mode) override;
    void pickRandomEffect() override;
    void setRandomMode(bool on) override;
    void setMotionSettings(const MotionSettings& settings) override;
    void openScreenRecordingSettings() override;
    void setLaunchAtLogin(bool on) override;
    void checkForUpdates() override;
    void openPlayer(const EffectMode& mode) override;
    void closePlayer() override;
    void togglePlayback() override;
    void restartPlayback() override;
    void scrub(double progress, bool ended) override;
    void startSorting() override;
    void selectNumbers(const std::optional<std::vector<std::array<float, 2>>>& stroke) override;
    void fileNumbers(int bin) override;

    // ---- state -----------------------------------------------------------------------------
    AppUIModel& ui() { return *ui_; }
    const AppUIModel& ui() const { return *ui_; }
    bool isUIPreview() const { return isUIPreview_; }
    bool isReady() const { return isReady_; }
    bool launchedAsLoginItem() const { return launchedAsLoginItem_; }
    const FoldStyle& style() const { return style_; }
    const FoldState& state() const { return state_; }
    bool enabled() const { return enabled_; }
    platform::UserDefaults& defaults() { return *defaults_; }
    MainWindow* mainWindow() const { return mainWindow_.get(); }
    PreviewRenderer* preview() const { return preview_.get(); }
    LidSensor& sensor() { return *services_.sensor; }
    const std::optional<std::filesystem::path>& wallpaperURL() const { return wallpaperURL_; }
    const std::optional<QImage>& posterDesktop() const { return posterDesktop_; }
    int posterGeneration() const { return posterGeneration_; }
    const std::optional<std::string>& lastError() const { return lastError_; }

private:
    bool hasArgument(const std::string& argument) const;
    double now() const;
    // The first usable mode of the catalog's modes, in list order.
    std::optional<EffectMode> firstUsableCatalogMode() const;
    void restoreSettings();
    void applyUIPreviewSwitches();
    void cancelWallpaperTask() { ++wallpaperTask_; }

    AppServices services_;
    const platform::Log& logger_;
    std::unique_ptr<platform::UserDefaults> ownDefaults_;  // the UI-preview mode's suite
    platform::UserDefaults* defaults_ = nullptr;
    bool isUIPreview_;
    std::unique_ptr<AppUIModel> ui_;
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<PreviewRenderer> preview_;
    bool isReady_ = false;
    bool launchedAsLoginItem_ = false;
    std::optional<std::string> lastError_;

    // Lid and style.
    FoldState state_;
    LidCloseCycle lidCycle_;
    FoldStyle style_ = FoldStyle::Case::duo;
    std::optional<FoldStyle> randomLidStyle_;
    bool enabled_ = false;
    bool sleeping_ = false;
    bool sessionIsActive_ = true;

    // Preview, wallpaper and posters.
    std::optional<std::filesystem::path> wallpaperURL_;
    std::uint64_t wallpaperTask_ = 0;  // the current screenshot request; bumped to cancel
    std::optional<QImage> posterDesktop_;
    int posterGeneration_ = 0;
};

}  // namespace snoozle
