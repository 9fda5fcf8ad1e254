#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace snoozle::platform {

// The application's XDG autostart entry, "<bundle id>.desktop" in $XDG_CONFIG_HOME/autostart
// (~/.config/autostart). Its Exec starts `executable` with "--login-item", so a launch at login
// can be told from any other.
class Autostart {
public:
    enum class State {
        absent,      // no entry
        enabled,     // an entry the session starts
        disabled,    // an entry marked Hidden=true (or switched off by the desktop)
        unreadable,  // something in its place that is not a readable desktop entry
        unavailable  // the bundle identifier cannot name a file
    };

    Autostart(std::string bundleIdentifier, std::filesystem::path executable,
              std::optional<std::filesystem::path> folder = std::nullopt);

    // $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
    static std::filesystem::path defaultFolder();

    // The entry's file; none when the bundle identifier is empty or holds anything but letters,
    // digits, '.', '-' and '_' (or starts with '.').
    std::optional<std::filesystem::path> file() const;
    State state() const;
    // Write the entry atomically / remove it. Throw std::runtime_error on failure.
    void enable() const;
    void disable() const;

    // The entry's text. Throws std::runtime_error when the executable's path cannot be written
    // in a desktop entry (not absolute, not UTF-8, or control characters besides newline and tab).
    std::string entryText() const;

    // The Exec value for `arguments` (before the key file's string escapes): each argument
    // quoted, with '"', '`', '$' and '\' escaped and '%' doubled.
    static std::string execValue(const std::vector<std::string>& arguments);
    // The arguments of an Exec value (with the string escapes undone, as `desktopEntry` gives
    // it); none when it is malformed. Field codes ("%f", "%U"...) are dropped.
    static std::optional<std::vector<std::string>> execArguments(std::string_view exec);
    // The keys of the "[Desktop Entry]" group with their string escapes undone; none when the text
    // has no such group or a line that is neither a group, a key, a comment nor blank.
    static std::optional<std::map<std::string, std::string>> desktopEntry(std::string_view text);

private:
    std::string bundleIdentifier_;
    std::filesystem::path executable_;
    std::filesystem::path folder_;
};

}  // namespace snoozle::platform
