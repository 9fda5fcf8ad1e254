#include <cstdio>
#include <iostream>

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include "app/AppController.h"
#include "app/AppEnvironment.h"
#include "app/AppServices.h"
#include "app/CrashReporting.h"
#include "app/Diagnostics.h"
#include "app/SingleInstance.h"
#include "lid/LidSensor.h"
#include "platform/x11/ScreenCaptureAccess.h"
#include "platform/x11/XConnection.h"

namespace {

// Without an X display Qt would abort with advice to reinstall: say what is missing instead.
bool reportMissingDisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb")) return false;
    try {
        snoozle::platform::XConnection probe;
        return false;
    } catch (const snoozle::platform::X11Error&) {
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "Snoozle needs an X11 session: this Wayland session has no X11 display.\n");
    } else {
        std::fprintf(stderr, "Snoozle needs an X11 session: no display could be opened.\n");
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (snoozle::Diagnostics::requested(argc, argv)) {
        snoozle::LidSensor sensor;
        snoozle::Diagnostics::run(sensor, snoozle::platform::preflightScreenCaptureAccess(),
                                  snoozle::Diagnostics::vulkanDeviceName(), std::cout);
        return 0;
    }

    if (reportMissingDisplay()) return 1;
    // A crash while the application and its services are built is reported too.
    snoozle::CrashReporting::installHandler();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Snoozle"));
    const QString bundleIdentifier = QString::fromStdString(snoozle::AppEnvironment::bundleIdentifier());
    if (!bundleIdentifier.isEmpty()) QGuiApplication::setDesktopFileName(bundleIdentifier);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/snoozle/snoozle.png")));
    // The application keeps running with its window closed.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second launch brings the running one forward and ends.
    snoozle::SingleInstance instance(snoozle::SingleInstance::defaultSocketPath(bundleIdentifier));
    if (instance.notifyRunningInstance()) return 0;
    if (!instance.listen()) {
        if (instance.notifyRunningInstance()) return 0;
        std::fprintf(stderr, "snoozle: cannot listen on %s\n", qPrintable(instance.socketPath()));
    }

    snoozle::AppController controller(false, snoozle::AppServices::standard(argc, argv));
    instance.onReopen = [&controller] {
        const auto* window = controller.mainWindow();
        controller.applicationShouldHandleReopen(window && window->isVisible());
    };
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &controller, [&controller](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive) controller.applicationDidBecomeActive();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller, [&controller] { controller.applicationWillTerminate(); });
    // Start-up runs once the event loop runs, so that it can ask the application to end.
    QTimer::singleShot(0, &controller, [&controller] { controller.applicationDidFinishLaunching(); });
    return app.exec();
}
