#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace snoozle {

class AppUIModel;

// The controller's view operations for QML, by raw values. Each call takes the model's actions
// first and does nothing when the controller is gone; a value that names nothing is ignored.
class UIActionsBridge final : public QObject {
    Q_OBJECT

public:
    explicit UIActionsBridge(AppUIModel& model, QObject* parent = nullptr);

    Q_INVOKABLE void showTab(const QString& tab);
    Q_INVOKABLE void setEnabled(bool on);
    Q_INVOKABLE void setEffectMode(const QString& mode);
    Q_INVOKABLE void setCategory(const QString& category);
    Q_INVOKABLE void toggleFavorite(const QString& mode);
    Q_INVOKABLE void pickRandomEffect();
    Q_INVOKABLE void setRandomMode(bool on);
    // {startAngle, sensitivity, holdDuration, earlyPeak}; missing fields keep the model's values.
    Q_INVOKABLE void setMotionSettings(const QVariantMap& settings);
    Q_INVOKABLE void openScreenRecordingSettings();
    Q_INVOKABLE void setLaunchAtLogin(bool on);
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void openPlayer(const QString& mode);
    Q_INVOKABLE void closePlayer();
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void restartPlayback();
    Q_INVOKABLE void scrub(double progress, bool ended);
    Q_INVOKABLE void startSorting();
    // A list of [x, y] points, or null for no stroke.
    Q_INVOKABLE void selectNumbers(const QVariant& stroke);
    Q_INVOKABLE void fileNumbers(int bin);

private:
    AppUIModel& model_;
};

}  // namespace snoozle
