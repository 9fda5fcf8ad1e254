/*
 * Keeps the two shortcuts as key grabs of a single GlobalHotKeys object. When that object cannot
 * be made, keys_ stays null and the calls do nothing.
 */
#include "app/X11HotKeys.h"

#include <exception>
#include <string>

#include "platform/Log.h"
#include "platform/x11/GlobalHotKeys.h"

namespace snoozle {

namespace {

constexpr xcb_keysym_t keyL = 0x006c;
constexpr xcb_keysym_t keyEscape = 0xff1b;

}  // namespace

X11HotKeys::X11HotKeys(const char* displayName) {
    try {
        keys_ = std::make_unique<platform::GlobalHotKeys>(displayName);
    } catch (const std::exception& error) {
        platform::Log::effect().error(std::string("Global shortcuts are unavailable: ") + error.what());
    }
}

X11HotKeys::~X11HotKeys() = default;

void X11HotKeys::installToggle(std::function<void()> toggle) {
    if (keys_) keys_->grab(toggleID, keyL, platform::GlobalHotKeys::super | platform::GlobalHotKeys::alt, std::move(toggle));
}

void X11HotKeys::removeAll() {
    // Takes the Escape grab away too, if there is one.
    if (keys_) keys_->ungrabAll();
}

void X11HotKeys::registerEscape(std::function<void()> pressed) {
    // While Escape is grabbed, a further call is dropped and the first callback stays.
    if (!keys_ || keys_->isGrabbed(escapeID)) return;
    keys_->grab(escapeID, keyEscape, 0, std::move(pressed));
}

void X11HotKeys::unregisterEscape() {
    if (keys_) keys_->ungrab(escapeID);
}

}  // namespace snoozle
