#pragma once

#include <filesystem>
#include <optional>

namespace snoozle {

// The effect collection pack installed under Application Support.
struct CollectionPack {
    // The folder of the installed pack that goes with the active catalog, when it verifies and has
    // its shader library; none otherwise. Safe from any thread; never throws.
    static std::optional<std::filesystem::path> installed();
};

}  // namespace snoozle
