#pragma once

#include "app/AppServices.h"
#include "platform/Autostart.h"

namespace snoozle {

// The login item as the application's XDG autostart entry.
class AutostartLoginItem final : public LoginItem {
public:
    explicit AutostartLoginItem(platform::Autostart autostart) : autostart_(std::move(autostart)) {}

    Status status() const override;
    void registerItem() override { autostart_.enable(); }
    void unregisterItem() override { autostart_.disable(); }

    const platform::Autostart& autostart() const { return autostart_; }

private:
    platform::Autostart autostart_;
};

}  // namespace snoozle
