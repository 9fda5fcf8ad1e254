/*
 * Connects the sample player to the application's model through two callbacks on the shared
 * PlayerContext. They look up the model's catalog and playback on each call, so the player sees
 * the state at that moment and not a copy from setup time. The model is held weakly; the renderer
 * is a plain pointer and must outlive the use of the sorting callback.
 */
#include "app/SamplePlayerSetup.h"

#include <QPointer>

#include "app/AppUIModel.h"
#include "app/PreviewRenderer.h"
#include "effects/RefinementScene.h"
#include "ui/player/PlayerContext.h"

namespace snoozle {

namespace {

ui::SortingState::Step shownStep(RefinementSession::Step step) {
    switch (step) {
    case RefinementSession::Step::finding: return ui::SortingState::Step::finding;
    case RefinementSession::Step::choosing: return ui::SortingState::Step::choosing;
    case RefinementSession::Step::filing: return ui::SortingState::Step::filing;
    case RefinementSession::Step::complete: return ui::SortingState::Step::complete;
    }
    return ui::SortingState::Step::finding;
}

}  // namespace

std::optional<EffectMode> playerMode(const AppUIModel& model, const QString& rawMode) {
    const std::string raw = rawMode.toStdString();
    // Comparing with the open playback first lets its mode resolve even when fromRawValue would
    // return nothing for the same text.
    if (model.playback() && model.playback()->mode.rawValue() == raw) return model.playback()->mode;
    return EffectMode::fromRawValue(raw);
}

void installSamplePlayer(AppUIModel& model, const PreviewRenderer* renderer) {
    ui::registerPlayerTypes();
    QPointer<AppUIModel> weak(&model);
    ui::PlayerContext::shared().setRecordedRule([weak](const QString& rawMode) {
        if (!weak || !weak->catalog()) return false;
        const auto mode = playerMode(*weak, rawMode);
        // Without a catalog, a known mode or a fold style the answer is false, so the recorded
        // rule covers only styles the present catalog was asked about.
        if (!mode || !mode->foldStyle) return false;
        return !weak->catalog()->card(*mode->foldStyle).has_value();
    });
    ui::PlayerContext::shared().setSortingSource([weak, renderer]() -> std::optional<ui::SortingState> {
        if (!weak || !renderer || !weak->playback() || !weak->playback()->refinement) return std::nullopt;
        const RefinementScene* scene = renderer->refinementScene();
        if (!scene) return std::nullopt;
        const RefinementSession& session = *weak->playback()->refinement;
        ui::SortingState state;
        state.aspect = scene->layout.aspect;
        state.bins = scene->layout.bins;
        // Keeps the layout's order, so entry i of sortBins is the bin of the layout's sort i.
        for (const auto& sort : scene->layout.sorts) state.sortBins.push_back(sort.bin);
        state.step = shownStep(session.step);
        state.index = session.index;
        state.missed = session.missed;
        return state;
    });
}

}  // namespace snoozle
