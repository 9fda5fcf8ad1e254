/*
 * Gives QML one shared object for the player's rules and for two questions about application
 * state. Texts, percentages, seeds and widths are passed on to PlayerRules, while the
 * recorded-mode and sorting answers come from callbacks that are installed from outside and may be
 * absent. Registration ties the shared object, the C++ items and the QML views to one module.
 */
#include "ui/player/PlayerContext.h"

#include <QQmlEngine>

#include "ui/player/PlayerRules.h"
#include "ui/player/RecordedPreview.h"
#include "ui/player/RefinementField.h"
#include "ui/player/WaveformScrubber.h"

namespace snoozle::ui {

PlayerContext& PlayerContext::shared() {
    // Allocated once and never deleted, so it outlives any QML engine that uses it.
    static PlayerContext* context = new PlayerContext();
    return *context;
}

bool PlayerContext::isRecorded(const QString& rawMode) const {
    // An empty mode and "Off" are answered here without asking the rule; without a rule every mode
    // counts as not recorded.
    if (rawMode.isEmpty() || rawMode == QLatin1String("Off")) return false;
    return recorded_ && recorded_(rawMode);
}

QVariant PlayerContext::sorting() const {
    if (!sorting_) return {};
    // A missing source and a source without a run both give an invalid variant, which
    // SortingState::fromVariant reads as no state.
    const auto state = sorting_();
    return state ? QVariant(state->toVariant()) : QVariant();
}

QString PlayerContext::stateText(bool playing, bool scrubbing) const { return PlayerRules::stateText(playing, scrubbing); }

QString PlayerContext::percentText(double progress) const {
    return QString::number(PlayerRules::percent(progress)) + QLatin1Char('%');
}

qint64 PlayerContext::seed(const QString& name) const { return PlayerRules::waveformSeed(name); }

QVariantMap PlayerContext::barLayout(double measuredWidth) const {
    const auto layout = PlayerRules::barLayout(measuredWidth);
    return {{QStringLiteral("titleWidth"), layout.titleWidth},
            {QStringLiteral("scrubberPadding"), layout.scrubberPadding},
            {QStringLiteral("progressWidth"), layout.progressWidth}};
}

void registerPlayerTypes() {
    static const bool once = [] {
        installWaveformAccessibility();
        installRefinementAccessibility();
        // Registered as WaveformCanvas because the name WaveformScrubber goes to a QML view in the
        // loop below.
        qmlRegisterType<WaveformScrubber>("Snoozle.Player", 1, 0, "WaveformCanvas");
        qmlRegisterType<RefinementField>("Snoozle.Player", 1, 0, "RefinementField");
        qmlRegisterType<RecordedPreview>("Snoozle.Player", 1, 0, "RecordedPreview");
        qmlRegisterSingletonType<PlayerContext>("Snoozle.Player", 1, 0, "PlayerContext",
                                                [](QQmlEngine*, QJSEngine*) -> QObject* {
                                                    PlayerContext* context = &PlayerContext::shared();
                                                    // An engine deletes a singleton it is handed unless
                                                    // C++ ownership is set, which would leave shared()
                                                    // dangling.
                                                    QJSEngine::setObjectOwnership(context, QJSEngine::CppOwnership);
                                                    return context;
                                                });
        for (const char* name : {"SamplePlayerView", "PlayerBar", "RoundIconButton", "WaveformScrubber", "RefinementPlayer"}) {
            qmlRegisterType(QUrl(QStringLiteral("qrc:/snoozle/player/%1.qml").arg(QLatin1String(name))),
                            "Snoozle.Player", 1, 0, name);
        }
        return true;
    }();
    (void)once;
}

}  // namespace snoozle::ui
