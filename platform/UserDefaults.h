#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace snoozle::platform {

// The user's settings: typed values under string keys in one JSON file, replaced atomically on
// every change. A missing or unreadable file reads as empty; an unreadable file is kept aside
// (".corrupt") before the first write, never silently replaced.
class UserDefaults {
public:
    explicit UserDefaults(std::filesystem::path file);

    // The store of this user: $XDG_CONFIG_HOME/Snoozle/defaults.json.
    static UserDefaults& standard();

    std::optional<nlohmann::json> object(const std::string& key) const;

    // Readings with the conversions of a property-list store: numbers and Booleans convert into
    // each other, numeric strings into numbers and Booleans; anything else reads as absent.
    std::optional<double> doubleValue(const std::string& key) const;
    std::optional<long long> integerValue(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<std::vector<std::string>> stringArray(const std::string& key) const;
    // Absent or unconvertible reads as false.
    bool boolValue(const std::string& key) const;

    void set(const std::string& key, nlohmann::json value);
    void remove(const std::string& key);

    const std::filesystem::path& file() const { return file_; }

private:
    void load();
    void persistLocked();

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
    bool unreadableFileKept_ = true;
};

}  // namespace snoozle::platform
