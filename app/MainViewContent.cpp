/*
 * Connects the main window's QML to the application. expose() first registers the window's types,
 * settings page, sample player and font, then creates the actions, preview and poster objects
 * under one owner and publishes them, with the model, as context properties. Poster requests ask
 * the model first and fall back to a gallery still, and the model's signals invalidate the poster
 * source. followTitle() copies a QML property to a widget's title through a small helper object.
 */
#include "app/MainViewContent.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QWidget>

#include "app/AppUIModel.h"
#include "app/EffectPoster.h"
#include "app/SamplePlayerSetup.h"
#include "app/SettingsPageSetup.h"
#include "app/UIActionsBridge.h"
#include "render/FoldRenderer.h"
#include "ui/window/PosterImages.h"
#include "ui/window/PreviewSurface.h"
#include "ui/window/WindowTypes.h"

namespace snoozle {

namespace {

// Copies the root item's title to the window whenever it changes.
class TitleFollower final : public QObject {
    Q_OBJECT

public:
    // Parented to the window, which deletes it, so followTitle() can let go of the pointer.
    TitleFollower(QObject& root, QWidget& window) : QObject(&window), title_(&root, QStringLiteral("windowTitle")),
                                                    window_(window) {
        // The slot is looked up by its signature text, so it must stay a declared slot under this
        // name. The signal reports later changes only; the direct call copies the title already
        // there.
        title_.connectNotifySignal(this, SLOT(apply()));
        apply();
    }

private slots:
    void apply() { window_.setWindowTitle(title_.read().toString()); }

private:
    QQmlProperty title_;
    QWidget& window_;
};

}  // namespace

void MainViewContent::followTitle(QObject& root, QWidget& window) { new TitleFollower(root, window); }

MainViewContent MainViewContent::expose(QQmlEngine& engine, QQmlContext& context, AppUIModel& model,
                                        PreviewRenderer* renderer, QObject* owner, std::function<double()> clock) {
    ui::registerWindowTypes();
    installSettingsPage();
    installSamplePlayer(model, renderer);
    ui::useBundledFont();

    MainViewContent content;
    content.actions = new UIActionsBridge(model, owner);
    content.preview = new ui::PreviewSurface(renderer, std::make_unique<ui::ReadbackTransport>(),
                                             clock ? std::move(clock) : std::function<double()>(&FoldRenderer::mediaTime),
                                             owner);
    // A view's poster: the rendered one, else the mode's gallery still.
    QPointer<AppUIModel> weak(&model);
    content.posters = new ui::PosterSource(
        [weak](const QString& raw) {
            // The pointer turns null once the model is destroyed, so a late request gets an empty
            // image instead of reaching a dead object.
            if (!weak) return QImage();
            QImage image = weak->poster(raw);
            if (!image.isNull()) return image;
            // The same string is now read as a mode; one that names no mode gives an empty image.
            const auto mode = EffectMode::fromRawValue(raw.toStdString());
            if (!mode) return QImage();
            return EffectPoster::fallback(*mode).value_or(QImage());
        },
        owner);
    QObject::connect(&model, &AppUIModel::postersChanged, content.posters, &ui::PosterSource::invalidate);
    QObject::connect(&model, &AppUIModel::catalogChanged, content.posters, &ui::PosterSource::invalidate);
    ui::installImageProviders(engine, *content.posters);

    context.setContextProperty(QStringLiteral("ui"), &model);
    context.setContextProperty(QStringLiteral("actions"), content.actions);
    context.setContextProperty(QStringLiteral("preview"), content.preview);
    context.setContextProperty(QStringLiteral("posters"), content.posters);
    return content;
}

}  // namespace snoozle

#include "MainViewContent.moc"
