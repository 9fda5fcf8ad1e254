#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace snoozle::platform {

// The user's settings: typed values under string keys in one JSON file, replaced atomically on
// every change. A missing file reads as empty. A file that parses wrongly (bad JSON, nested deeper
// than `maxDepth`, larger than `maxFileSize`) reads as empty and is set aside as
// "<name>.corrupt-<UTC time>" before the first write; earlier copies are kept (the newest
// `keptCopies`). A file that exists but cannot be read is never replaced: settings stay in memory
// and saves are refused until it reads again. A value out of range drops its key only.
class UserDefaults {
public:
    static constexpr int maxDepth = 64;
    static constexpr std::uintmax_t maxFileSize = 16u << 20;
    static constexpr int keptCopies = 5;

    explicit UserDefaults(std::filesystem::path file);

    // The store of this user: $XDG_CONFIG_HOME/Snoozle/defaults.json.
    static UserDefaults& standard();

    std::optional<nlohmann::json> object(const std::string& key) const;

    // Readings with the conversions of a property-list store: numbers and Booleans convert into
    // each other, numeric strings into numbers and Booleans; anything else reads as absent. Text
    // never reads as a non-finite number ("nan", "inf").
    std::optional<double> doubleValue(const std::string& key) const;
    std::optional<long long> integerValue(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<std::vector<std::string>> stringArray(const std::string& key) const;
    // Absent or unconvertible reads as false.
    bool boolValue(const std::string& key) const;
    // The same reading, none when the key is absent or holds an array or object.
    std::optional<bool> optionalBool(const std::string& key) const;

    void set(const std::string& key, nlohmann::json value);
    void remove(const std::string& key);

    const std::filesystem::path& file() const { return file_; }

private:
    enum class FileState { fine, setAside, unreadable };

    void load();
    void persistLocked();
    bool setAsideLocked(const std::filesystem::path& target);
    void reportSaveFailureLocked(const std::string& message);

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
    FileState state_ = FileState::fine;
    bool saveFailureLogged_ = false;
};

}  // namespace snoozle::platform
