#pragma once

#include <memory>

#include "app/AppServices.h"

namespace snoozle {

namespace platform {
class GlobalHotKeys;
}

// The global shortcuts as X11 key grabs: Super+Alt+L switches the effect, Escape while the
// overlay is live. Without an X display nothing is grabbed (and that is logged).
class X11HotKeys final : public HotKeys {
public:
    static constexpr int toggleID = 1;
    static constexpr int escapeID = 2;

    explicit X11HotKeys(const char* displayName = nullptr);
    ~X11HotKeys() override;

    void installToggle(std::function<void()> toggle) override;
    void removeAll() override;
    void registerEscape(std::function<void()> pressed) override;
    void unregisterEscape() override;

    platform::GlobalHotKeys* keys() const { return keys_.get(); }

private:
    std::unique_ptr<platform::GlobalHotKeys> keys_;
};

}  // namespace snoozle
