/*
 * Replaces the overlay's display, capture, panel and renderer services with objects that only note
 * what is asked of them. makeCapture(), makePanel() and makeRenderer() each add a shared record to
 * a list and return an object that writes into it, so a test can still read the record after the
 * controller has destroyed the object. Nothing completes by itself: a test ends a stream start
 * with finish() and delivers a frame with completeFrame(). Errors and the screen have to be set
 * before the call that reads them. There is no locking, so calls must not overlap between threads.
 */
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/OverlayServices.h"

namespace snoozle::test {

// Overlay sessions without a display or a GPU: every object made leaves a record the test reads
// and drives.
class FakeOverlay final : public OverlayServices {
public:
    struct CaptureRecord {
        struct Start {
            DesktopCapture::ContentFilter filter;
            int width = 0;
            int height = 0;
        };
        // One entry per start() on the same capture object, so a retry shows up as a second entry
        // here and not as a second record.
        std::vector<Start> starts;
        int stops = 0;
        // Cleared by the destructor of the object that writes to this record; the record itself
        // stays in the list.
        bool alive = true;
        std::function<void(std::optional<std::string>)> done;  // the pending start's
        // Stays set after stop(), so a test can report a failure from a session that has already
        // ended.
        std::function<void(const std::string&)> failure;
        std::shared_ptr<FrameMailbox> frames = std::make_shared<FrameMailbox>();

        // Ends the pending start.
        void finish(std::optional<std::string> error = std::nullopt) {
            // The callback is taken out and cleared before it runs, because it may call start()
            // again at once and store a new one. Clearing it afterwards would lose that retry.
            // With no start pending, nothing happens.
            auto pending = std::move(done);
            done = nullptr;
            if (pending) pending(std::move(error));
        }
    };
    struct PanelRecord {
        OverlayScreen screen;
        // The first entry is the level the panel was made with; each setLevel() adds another.
        std::vector<OverlayLevel> levels;
        int fronts = 0;
        int outs = 0;
        bool visible = false;
        bool alive = true;
    };
    struct RendererRecord {
        int width = 0;
        int height = 0;
        std::shared_ptr<OverlayEngine> engine;
        std::shared_ptr<FrameMailbox> frames;
        std::optional<FoldStyle> style;
        std::function<void()> onFrame;
        std::vector<float> immediate;
        float target = 0;
        // setTarget() does not move this. It changes through setProgressImmediately() or when a
        // test assigns it, which is how a test plays the animation.
        float progress = 0;
        std::optional<LidMotion> motion;
        bool demo = false;
        int wakes = 0;
        int endCaptures = 0;
        bool alive = true;

        // The GPU completed a frame.
        void completeFrame() {
            // Runs a copy, because the handler may clear onFrame while it is running and would
            // otherwise destroy itself.
            if (auto handler = onFrame) handler();
        }
    };

    // Read anew on each builtInScreen() call, so a test can change the display or reset it to mean
    // that there is none.
    std::optional<OverlayScreen> screen = OverlayScreen{7, 0, 0, 3024, 1964, 1.0};
    int enginesMade = 0;
    std::optional<std::string> engineError;  // every engine build throws this
    int filtersMade = 0;
    std::vector<std::uint32_t> filterWindows;  // the main window's id of each filter
    std::deque<std::optional<std::string>> filterErrors;  // the next filters throw these in turn (none: made)
    std::optional<std::string> panelError;
    bool hideSucceeds = true;
    std::vector<std::uint32_t> hidden;
    std::vector<std::uint32_t> shown;
    std::vector<std::shared_ptr<CaptureRecord>> captures;
    std::vector<std::shared_ptr<PanelRecord>> panels;
    std::vector<std::shared_ptr<RendererRecord>> renderers;

    // Has no behaviour; tests only compare pointers to see whether an engine was reused.
    struct Engine final : OverlayEngine {};

    std::optional<OverlayScreen> builtInScreen() override { return screen; }
    std::shared_ptr<OverlayEngine> makeEngine() override {
        // Counted before the error is thrown, so failed builds are included.
        ++enginesMade;
        if (engineError) throw std::runtime_error(*engineError);
        return std::make_shared<Engine>();
    }
    DesktopCapture::ContentFilter makeFilter(std::uint32_t displayID, std::uint32_t mainWindowID) override {
        ++filtersMade;
        filterWindows.push_back(mainWindowID);
        // Each call uses up one entry, and does so before throwing, so a retry meets the next one.
        // With {nullopt, "No display."} the first filter is made, the second fails and the third
        // is made again.
        if (!filterErrors.empty()) {
            const auto error = filterErrors.front();
            filterErrors.pop_front();
            if (error) throw std::runtime_error(*error);
        }
        return {displayID, 1234, {mainWindowID}};
    }
    std::unique_ptr<OverlayCapture> makeCapture() override {
        captures.push_back(std::make_shared<CaptureRecord>());
        return std::make_unique<Capture>(captures.back());
    }
    std::unique_ptr<OverlayPanel> makePanel(const OverlayScreen& on, OverlayLevel level,
                                            const std::shared_ptr<OverlayEngine>&) override {
        // A panel that fails leaves no record, unlike an engine or a filter, whose counts go up
        // first.
        if (panelError) throw std::runtime_error(*panelError);
        panels.push_back(std::make_shared<PanelRecord>());
        panels.back()->screen = on;
        panels.back()->levels.push_back(level);
        return std::make_unique<Panel>(panels.back());
    }
    std::unique_ptr<OverlayRenderer> makeRenderer(OverlayPanel&, const std::shared_ptr<OverlayEngine>& engine,
                                                  int width, int height) override {
        renderers.push_back(std::make_shared<RendererRecord>());
        renderers.back()->width = width;
        renderers.back()->height = height;
        renderers.back()->engine = engine;
        return std::make_unique<Renderer>(renderers.back());
    }
    bool hideCursor(std::uint32_t displayID) override {
        // A refused hide is not recorded, so the hidden list holds only displays whose cursor
        // really needs showing again.
        if (!hideSucceeds) return false;
        hidden.push_back(displayID);
        return true;
    }
    void showCursor(std::uint32_t displayID) override { shown.push_back(displayID); }

private:
    class Capture final : public OverlayCapture {
    public:
        explicit Capture(std::shared_ptr<CaptureRecord> record) : r_(std::move(record)) {}
        ~Capture() override { r_->alive = false; }
        std::shared_ptr<FrameMailbox> frames() const override { return r_->frames; }
        void setFailureHandler(std::function<void(const std::string&)> handler) override {
            r_->failure = std::move(handler);
        }
        void start(const DesktopCapture::ContentFilter& filter, int width, int height,
                   std::function<void(std::optional<std::string>)> done) override {
            r_->starts.push_back({filter, width, height});
            // Only stored: the start stays pending until the test calls finish(). Another start
            // replaces it.
            r_->done = std::move(done);
        }
        // Leaves the pending callback alone, so finish() can still play a stream that starts after
        // it was told to stop.
        void stop() override { ++r_->stops; }

    private:
        std::shared_ptr<CaptureRecord> r_;
    };
    class Panel final : public OverlayPanel {
    public:
        explicit Panel(std::shared_ptr<PanelRecord> record) : r_(std::move(record)) {}
        ~Panel() override { r_->alive = false; }
        void setLevel(OverlayLevel level) override { r_->levels.push_back(level); }
        void orderFront() override {
            ++r_->fronts;
            r_->visible = true;
        }
        void orderOut() override {
            ++r_->outs;
            r_->visible = false;
        }

    private:
        std::shared_ptr<PanelRecord> r_;
    };
    class Renderer final : public OverlayRenderer {
    public:
        explicit Renderer(std::shared_ptr<RendererRecord> record) : r_(std::move(record)) {}
        ~Renderer() override { r_->alive = false; }
        void setFrames(std::shared_ptr<FrameMailbox> frames) override { r_->frames = std::move(frames); }
        void setStyle(const FoldStyle& style) override { r_->style = style; }
        void setOnFrame(std::function<void()> handler) override { r_->onFrame = std::move(handler); }
        void setProgressImmediately(float progress, bool) override {
            r_->immediate.push_back(progress);
            // The target moves along with the progress, and the motion is dropped, so nothing is
            // left to animate.
            r_->progress = r_->target = progress;
            r_->motion.reset();
        }
        void setTarget(float target) override { r_->target = target; }
        float progress() const override { return r_->progress; }
        void setLidMotion(const std::optional<LidMotion>& motion, bool demo) override {
            r_->motion = motion;
            r_->demo = demo;
        }
        void wake(double) override { ++r_->wakes; }
        void endCapture() override {
            ++r_->endCaptures;
            // Lets go of the mailbox and the handler, so a completeFrame() after this does
            // nothing.
            r_->frames.reset();
            r_->onFrame = nullptr;
        }

    private:
        std::shared_ptr<RendererRecord> r_;
    };
};

}  // namespace snoozle::test
