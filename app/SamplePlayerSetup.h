#pragma once

#include <QString>

#include <optional>

#include "lid/EffectMode.h"

namespace snoozle {

class AppUIModel;
class PreviewRenderer;

// Makes the sample player's types known and gives it the model's recorded rule (a mode whose
// style has no card in the model's catalog is shown from its recording) and the number-sorting
// run (the playback's run with the layout of `renderer`'s sorting scene). Before the player loads.
void installSamplePlayer(AppUIModel& model, const PreviewRenderer* renderer);

// The mode a raw value names for the player: the open playback's own mode first, as a retired
// style has no parser that returns it.
std::optional<EffectMode> playerMode(const AppUIModel& model, const QString& rawMode);

}  // namespace snoozle
