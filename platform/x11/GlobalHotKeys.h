#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace snoozle::platform {

class XConnection;

// Shortcuts that work whichever application has the keyboard: key grabs on the root window of
// a connection of their own, read on the main thread. Each chord is also grabbed with Caps Lock
// and Num Lock on, and grabbed again when the keyboard mapping changes. A grab that another
// client holds is logged and otherwise ignored. Main thread only.
class GlobalHotKeys {
public:
    enum Modifier : unsigned { alt = 1, super = 2, control = 4, shift = 8 };

    // Throws X11Error when the display cannot be opened.
    explicit GlobalHotKeys(const char* displayName = nullptr);
    ~GlobalHotKeys();
    GlobalHotKeys(const GlobalHotKeys&) = delete;
    GlobalHotKeys& operator=(const GlobalHotKeys&) = delete;

    // Grabs `keysym` with `modifiers` (a combination of Modifier) under `id`, replacing an earlier
    // grab of that id; `pressed` runs for every press. False when some grab was refused.
    bool grab(int id, xcb_keysym_t keysym, unsigned modifiers, std::function<void()> pressed);
    void ungrab(int id);
    void ungrabAll();
    bool isGrabbed(int id) const { return grabs_.contains(id); }
    // The keycodes grabbed for `id` under the current keyboard mapping.
    std::vector<xcb_keycode_t> keycodes(int id) const {
        const auto it = grabs_.find(id);
        return it == grabs_.end() ? std::vector<xcb_keycode_t>() : it->second.keycodes;
    }

    // Handles every event waiting on the connection; the socket notifier calls it.
    void dispatch();

    // The modifier masks of Alt, Super and Num Lock in this server's modifier map.
    std::uint16_t altMask() const { return altMask_; }
    std::uint16_t superMask() const { return superMask_; }
    std::uint16_t numLockMask() const { return numLockMask_; }

private:
    struct Grab {
        xcb_keysym_t keysym = 0;
        unsigned modifiers = 0;
        std::function<void()> pressed;
        std::vector<xcb_keycode_t> keycodes;  // grabbed now
        std::uint16_t mask = 0;               // X modifier mask
        std::uint16_t numLock = 0;            // the Num Lock mask grabbed with
    };

    void readMapping();
    std::vector<xcb_keycode_t> keycodesOf(xcb_keysym_t keysym) const;
    std::uint16_t maskOf(unsigned modifiers) const;
    bool grabKeys(Grab& grab);
    void ungrabKeys(Grab& grab);
    void scheduleDispatch();

    std::unique_ptr<XConnection> connection_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<int, Grab> grabs_;
    // The keyboard mapping: keysyms per keycode from minKeycode_ on.
    xcb_keycode_t minKeycode_ = 8;
    int keysymsPerKeycode_ = 0;
    std::vector<xcb_keysym_t> keysyms_;
    std::uint16_t altMask_ = XCB_MOD_MASK_1;
    std::uint16_t superMask_ = XCB_MOD_MASK_4;
    std::uint16_t numLockMask_ = XCB_MOD_MASK_2;
};

}  // namespace snoozle::platform
