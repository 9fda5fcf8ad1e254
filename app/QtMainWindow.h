#pragma once

#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/AppServices.h"

class QQuickWidget;

namespace snoozle {

namespace platform {
class UserDefaults;
}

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
