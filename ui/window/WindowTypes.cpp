/*
 * Prepares what the window's QML relies on: types under one module name, the application font and
 * an engine's image providers. Registration has to come before loading QML that imports the
 * module. Type registration and font loading do their work on the first call only, while the
 * providers are added on each call.
 */
#include "ui/window/WindowTypes.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QtQml/qqml.h>

#include "ui/window/PosterImages.h"
#include "ui/window/PreviewSurface.h"
#include "ui/window/RendererHost.h"
#include "ui/window/SymbolImageProvider.h"
#include "ui/window/Theme.h"

namespace snoozle::ui {

namespace {

constexpr const char* uri = "Snoozle.Window";

// The window's QML components, by file name under qrc:/snoozle/window/.
constexpr const char* components[] = {
    // shared controls
    "PlainButton", "PressableButtonStyle", "SwitchTrack", "InlineSwitchStyle", "PageFooter", "HelpTip",
    "SymbolIcon", "PushButton", "MonospacedDigitsText",
    // drawing over the preview
    "LayerAbove",
    // status
    "StatusIndicator", "StatusNotice",
    // the window root and its toolbar
    "MainView", "WindowToolbar", "WindowTitle", "TabSwitcher",
    // pages
    "EffectsPage", "SamplePlayerView",
};

// Resource paths are case-sensitive, so a name must match its file exactly: "HelpTip" gives
// qrc:/snoozle/window/HelpTip.qml.
QUrl componentUrl(const char* name) {
    return QUrl(QStringLiteral("qrc:/snoozle/window/%1.qml").arg(QLatin1String(name)));
}

}  // namespace

void registerWindowTypes() {
    // The initialiser of a local static runs once, even if threads race for it, so a repeated call
    // registers nothing twice.
    static const bool registered = [] {
        qmlRegisterType<RendererHost>(uri, 1, 0, "RendererHost");
        qmlRegisterUncreatableType<PreviewSurface>(uri, 1, 0, "PreviewSurface",
                                                   QStringLiteral("Provided by the application"));
        qmlRegisterUncreatableType<PosterSource>(uri, 1, 0, "PosterSource",
                                                 QStringLiteral("Provided by the application"));
        qmlRegisterSingletonType(componentUrl("Theme"), uri, 1, 0, "Theme");
        for (const char* name : components) qmlRegisterType(componentUrl(name), uri, 1, 0, name);
        return true;
    }();
    (void)registered;
}

void useBundledFont() {
    static const bool loaded = [] {
        bool any = false;
        for (const char* weight : {"Regular", "Medium", "SemiBold", "Bold"}) {
            const QString file = QStringLiteral(":/snoozle/fonts/Inter-%1.otf").arg(QLatin1String(weight));
            // The load stands left of `||` so that it runs for each weight; the other way round,
            // the first success would skip the rest. A failed load returns -1.
            any = QFontDatabase::addApplicationFont(file) >= 0 || any;
        }
        return any;
    }();
    // If no weight could be loaded, the application font stays as it was, and later calls do not
    // try again. One loaded weight is enough to go on.
    if (!loaded) return;
    QFont font(QString::fromLatin1(Theme::fontFamily));
    font.setPixelSize(13);
    font.setHintingPreference(QFont::PreferNoHinting);
    QGuiApplication::setFont(font);
}

void installImageProviders(QQmlEngine& engine, const PosterSource& posters) {
    engine.addImageProvider(QString::fromLatin1(SymbolImageProvider::providerId), new SymbolImageProvider);
    // The provider keeps a reference to `posters`, not a copy, so `posters` must outlive the
    // engine's use of it.
    engine.addImageProvider(QString::fromLatin1(PosterImageProvider::providerId), new PosterImageProvider(posters));
}

}  // namespace snoozle::ui
