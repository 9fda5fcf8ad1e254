#pragma once

#include <memory>

#include "app/OverlayServices.h"

namespace snoozle {

namespace platform {
class CursorVisibility;
class XConnection;
}  // namespace platform

// The overlay session on X11: an override-redirect, click-through window over the built-in
// display (32-bit ARGB under a compositing manager, else the screen's own visual), drawn by a
// FoldRenderer, fed by the composed desktop capture; the pointer is hidden with XFixes. Main
// thread, apart from makeEngine.
class X11OverlayServices final : public OverlayServices {
public:
    // displayName: DISPLAY when none.
    explicit X11OverlayServices(const char* displayName = nullptr);
    ~X11OverlayServices() override;

    std::optional<OverlayScreen> builtInScreen() override;
    std::shared_ptr<OverlayEngine> makeEngine() override;
    DesktopCapture::ContentFilter makeFilter(std::uint32_t displayID, std::uint32_t mainWindowID) override;
    std::unique_ptr<OverlayCapture> makeCapture() override;
    std::unique_ptr<OverlayPanel> makePanel(const OverlayScreen& screen, OverlayLevel level,
                                            const std::shared_ptr<OverlayEngine>& engine) override;
    std::unique_ptr<OverlayRenderer> makeRenderer(OverlayPanel& panel, const std::shared_ptr<OverlayEngine>& engine,
                                                  int width, int height) override;
    bool hideCursor(std::uint32_t displayID) override;
    void showCursor(std::uint32_t displayID) override;

private:
    platform::XConnection* connection();

    const char* displayName_;
    std::unique_ptr<platform::XConnection> connection_;
    std::unique_ptr<platform::CursorVisibility> cursor_;
};

}  // namespace snoozle
