#pragma once

#include <functional>
#include <memory>
#include <string>

namespace snoozle::platform {

// The desktop's reduced-motion setting: GNOME's "enable-animations" of org.gnome.desktop.interface
// through GSettings (false means reduced motion) when that schema is installed; off otherwise.
// Changes arrive through the GLib main context, which Qt's main loop runs. Main thread only.
class ReducedMotion {
public:
    static constexpr const char* defaultSchema = "org.gnome.desktop.interface";
    static constexpr const char* key = "enable-animations";

    explicit ReducedMotion(const std::string& schema = defaultSchema);
    ~ReducedMotion();
    ReducedMotion(const ReducedMotion&) = delete;
    ReducedMotion& operator=(const ReducedMotion&) = delete;

    // Whether the schema and its key exist.
    bool hasSetting() const;
    bool isOn() const;
    // `changed` gets the new value after every change of the setting.
    void observe(std::function<void(bool)> changed);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace snoozle::platform
