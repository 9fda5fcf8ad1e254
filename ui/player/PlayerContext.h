#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace snoozle::ui {

// What the player's QML reaches besides the model and the controller's operations
// ("PlayerContext" in QML): the bar's rules and whether a mode is shown from its recording.
class PlayerContext : public QObject {
    Q_OBJECT

public:
    // True when the model holds a catalog that has no card for the mode's style.
    using RecordedRule = std::function<bool(const QString& rawMode)>;

    explicit PlayerContext(QObject* parent = nullptr) : QObject(parent) {}

    void setRecordedRule(RecordedRule rule) { recorded_ = std::move(rule); }

    Q_INVOKABLE bool isRecorded(const QString& rawMode) const;
    Q_INVOKABLE QString stateText(bool playing, bool scrubbing) const;
    Q_INVOKABLE QString percentText(double progress) const;
    Q_INVOKABLE qint64 seed(const QString& name) const;
    // {titleWidth, scrubberPadding, progressWidth} for the bar's measured width.
    Q_INVOKABLE QVariantMap barLayout(double measuredWidth) const;

    static PlayerContext& shared();

private:
    RecordedRule recorded_;
};

// Makes the player's types known ("Snoozle.Player" 1.0): `PlayerContext::shared()`, the
// waveform, the recorded preview and the player's views. Later calls do nothing.
void registerPlayerTypes();

}  // namespace snoozle::ui
