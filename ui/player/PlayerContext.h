#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "ui/player/RefinementRules.h"

namespace snoozle::ui {

// What the player's QML reaches besides the model and the controller's operations
// ("PlayerContext" in QML): the bar's rules, whether a mode is shown from its recording and the
// number-sorting run it shows.
class PlayerContext : public QObject {
    Q_OBJECT

public:
    // True when the model holds a catalog that has no card for the mode's style.
    using RecordedRule = std::function<bool(const QString& rawMode)>;

    // The open playback's number-sorting run with the scene's layout; none unless the playback
    // holds a run and the preview has the sorting scene.
    using SortingSource = std::function<std::optional<SortingState>()>;

    explicit PlayerContext(QObject* parent = nullptr) : QObject(parent) {}

    void setRecordedRule(RecordedRule rule) { recorded_ = std::move(rule); }
    void setSortingSource(SortingSource source) { sorting_ = std::move(source); }

    Q_INVOKABLE bool isRecorded(const QString& rawMode) const;
    // The run as a SortingState map, or null.
    Q_INVOKABLE QVariant sorting() const;
    Q_INVOKABLE QString stateText(bool playing, bool scrubbing) const;
    Q_INVOKABLE QString percentText(double progress) const;
    Q_INVOKABLE qint64 seed(const QString& name) const;
    // {titleWidth, scrubberPadding, progressWidth} for the bar's measured width.
    Q_INVOKABLE QVariantMap barLayout(double measuredWidth) const;

    static PlayerContext& shared();

private:
    RecordedRule recorded_;
    SortingSource sorting_;
};

// Makes the player's types known ("Snoozle.Player" 1.0): `PlayerContext::shared()`, the
// waveform, the recorded preview and the player's views. Later calls do nothing.
void registerPlayerTypes();

}  // namespace snoozle::ui
