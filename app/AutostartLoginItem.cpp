#include "app/AutostartLoginItem.h"

namespace snoozle {

LoginItem::Status AutostartLoginItem::status() const {
    switch (autostart_.state()) {
    case platform::Autostart::State::absent:
    case platform::Autostart::State::disabled: return Status::notRegistered;
    case platform::Autostart::State::enabled: return Status::enabled;
    case platform::Autostart::State::unavailable: return Status::notFound;
    case platform::Autostart::State::unreadable: break;
    }
    return Status::unknown;
}

}  // namespace snoozle
