#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>

namespace snoozle {

// Build facts from the information list (Info.json among the application resources).
struct AppEnvironment {
    // The string under `key`, absent when missing, not a string, empty, or an unexpanded "$(" placeholder.
    static std::optional<std::string> info(const std::string& key);
    // The same rule over a given information list.
    static std::optional<std::string> info(const nlohmann::json& list, const std::string& key);

    // The information list as read once from the resources; an empty object when unreadable.
    static const nlohmann::json& informationList();

    // Whether this build talks to the production backend.
    static bool production();
    static bool isProduction(const nlohmann::json& list);

    // The bundle identifiers of release builds, which take updates and refresh the catalog.
    static const std::set<std::string>& updatableBundles();

    // This build's bundle identifier, or the empty string.
    static std::string bundleIdentifier();
};

}  // namespace snoozle
