#pragma once

#include <QObject>

#include <functional>

class QQmlContext;
class QQmlEngine;
class QWidget;

namespace snoozle {

class AppUIModel;
class PreviewRenderer;
class UIActionsBridge;

namespace ui {
class PosterSource;
class PreviewSurface;
}

// What the main window's QML sees of the application: the model ("ui"), the controller's
// operations ("actions"), the shared preview ("preview") and the posters ("posters", with their
// image provider). The objects belong to `owner`.
struct MainViewContent {
    UIActionsBridge* actions = nullptr;
    ui::PreviewSurface* preview = nullptr;
    ui::PosterSource* posters = nullptr;

    // `clock` is the media clock the preview is un-paused at (the renderer's by default).
    static MainViewContent expose(QQmlEngine& engine, QQmlContext& context, AppUIModel& model,
                                  PreviewRenderer* renderer, QObject* owner, std::function<double()> clock = {});

    // Keeps `window`'s title equal to the root item's "windowTitle".
    static void followTitle(QObject& root, QWidget& window);
};

}  // namespace snoozle
