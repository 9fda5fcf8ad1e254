#pragma once

#include <QImage>

#include <optional>
#include <unordered_map>

#include "lid/FoldStyle.h"

namespace snoozle {

// Renders one still of every style it can draw, at half progress, over a desktop picture scaled
// to `width` pixels. Runs on any thread; builds whatever GPU objects it needs itself.
class PosterRenderer {
public:
    virtual ~PosterRenderer() = default;
    // None when rendering is impossible (no device, engine or bitmap); styles whose still fails
    // are absent from the result.
    virtual std::optional<std::unordered_map<FoldStyle, QImage>> render(const QImage& desktop, int width) = 0;
};

}  // namespace snoozle
