/*
 * Supplies the desktop picture behind the style preview and renders the posters of the styles from
 * it. A refresh uses the wallpaper file when it loads, and otherwise a still taken in the
 * background. Both routes end in applyWallpaper, which updates the preview first and then starts a
 * poster render. Background jobs post their results to the main thread, where a counter taken at
 * the start is compared again so that an overtaken result is dropped.
 */
#include <QImageReader>
#include <QPainter>
#include <QPointer>

#include <cmath>

#include "app/AppController.h"
#include "app/MainThread.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace snoozle {

namespace {

std::optional<QImage> loadImage(const std::filesystem::path& file) {
    QImageReader reader(QString::fromStdString(file.string()));
    QImage image = reader.read();
    // Sizes above zero matter to sampleDesktop, which divides by both.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    return image;
}

}  // namespace

QImage AppController::fallbackWallpaper() {
    // The picture among the resources; the copy built into the program when that one is missing
    // or unreadable.
    if (auto image = loadImage(platform::applicationResources() / "Gallery" / "PreviewWallpaper.png")) return *image;
    QImage embedded(QStringLiteral(":/snoozle/Gallery/PreviewWallpaper.png"));
    // qFatal ends the program, so a caller that gets a result has a picture to draw.
    if (embedded.isNull()) qFatal("The built-in preview wallpaper is missing");
    return embedded;
}

// Scales the picture to cover the whole sample, keeping its proportions, and crops what sticks
// out. A file that is absent or does not load gives way to the fallback.
QImage AppController::sampleDesktop(const std::optional<std::filesystem::path>& wallpaperURL) {
    std::optional<QImage> picture;
    if (wallpaperURL) picture = loadImage(*wallpaperURL);
    if (!picture) picture = fallbackWallpaper();

    QImage sample(desktopSampleWidth, desktopSampleHeight, QImage::Format_ARGB32_Premultiplied);
    sample.fill(Qt::black);
    const double w = picture->width();
    const double h = picture->height();
    // The larger ratio leaves no bare edge. For a 1000 by 1000 picture and a 1600 by 1000 sample
    // it would be 1.6: drawn at 1600 by 1600 from y = -300, losing 300 at the top and bottom.
    const double scale = std::max(desktopSampleWidth / w, desktopSampleHeight / h);
    const QSizeF drawn(w * scale, h * scale);
    const QPointF origin((desktopSampleWidth - drawn.width()) / 2, (desktopSampleHeight - drawn.height()) / 2);
    QPainter painter(&sample);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(origin, drawn), *picture);
    painter.end();
    return sample;
}

void AppController::updateStylePreview(bool reveal) {
    // An open player drives the preview itself, so the style preview stays out of its way until
    // closePlayer has cleared the playback.
    if (ui_->playback() || !preview_) return;
    preview_->setStyle(style_);
    const bool reduceMotion = services_.reduceMotion && services_.reduceMotion();
    // A reveal starts from 0 and moves to the half-way target. With reduced motion the jump back
    // to 0 is left out.
    if (reveal && !reduceMotion) preview_->setProgressImmediately(0, false);
    preview_->setTarget(0.5f);
    if (preview_->isPaused()) preview_->resume(now());
}

void AppController::refreshWallpaper() {
    if (!isReady_ || isUIPreview_) return;
    const auto url = services_.desktopImageFile ? services_.desktopImageFile() : std::nullopt;
    cancelWallpaperTask();

    if (url) {
        if (const auto image = loadImage(*url)) {
            if (url == wallpaperURL_) return;
            applyWallpaper(sampleDesktop(url), url);
            return;
        }
    }

    // No picture file (or one that does not load): a still of the desktop-level windows.
    if (!(services_.preflightScreenCapture && services_.preflightScreenCapture())) return;
    const auto display = services_.mainDisplayID ? services_.mainDisplayID() : std::nullopt;
    if (!display || !services_.wallpaperStill || !services_.runInBackground) return;

    // Taken after the cancel above and compared on the main thread, so a still from an overtaken
    // request is not applied.
    const std::uint64_t task = wallpaperTask_;
    auto weak = std::make_shared<QPointer<AppController>>(this);  // read on the main thread only
    // Copied out so that the background job calls the service without touching the controller.
    auto still = services_.wallpaperStill;
    const std::uint32_t displayID = *display;
    services_.runInBackground([weak, task, still, displayID, url] {
        std::optional<QImage> image;
        try {
            image = still(displayID);
        } catch (...) {
            image.reset();
        }
        if (!image || image->isNull()) return;
        postToMainThread([weak, task, image = std::move(*image), url] {
            AppController* self = weak->data();
            if (self && self->wallpaperTask_ == task) self->applyWallpaper(image, url);
        });
    });
}

void AppController::applyWallpaper(const QImage& image, std::optional<std::filesystem::path> url) {
    if (preview_ && preview_->hasDevice()) {
        // The preview takes the picture first. If it throws, the method returns before the
        // recorded file, the aspect and the posters change, so they still match the old picture.
        try {
            preview_->setPreviewPicture(image);
        } catch (const std::exception&) {
            logger_.errorPrivate("Wallpaper refresh failed: %s");
            return;
        }
    }
    wallpaperURL_ = std::move(url);
    ui_->setDesktopAspect(static_cast<double>(image.width()) / static_cast<double>(image.height()));
    renderPosters(image);
    if (preview_ && preview_->isPaused()) preview_->resume(now());
}

void AppController::renderPosters(std::optional<QImage> desktop) {
    // Kept for later calls without a picture, which draw over the same desktop again.
    if (desktop) posterDesktop_ = std::move(desktop);
    const QImage picture = posterDesktop_ ? *posterDesktop_ : sampleDesktop(wallpaperURL_);
    // Raised on each call. If render 5 starts before render 4 has delivered, the result of 4 no
    // longer matches and is dropped.
    const int generation = ++posterGeneration_;

    const auto renderer = services_.posters;
    if (!renderer || !services_.runInBackground) return;
    auto weak = std::make_shared<QPointer<AppController>>(this);  // read on the main thread only
    services_.runInBackground([weak, renderer, picture, generation] {
        auto stills = renderer->render(picture, posterWidth);
        if (!stills) return;
        postToMainThread([weak, generation, stills = std::move(*stills)] {
            AppController* self = weak->data();
            if (!self || self->posterGeneration_ != generation) return;
            AppUIModel::Posters posters;
            for (const auto& [style, still] : stills) {
                // A style whose still is null gets no entry, while the others are still shown.
                if (!still.isNull()) posters.emplace(EffectMode(style), still);
            }
            self->ui_->setPosters(std::move(posters));
        });
    });
}

}  // namespace snoozle
