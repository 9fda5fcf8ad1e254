#pragma once

#include "app/PosterRenderer.h"

namespace snoozle {

// Posters through an effect engine of its own: the installed collection pack and a copy of the
// active catalog, a still of every style the engine draws at half progress.
class EnginePosterRenderer final : public PosterRenderer {
public:
    static constexpr float posterProgress = 0.5f;

    std::optional<std::unordered_map<FoldStyle, QImage>> render(const QImage& desktop, int width) override;
};

}  // namespace snoozle
