#pragma once

// The main window's QML on the test display: the software Qt Quick back end, the bundled font,
// the real model and actions bridge, a fake controller that records the operations views call,
// a fake preview renderer that hands over a fixed pattern, a manual clock and animations that
// advance only when told.
#include <QAbstractAnimation>
#include <QAccessible>
#include <QAnimationDriver>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QVariantAnimation>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppUIActions.h"
#include "app/AppUIModel.h"
#include "app/MainViewContent.h"
#include "app/PreviewRenderer.h"
#include "ui/window/PreviewSurface.h"

namespace snoozle::test {

// Before the application object exists.
inline const bool quickTestEnvironment = [] {
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QSG_RENDER_LOOP", "basic");
    return true;
}();

// Records every view operation as text, for example "showTab(settings)".
class RecordingActions final : public AppUIActions {
public:
    std::vector<std::string> calls;

    void showTab(AppTab tab) override { record("showTab", std::string(rawValue(tab))); }
    void setEnabled(bool on) override { record("setEnabled", on ? "true" : "false"); }
    void setEffectMode(const EffectMode& mode) override { record("setEffectMode", mode.rawValue()); }
    void setCategory(EffectCategory category) override { record("setCategory", std::string(rawValue(category))); }
    void toggleFavorite(const EffectMode& mode) override { record("toggleFavorite", mode.rawValue()); }
    void pickRandomEffect() override { record("pickRandomEffect"); }
    void setRandomMode(bool on) override { record("setRandomMode", on ? "true" : "false"); }
    void setMotionSettings(const MotionSettings& s) override {
        record("setMotionSettings", std::to_string(int(s.startAngle)) + "," + std::to_string(s.sensitivity).substr(0, 4) +
                                        "," + std::to_string(s.holdDuration).substr(0, 4) + "," +
                                        (s.earlyPeak ? "true" : "false"));
    }
    void openScreenRecordingSettings() override { record("openScreenRecordingSettings"); }
    void setLaunchAtLogin(bool on) override { record("setLaunchAtLogin", on ? "true" : "false"); }
    void checkForUpdates() override { record("checkForUpdates"); }
    void openPlayer(const EffectMode& mode) override { record("openPlayer", mode.rawValue()); }
    void closePlayer() override { record("closePlayer"); }
    void togglePlayback() override { record("togglePlayback"); }
    void restartPlayback() override { record("restartPlayback"); }
    void scrub(double progress, bool ended) override {
        record("scrub", std::to_string(progress).substr(0, 4) + "," + (ended ? "true" : "false"));
    }
    void startSorting() override { record("startSorting"); }
    void selectNumbers(const std::optional<std::vector<std::array<float, 2>>>& stroke) override {
        record("selectNumbers", stroke ? std::to_string(stroke->size()) : "none");
    }
    void fileNumbers(int bin) override { record("fileNumbers", std::to_string(bin)); }

private:
    void record(const std::string& name, const std::string& argument = {}) {
        calls.push_back(name + "(" + argument + ")");
    }
};

// A preview renderer that draws nothing itself: `deliver` hands its frame handler a picture.
class PatternPreview final : public PreviewRenderer {
public:
    bool paused = true;
    std::vector<double> resumedAt;
    std::function<void(const QImage&)> handler;

    // Left half `left`, right half `right`.
    static QImage pattern(QSize size, QColor left, QColor right) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(right);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width() / 2; ++x) image.setPixelColor(x, y, left);
        return image;
    }
    void deliver(const QImage& frame) {
        if (handler) handler(frame);
    }

    std::optional<std::unordered_set<EffectMode>> installedModes() const override { return std::nullopt; }
    FoldStyle style() const override { return FoldStyle::Case::duo; }
    void setStyle(const FoldStyle&) override {}
    float target() const override { return 0; }
    void setTarget(float) override {}
    void setProgressImmediately(float, bool) override {}
    bool hasDevice() const override { return false; }
    void setPreviewPicture(const QImage&) override {}
    bool isPaused() const override { return paused; }
    void pause() override { paused = true; }
    void resume(double now) override {
        paused = false;
        resumedAt.push_back(now);
    }
    void setFrameHandler(std::function<void(const QImage&)> h) override { handler = std::move(h); }
};

// Animations advance only through `advance`.
class ManualAnimationDriver final : public QAnimationDriver {
public:
    qint64 elapsed() const override { return time_; }

    void step(int ms) {
        time_ += ms;
        advance();
    }

private:
    qint64 time_ = 0;
};

// One window showing the main window's QML with the fakes behind it.
class WindowHarness {
public:
    AppUIModel model{std::nullopt};
    RecordingActions actions;
    PatternPreview preview;
    double now = 100;
    QQuickView view;
    MainViewContent content;

    explicit WindowHarness(QSize size = QSize(1000, 700)) {
        driver_.install();
        // One endless animation keeps the animation timer running, so every step counts from the
        // previous one.
        keepAlive_.setStartValue(0.0);
        keepAlive_.setEndValue(1.0);
        keepAlive_.setDuration(1000);
        keepAlive_.setLoopCount(-1);
        keepAlive_.start();
        model.setActions(&actions);
        content = MainViewContent::expose(*view.engine(), *view.rootContext(), model, &preview, &view,
                                          [this] { return now; });
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(size);
        view.setColor(QColor(255, 0, 255));
    }
    ~WindowHarness() {
        keepAlive_.stop();
        driver_.uninstall();
    }

    // The window's root view.
    QQuickItem* showMainView() {
        view.setSource(QUrl(QStringLiteral("qrc:/snoozle/window/MainView.qml")));
        if (view.status() != QQuickView::Ready) {
            for (const auto& error : view.errors()) ADD_FAILURE() << error.toString().toStdString();
            return nullptr;
        }
        show();
        return view.rootObject();
    }

    // A QML snippet (importing QtQuick and Snoozle.Window) as the window's content.
    QQuickItem* showQml(const QByteArray& body) {
        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nimport Snoozle.Window 1.0\n" + body, QUrl(QStringLiteral("file:///Inline.qml")));
        QObject* object = component.create(view.rootContext());
        if (!object) {
            for (const auto& error : component.errors()) ADD_FAILURE() << error.toString().toStdString();
            return nullptr;
        }
        auto* item = qobject_cast<QQuickItem*>(object);
        item->setParent(&view);
        item->setParentItem(view.contentItem());
        show();
        return item;
    }

    void show() {
        view.show();
        (void)QTest::qWaitForWindowExposed(&view);
        settle();
    }

    // Runs pending events and lets every animation finish.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            driver_.step(1000);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    void stepAnimations(int ms) { driver_.step(ms); }

    QImage grab() {
        settle();
        return view.grabWindow();
    }

    // The first item of that name in the visual tree.
    QQuickItem* item(const char* name) const { return findItem(view.contentItem(), QString::fromLatin1(name)); }
    static QQuickItem* findItem(QQuickItem* from, const QString& name) {
        if (!from) return nullptr;
        if (from->objectName() == name) return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* found = findItem(child, name)) return found;
        return nullptr;
    }
    // The centre of an item in window coordinates.
    static QPoint centre(QQuickItem* item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void click(QQuickItem* item) { click(centre(item)); }
    void click(QPoint at) {
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }
    std::vector<std::string> takeCalls() { return std::exchange(actions.calls, {}); }

private:
    ManualAnimationDriver driver_;
    QVariantAnimation keepAlive_;
};

// The accessible role and name of an item.
inline QAccessible::Role accessibleRole(QQuickItem* item) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
    return a ? a->role() : QAccessible::NoRole;
}
inline QString accessibleName(QQuickItem* item) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
    return a ? a->text(QAccessible::Name) : QString();
}

inline QColor pixel(const QImage& image, QPoint at) { return QColor(image.pixel(at)); }

}  // namespace snoozle::test
