#pragma once

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

#include "lid/EffectMode.h"
#include "lid/FoldStyle.h"

namespace snoozle {

class CatalogEngine;
struct RefinementScene;

// The main window's preview renderer as the controller drives it: it draws the selected style
// over a still desktop picture and hands each finished frame to the window as an image.
class PreviewRenderer {
public:
    virtual ~PreviewRenderer() = default;

    // The modes its effect engine can draw; none while not known.
    virtual std::optional<std::unordered_set<EffectMode>> installedModes() const = 0;

    virtual FoldStyle style() const = 0;
    virtual void setStyle(const FoldStyle& style) = 0;
    // The progress asked for (0: no effect, 1: fully closed).
    virtual float target() const = 0;
    virtual void setTarget(float target) = 0;
    // Jumps to a progress without smoothing (and wakes a paused renderer).
    virtual void setProgressImmediately(float progress, bool continuous) = 0;
    // Whether the sample player's number-sorting run drives the picture; a renderer without the
    // sorting scene ignores it.
    virtual void setSortingNumbers(bool) {}
    // The number-sorting scene its engine's catalog renderer holds, if any.
    virtual const RefinementScene* refinementScene() const { return nullptr; }

    // Whether it has a GPU device to upload pictures to.
    virtual bool hasDevice() const = 0;
    // Makes `picture` the still desktop the preview draws over. Throws std::runtime_error when the
    // picture cannot be uploaded.
    virtual void setPreviewPicture(const QImage& picture) = 0;

    virtual bool isPaused() const = 0;
    virtual void pause() = 0;
    // Sets the previous-frame time to `now` (media-clock seconds) and un-pauses, so the clock
    // does not jump over the time the preview was paused.
    virtual void resume(double now) = 0;

    // Draws with `engine` from the next frame on; an engine of another kind is ignored.
    virtual void replaceEngine(const std::shared_ptr<CatalogEngine>& engine) { (void)engine; }

    // Called on the main thread with every frame it finished.
    virtual void setFrameHandler(std::function<void(const QImage&)> handler) = 0;
};

// Makes the preview renderer for a drawable of `size` points. Throws std::runtime_error (with the
// text shown to the user) when no renderer can be made.
using PreviewRendererFactory = std::function<std::unique_ptr<PreviewRenderer>(QSize size)>;

}  // namespace snoozle
