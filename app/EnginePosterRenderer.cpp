/*
 * Hands poster requests made through the controller's interface straight to EffectPoster::render,
 * holding no state.
 */
#include "app/EnginePosterRenderer.h"

#include "app/EffectPoster.h"

namespace snoozle {

std::optional<std::unordered_map<FoldStyle, QImage>> EnginePosterRenderer::render(const QImage& desktop, int width) {
    return EffectPoster::render(desktop, width);
}

}  // namespace snoozle
