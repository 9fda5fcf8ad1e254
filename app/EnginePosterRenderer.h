#pragma once

#include "app/PosterRenderer.h"

namespace snoozle {

// The posters of EffectPoster::render behind the controller's poster interface.
class EnginePosterRenderer final : public PosterRenderer {
public:
    std::optional<std::unordered_map<FoldStyle, QImage>> render(const QImage& desktop, int width) override;
};

}  // namespace snoozle
