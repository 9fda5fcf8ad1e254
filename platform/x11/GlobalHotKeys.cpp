/*
 * Turns key presses anywhere on the X screen into callbacks. readMapping() loads the server's
 * keysym table and modifier masks, grabKeys() translates a shortcut through them into keycodes and
 * a mask and grabs those, and dispatch() matches incoming presses against what each Grab recorded.
 * Since keycodes and masks depend on the mapping, a mapping event makes dispatch() read it again
 * and redo the grabs it affects. Replies and events share one connection, so whoever waits for a
 * reply must also see that events queued meanwhile get handled.
 */
#include "platform/x11/GlobalHotKeys.h"

#include <QByteArray>
#include <QMetaObject>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/Log.h"
#include "platform/x11/XConnection.h"

namespace snoozle::platform {

namespace {

constexpr xcb_keysym_t altL = 0xffe9, altR = 0xffea, metaL = 0xffe7, metaR = 0xffe8;
constexpr xcb_keysym_t superL = 0xffeb, superR = 0xffec;
constexpr xcb_keysym_t numLock = 0xff7f;
// The X error code the server answers with when another client already holds the same key and
// modifier combination.
constexpr std::uint8_t badAccess = 10;

// The modifiers a key event's state may carry that a shortcut compares.
constexpr std::uint16_t chordModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2 |
                                         XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

}  // namespace

GlobalHotKeys::GlobalHotKeys(const char* displayName) : connection_(std::make_unique<XConnection>(displayName)) {
    readMapping();
    notifier_ = std::make_unique<QSocketNotifier>(connection_->fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { dispatch(); });
}

GlobalHotKeys::~GlobalHotKeys() {
    // The notifier goes first: queued dispatch() calls are addressed to it and are dropped with
    // it, so none can run on a half-destroyed object.
    notifier_.reset();
    if (!connection_->hasError()) {
        ungrabAll();
        xcb_flush(connection_->get());
    }
}

void GlobalHotKeys::readMapping() {
    xcb_connection_t* c = connection_->get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    minKeycode_ = setup->min_keycode;
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    XReply<xcb_get_keyboard_mapping_reply_t> keyboard(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr));
    // If the request fails, the table stays empty and the column count 0, so keycodesOf() finds no
    // keys instead of using an outdated mapping.
    keysyms_.clear();
    keysymsPerKeycode_ = 0;
    if (keyboard) {
        keysymsPerKeycode_ = keyboard->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keyboard.get());
        keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(keyboard.get()));
    }

    // Which of Mod1 ... Mod5 hold Alt, Super and Num Lock (the usual Mod1, Mod4, Mod2 otherwise).
    altMask_ = XCB_MOD_MASK_1;
    superMask_ = XCB_MOD_MASK_4;
    numLockMask_ = XCB_MOD_MASK_2;
    XReply<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!modifiers) return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int perModifier = modifiers->keycodes_per_modifier;
    // Tells whether a key assigned to the modifier carries one of the wanted keysyms in any
    // column. Both tables are flat: with a lowest keycode of 8 and 7 keysyms per keycode, keycode
    // 64 starts at (64 - 8) * 7 = 392. Keycode 0 marks an unused slot in the modifier map.
    const auto holds = [&](int modifier, std::initializer_list<xcb_keysym_t> wanted) {
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t code = codes[modifier * perModifier + k];
            if (code == 0 || code < minKeycode_ || keysymsPerKeycode_ == 0) continue;
            const std::size_t base = static_cast<std::size_t>(code - minKeycode_) * static_cast<std::size_t>(keysymsPerKeycode_);
            for (int column = 0; column < keysymsPerKeycode_ && base + static_cast<std::size_t>(column) < keysyms_.size(); ++column) {
                const xcb_keysym_t sym = keysyms_[base + static_cast<std::size_t>(column)];
                if (std::find(wanted.begin(), wanted.end(), sym) != wanted.end()) return true;
            }
        }
        return false;
    };
    bool alt = false, super = false, num = false;
    // Rows 0 to 2 are Shift, Lock and Control, so Mod1 to Mod5 are rows 3 to 7 and a row's mask is
    // 1 << row: row 6 gives 0x40, Mod4. The first row that matches wins.
    for (int modifier = 3; modifier < 8; ++modifier) {
        const auto mask = static_cast<std::uint16_t>(1u << modifier);
        if (!alt && holds(modifier, {altL, altR, metaL, metaR})) { altMask_ = mask; alt = true; }
        if (!super && holds(modifier, {superL, superR})) { superMask_ = mask; super = true; }
        if (!num && holds(modifier, {numLock})) { numLockMask_ = mask; num = true; }
    }
}

std::vector<xcb_keycode_t> GlobalHotKeys::keycodesOf(xcb_keysym_t keysym) const {
    std::vector<xcb_keycode_t> codes;
    if (keysymsPerKeycode_ == 0) return codes;
    const std::size_t per = static_cast<std::size_t>(keysymsPerKeycode_);
    // Each step covers one key's columns. With 7 columns and a lowest keycode of 8, index 392 is
    // keycode 8 + 392 / 7 = 64. Several keys may carry the same keysym, and all of them are
    // returned.
    for (std::size_t i = 0; i + per <= keysyms_.size(); i += per) {
        // The unshifted and shifted symbols of the key.
        for (std::size_t column = 0; column < std::min<std::size_t>(per, 2); ++column) {
            if (keysyms_[i + column] == keysym) {
                codes.push_back(static_cast<xcb_keycode_t>(minKeycode_ + i / per));
                // Stops a key with the same symbol in both columns from being listed twice.
                break;
            }
        }
    }
    return codes;
}

// Translates the class's own Modifier bits into X masks: alt | control is 5 here and becomes 8 | 4
// = 12 when Alt is on Mod1.
std::uint16_t GlobalHotKeys::maskOf(unsigned modifiers) const {
    std::uint16_t mask = 0;
    if (modifiers & alt) mask |= altMask_;
    if (modifiers & super) mask |= superMask_;
    if (modifiers & control) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & shift) mask |= XCB_MOD_MASK_SHIFT;
    return mask;
}

bool GlobalHotKeys::grabKeys(Grab& grab) {
    xcb_connection_t* c = connection_->get();
    // The mask, Num Lock mask and keycodes are stored in the Grab because ungrabKeys() must
    // release exactly these, even after readMapping() has changed the current values.
    grab.mask = maskOf(grab.modifiers);
    grab.numLock = numLockMask_;
    grab.keycodes = keycodesOf(grab.keysym);
    if (grab.keycodes.empty()) {
        Log::effect().error("Global shortcut has no key on this keyboard: keysym " + std::to_string(grab.keysym));
        return false;
    }
    // The server compares a grab's modifiers exactly, so a shortcut grabbed without the lock bits
    // would stop working with Caps Lock or Num Lock on. Each keycode therefore takes four grabs; a
    // keysym found on two keys takes eight.
    const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, numLockMask_,
                                   static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLockMask_)};
    std::vector<xcb_void_cookie_t> cookies;
    for (const auto code : grab.keycodes) {
        for (const auto lock : locks) {
            cookies.push_back(xcb_grab_key_checked(c, 1, connection_->root(), static_cast<std::uint16_t>(grab.mask | lock),
                                                   code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    int taken = 0;
    int failed = 0;
    // The answers are collected after all requests are sent. Grabs that succeeded stay in force
    // even if another was refused, and the keycodes stay recorded so that ungrabKeys() can release
    // them.
    for (const auto cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            ++(error->error_code == badAccess ? taken : failed);
            std::free(error);
        }
    }
    // Events read while waiting for the answers are handled from the event loop.
    scheduleDispatch();
    const std::string key = "keysym 0x" + QByteArray::number(grab.keysym, 16).toStdString();
    if (taken > 0) Log::effect().error("Global shortcut is taken by another application: " + key);
    if (failed > 0) Log::effect().error("Global shortcut could not be grabbed: " + key);
    return taken == 0 && failed == 0;
}

void GlobalHotKeys::ungrabKeys(Grab& grab) {
    xcb_connection_t* c = connection_->get();
    // Uses the Num Lock mask stored at grab time, because numLockMask_ may already hold the new
    // mapping's value.
    const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, grab.numLock,
                                   static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | grab.numLock)};
    for (const auto code : grab.keycodes) {
        for (const auto lock : locks) {
            xcb_ungrab_key(c, code, connection_->root(), static_cast<std::uint16_t>(grab.mask | lock));
        }
    }
    grab.keycodes.clear();
    xcb_flush(c);
}

bool GlobalHotKeys::grab(int id, xcb_keysym_t keysym, unsigned modifiers, std::function<void()> pressed) {
    // The old keys must be released before the entry is reused, since grabKeys() overwrites the
    // list of keycodes to release.
    ungrab(id);
    Grab& grab = grabs_[id];
    grab.keysym = keysym;
    grab.modifiers = modifiers;
    grab.pressed = std::move(pressed);
    // The entry stays in grabs_ even when this returns false, so isGrabbed() is then true and a
    // later mapping change can grab it again.
    return grabKeys(grab);
}

void GlobalHotKeys::ungrab(int id) {
    const auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    ungrabKeys(it->second);
    grabs_.erase(it);
}

void GlobalHotKeys::ungrabAll() {
    for (auto& [id, grab] : grabs_) ungrabKeys(grab);
    grabs_.clear();
}

void GlobalHotKeys::scheduleDispatch() {
    // Waiting for a reply can move events from the socket into xcb's queue, where the notifier no
    // longer sees them. The queued call picks them up, and it keeps handlers from running inside
    // grab().
    if (notifier_) QMetaObject::invokeMethod(notifier_.get(), [this] { dispatch(); }, Qt::QueuedConnection);
}

void GlobalHotKeys::dispatch() {
    xcb_connection_t* c = connection_->get();
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        const std::unique_ptr<xcb_generic_event_t, FreeReply> owned(event);
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing types.
        const auto type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
            // Removes Caps Lock, Num Lock and pointer button bits so that the rest can equal a
            // Grab's mask. Control + Alt with both locks on is 4 + 8 + 2 + 16 = 30 under the usual
            // mapping; dropping Lock (2) and Num Lock (16) leaves 12.
            const auto state = static_cast<std::uint16_t>(press->state & chordModifiers & ~numLockMask_);
            std::function<void()> pressed;
            for (const auto& [id, grab] : grabs_) {
                if (grab.mask == state &&
                    std::find(grab.keycodes.begin(), grab.keycodes.end(), press->detail) != grab.keycodes.end()) {
                    // Copied so that the function stays alive if it erases its own Grab, and
                    // called after the loop so that changes to grabs_ cannot upset the iteration.
                    pressed = grab.pressed;
                    break;
                }
            }
            // The handler may grab or ungrab.
            if (pressed) pressed();
        } else if (type == XCB_MAPPING_NOTIFY) {
            const auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
            // Also sent whenever another keyboard device types: grabs change only when their keys did.
            if (mapping->request == XCB_MAPPING_KEYBOARD || mapping->request == XCB_MAPPING_MODIFIER) {
                readMapping();
                for (auto& [id, grab] : grabs_) {
                    if (grab.keycodes == keycodesOf(grab.keysym) && grab.mask == maskOf(grab.modifiers) &&
                        grab.numLock == numLockMask_) {
                        continue;
                    }
                    // Releasing comes first, while the Grab still holds the old keycodes;
                    // grabKeys() then replaces them.
                    ungrabKeys(grab);
                    grabKeys(grab);
                }
            }
        }
    }
    if (connection_->hasError() && notifier_) {
        Log::effect().error("Global shortcuts stopped: the X connection was lost");
        // A broken socket keeps reporting itself readable, so an enabled notifier would fire again
        // and again.
        notifier_->setEnabled(false);
    }
}

}  // namespace snoozle::platform
