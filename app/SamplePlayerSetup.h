#pragma once

namespace snoozle {

class AppUIModel;

// Makes the sample player's types known and gives it the model's recorded rule (a mode whose
// style has no card in the model's catalog is shown from its recording). Before the player loads.
void installSamplePlayer(AppUIModel& model);

}  // namespace snoozle
