#pragma once

#include <QImage>

#include <filesystem>
#include <optional>
#include <unordered_map>

#include "lid/EffectMode.h"
#include "lid/FoldStyle.h"

namespace snoozle {

// The stills the window shows of each effect: posters drawn over the desktop picture, and a
// mode's fallback still, the first frame of its gallery animation.
class EffectPoster {
public:
    EffectPoster() = delete;

    static constexpr float posterProgress = 0.5f;

    // The height of a poster `width` pixels wide for a desktop picture of the given size:
    // max(round(width / (w / h)), 1), with either side taken as at least 1.
    static int posterHeight(int width, int desktopWidth, int desktopHeight);

    // Draws every offered style whose resources exist at half progress over `desktop`, scaled to
    // fill `width` × posterHeight, on a device and engine of its own. None when that cannot be
    // set up; a style whose still fails is absent. Any thread; blocks.
    static std::optional<std::unordered_map<FoldStyle, QImage>> render(const QImage& desktop, int width);

    // The first frame of the mode's gallery animation, kept until `clearFallbacks()`; none for
    // "Off", a missing file or an undecodable one (misses are looked up again). Main thread.
    static std::optional<QImage> fallback(const EffectMode& mode);
    // Forgets every kept fallback (a new catalog or pack was activated). Main thread.
    static void clearFallbacks();
};

namespace EffectGallery {

// The style's gallery animation: "Gallery/<raw value>.gif" under the active catalog's resources
// (the application's without a catalog); for "Origami", "Gallery/Origami V2.gif" when that and
// "Included/origami-v2.bin" both exist. None when the file is missing.
std::optional<std::filesystem::path> animationURL(const FoldStyle& style);

// The same under a given resources folder.
std::optional<std::filesystem::path> animationURL(const FoldStyle& style, const std::filesystem::path& base);

}  // namespace EffectGallery

}  // namespace snoozle
