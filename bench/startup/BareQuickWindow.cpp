// The baseline of the start-up bench: a Qt Quick window in a widget window, as bare as it gets.
#include <QApplication>
#include <QMainWindow>
#include <QQuickWidget>
#include <QUrl>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    auto* view = new QQuickWidget(&window);
    view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/bench/Bare.qml")));
    window.setCentralWidget(view);
    window.resize(960, 640);
    window.show();
    return app.exec();
}
