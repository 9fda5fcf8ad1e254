#pragma once

#include <QImage>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/x11/CaptureEnvironment.h"
#include "render/Frame.h"
#include "render/FrameMailbox.h"

namespace snoozle {

// The capture stream of one overlay session: composes the built-in display's desktop without
// this application's windows (except its main window) on a capture thread, at most 60 frames a
// second and only when something shown changed, into a one-slot mailbox the overlay renderer
// reads. Also makes the content filter and takes the wallpaper still. `start`, `stop` and
// `filter` belong to the main thread.
class DesktopCapture {
public:
    class CaptureError : public std::runtime_error {
    public:
        enum class Code { displayUnavailable, cannotExcludeOverlay };
        explicit CaptureError(Code code);
        Code code() const { return code_; }
        static const char* description(Code code);
        friend bool operator==(const CaptureError& a, const CaptureError& b) { return a.code_ == b.code_; }

    private:
        Code code_;
    };

    // What a capture shows: one display, with every window of `processID` left out except
    // `keptWindows`. Applied to the windows as they are at each frame, so windows made later
    // are left out as well.
    struct ContentFilter {
        std::uint32_t displayID = 0;
        int processID = 0;
        std::vector<std::uint32_t> keptWindows;
    };

    // Receives the stream's frames and writes them to the mailbox until it is closed; a frame
    // that arrives after `close()` is dropped.
    class Output {
    public:
        explicit Output(std::shared_ptr<FrameMailbox> frames) : frames_(std::move(frames)) {}
        void deliver(Frame frame);
        void close();

    private:
        std::mutex lock_;
        bool open_ = true;
        std::shared_ptr<FrameMailbox> frames_;
    };

    static constexpr int maximumWidth = 2560;
    static constexpr const char* queueLabel = "app.korvo.capture";

    struct Size {
        int width = 0;
        int height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };
    // A pixel size scaled down to at most `maximumWidth` wide, both sides by one factor.
    static Size cappedSize(int width, int height);

    DesktopCapture();
    ~DesktopCapture();
    DesktopCapture(const DesktopCapture&) = delete;
    DesktopCapture& operator=(const DesktopCapture&) = delete;

    // Shared with the renderer; lives as long as any holder.
    const std::shared_ptr<FrameMailbox>& frames() const { return frames_; }

    // Called on the main thread when a running stream stops with an error, while that stream is
    // still this capture's current one.
    std::function<void(const std::exception& error)> onFailure;

    // Starts capturing `filter`'s display at width x height (capped at `maximumWidth`), stopping
    // a stream that runs. Returns once the stream runs. Throws CaptureError or
    // platform::X11Error.
    void start(const ContentFilter& filter, int width, int height);

    // Stops the stream, if any, and empties the mailbox.
    void stop();

    bool isRunning() const { return stream_ != nullptr; }

    // The filter for `displayID` that leaves out this process's windows except `mainWindowID`.
    // Throws CaptureError.
    static ContentFilter filter(std::uint32_t displayID, std::uint32_t mainWindowID);
    static ContentFilter filter(std::uint32_t displayID, std::uint32_t mainWindowID,
                                const platform::CaptureEnvironment& environment);

    // The desktop picture alone of `displayID`, at most 1600 pixels wide; none when the display
    // is unknown or its picture cannot be told apart from the windows on it. Any thread. Throws
    // platform::X11Error.
    static std::optional<QImage> wallpaper(std::uint32_t displayID);
    static Size wallpaperSize(int displayWidth, int displayHeight);

private:
    class Stream;
    struct Life {
        DesktopCapture* owner;
    };

    void postFailure(std::uint64_t serial, std::exception_ptr error);

    std::shared_ptr<FrameMailbox> frames_;
    std::unique_ptr<Stream> stream_;
    std::uint64_t streamSerial_ = 0;  // of the current stream; 0 without one
    std::uint64_t lastSerial_ = 0;
    std::shared_ptr<Life> life_;
};

}  // namespace snoozle
