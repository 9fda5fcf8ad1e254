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

#include <stdexcept>

#include "app/AppUIModel.h"
#include "app/MainViewContent.h"
#include "platform/UserDefaults.h"

namespace snoozle {

MainWindowWidget::MainWindowWidget(const WindowSystem::MainWindowSpec& spec, platform::UserDefaults& defaults)
    : defaults_(defaults), shouldClose_(spec.shouldClose) {
    setWindowTitle(QStringLiteral("Snoozle"));
    setMinimumSize(1000, 700);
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
    if (spec.model) MainViewContent::expose(*view_->engine(), *view_->rootContext(), *spec.model, spec.preview, this);
    view_->setSource(QUrl(QStringLiteral("qrc:/snoozle/window/MainView.qml")));
    if (view_->status() != QQuickWidget::Ready) {
        QString text = QStringLiteral("The main window could not be built.");
        for (const QQmlError& error : view_->errors()) text += QLatin1Char('\n') + error.toString();
        throw std::runtime_error(text.toStdString());
    }
    MainViewContent::followTitle(*view_->rootObject(), *this);
    setCentralWidget(view_);

    resize(1280, 900);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // A frame saved by an earlier run takes the place of the centred one.
    restoreFrame();
    if (spec.centreAgain) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = geometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }

    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(150);
    connect(&saveTimer_, &QTimer::timeout, this, &MainWindowWidget::saveFrame);
    restoring_ = false;
}

MainWindowWidget::~MainWindowWidget() = default;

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
    if (shouldClose_ && !shouldClose_()) {
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindowWidget::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (!restoring_ && isVisible()) saveTimer_.start();
}

void MainWindowWidget::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!restoring_ && isVisible()) saveTimer_.start();
}

void MainWindowWidget::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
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

std::uint32_t QtMainWindow::windowNumber() const { return static_cast<std::uint32_t>(widget_->winId()); }

void QtMainWindow::setContentSize(int width, int height) { widget_->resize(width, height); }

// ---- QtWindowSystem ------------------------------------------------------------------------

std::unique_ptr<MainWindow> QtWindowSystem::makeMainWindow(const MainWindowSpec& spec) {
    return std::make_unique<QtMainWindow>(spec, spec.defaults ? *spec.defaults : defaults_);
}

void QtWindowSystem::showAlert(const std::string& title, const std::string& message) {
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title), QString::fromStdString(message),
                    QMessageBox::Ok);
    box.exec();
}

void QtWindowSystem::terminate() {
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace snoozle
