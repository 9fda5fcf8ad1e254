/*
 * Shows in a small window why the desktop cannot be captured, using the blocker the platform check
 * reports. Opening builds the dialog the first time, then on each call refreshes its text, sizes
 * it and places it near the pointer. Closing only hides it, so the same window serves the next
 * opening.
 */
#include "app/PermissionGuideDialog.h"

#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace snoozle {

// The dialog has no parent to delete it, so it is deleted here, and its child widgets go with it.
// Before the first open the pointer is null, which delete ignores.
PermissionGuideDialog::~PermissionGuideDialog() { delete dialog_.data(); }

QString PermissionGuideDialog::explanation(platform::ScreenCaptureBlocker blocker) {
    switch (blocker) {
    case platform::ScreenCaptureBlocker::none:
        return QStringLiteral("Screen capture is available. Snoozle can draw its effects over your desktop.");
    case platform::ScreenCaptureBlocker::wayland:
        return QStringLiteral("This is a Wayland session, where Snoozle cannot capture the desktop. "
                              "Choose an X11 (Xorg) session at the login screen to use effects on your desktop.");
    case platform::ScreenCaptureBlocker::noDisplay:
        return QStringLiteral("Snoozle cannot reach an X display, so it cannot capture the desktop. "
                              "Start it inside an X11 session to use effects on your desktop.");
    case platform::ScreenCaptureBlocker::noComposite:
        return QStringLiteral("The X server does not offer the Composite extension, which Snoozle needs "
                              "to capture the desktop. Enable Composite in the X server's configuration.");
    }
    return {};
}

void PermissionGuideDialog::open() {
    if (!dialog_) {
        dialog_ = new QDialog(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
        dialog_->setWindowTitle(QStringLiteral("Screen Recording"));
        dialog_->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(dialog_);
        label_ = new QLabel(dialog_);
        label_->setWordWrap(true);
        label_->setMinimumWidth(320);
        layout->addWidget(label_);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog_);
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog_, &QDialog::hide);
        layout->addWidget(buttons);
    }
    // The text is set before sizing, because the wrapped lines decide the height.
    label_->setText(explanation(platform::screenCaptureBlocker()));
    dialog_->adjustSize();
    // Beside the pointer, inside its screen.
    const QPoint pointer = QCursor::pos();
    QRect frame(pointer + QPoint(16, 16), dialog_->sizeHint());
    if (const QScreen* screen = QGuiApplication::screenAt(pointer)) {
        const QRect area = screen->availableGeometry();
        // Left and top are corrected last, so they win when the dialog is larger than the area.
        // Example: on a 1920-pixel-wide area at x 0, a pointer at 1900 and a width of 340 give a
        // right edge of 2255; it moves to 1919, which puts the left edge at 1580.
        if (frame.right() > area.right()) frame.moveRight(area.right());
        if (frame.bottom() > area.bottom()) frame.moveBottom(area.bottom());
        if (frame.left() < area.left()) frame.moveLeft(area.left());
        if (frame.top() < area.top()) frame.moveTop(area.top());
    }
    dialog_->move(frame.topLeft());
    dialog_->show();
    dialog_->raise();
}

void PermissionGuideDialog::close() {
    if (dialog_) dialog_->hide();
}

}  // namespace snoozle
