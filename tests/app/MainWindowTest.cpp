// The Qt main window on the test display: its view loads, shows the preview's frames and the
// status line, the close button only asks, and the frame is kept across windows.
#include "app/QtMainWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QQuickItem>
#include <QQuickWidget>

#include "app/AppUIModel.h"
#include "app/PicturePreviewRenderer.h"
#include "platform/UserDefaults.h"
#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

struct MainWindowTest : ::testing::Test {
    test::TempDir folder;
    platform::UserDefaults defaults{folder.path() / "defaults.json"};
    AppUIModel model{std::nullopt};
    PicturePreviewRenderer preview{QSize(1280, 620)};
    int closeRequests = 0;
    bool allowClose = false;

    WindowSystem::MainWindowSpec spec() {
        WindowSystem::MainWindowSpec s;
        s.model = &model;
        s.preview = &preview;
        s.shouldClose = [this] {
            ++closeRequests;
            return allowClose;
        };
        return s;
    }

    static void settle() {
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
    }
};

QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (!from || from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

QQuickItem* findItem(MainWindowWidget& widget, const char* name) {
    auto* view = widget.findChild<QQuickWidget*>();
    if (!view || !view->rootObject()) return nullptr;
    return findItem(view->rootObject(), QString::fromLatin1(name));
}

TEST_F(MainWindowTest, ViewShowsStatusAndPreview) {
    QtMainWindow window(spec(), defaults);
    window.show();
    settle();
    EXPECT_EQ(window.widget().windowTitle(), QStringLiteral("Snoozle"));
    auto* status = findItem(window.widget(), "statusTitle");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("Effect off"));
    model.setStatusKind(InterfaceStatusKind::permission);
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("Allow screen recording"));
    auto* hero = findItem(window.widget(), "heroStage");
    ASSERT_NE(hero, nullptr);

    // A frame of the preview reaches the hero stage.
    QImage picture(64, 40, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    preview.setPreviewPicture(picture);
    preview.resume(0);
    settle();
    const QImage shown = window.widget().findChild<QQuickWidget*>()->grabFramebuffer();
    ASSERT_FALSE(shown.isNull());
    const QPointF centre = hero->mapToScene(QPointF(hero->width() * 0.75, hero->height() / 2));
    EXPECT_EQ(QColor(shown.pixel(centre.toPoint())), QColor(10, 200, 30));

    // The title follows the sample player.
    model.setPlayback(SamplePlayback(EffectMode(FoldStyle::Case::duo)));
    settle();
    EXPECT_EQ(window.widget().windowTitle(), QString());
}

TEST_F(MainWindowTest, CloseButtonOnlyAsks) {
    QtMainWindow window(spec(), defaults);
    window.show();
    settle();
    EXPECT_FALSE(window.widget().close());
    EXPECT_EQ(closeRequests, 1);
    EXPECT_TRUE(window.isVisible());
    allowClose = true;
    EXPECT_TRUE(window.widget().close());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowTest, FrameIsKeptAcrossWindows) {
    QRect kept;
    {
        QtMainWindow window(spec(), defaults);
        window.show();
        settle();
        EXPECT_GE(window.widget().width(), 1000);
        EXPECT_GE(window.widget().height(), 700);
        window.widget().setGeometry(40, 60, 1100, 720);
        settle();
        window.widget().saveFrame();
        kept = window.widget().geometry();
        EXPECT_NE(window.windowNumber(), 0u);
    }
    ASSERT_TRUE(defaults.string(MainWindowWidget::frameKey).has_value());
    QtMainWindow again(spec(), defaults);
    again.show();
    settle();
    EXPECT_EQ(again.widget().geometry().size(), kept.size());
    EXPECT_EQ(again.widget().geometry().topLeft(), kept.topLeft());
}

TEST_F(MainWindowTest, MinimumSize) {
    QtMainWindow window(spec(), defaults);
    EXPECT_EQ(window.widget().minimumSize(), QSize(1000, 700));
    EXPECT_EQ(window.widget().windowTitle(), QStringLiteral("Snoozle"));
}

}  // namespace
}  // namespace snoozle
