#include "platform/UserDefaults.h"

#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Paths.h"

namespace snoozle::platform {
namespace {

std::optional<double> parseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE) return std::nullopt;
    return v;
}

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) { load(); }

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(configFolder() / "defaults.json");
    return defaults;
}

void UserDefaults::load() {
    std::ifstream in(file_, std::ios::binary);
    if (!in) return;  // missing: empty store
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto parsed = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (parsed.is_object()) {
        values_ = std::move(parsed);
    } else {
        unreadableFileKept_ = false;  // move it aside before the first write
    }
}

std::optional<nlohmann::json> UserDefaults::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end() || it->is_null()) return std::nullopt;
    return *it;
}

std::optional<double> UserDefaults::doubleValue(const std::string& key) const {
    const auto value = object(key);
    if (!value) return std::nullopt;
    if (value->is_number()) return value->get<double>();
    if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
    if (value->is_string()) return parseNumber(value->get<std::string>());
    return std::nullopt;
}

std::optional<long long> UserDefaults::integerValue(const std::string& key) const {
    const auto value = object(key);
    if (!value) return std::nullopt;
    if (value->is_number_integer()) return value->get<long long>();
    if (const auto d = doubleValue(key); d && std::isfinite(*d) && std::abs(*d) < 9.2e18) {
        return static_cast<long long>(*d);
    }
    return std::nullopt;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    const auto value = object(key);
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number_integer()) return std::to_string(value->get<long long>());
    if (value->is_number()) return value->dump();
    return std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(const std::string& key) const {
    const auto value = object(key);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> result;
    for (const auto& element : *value) {
        if (!element.is_string()) return std::nullopt;
        result.push_back(element.get<std::string>());
    }
    return result;
}

bool UserDefaults::boolValue(const std::string& key) const {
    const auto value = object(key);
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0;
    if (value->is_string()) {
        const auto s = value->get<std::string>();
        if (s == "YES" || s == "yes" || s == "true" || s == "TRUE") return true;
        if (const auto n = parseNumber(s)) return *n != 0;
    }
    return false;
}

void UserDefaults::set(const std::string& key, nlohmann::json value) {
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
    persistLocked();
}

void UserDefaults::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (values_.erase(key) == 0) return;
    persistLocked();
}

void UserDefaults::persistLocked() {
    if (!unreadableFileKept_) {
        std::error_code ec;
        auto aside = file_;
        aside += ".corrupt";
        std::filesystem::rename(file_, aside, ec);
        if (ec) return;  // keep the unreadable file rather than replace it
        unreadableFileKept_ = true;
    }
    writeFileAtomically(file_, values_.dump(2) + "\n");
}

}  // namespace snoozle::platform
