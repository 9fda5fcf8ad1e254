// Renders the recorded previews of the styles the built-in engine draws: 48 frames from progress
// 0 to 1 over the bundled wallpaper, written as "<output>/<raw value>.mp4".
// Usage: snoozle-render-preview-clips <wallpaper.png> <output folder> <stamp file>
// Without a Vulkan device it writes no clips (the player then shows the posters) and says so.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "gpu/Gpu.h"
#include "render/EffectEngine.h"
#include "render/FoldRenderer.h"
#include "ui/player/ClipEncoder.h"

namespace {

// Both sizes are even, so writeClip, which rounds odd sizes down to even ones, keeps the whole
// picture.
constexpr int clipWidth = 640;
constexpr int clipHeight = 400;
constexpr int clipFrames = 48;

}  // namespace

// Returns 2 for a wrong argument count and 1 when the wallpaper, rendering or encoding fails. The
// stamp is written on the two paths that return 0, so a failed run does not mark itself done.
int main(int argc, char** argv) {
    using namespace snoozle;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <wallpaper.png> <output folder> <stamp file>\n", argv[0]);
        return 2;
    }
    QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
    const std::filesystem::path output = argv[2];
    std::filesystem::create_directories(output);
    auto stamp = [&] { std::ofstream(argv[3]) << "done\n"; };

    QImage wallpaper(QString::fromLocal8Bit(argv[1]));
    if (wallpaper.isNull()) {
        std::fprintf(stderr, "cannot read the wallpaper %s\n", argv[1]);
        return 1;
    }
    QImage desktop(clipWidth, clipHeight, QImage::Format_ARGB32_Premultiplied);
    {
        // The larger ratio makes the wallpaper cover the clip, and the centred rectangle below
        // cuts off the excess evenly. A 1920 x 1080 wallpaper gets max(0.333, 0.370) = 0.370, so
        // it is drawn about 711 x 400 and loses about 36 pixels at each side.
        const double scale = std::max(double(clipWidth) / wallpaper.width(), double(clipHeight) / wallpaper.height());
        const QSizeF size(wallpaper.width() * scale, wallpaper.height() * scale);
        QPainter painter(&desktop);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF((clipWidth - size.width()) / 2, (clipHeight - size.height()) / 2, size.width(),
                                 size.height()),
                          wallpaper);
    }

    const auto device = gpu::Device::systemDefault();
    if (!device) {
        std::fprintf(stderr, "no Vulkan device: no preview clips rendered\n");
        // A machine without a device counts as done: the stamp is written and the result is 0.
        stamp();
        return 0;
    }
    try {
        EffectEngine engine(device, std::nullopt, nullptr, std::nullopt);
        auto source = FoldRenderer::makeTexture(*device, desktop);
        auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, clipWidth, clipHeight, false);
        descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
        auto target = device->makeTexture(descriptor);
        // The handler below catches this too, so it ends with the same message and exit code as a
        // rendering failure.
        if (!source || !target) throw std::runtime_error("cannot make the textures");
        for (const auto& style : FoldStyle::allCases()) {
            if (!(style.isIncluded() || engine.hasProgram(style))) continue;
            std::vector<QImage> frames;
            // Dividing by 47, not 48, puts the last frame exactly on progress 1: n = 0 gives 0 and
            // n = 47 gives 1.
            for (int n = 0; n < clipFrames; ++n)
                frames.push_back(engine.renderImage(source, target, style, float(n) / (clipFrames - 1), 0, nullptr));
            const auto file = output / (std::string(style.rawValue()) + ".mp4");
            QString error;
            // The first clip that cannot be written ends the run; clips written before it stay in
            // the folder.
            if (!ui::writeClip(file, frames, false, &error)) {
                std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), qPrintable(error));
                return 1;
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot render the preview clips: %s\n", error.what());
        return 1;
    }
    stamp();
    return 0;
}
