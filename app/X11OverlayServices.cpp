/*
 * Builds the parts of an overlay session on X11: screen, engine, capture, window and renderer. The
 * caller makes a panel from a screen and an engine, then a renderer from that panel; the renderer
 * takes the window's view away, while the panel keeps a plain pointer to show and hide it. So a
 * panel serves one renderer only. TopKeeper restacks the window over a connection of its own; the
 * queries about the display share another, which is reopened after an error.
 */
#include "app/X11OverlayServices.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "app/MainThread.h"
#include "effects/CatalogRenderers.h"
#include "platform/RepeatingTimer.h"
#include "platform/x11/CursorVisibility.h"
#include "platform/x11/DisplayOutputs.h"
#include "platform/x11/OverlayWindow.h"
#include "platform/x11/XConnection.h"
#include "render/DisplayView.h"
#include "render/FoldRenderer.h"
#include "render/RendererError.h"

namespace snoozle {

namespace {

// Carries the EffectEngine through the interface's opaque engine pointer; effectEngine() takes it
// out again.
struct Engine final : OverlayEngine {
    explicit Engine(std::shared_ptr<EffectEngine> engine) : engine(std::move(engine)) {}
    std::shared_ptr<EffectEngine> engine;
};

std::shared_ptr<EffectEngine> effectEngine(const std::shared_ptr<OverlayEngine>& engine) {
    auto* made = dynamic_cast<Engine*>(engine.get());
    // A null engine or one of another type ends here as an exception, so callers may use the
    // result unchecked.
    if (!made || !made->engine) throw RendererError::unavailable();
    return made->engine;
}

class Capture final : public OverlayCapture {
public:
    std::shared_ptr<FrameMailbox> frames() const override { return capture_.frames(); }
    void setFailureHandler(std::function<void(const std::string&)> handler) override {
        // An empty handler clears the callback: wrapped in the lambda below, it would throw when a
        // failure called it.
        if (!handler) {
            capture_.onFailure = nullptr;
            return;
        }
        capture_.onFailure = [handler = std::move(handler)](const std::exception& error) { handler(error.what()); };
    }
    void start(const DesktopCapture::ContentFilter& filter, int width, int height,
               std::function<void(std::optional<std::string>)> done) override {
        // Stays empty when the start succeeds; an exception becomes its text, so done hears of
        // both in the same way.
        std::optional<std::string> error;
        try {
            capture_.start(filter, width, height);
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        // The caller hears of it after this event, as of any other stream start.
        postToMainThread([done = std::move(done), error] { done(error); });
    }
    void stop() override { capture_.stop(); }

private:
    DesktopCapture capture_;
};

// Keeps one window above every other top-level window while it shows: another override-redirect
// window mapped or raised over it (a notification, another program's overlay) is covered again.
// Watches the root's children on a connection of its own, read on the main thread.
class TopKeeper {
public:
    TopKeeper(const char* displayName, xcb_window_t window) : x_(displayName), window_(window) {
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(x_.get(), x_.root(), XCB_CW_EVENT_MASK, &mask);
        x_.sync();
        notifier_ = std::make_unique<QSocketNotifier>(x_.fileDescriptor(), QSocketNotifier::Read);
        // The notifier is also the connection's context, so the lambda goes with it and cannot run
        // on a destroyed keeper.
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { drain(); });
    }

    void setActive(bool active) {
        active_ = active;
        if (active) raise();
    }

    // Empties the queue before acting, so that a batch of events leads to one raise at most.
    void drain() {
        bool covered = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(x_.get())) {
            switch (event->response_type & 0x7F) {
                case XCB_MAP_NOTIFY: {
                    const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                    covered |= map->window != window_;
                    break;
                }
                case XCB_CONFIGURE_NOTIFY: {
                    const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                    // Our own raise comes back as a configure event; counting it would make each
                    // raise cause the next. A move or resize of another window counts like a
                    // raise.
                    covered |= configure->window != window_;
                    break;
                }
                default:
                    break;
            }
            std::free(event);
        }
        if (x_.hasError()) {
            // A broken connection leaves its descriptor readable, so the notifier would fire
            // without end.
            notifier_->setEnabled(false);
            return;
        }
        if (covered && active_) raise();
    }

private:
    // Two programs that both insist on the top would raise each other forever: a burst is capped.
    void raise() {
        const auto now = std::chrono::steady_clock::now();
        if (now - burstStart_ > std::chrono::seconds(1)) {
            burstStart_ = now;
            raisesInBurst_ = 0;
        }
        // The first 30 raises of a burst go out; the 31st within the same second is dropped. The
        // first call more than a second after the burst's start opens a new one.
        if (++raisesInBurst_ > maxRaisesPerSecond) return;
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(x_.get(), window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        // No reply is awaited, so without the flush the request could stay in the client's buffer.
        xcb_flush(x_.get());
    }

    static constexpr int maxRaisesPerSecond = 30;
    platform::XConnection x_;
    xcb_window_t window_;
    // Declared after x_, so it is destroyed before the connection closes the descriptor it
    // watches.
    std::unique_ptr<QSocketNotifier> notifier_;
    bool active_ = false;
    std::chrono::steady_clock::time_point burstStart_{};
    int raisesInBurst_ = 0;
};

// The window, until the renderer takes it over; it stays the panel's to show and hide.
class Panel final : public OverlayPanel {
public:
    Panel(std::unique_ptr<DisplayView> view, const char* displayName)
        : owned_(std::move(view)), view_(owned_.get()) {
        try {
            top_ = std::make_unique<TopKeeper>(displayName, view_->window());
        } catch (const platform::X11Error&) {
            // Without a second connection the window is only raised when shown.
        }
    }
    // Only X11 stacking exists: the override-redirect window is above every managed window,
    // docks and panels included, whatever the level.
    void setLevel(OverlayLevel) override {}
    void orderFront() override {
        view_->show();
        if (top_) top_->setActive(true);
    }
    // Returns once the server has unmapped the window (a round trip), so a sleep that follows
    // cannot leave the desktop picture on screen.
    void orderOut() override {
        // Stops the keeper first, so that no raise is made for a window on its way out.
        if (top_) top_->setActive(false);
        view_->hide();
        xcb_connection_t* c = view_->connection();
        // The focus itself is not wanted. The server handles a connection's requests in order, so
        // this reply comes after what was sent before it.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    std::unique_ptr<DisplayView> takeView() { return std::move(owned_); }

private:
    std::unique_ptr<DisplayView> owned_;
    DisplayView* view_;  // owned by the renderer once it draws (and destroyed before the panel)
    std::unique_ptr<TopKeeper> top_;
};

class Renderer final : public OverlayRenderer {
public:
    Renderer(std::unique_ptr<DisplayView> view, std::shared_ptr<EffectEngine> engine)
        : renderer_(std::move(view), std::move(engine)) {}
    void setFrames(std::shared_ptr<FrameMailbox> frames) override { renderer_.frames = std::move(frames); }
    void setStyle(const FoldStyle& style) override { renderer_.setStyle(style); }
    void setOnFrame(std::function<void()> handler) override { renderer_.onFrame = std::move(handler); }
    void setProgressImmediately(float progress, bool continuous) override {
        renderer_.setProgressImmediately(progress, continuous);
    }
    void setTarget(float target) override { renderer_.target = target; }
    float progress() const override { return renderer_.progress(); }
    void setLidMotion(const std::optional<LidMotion>& motion, bool isDesktopDemo) override {
        renderer_.lidMotion = motion;
        renderer_.isDesktopDemo = isDesktopDemo;
    }
    void wake(double now) override {
        // A renderer already running keeps its clock. After a pause previousTime is moved to now
        // before resuming, so that the pause does not count as elapsed time.
        if (!renderer_.view().isPaused()) return;
        renderer_.previousTime = now;
        renderer_.resume();
    }
    void endCapture() override { renderer_.endCapture(); }

private:
    FoldRenderer renderer_;
};

}  // namespace

// The name is kept as a pointer, not copied: it must outlive this object, since connections and
// windows made later use it.
X11OverlayServices::X11OverlayServices(const char* displayName)
    : displayName_(displayName), cursor_(std::make_unique<platform::CursorVisibility>(displayName)) {}

X11OverlayServices::~X11OverlayServices() = default;

// Opens the shared connection when first needed and again after an error. Null means it could not
// be opened; the next call tries again.
platform::XConnection* X11OverlayServices::connection() {
    if (connection_ && connection_->hasError()) connection_.reset();
    if (!connection_) {
        try {
            connection_ = std::make_unique<platform::XConnection>(displayName_);
        } catch (const platform::X11Error&) {
            return nullptr;
        }
    }
    return connection_.get();
}

std::optional<OverlayScreen> X11OverlayServices::builtInScreen() {
    auto* x = connection();
    if (!x) return std::nullopt;
    try {
        const auto display = platform::builtInDisplay(*x);
        if (display.rect.empty()) return std::nullopt;
        // X geometry is already in pixels, hence a scale of 1.
        return OverlayScreen{display.id, display.rect.x, display.rect.y, display.rect.width, display.rect.height, 1.0};
    } catch (const platform::X11Error&) {
        connection_.reset();
        return std::nullopt;
    }
}

// Touches no member, which lets it run away from the main thread.
std::shared_ptr<OverlayEngine> X11OverlayServices::makeEngine() {
    return std::make_shared<Engine>(FoldRenderer::makeEngine(effects::catalogRenderers()));
}

DesktopCapture::ContentFilter X11OverlayServices::makeFilter(std::uint32_t displayID, std::uint32_t mainWindowID) {
    return DesktopCapture::filter(displayID, mainWindowID);
}

std::unique_ptr<OverlayCapture> X11OverlayServices::makeCapture() { return std::make_unique<Capture>(); }

std::unique_ptr<OverlayPanel> X11OverlayServices::makePanel(const OverlayScreen& screen, OverlayLevel,
                                                            const std::shared_ptr<OverlayEngine>& engine) {
    auto* x = connection();
    // A panel needs a display, so here a failed connection is an exception, where builtInScreen()
    // returns nothing.
    if (!x) throw platform::X11Error("The X display cannot be opened");
    DisplayView::Options options;
    options.x = screen.x;
    options.y = screen.y;
    // At least one pixel each way, as X refuses empty windows; fractions are cut, so 1280.6
    // becomes 1280.
    options.width = static_cast<std::uint32_t>(std::max(1.0, screen.width * screen.scale));
    options.height = static_cast<std::uint32_t>(std::max(1.0, screen.height * screen.scale));
    options.argb = platform::compositingManagerRunning(*x);
    options.overlay = true;
    options.display = displayName_;
    return std::make_unique<Panel>(
        std::make_unique<DisplayView>(effectEngine(engine)->device(), options, platform::mainLoopTimers()),
        displayName_);
}

std::unique_ptr<OverlayRenderer> X11OverlayServices::makeRenderer(OverlayPanel& panel,
                                                                  const std::shared_ptr<OverlayEngine>& engine,
                                                                  int width, int height) {
    auto* own = dynamic_cast<Panel*>(&panel);
    if (!own) throw std::invalid_argument("The overlay panel was not made here");
    auto view = own->takeView();
    if (!view) throw std::invalid_argument("The overlay panel already has a renderer");
    // Sets the drawing size apart from the window's; zero or less becomes 1 before the conversion,
    // where -1 would turn into 4294967295.
    view->setDrawableSize(static_cast<std::uint32_t>(std::max(width, 1)), static_cast<std::uint32_t>(std::max(height, 1)));
    return std::make_unique<Renderer>(std::move(view), effectEngine(engine));
}

// The display id is not used: one cursor object serves whatever display is named.
bool X11OverlayServices::hideCursor(std::uint32_t) { return cursor_->hide(); }

void X11OverlayServices::showCursor(std::uint32_t) { cursor_->show(); }

}  // namespace snoozle
