/*
 * Turns a style and a progress into one still picture. Property changes run through show(), which
 * picks a file, loads it if it differs from the selected one and asks for a frame only when its
 * number changes. Sheet tiles and posters are shown at once, while clip frames are decoded on the
 * thread pool and come back through the application's event loop. A generation number ties each
 * result to the load that asked for it. A clip that fails is excluded for all previews and show()
 * runs again to find the next choice.
 */
#include "ui/player/RecordedPreview.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QThreadPool>

#include <mutex>
#include <set>

#include "catalog/LiveCatalog.h"
#include "platform/Paths.h"
#include "ui/player/ClipDecoder.h"
#include "ui/player/PlayerRules.h"

namespace snoozle::ui {

namespace {

Q_LOGGING_CATEGORY(recordedLog, "snoozle.player")

RecordedPreview::FolderSource& folderSource() {
    static RecordedPreview::FolderSource source;
    return source;
}

RecordedPreview::Folders currentFolders() {
    if (folderSource()) return folderSource()();
    RecordedPreview::Folders folders;
    if (auto active = LiveCatalog::active()) folders.catalogResources = active->resources();
    folders.applicationResources = platform::applicationResources();
    return folders;
}

// Clips that failed to open or decode: never chosen again, logged once.
std::set<std::filesystem::path>& brokenClips() {
    // Shared by all previews, so a failure seen by one steers the others away from the clip at
    // their next lookup.
    static std::set<std::filesystem::path> clips;
    return clips;
}

bool isFile(const std::filesystem::path& path) {
    // The error_code overload answers false for a missing or unreadable path instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

// The clip of one load, opened on first use by the worker; one job at a time touches it.
struct RecordedPreview::Decoding {
    std::filesystem::path file;
    std::unique_ptr<ClipDecoder> decoder;
    // Stays set for this load, so a job that follows a failed open does not try to open the file
    // again.
    bool failed = false;
};

RecordedPreview::RecordedPreview(QQuickItem* parent) : QQuickPaintedItem(parent) {}

RecordedPreview::~RecordedPreview() = default;

void RecordedPreview::setFolderSource(FolderSource source) { folderSource() = std::move(source); }

void RecordedPreview::setStyle(const QString& style) {
    if (style == style_) return;
    style_ = style;
    emit styleChanged();
    show();
}

void RecordedPreview::setProgress(double progress) {
    if (progress == progress_) return;
    progress_ = progress;
    emit progressChanged();
    show();
}

void RecordedPreview::setPosters(PosterSource* posters) {
    if (posters == posters_) return;
    posters_ = posters;
    emit postersChanged();
    // New posters matter only while a poster is on display, that is with neither clip nor sheet
    // and a frame already requested. Resetting last_ makes show() redraw although the frame number
    // is the same.
    if (!clip_ && sheet_.isNull() && last_ >= 0) {
        last_ = -1;
        show();
    }
}

std::filesystem::path RecordedPreview::choose(const Folders& folders) {
    // Without a catalog the empty path stands in for its folder, so the lookup can still be
    // cached.
    const std::filesystem::path catalogKey = folders.catalogResources.value_or(std::filesystem::path());
    const auto key = std::make_pair(style_, catalogKey);
    if (auto found = lookups_.find(key); found != lookups_.end()) {
        // A remembered clip that has broken since is not returned; the search below runs again and
        // overwrites the entry.
        if (!brokenClips().contains(found->second)) return found->second;
    }
    const std::filesystem::path component = std::filesystem::path("Previews") / style_.toStdString();
    const std::filesystem::path catalogBase =
        folders.catalogResources.value_or(folders.applicationResources) / "Included";
    const std::filesystem::path applicationBase = folders.applicationResources / "Included";
    const std::filesystem::path primary = catalogBase / component;
    const std::filesystem::path fallback = applicationBase / component;
    // The catalog's sheet is the default and is not checked for existence here: if it cannot be
    // read, load() leaves the sheet null and the poster is shown.
    std::filesystem::path chosen = primary;
    chosen += ".jpg";
    // The catalog's clip is tried first, then the application's, so an application clip wins over
    // a catalog sheet. Appending the extension, rather than replacing one, keeps a dot in the
    // style's name intact.
    for (auto stem : {primary, fallback}) {
        stem += ".mp4";
        if (isFile(stem) && !brokenClips().contains(stem)) {
            chosen = stem;
            break;
        }
    }
    lookups_[key] = chosen;
    return chosen;
}

void RecordedPreview::show() {
    if (style_.isEmpty()) return;
    const std::filesystem::path chosen = choose(currentFolders());
    // load() sets last_ to -1, so the comparison below always requests a frame for a new file.
    if (chosen != selected_) load(chosen);
    const double p = progress_;
    if (clip_) {
        const int n = PlayerRules::clipFrame(p);
        // Progress steps that round to the same frame cost nothing: 0.500 and 0.505 both give clip
        // frame 24.
        if (n != last_) {
            last_ = n;
            decode(n);
        }
    } else {
        const int n = PlayerRules::sheetFrame(p);
        if (n != last_) {
            last_ = n;
            showSheetFrame(n);
        }
    }
}

void RecordedPreview::load(const std::filesystem::path& file) {
    ++loads_;
    // Results of jobs from the previous load no longer match and are dropped. Clearing decoding_
    // lets the new clip start at once even if an old job is still running, as that job holds its
    // own Decoding. shown_ is kept, so the old picture stays until a new one is ready.
    ++generation_;
    selected_ = file;
    last_ = -1;
    sheet_ = QImage();
    decoder_.reset();
    decoding_ = false;
    pending_.reset();
    clip_ = file.extension() == ".mp4";
    if (clip_) {
        decoder_ = std::make_shared<Decoding>();
        decoder_->file = file;
    } else {
        QImage image(QString::fromStdString(file.string()));
        sheet_ = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
}

void RecordedPreview::showSheetFrame(int frame) {
    if (!sheet_.isNull()) {
        const auto tile = PlayerRules::sheetTile(frame, sheet_.width(), sheet_.height());
        setShown(sheet_.copy(tile.x, tile.y, tile.width, tile.height));
        return;
    }
    setShown(posters_ ? posters_->image(style_) : QImage());
}

void RecordedPreview::decode(int frame) {
    if (!decoder_) return;
    if (decoding_) {
        // A newer request overwrites the waiting one: if 10, 11 and 12 arrive while 9 is being
        // decoded, only 12 follows.
        pending_ = frame;
        return;
    }
    decoding_ = true;
    ++decodesStarted_;
    QPointer<RecordedPreview> self(this);
    const std::uint64_t generation = generation_;
    // The job shares ownership of the decoder, so a new load or the item's destruction cannot free
    // it in mid-decode.
    std::shared_ptr<Decoding> job = decoder_;
    QThreadPool::globalInstance()->start([self, generation, job, frame] {
        QString error;
        std::optional<QImage> image;
        if (!job->decoder && !job->failed) {
            job->decoder = ClipDecoder::open(job->file, &error);
            job->failed = !job->decoder;
        }
        if (job->decoder) image = job->decoder->frameAt(PlayerRules::clipFrameTime(frame), &error);
        // The result is posted to the application object, so the worker never touches the item;
        // whether the item still exists is checked on the application's thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, frame, image = std::move(image), error] {
                if (self) self->decoded(generation, frame, image, error);
            },
            Qt::QueuedConnection);
    });
}

void RecordedPreview::decoded(std::uint64_t generation, int frame, std::optional<QImage> image, QString error) {
    // A stale result must return before decoding_ is cleared, because that flag now belongs to the
    // current load.
    if (generation != generation_) return;
    decoding_ = false;
    if (!image) {
        fallBackFromClip(error);
        return;
    }
    (void)frame;
    setShown(std::move(*image));
    if (pending_) {
        const int next = *pending_;
        pending_.reset();
        decode(next);
    }
}

void RecordedPreview::fallBackFromClip(const QString& error) {
    // insert() reports true only for a new entry, which limits the warning to one per clip.
    if (brokenClips().insert(selected_).second) {
        qCWarning(recordedLog).noquote() << "Could not decode the recorded preview" << QString::fromStdString(selected_.string())
                                         << ":" << error;
    }
    // choose() now skips this clip, so another file is loaded and the decoding state is reset
    // there. Each further failure removes one more clip until the sheet or poster is reached.
    show();
}

void RecordedPreview::setShown(QImage image) {
    shown_ = std::move(image);
    update();
    emit frameShown();
}

void RecordedPreview::paint(QPainter* painter) {
    if (shown_.isNull() || width() <= 0 || height() <= 0) return;
    // Aspect fill, cropping the overflow.
    const double scale = std::max(width() / shown_.width(), height() / shown_.height());
    const QSizeF size(shown_.width() * scale, shown_.height() * scale);
    // A 1600 × 900 picture in a 300 × 300 item is scaled by 1/3 to about 533 × 300 and starts at x
    // = -117; the clip rectangle cuts off both sides.
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->setClipRect(QRectF(0, 0, width(), height()));
    painter->drawImage(target, shown_);
}

}  // namespace snoozle::ui
