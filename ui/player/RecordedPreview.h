#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "ui/window/PosterImages.h"

namespace snoozle::ui {

class ClipDecoder;

// A pre-recorded sample of an effect scrubbed to a progress: a 48-frame clip or a 6 × 5 sprite
// sheet named after the style in "Included/Previews" of the active catalog's resources or of the
// application's, else the style's poster. The clip is never played, only decoded at the frame the
// progress asks for, on a worker, one decode at a time and coalesced to the latest request.
class RecordedPreview : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY styleChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(snoozle::ui::PosterSource* posters READ posters WRITE setPosters NOTIFY postersChanged)

public:
    // The folders recordings are looked up in: the active catalog's resources (none without a
    // catalog) and the application's resources.
    struct Folders {
        std::optional<std::filesystem::path> catalogResources;
        std::filesystem::path applicationResources;
    };
    using FolderSource = std::function<Folders()>;

    explicit RecordedPreview(QQuickItem* parent = nullptr);
    ~RecordedPreview() override;

    QString style() const { return style_; }
    void setStyle(const QString& style);
    double progress() const { return progress_; }
    void setProgress(double progress);
    PosterSource* posters() const { return posters_; }
    void setPosters(PosterSource* posters);

    void paint(QPainter* painter) override;

    // What is shown, for tests.
    QImage shownImage() const { return shown_; }
    std::filesystem::path selected() const { return selected_; }
    int lastFrame() const { return last_; }
    int decodesStarted() const { return decodesStarted_; }
    int loads() const { return loads_; }
    bool decoding() const { return decoding_; }

    // Where every preview looks; none restores the live catalog and the application's resources.
    static void setFolderSource(FolderSource source);

signals:
    void styleChanged();
    void progressChanged();
    void postersChanged();
    // A decoded frame or a fallback picture is shown.
    void frameShown();

private:
    struct Decoding;

    void show();
    std::filesystem::path choose(const Folders& folders);
    void load(const std::filesystem::path& file);
    void showSheetFrame(int frame);
    void decode(int frame);
    void decoded(std::uint64_t generation, int frame, std::optional<QImage> image, QString error);
    void fallBackFromClip(const QString& error);
    void setShown(QImage image);

    QString style_;
    double progress_ = 0;
    QPointer<PosterSource> posters_;

    std::filesystem::path selected_;
    bool clip_ = false;
    QImage sheet_;
    QImage shown_;
    int last_ = -1;
    bool decoding_ = false;
    std::optional<int> pending_;
    std::shared_ptr<Decoding> decoder_;
    std::uint64_t generation_ = 0;
    int decodesStarted_ = 0;
    int loads_ = 0;
    // The chosen file per (style, catalog folder).
    std::map<std::pair<QString, std::filesystem::path>, std::filesystem::path> lookups_;
};

}  // namespace snoozle::ui
