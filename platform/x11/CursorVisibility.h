#pragma once

#include <memory>

#include "platform/x11/XConnection.h"

namespace snoozle::platform {

// Hides the pointer over the whole X screen with XFixes while a hide is outstanding. The X
// server shows it again by itself when the connection closes, so a crash never leaves it
// hidden. Main thread.
class CursorVisibility {
public:
    // displayName: DISPLAY when none. Connects on the first hide.
    explicit CursorVisibility(const char* displayName = nullptr) : displayName_(displayName) {}
    ~CursorVisibility();
    CursorVisibility(const CursorVisibility&) = delete;
    CursorVisibility& operator=(const CursorVisibility&) = delete;

    // False when the display or XFixes is unavailable; hiding twice keeps one hide.
    bool hide();
    // Shows the pointer again after a hide; nothing otherwise.
    void show();
    bool isHidden() const { return hidden_; }

private:
    const char* displayName_;
    std::unique_ptr<XConnection> connection_;
    bool hidden_ = false;
};

}  // namespace snoozle::platform
