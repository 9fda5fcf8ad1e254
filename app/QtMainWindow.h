#pragma once

#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/AppServices.h"

class QQuickWidget;

namespace snoozle {

namespace platform {
class UserDefaults;
}

// Where the main window goes on a screen: its first size and its minimum fit the screen's available
// area, and a frame that no longer fits is moved and shrunk onto it. Rectangles are the window's
// content (what resize() and geometry() use); `decoration` is what the window manager adds around it.
struct MainWindowFrameRule {
    static constexpr QSize preferredSize{1280, 900};
    static constexpr QSize minimumSize{1000, 700};
    // Used before the window manager has framed the window: a title bar and thin borders.
    static constexpr QMargins typicalDecoration{4, 36, 4, 4};

    // The content size that fits the available area with its decoration.
    static QSize usable(const QRect& available, const QMargins& decoration);
    static QSize minimum(const QRect& available, const QMargins& decoration);
    // The preferred size, shrunk to fit, centred in the available area.
    static QRect first(const QRect& available, const QMargins& decoration);
    // `frame` shrunk to fit with `decoration` (never below the minimum) and moved so that it and
    // `placed`, the decoration the window has now, lie on the available area.
    static QRect fitted(const QRect& frame, const QRect& available, const QMargins& decoration,
                        const QMargins& placed);
};

// The main window's widget: a Qt Quick view of MainView, whose close button asks first and whose
// frame is kept under "SnoozleMainWindow".
class MainWindowWidget final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr const char* frameKey = "SnoozleMainWindow";

    MainWindowWidget(const WindowSystem::MainWindowSpec& spec, platform::UserDefaults& defaults);
    ~MainWindowWidget() override;

    // Writes the frame now.
    void saveFrame();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool restoreFrame();
    // Applies the frame rule on the screen the window lies on.
    void fitOntoScreen(bool centre);

    platform::UserDefaults& defaults_;
    std::function<bool()> shouldClose_;
    QQuickWidget* view_ = nullptr;
    QTimer saveTimer_;
    bool restoring_ = true;
};

// The main window behind the controller's interface.
class QtMainWindow final : public MainWindow {
public:
    QtMainWindow(const WindowSystem::MainWindowSpec& spec, platform::UserDefaults& defaults);
    ~QtMainWindow() override;

    void show() override;
    void hide() override;
    bool isVisible() const override;
    std::uint32_t windowNumber() const override;
    void setContentSize(int width, int height) override;

    MainWindowWidget& widget() { return *widget_; }

private:
    std::unique_ptr<MainWindowWidget> widget_;
};

// Qt windows, message boxes and the application's quit.
class QtWindowSystem final : public WindowSystem {
public:
    explicit QtWindowSystem(platform::UserDefaults& defaults) : defaults_(defaults) {}
    std::unique_ptr<MainWindow> makeMainWindow(const MainWindowSpec& spec) override;
    void showAlert(const std::string& title, const std::string& message) override;
    void terminate() override;

private:
    platform::UserDefaults& defaults_;
};

}  // namespace snoozle
