#include "app/EnginePosterRenderer.h"

#include <cmath>
#include <memory>

#include "catalog/CollectionPack.h"
#include "catalog/LiveCatalog.h"
#include "gpu/Gpu.h"
#include "render/EffectEngine.h"

namespace snoozle {
namespace {

// The desktop picture aspect-filled into width x height, as BGRA bytes.
QImage aspectFilled(const QImage& desktop, int width, int height) {
    const QImage scaled = desktop.scaled(width, height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const int x = (scaled.width() - width) / 2;
    const int y = (scaled.height() - height) / 2;
    return scaled.copy(x, y, width, height).convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

std::optional<std::unordered_map<FoldStyle, QImage>> EnginePosterRenderer::render(const QImage& desktop, int width) {
    if (desktop.isNull() || desktop.height() <= 0 || width <= 0) return std::nullopt;
    const double aspect = double(desktop.width()) / double(desktop.height());
    const int height = std::max(1, int(std::lround(width / aspect)));

    const auto device = gpu::Device::systemDefault();
    if (!device) return std::nullopt;
    std::unique_ptr<EffectEngine> engine;
    try {
        engine = std::make_unique<EffectEngine>(device, CollectionPack::installed(), nullptr, LiveCatalog::active());
    } catch (const std::exception&) {
        return std::nullopt;
    }

    const QImage bitmap = aspectFilled(desktop, width, height);
    auto source = device->makeTexture(
        gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, uint32_t(width), uint32_t(height), false));
    auto descriptor =
        gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, uint32_t(width), uint32_t(height), false);
    descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
    auto output = device->makeTexture(descriptor);
    if (!source || !output ||
        !source->replaceRegion(gpu::Region::make2D(0, 0, uint32_t(width), uint32_t(height)), 0, bitmap.constBits(),
                               size_t(bitmap.bytesPerLine())))
        return std::nullopt;

    std::vector<FoldStyle> styles;
    if (const auto installed = engine->installedModes()) {
        for (const auto& mode : EffectMode::allCases())
            if (mode.foldStyle && installed->contains(mode)) styles.push_back(*mode.foldStyle);
    } else {
        styles = FoldStyle::allCases();
    }

    std::unordered_map<FoldStyle, QImage> stills;
    for (const auto& style : styles) {
        try {
            stills.emplace(style, engine->renderImage(source, output, style, posterProgress, 0, nullptr));
        } catch (const std::exception&) {
            // A style whose still fails has no poster.
        }
    }
    return stills;
}

}  // namespace snoozle
