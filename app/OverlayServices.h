#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lid/FoldStyle.h"
#include "lid/LidMotion.h"
#include "render/DesktopCapture.h"

namespace snoozle {

// The display the overlay covers, in pixels of the X screen (X11 has no backing scale).
struct OverlayScreen {
    std::uint32_t displayID = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    double scale = 1.0;  // pixels per point
    friend bool operator==(const OverlayScreen&, const OverlayScreen&) = default;
};

// Where the overlay stacks: above the desktop's docks and panels, or above its menu bar too.
// An override-redirect window stacks above both; the level is kept for the styles that ask.
enum class OverlayLevel { aboveDock, aboveMenuBar };

// An effect engine prepared for the overlay, handed back to the renderer that draws with it.
class OverlayEngine {
public:
    virtual ~OverlayEngine() = default;
};

// The panel over the built-in display: transparent, click-through, never focused.
class OverlayPanel {
public:
    virtual ~OverlayPanel() = default;
    virtual void setLevel(OverlayLevel level) = 0;
    // Shows the panel above everything without taking the focus.
    virtual void orderFront() = 0;
    // Makes it fully transparent and hides it at once.
    virtual void orderOut() = 0;
};

// The overlay's renderer: draws the style over the capture's newest frame into the panel.
class OverlayRenderer {
public:
    virtual ~OverlayRenderer() = default;
    virtual void setFrames(std::shared_ptr<FrameMailbox> frames) = 0;
    virtual void setStyle(const FoldStyle& style) = 0;
    // Called on the main thread after each frame the GPU completed; none stops the calls.
    virtual void setOnFrame(std::function<void()> handler) = 0;
    virtual void setProgressImmediately(float progress, bool continuous) = 0;
    virtual void setTarget(float target) = 0;
    virtual float progress() const = 0;
    virtual void setLidMotion(const std::optional<LidMotion>& motion, bool isDesktopDemo) = 0;
    // Un-pauses a paused view with its previous-frame time set to `now`.
    virtual void wake(double now) = 0;
    // Detaches the capture and frees the per-frame GPU memory.
    virtual void endCapture() = 0;
};

// One session's desktop stream.
class OverlayCapture {
public:
    virtual ~OverlayCapture() = default;
    virtual std::shared_ptr<FrameMailbox> frames() const = 0;
    // Called on the main thread with the message when a running stream stops with an error.
    virtual void setFailureHandler(std::function<void(const std::string& message)> handler) = 0;
    // Starts the stream; `done` runs on the main thread, with none once it runs or the error's
    // message.
    virtual void start(const DesktopCapture::ContentFilter& filter, int width, int height,
                       std::function<void(std::optional<std::string> error)> done) = 0;
    virtual void stop() = 0;
};

// What the overlay session needs of the desktop and the GPU.
class OverlayServices {
public:
    virtual ~OverlayServices() = default;
    // None when no built-in display is lit.
    virtual std::optional<OverlayScreen> builtInScreen() = 0;
    // Builds an effect engine for the active catalog and pack; slow, runs off the main thread.
    // Throws RendererError or what loading the engine throws.
    virtual std::shared_ptr<OverlayEngine> makeEngine() = 0;
    // The capture's content filter. Main thread; throws DesktopCapture::CaptureError.
    virtual DesktopCapture::ContentFilter makeFilter(std::uint32_t displayID, std::uint32_t mainWindowID) = 0;
    virtual std::unique_ptr<OverlayCapture> makeCapture() = 0;
    // The panel over `screen` for drawing with `engine`, not shown yet. Throws std::runtime_error.
    virtual std::unique_ptr<OverlayPanel> makePanel(const OverlayScreen& screen, OverlayLevel level,
                                                    const std::shared_ptr<OverlayEngine>& engine) = 0;
    // A renderer drawing into `panel` at width x height pixels. Throws std::runtime_error.
    virtual std::unique_ptr<OverlayRenderer> makeRenderer(OverlayPanel& panel,
                                                          const std::shared_ptr<OverlayEngine>& engine, int width,
                                                          int height) = 0;
    // Hides the pointer over `displayID`; false when it cannot.
    virtual bool hideCursor(std::uint32_t displayID) = 0;
    virtual void showCursor(std::uint32_t displayID) = 0;
};

}  // namespace snoozle
