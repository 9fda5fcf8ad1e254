// Scrolling the whole gallery (one card per mode, 73, with posters) on a 1440x900 window, against
// the same page with plain rectangles in place of the cards: the time per frame while the content
// moves, on the software and the OpenGL Qt Quick back ends. Each back end runs in a child process
// of its own (the back end is fixed once per process), on a private Xvfb.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSurfaceFormat>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/AppUIModel.h"
#include "app/MainViewContent.h"
#include "tests/platform/XvfbServer.h"

namespace {

using namespace snoozle;

constexpr int width = 1440, height = 900;

// The gallery under a hero-sized gap, with cards or with rectangles of the cards' size.
constexpr const char* page = R"(
import QtQuick
import Snoozle.Window 1.0
Flickable {
    id: scroller
    property bool plain: false
    contentWidth: width
    contentHeight: column.height
    GalleryModel { id: cards; modes: ui.catalogModes }
    Column {
        id: column
        width: scroller.width
        topPadding: 683
        bottomPadding: 200
        Flow {
            id: flow
            x: 56
            width: scroller.width - 112
            spacing: 32
            readonly property real column: Math.floor(GalleryGeometry.columnWidth(width))
            Repeater {
                model: scroller.plain ? 0 : cards
                EffectCard {
                    width: flow.column
                    mode: model.mode
                    tagline: model.tagline
                    name: ui.displayName(model.mode)
                    faceUrl: posters.cardUrl(model.mode, 14)
                    isSelected: index === 0
                    showsBadge: isSelected
                    isFavorite: index % 5 === 0
                }
            }
            Repeater {
                model: scroller.plain ? cards : 0
                Rectangle { width: flow.column; height: width / 1.48; radius: 14; color: "#1c1f26" }
            }
        }
    }
}
)";

// Median milliseconds per frame over a scroll down the whole content and back up.
double scrollFrames(bool plain) {
    AppUIModel model{std::nullopt};
    AppUIModel::Posters posters;
    int i = 0;
    for (const EffectMode& mode : EffectMode::galleryOrder()) {
        QImage poster(640, 400, QImage::Format_RGB32);
        poster.fill(QColor::fromHsv((i++ * 37) % 360, 160, 200));
        posters.emplace(mode, poster);
    }
    model.setPosters(std::move(posters));

    QQuickView view;
    MainViewContent::expose(*view.engine(), *view.rootContext(), model, nullptr, &view);
    QQmlComponent component(view.engine());
    component.setData(page, QUrl(QStringLiteral("file:///GalleryScrollBench.qml")));
    auto* root = qobject_cast<QQuickItem*>(component.create(view.rootContext()));
    if (!root) {
        for (const auto& e : component.errors()) std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return -1;
    }
    root->setProperty("plain", plain);
    view.setContent(QUrl(), &component, root);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(width, height);
    view.show();

    int swapped = 0;
    QObject::connect(&view, &QQuickWindow::frameSwapped, [&] { ++swapped; });
    auto nextFrame = [&] {
        const int before = swapped;
        QElapsedTimer waited;
        waited.start();
        while (swapped == before && waited.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // Warm up: every poster decoded and every card drawn once.
    for (int k = 0; k < 10; ++k) nextFrame();

    const double range = root->property("contentHeight").toDouble() - height;
    std::vector<double> frames;
    for (int pass = 0; pass < 2; ++pass) {
        for (double y = 0; y <= range; y += 24) {
            root->setProperty("contentY", pass == 0 ? y : range - y);
            QElapsedTimer frame;
            frame.start();
            nextFrame();
            frames.push_back(frame.nsecsElapsed() / 1e6);
        }
    }
    std::sort(frames.begin(), frames.end());
    return frames.empty() ? -1 : frames[frames.size() / 2];
}

int runBackEnd(int argc, char** argv, const char* backEnd) {
    if (std::string(backEnd) == "software") qputenv("QT_QUICK_BACKEND", "software");
    else qputenv("QSG_RHI_BACKEND", backEnd);
    qputenv("QSG_RENDER_LOOP", "basic");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
    QGuiApplication app(argc, argv);
    const double plain = scrollFrames(true);
    const double cards = scrollFrames(false);
    if (plain <= 0 || cards <= 0) return 1;
    std::printf("%s: %.2f ms per frame with the cards against %.2f ms with rectangles, ratio %.2f (aim: at most 1.30)\n",
                backEnd, cards, plain, cards / plain);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--back-end") return runBackEnd(argc, argv, argv[2]);
    test::XvfbServer server(width, height);
    if (!server.running()) {
        std::fprintf(stderr, "Xvfb could not start\n");
        return 1;
    }
    int failed = 0;
    for (const char* backEnd : {"software", "opengl"}) {
        std::fflush(stdout);
        const int code = QProcess::execute(QString::fromLocal8Bit(argv[0]),
                                           {QStringLiteral("--back-end"), QString::fromLatin1(backEnd)});
        if (code != 0) {
            std::fprintf(stderr, "%s: the run failed (%d)\n", backEnd, code);
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
