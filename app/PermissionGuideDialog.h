#pragma once

#include <QPointer>
#include <QString>

#include "app/AppServices.h"
#include "platform/x11/ScreenCaptureAccess.h"

class QDialog;
class QLabel;

namespace snoozle {

// The permission guide: a small dialog near the pointer that says why this session cannot
// capture the desktop. Built on first open.
class PermissionGuideDialog final : public PermissionGuide {
public:
    PermissionGuideDialog() = default;
    ~PermissionGuideDialog() override;

    void open() override;
    void close() override;

    // The text shown for a blocker.
    static QString explanation(platform::ScreenCaptureBlocker blocker);

private:
    QPointer<QDialog> dialog_;
    QPointer<QLabel> label_;
};

}  // namespace snoozle
