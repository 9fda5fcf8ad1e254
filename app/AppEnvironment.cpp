/*
 * Answers questions about the build from a JSON file that is parsed on first use and kept for the
 * life of the process. The lookups share one filter, so a missing or damaged file acts like one
 * without keys: not production, and an empty bundle identifier.
 */
#include "app/AppEnvironment.h"

#include <fstream>

#include "platform/Paths.h"

namespace snoozle {

std::optional<std::string> AppEnvironment::info(const nlohmann::json& list, const std::string& key) {
    if (!list.is_object()) return std::nullopt;
    const auto it = list.find(key);
    if (it == list.end() || !it->is_string()) return std::nullopt;
    auto value = it->get<std::string>();
    if (value.empty() || value.starts_with("$(")) return std::nullopt;
    return value;
}

std::optional<std::string> AppEnvironment::info(const std::string& key) { return info(informationList(), key); }

const nlohmann::json& AppEnvironment::informationList() {
    static const nlohmann::json list = [] {
        std::ifstream in(platform::applicationResources() / "Info.json");
        if (!in) return nlohmann::json::object();
        // With exceptions turned off, malformed text yields a discarded value. That is not an
        // object, so the next line replaces it with an empty one.
        auto parsed = nlohmann::json::parse(in, nullptr, false);
        return parsed.is_object() ? parsed : nlohmann::json::object();
    }();
    return list;
}

bool AppEnvironment::isProduction(const nlohmann::json& list) {
    const auto value = info(list, "SnoozleEnvironment");
    // The match is exact: "Production" or an absent key counts as not production.
    return value && *value == "production";
}

bool AppEnvironment::production() {
    static const bool value = isProduction(informationList());
    return value;
}

const std::set<std::string>& AppEnvironment::updatableBundles() {
    static const std::set<std::string> bundles{"com.grelm.snoozle", "com.grelm.snoozle.sandbox"};
    return bundles;
}

std::string AppEnvironment::bundleIdentifier() { return info("CFBundleIdentifier").value_or(""); }

}  // namespace snoozle
