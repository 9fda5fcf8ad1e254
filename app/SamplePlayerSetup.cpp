#include "app/SamplePlayerSetup.h"

#include <QPointer>

#include "app/AppUIModel.h"
#include "ui/player/PlayerContext.h"

namespace snoozle {

void installSamplePlayer(AppUIModel& model) {
    ui::registerPlayerTypes();
    QPointer<AppUIModel> weak(&model);
    ui::PlayerContext::shared().setRecordedRule([weak](const QString& rawMode) {
        if (!weak || !weak->catalog()) return false;
        // The open playback's own mode first: a retired style has no parser that returns it.
        std::optional<EffectMode> mode;
        if (weak->playback() && weak->playback()->mode.rawValue() == rawMode.toStdString()) mode = weak->playback()->mode;
        else mode = EffectMode::fromRawValue(rawMode.toStdString());
        if (!mode || !mode->foldStyle) return false;
        return !weak->catalog()->card(*mode->foldStyle).has_value();
    });
}

}  // namespace snoozle
