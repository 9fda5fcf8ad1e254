// Key grabs on a private X server, pressed with xdotool (XTEST) as a user would.
#include "platform/x11/GlobalHotKeys.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cstdlib>
#include <functional>
#include <string>

#include "tests/platform/XvfbServer.h"
#include "tests/support/XTestTools.h"

namespace snoozle::platform {
namespace {

constexpr xcb_keysym_t keyL = 0x006c;
constexpr xcb_keysym_t keyEscape = 0xff1b;
constexpr unsigned superAlt = GlobalHotKeys::super | GlobalHotKeys::alt;



// Another client on the same server: a window with the keyboard focus that counts its presses,
// and grabs of its own.
class OtherClient {
public:
    // Connects to the server that DISPLAY names, so an object has to be created while the private
    // server is running.
    OtherClient() : c_(xcb_connect(nullptr, nullptr)) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    }
    ~OtherClient() { xcb_disconnect(c_); }

    // Without a grab, key presses go to the window with the focus, so this window shows what a
    // grab lets through. A window must be viewable to take the focus, hence the mapping first. The
    // last round trip makes sure the focus is in place before another client presses keys.
    void focusWindow() {
        window_ = xcb_generate_id(c_);
        const std::uint32_t events = XCB_EVENT_MASK_KEY_PRESS;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen_->root, 0, 0, 200, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_EVENT_MASK, &events);
        xcb_map_window(c_, window_);
        sync();
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
        sync();
    }

    // Grabs the keycode of `keysym` with Super (Mod4) and Alt (Mod1); true when it succeeded.
    bool grabSuperAlt(xcb_keycode_t keycode) {
        // The checked form waits for the server's verdict. X refuses a key and modifier
        // combination that another client already holds on the same window, so this doubles as a
        // probe for whether a chord is taken.
        auto* error = xcb_request_check(c_, xcb_grab_key_checked(c_, 1, screen_->root, XCB_MOD_MASK_4 | XCB_MOD_MASK_1,
                                                                 keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }

    // The mapping is one flat list with keysyms_per_keycode entries for each keycode, starting at
    // min_keycode. With min_keycode 8 and 7 entries per code, index 212 belongs to 8 + 212 / 7 =
    // 38. The result is 0, which is no valid keycode, when no key carries the keysym. The mapping
    // is fetched anew on each call, so a changed layout is seen.
    xcb_keycode_t keycodeOf(xcb_keysym_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        auto* reply = xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, count), nullptr);
        xcb_keycode_t found = 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
        for (int i = 0; i < length && !found; ++i) {
            if (syms[i] == keysym) found = static_cast<xcb_keycode_t>(setup->min_keycode + i / reply->keysyms_per_keycode);
        }
        std::free(reply);
        return found;
    }

    // Reads the presses that reached the window so far.
    int presses(xcb_keycode_t keycode) {
        // After the round trip, the events the server sent before its answer are in the local
        // queue, so polling finds them without blocking. The count is kept across calls, which
        // lets a wait loop call this repeatedly without losing presses.
        sync();
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            // The top bit of the type marks events made by another client with SendEvent; it is
            // masked off before the comparison.
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS &&
                reinterpret_cast<xcb_key_press_event_t*>(event)->detail == keycode) {
                ++presses_;
            }
            std::free(event);
        }
        return presses_;
    }

    // Asking for the focus is just a cheap request with a reply: waiting for it flushes what was
    // sent and proves that the server has handled it.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

private:
    xcb_connection_t* c_;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t window_ = 0;
    int presses_ = 0;
};

class GlobalHotKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server_.running()) GTEST_SKIP() << "Xvfb is not available";
        if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
    }
    test::XvfbServer server_{320, 240};
};

// A key grab in X matches the exact set of modifiers, and Num Lock and Caps Lock count as
// modifiers. The chord therefore has to work with neither lock, with Num Lock, and with both, and
// the count goes up by one for each press.
TEST_F(GlobalHotKeysTest, ToggleChordWorksUnderNumLockAndCapsLock) {
    GlobalHotKeys keys;
    EXPECT_EQ(keys.superMask(), XCB_MOD_MASK_4);
    EXPECT_EQ(keys.altMask(), XCB_MOD_MASK_1);
    EXPECT_EQ(keys.numLockMask(), XCB_MOD_MASK_2);
    int toggles = 0;
    ASSERT_TRUE(keys.grab(1, keyL, superAlt, [&] { ++toggles; }));

    test::pressKeys("super+alt+l");
    ASSERT_TRUE(test::waitFor([&] { return toggles == 1; }));

    test::pressKeys("Num_Lock");
    test::pressKeys("super+alt+l");
    ASSERT_TRUE(test::waitFor([&] { return toggles == 2; }));
    test::pressKeys("Caps_Lock");
    test::pressKeys("super+alt+l");
    ASSERT_TRUE(test::waitFor([&] { return toggles == 3; }));
    // Turns both locks off again, so that the chords below are pressed without them.
    test::pressKeys("Num_Lock Caps_Lock");

    // Other chords of the same key are not taken: a plain L, Alt+L and Ctrl+Alt+L go by, and the
    // next real press counts as one.
    test::pressKeys("l alt+l ctrl+alt+l super+alt+l");
    ASSERT_TRUE(test::waitFor([&] { return toggles == 4; }));
    // The wait ends as soon as the count is 4, which a wrongly taken chord could also bring about.
    // Handling what is still pending would then raise it to 5 or more.
    QCoreApplication::processEvents();
    EXPECT_EQ(toggles, 4);

    keys.ungrab(1);
    EXPECT_FALSE(keys.isGrabbed(1));
}

// The same key is pressed twice, once while grabbed and once after the release, and the focused
// window of another client tells where the press went.
TEST_F(GlobalHotKeysTest, EscapeIsTakenOnlyWhileGrabbed) {
    OtherClient other;
    other.focusWindow();
    const xcb_keycode_t escape = other.keycodeOf(keyEscape);
    ASSERT_NE(escape, 0);

    GlobalHotKeys keys;
    int escapes = 0;
    ASSERT_TRUE(keys.grab(2, keyEscape, 0, [&] { ++escapes; }));
    test::pressKeys("Escape");
    ASSERT_TRUE(test::waitFor([&] { return escapes == 1; }));
    EXPECT_EQ(other.presses(escape), 0);

    keys.ungrab(2);
    test::pressKeys("Escape");
    ASSERT_TRUE(test::waitFor([&] { return other.presses(escape) == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(escapes, 1);
}

TEST_F(GlobalHotKeysTest, AGrabHeldByAnotherClientIsNotFatal) {
    OtherClient other;
    const xcb_keycode_t l = other.keycodeOf(keyL);
    // Takes the chord first, so that the grab below meets a refusal from the server.
    ASSERT_TRUE(other.grabSuperAlt(l));

    GlobalHotKeys keys;
    int toggles = 0;
    EXPECT_FALSE(keys.grab(1, keyL, superAlt, [&] { ++toggles; }));  // logged, not thrown

    // Everything else keeps working.
    int escapes = 0;
    EXPECT_TRUE(keys.grab(2, keyEscape, 0, [&] { ++escapes; }));
    test::pressKeys("Escape");
    ASSERT_TRUE(test::waitFor([&] { return escapes == 1; }));
}

// A grab is held on a keycode, while the caller names a keysym. When L moves to another key, the
// grab has to be released on the old keycode and taken on the new one, without the caller doing
// anything.
TEST_F(GlobalHotKeysTest, GrabsFollowAKeyboardMappingChange) {
    OtherClient other;
    GlobalHotKeys keys;
    ASSERT_TRUE(keys.grab(1, keyL, superAlt, [] {}));

    // Moves L to a free keycode, as a layout switch would.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_setup_t* setup = xcb_get_setup(c);
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    auto* mapping = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
    ASSERT_NE(mapping, nullptr);
    const int per = mapping->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
    xcb_keycode_t oldCode = 0, freeCode = 0;
    for (int code = 0; code < count; ++code) {
        bool empty = true;
        for (int k = 0; k < per; ++k) empty = empty && syms[code * per + k] == 0;
        // The first column is the unshifted keysym. The first match wins, as it does for the free
        // code, which must have no keysym in any column.
        if (syms[code * per] == keyL && !oldCode) oldCode = static_cast<xcb_keycode_t>(setup->min_keycode + code);
        if (empty && !freeCode && setup->min_keycode + code > 100) freeCode = static_cast<xcb_keycode_t>(setup->min_keycode + code);
    }
    std::free(mapping);
    ASSERT_NE(oldCode, 0);
    ASSERT_NE(freeCode, 0);
    // Keysym 0 means no symbol, so this row empties a key.
    std::vector<xcb_keysym_t> none(static_cast<std::size_t>(per), 0);
    std::vector<xcb_keysym_t> l(static_cast<std::size_t>(per), 0);
    l[0] = keyL;
    // Second column: the capital L typed with Shift.
    l[1] = 0x004c;
    // The server tells clients about each change of the mapping, which is the cue for moving the
    // grab. The old key is emptied before the new one is filled, so L is never on both.
    xcb_change_keyboard_mapping(c, 1, oldCode, static_cast<std::uint8_t>(per), none.data());
    xcb_change_keyboard_mapping(c, 1, freeCode, static_cast<std::uint8_t>(per), l.data());
    // The round trip sends both changes and waits until the server has made them; only then is the
    // connection closed.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    ASSERT_EQ(other.keycodeOf(keyL), freeCode);

    // The grab moves with the key: the new keycode is held, the old one is free again.
    ASSERT_TRUE(test::waitFor([&] { return keys.keycodes(1) == std::vector<xcb_keycode_t>{freeCode}; }));
    // The other client serves as the probe here: being refused means the chord is held, and
    // succeeding means it is free.
    EXPECT_FALSE(other.grabSuperAlt(freeCode));
    EXPECT_TRUE(other.grabSuperAlt(oldCode));
}

}  // namespace
}  // namespace snoozle::platform
