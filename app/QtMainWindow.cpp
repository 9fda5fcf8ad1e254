/*
 * Builds the Qt main window around a QML view, keeps its frame on the screen and remembers that
 * frame between runs. The constructor loads the view, restores the saved frame or falls back to
 * the preferred size, and fits the result to the screen. Later moves and resizes start a short
 * timer that writes the frame to the user defaults, and hiding the window writes a pending change
 * at once. The window system class creates the window and also covers alerts and quitting.
 */
#include "app/QtMainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QQmlContext>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>

#include <algorithm>
#include <stdexcept>

#include "app/AppUIModel.h"
#include "app/MainViewContent.h"
#include "platform/UserDefaults.h"

namespace snoozle {

// Each side stays at least 1, so a tiny area or a large decoration cannot give an empty or
// negative size.
QSize MainWindowFrameRule::usable(const QRect& available, const QMargins& decoration) {
    return {std::max(available.width() - decoration.left() - decoration.right(), 1),
            std::max(available.height() - decoration.top() - decoration.bottom(), 1)};
}

QSize MainWindowFrameRule::minimum(const QRect& available, const QMargins& decoration) {
    return minimumSize.boundedTo(usable(available, decoration));
}

QRect MainWindowFrameRule::first(const QRect& available, const QMargins& decoration) {
    QRect frame(QPoint(0, 0), preferredSize.boundedTo(usable(available, decoration)));
    const QRect outer = frame.marginsAdded(decoration);
    // The outer rectangle is centred, then the content is offset by the decoration. Example: an
    // area of 1920 x 1040 at the origin with the typical decoration leaves 1280 x 900 unshrunk,
    // the outer size is 1288 x 940, and the content lands at (4 + 316, 36 + 50) = (320, 86).
    frame.moveTopLeft(available.topLeft() + QPoint(decoration.left(), decoration.top()) +
                      QPoint((available.width() - outer.width()) / 2, (available.height() - outer.height()) / 2));
    return frame;
}

QRect MainWindowFrameRule::fitted(const QRect& frame, const QRect& available, const QMargins& decoration,
                                  const QMargins& placed) {
    // The minimum is itself bounded by the usable size, so growing to it cannot push the window
    // off the area again. An area of 1366 x 728 has a usable height of 688, which then replaces
    // the 700 minimum.
    const QSize size = frame.size().boundedTo(usable(available, decoration)).expandedTo(minimum(available, decoration));
    const int left = available.left() + placed.left();
    const int top = available.top() + placed.top();
    const int right = available.left() + available.width() - placed.right() - size.width();
    const int bottom = available.top() + available.height() - placed.bottom() - size.height();
    // std::clamp needs a lower limit no greater than the upper one. When the window and its
    // decoration are larger than the area, both limits become the left or top one and the window
    // is pinned there.
    return {std::clamp(frame.x(), left, std::max(left, right)), std::clamp(frame.y(), top, std::max(top, bottom)),
            size.width(), size.height()};
}

MainWindowWidget::MainWindowWidget(const WindowSystem::MainWindowSpec& spec, platform::UserDefaults& defaults)
    : defaults_(defaults), shouldClose_(spec.shouldClose) {
    setWindowTitle(QStringLiteral("Snoozle"));
    setMinimumSize(MainWindowFrameRule::minimumSize);
    // Dark, whatever the desktop's theme.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(12, 13, 16));
    colours.setColor(QPalette::WindowText, Qt::white);
    colours.setColor(QPalette::Base, QColor(24, 26, 31));
    colours.setColor(QPalette::Text, Qt::white);
    colours.setColor(QPalette::Button, QColor(32, 34, 40));
    colours.setColor(QPalette::ButtonText, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);

    view_ = new QQuickWidget(this);
    view_->setResizeMode(QQuickWidget::SizeRootObjectToView);
    view_->setClearColor(QColor(12, 13, 16));
    // This comes before setSource, because the QML is loaded and its bindings are first evaluated
    // during that call.
    if (spec.model) MainViewContent::expose(*view_->engine(), *view_->rootContext(), *spec.model, spec.preview, this);
    view_->setSource(QUrl(QStringLiteral("qrc:/snoozle/window/MainView.qml")));
    // A qrc source loads synchronously, so the status is final here. Throwing leaves no window
    // behind: the base class deletes the view as its child.
    if (view_->status() != QQuickWidget::Ready) {
        QString text = QStringLiteral("The main window could not be built.");
        for (const QQmlError& error : view_->errors()) text += QLatin1Char('\n') + error.toString();
        throw std::runtime_error(text.toStdString());
    }
    MainViewContent::followTitle(*view_->rootObject(), *this);
    setCentralWidget(view_);

    resize(MainWindowFrameRule::preferredSize);
    // A frame saved by an earlier run takes the place of the centred one, as long as it fits.
    const bool restored = restoreFrame();
    // The fit also runs on a restored frame, since the screen may have changed since it was saved.
    fitOntoScreen(!restored || spec.centreAgain);

    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(150);
    connect(&saveTimer_, &QTimer::timeout, this, &MainWindowWidget::saveFrame);
    // Until this point the move and resize handlers ignore the geometry changes made during
    // construction.
    restoring_ = false;
}

MainWindowWidget::~MainWindowWidget() = default;

void MainWindowWidget::fitOntoScreen(bool centre) {
    const QScreen* screen = QGuiApplication::screenAt(geometry().center());
    // The window's centre can lie on no screen, for example after a monitor was unplugged.
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    // Sizes leave room for a title bar; the place follows the decoration the window has (none
    // before a window manager has framed it).
    const QMargins decoration = MainWindowFrameRule::typicalDecoration;
    const QRect content = geometry(), outer = frameGeometry();
    // QRect's right and bottom are one less than left plus width and top plus height, but both
    // rectangles share that convention, so the differences are the true margins.
    const QMargins placed(content.left() - outer.left(), content.top() - outer.top(), outer.right() - content.right(),
                          outer.bottom() - content.bottom());
    // The smaller minimum must be in place before setGeometry, or Qt would hold the window at the
    // old minimum on a small screen.
    setMinimumSize(MainWindowFrameRule::minimum(available, decoration));
    QRect frame = MainWindowFrameRule::fitted(content, available, decoration, placed);
    if (centre) {
        const QRect centred = MainWindowFrameRule::first(available, decoration);
        // Only the centre is taken from the first-run frame, so a restored size survives centring.
        frame.moveCenter(centred.center());
    }
    setGeometry(frame);
}

// Returns false for a missing, empty or rejected value, and the caller then centres the window.
// The geometry is binary, so it is stored as base64 text.
bool MainWindowWidget::restoreFrame() {
    const auto saved = defaults_.string(frameKey);
    if (!saved) return false;
    const QByteArray state = QByteArray::fromBase64(QByteArray::fromStdString(*saved));
    return !state.isEmpty() && restoreGeometry(state);
}

void MainWindowWidget::saveFrame() {
    saveTimer_.stop();
    defaults_.set(frameKey, saveGeometry().toBase64().toStdString());
}

void MainWindowWidget::closeEvent(QCloseEvent* event) {
    // Without a callback the close is accepted. An accepted close only hides the widget, so it can
    // be shown again.
    if (shouldClose_ && !shouldClose_()) {
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindowWidget::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // Starting a running timer restarts it, so a drag causes one write 150 ms after its last step.
    if (!restoring_ && isVisible()) saveTimer_.start();
}

void MainWindowWidget::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!restoring_ && isVisible()) saveTimer_.start();
}

void MainWindowWidget::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    // A change still waiting for the timer is written now, so it is not lost if the application
    // quits next.
    if (saveTimer_.isActive()) saveFrame();
}

// ---- QtMainWindow --------------------------------------------------------------------------

QtMainWindow::QtMainWindow(const WindowSystem::MainWindowSpec& spec, platform::UserDefaults& defaults)
    : widget_(std::make_unique<MainWindowWidget>(spec, defaults)) {}

QtMainWindow::~QtMainWindow() = default;

void QtMainWindow::show() {
    if (widget_->isMinimized()) widget_->showNormal();
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
}

void QtMainWindow::hide() { widget_->hide(); }

bool QtMainWindow::isVisible() const { return widget_->isVisible(); }

// Asking for the id creates the native window if there is none yet.
std::uint32_t QtMainWindow::windowNumber() const { return static_cast<std::uint32_t>(widget_->winId()); }

void QtMainWindow::setContentSize(int width, int height) { widget_->resize(width, height); }

// ---- QtWindowSystem ------------------------------------------------------------------------

std::unique_ptr<MainWindow> QtWindowSystem::makeMainWindow(const MainWindowSpec& spec) {
    // The window keeps a reference to the chosen defaults, so they must outlive it.
    return std::make_unique<QtMainWindow>(spec, spec.defaults ? *spec.defaults : defaults_);
}

void QtWindowSystem::showAlert(const std::string& title, const std::string& message) {
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title), QString::fromStdString(message),
                    QMessageBox::Ok);
    // Blocks in a nested event loop until the user dismisses the box.
    box.exec();
}

void QtWindowSystem::terminate() {
    // Queued, so the caller finishes its work before the event loop handles the quit.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace snoozle
