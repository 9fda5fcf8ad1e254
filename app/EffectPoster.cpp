/*
 * Makes still pictures of the effects in two ways. render() draws the available styles over a
 * desktop image on the GPU: it scales the image into a bitmap, uploads that as the source texture
 * and reuses one output texture for each style in turn. A failure before that loop gives no result
 * at all, while a style that throws is merely missing from the map. fallback() instead takes the
 * first frame of the style's gallery animation, found through EffectGallery, and caches it until
 * clearFallbacks().
 */
#include "app/EffectPoster.h"

#include <QImageReader>
#include <QPainter>

#include <cmath>
#include <memory>
#include <system_error>

#include "catalog/CollectionPack.h"
#include "catalog/LiveCatalog.h"
#include "effects/CatalogRenderers.h"
#include "gpu/Gpu.h"
#include "platform/Paths.h"
#include "render/EffectEngine.h"
#include "render/FoldRenderer.h"

namespace snoozle {

namespace {

// Larger posters than this are refused rather than allocated.
constexpr int maximumPosterSide = 16384;

std::unordered_map<EffectMode, QImage>& fallbacks() {
    static std::unordered_map<EffectMode, QImage> cache;
    return cache;
}

bool isFile(const std::filesystem::path& path) {
    std::error_code error;
    // With an error code, a missing or unreadable path gives false instead of throwing.
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

int EffectPoster::posterHeight(int width, int desktopWidth, int desktopHeight) {
    // Sides below 1 count as 1, so nothing divides by zero. A width of 800 for a 2560 by 1600
    // desktop has aspect 1.6 and gives height 500.
    const double aspect = double(std::max(desktopWidth, 1)) / double(std::max(desktopHeight, 1));
    const double height = std::round(double(width) / aspect);  // half away from zero
    // Checked before the conversion, which is undefined for a double beyond the range of int. The
    // 32768 returned is over the maximum side, so render() refuses it.
    if (!(height < double(maximumPosterSide) * 2)) return maximumPosterSide * 2;
    // A very wide desktop can round to 0, which would be no valid image height.
    return std::max(int(height), 1);
}

std::optional<std::unordered_map<FoldStyle, QImage>> EffectPoster::render(const QImage& desktop, int width) {
    if (desktop.isNull() || desktop.width() <= 0 || desktop.height() <= 0) return std::nullopt;
    if (width <= 0 || width > maximumPosterSide) return std::nullopt;

    const auto pack = CollectionPack::installed();
    const auto device = gpu::Device::systemDefault();
    if (!device) return std::nullopt;
    // One copy of the catalog serves the engine and the list of styles.
    const auto catalog = LiveCatalog::active();
    std::unique_ptr<EffectEngine> engine;
    try {
        engine = std::make_unique<EffectEngine>(device, pack, nullptr, catalog, effects::catalogRenderers());
    } catch (const std::exception&) {
        return std::nullopt;
    }

    const int height = posterHeight(width, desktop.width(), desktop.height());
    if (height > maximumPosterSide) return std::nullopt;
    QImage bitmap(width, height, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) return std::nullopt;
    bitmap.fill(Qt::transparent);
    {
        // Aspect fill: centred, the excess cut off equally on both sides.
        const double w = desktop.width();
        const double h = desktop.height();
        // The larger ratio covers both sides, leaving no transparent edge. The height comes from
        // the same image, so the ratios differ only through rounding or the minimum of 1: at width
        // 100, a 1366 by 768 desktop gives height 56, is drawn about 56.2 high and starts at about
        // -0.1.
        const double scale = std::max(width / w, height / h);
        const QRectF target((width - w * scale) / 2, (height - h * scale) / 2, w * scale, h * scale);
        // The enclosing block ends the painter before the bitmap is read for the texture.
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, desktop);
    }

    std::shared_ptr<gpu::Texture> source;
    try {
        source = FoldRenderer::makeTexture(*device, bitmap);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Same size as the bitmap, and BGRA is the byte order of its ARGB32 pixels on little-endian
    // machines.
    auto descriptor =
        gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, uint32_t(width), uint32_t(height), false);
    descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
    auto output = device->makeTexture(descriptor);
    if (!source || !output) return std::nullopt;

    std::vector<FoldStyle> styles;
    if (catalog) {
        for (const auto& mode : catalog->modes())
            if (mode.foldStyle) styles.push_back(*mode.foldStyle);
    } else {
        styles = FoldStyle::allCases();
    }

    std::unordered_map<FoldStyle, QImage> stills;
    for (const auto& style : styles) {
        // An installed pack is enough to try any style, without asking whether it contains that
        // style.
        if (!(style.isIncluded() || engine->hasProgram(style) || pack)) continue;
        try {
            stills.insert_or_assign(style, engine->renderImage(source, output, style, posterProgress, 0, nullptr));
        } catch (const std::exception&) {
            // A style whose still fails has no poster.
        }
    }
    return stills;
}

std::optional<QImage> EffectPoster::fallback(const EffectMode& mode) {
    auto& cache = fallbacks();
    if (const auto it = cache.find(mode); it != cache.end()) return it->second;
    if (!mode.foldStyle) return std::nullopt;
    const auto url = EffectGallery::animationURL(*mode.foldStyle);
    if (!url) return std::nullopt;
    QImageReader reader(QString::fromStdString(url->string()));
    QImage frame = reader.read();  // the first frame
    if (frame.isNull()) return std::nullopt;
    // One image pixel counts as one unit, whatever ratio the reader set.
    frame.setDevicePixelRatio(1);
    // Only frames that were read are kept, so a missing file is looked for again on the next call.
    cache.insert_or_assign(mode, frame);
    return frame;
}

void EffectPoster::clearFallbacks() { fallbacks().clear(); }

namespace EffectGallery {

std::optional<std::filesystem::path> animationURL(const FoldStyle& style, const std::filesystem::path& base) {
    // An empty base would otherwise search for "Gallery" in the working directory.
    if (base.empty()) return std::nullopt;
    const std::filesystem::path gallery = base / "Gallery";
    // The V2 animation needs both its own file and origami-v2.bin; otherwise Origami uses
    // "Origami.gif", named like the other styles.
    if (style.rawValue() == "Origami") {
        const auto v2 = gallery / "Origami V2.gif";
        if (isFile(base / "Included" / "origami-v2.bin") && isFile(v2)) return v2;
    }
    auto file = gallery / (std::string(style.rawValue()) + ".gif");
    if (isFile(file)) return file;
    return std::nullopt;
}

std::optional<std::filesystem::path> animationURL(const FoldStyle& style) {
    const auto catalog = LiveCatalog::active();
    // An active catalog brings its own resource folder, so animations come from the same place as
    // its styles.
    return animationURL(style, catalog ? catalog->resources() : platform::applicationResources());
}

}  // namespace EffectGallery

}  // namespace snoozle
