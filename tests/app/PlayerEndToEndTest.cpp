// The sample player in the real program's window, with the real controller and services, on a
// private X server: "Preview" on the Duo card opens it and the effect plays, Space pauses, a
// drag on the waveform scrubs and Escape returns to the gallery, all by real pointer and key
// events sent through XTEST.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QQuickItem>
#include <QQuickWidget>
#include <QThread>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/AppController.h"
#include "app/AppServices.h"
#include "app/QtMainWindow.h"
#include "gpu/Device.h"
#include "tests/platform/XvfbServer.h"

namespace snoozle {
namespace {

// Started before the test main builds its QApplication, so that the program's window is alone
// on it and the events reach nothing else.
test::XvfbServer privateDisplay(1440, 1000);

// Runs xdotool, which sends its pointer and key events through XTEST.
void xdo(const std::string& arguments) {
    const std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Runs the event loop until `done`; the deadline is generous (the whole suite may share the machine)
// and only ends a broken run.
bool eventually(const std::function<bool()>& done) {
    QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (!from || from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

class PlayerEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!privateDisplay.running()) GTEST_SKIP() << "Xvfb is not available";
        if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
        if (!gpu::Device::systemDefault()) GTEST_SKIP() << "no Vulkan device";
    }

    QQuickWidget* view() const {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<MainWindowWidget*>(widget); window && window->isVisible())
                return window->findChild<QQuickWidget*>();
        return nullptr;
    }
    QQuickItem* item(const char* name) const {
        QQuickWidget* v = view();
        return v && v->rootObject() ? findItem(v->rootObject(), QString::fromLatin1(name)) : nullptr;
    }
    // A point of an item on the screen, for xdotool.
    std::string screenPoint(QQuickItem* of, QPointF local) const {
        const QPoint p = view()->mapToGlobal(of->mapToScene(local).toPoint());
        return std::to_string(p.x()) + " " + std::to_string(p.y());
    }
    std::string centre(QQuickItem* of) const { return screenPoint(of, QPointF(of->width() / 2, of->height() / 2)); }
    // Whether the item lies wholly inside the page's visible area.
    bool inView(QQuickItem* of) const {
        QQuickItem* scroll = item("effectsScroll");
        const QRectF r = of->mapRectToItem(scroll, QRectF(0, 0, of->width(), of->height()));
        return r.top() >= 0 && r.bottom() <= scroll->height();
    }
};

TEST_F(PlayerEndToEndTest, PreviewOnACardPlaysPausesScrubsAndReturns) {
    char name[] = "snoozle";
    char* argv[] = {name, nullptr};
    AppController controller(false, AppServices::standard(1, argv));
    controller.applicationDidFinishLaunching();
    ASSERT_TRUE(eventually([&] { return item("card-Duo") != nullptr; }));
    const auto playback = [&] { return controller.ui().playback(); };

    // The Duo card, scrolled into view by the wheel, shows its play button under the pointer.
    QQuickItem* card = item("card-Duo");
    xdo("mousemove " + centre(item("effectsScroll")));
    for (int i = 0; i < 40 && !inView(card); ++i) {
        xdo("click 5");
        ASSERT_TRUE(eventually([&] { return !item("effectsScroll")->property("moving").toBool(); }));
    }
    ASSERT_TRUE(inView(card));
    QQuickItem* play = findItem(card, QStringLiteral("cardPlay"));
    ASSERT_NE(play, nullptr);
    xdo("mousemove " + centre(card));
    ASSERT_TRUE(eventually([&] { return play->isEnabled() && play->opacity() == 1; }));
    xdo("click 1");

    // The player opens on Duo and the effect plays over the desktop picture.
    ASSERT_TRUE(eventually([&] { return playback() && item("samplePlayer") != nullptr; }));
    EXPECT_EQ(playback()->mode.rawValue(), "Duo");
    EXPECT_TRUE(playback()->isPlaying);
    QQuickItem* host = item("playerPreview");
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->property("holdsPreview").toBool());
    const QRect picture = host->mapRectToScene(QRectF(0, 0, host->width(), host->height())).toRect() & view()->rect();
    const QImage first = view()->grabFramebuffer().copy(picture);
    EXPECT_TRUE(eventually([&] { return playback()->progress > 0.3; })) << "the sweep does not move";
    EXPECT_TRUE(eventually([&] { return view()->grabFramebuffer().copy(picture) != first; }))
        << "the picture does not follow the effect";

    // Space pauses.
    xdo("key space");
    ASSERT_TRUE(eventually([&] { return playback() && !playback()->isPlaying; }));
    EXPECT_EQ(item("playState")->property("text").toString(), QStringLiteral("Paused"));

    // A drag across the waveform scrubs, and the release ends the scrub where it let go.
    QQuickItem* waveform = item("waveform");
    ASSERT_NE(waveform, nullptr);
    const double w = waveform->width(), y = waveform->height() / 2;
    xdo("mousemove " + screenPoint(waveform, QPointF(w * 0.2, y)) + " mousedown 1");
    ASSERT_TRUE(eventually([&] { return playback()->isScrubbing; }));
    EXPECT_NEAR(playback()->progress, 0.2, 0.01);
    EXPECT_EQ(item("playState")->property("text").toString(), QStringLiteral("Release to resume"));
    xdo("mousemove " + screenPoint(waveform, QPointF(w * 0.45, y)) + " mousemove " +
        screenPoint(waveform, QPointF(w * 0.7, y)));
    ASSERT_TRUE(eventually([&] { return std::abs(playback()->progress - 0.7) < 0.01; }));
    xdo("mouseup 1");
    ASSERT_TRUE(eventually([&] { return !playback()->isScrubbing; }));
    EXPECT_NEAR(playback()->progress, 0.7, 0.01);
    EXPECT_FALSE(playback()->isPlaying);

    // Escape returns to the gallery.
    xdo("key Escape");
    ASSERT_TRUE(eventually([&] { return !playback() && item("samplePlayer") == nullptr; }));
    EXPECT_TRUE(item("gallery")->isVisible());

    controller.applicationWillTerminate();
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace snoozle
