#pragma once

#include <filesystem>

namespace snoozle::platform {

// The application's read-only resources: share/snoozle beside the executable's parent folder.
std::filesystem::path applicationResources();
// Tests only: makes applicationResources() answer `folder` from now on.
void setApplicationResourcesForTesting(const std::filesystem::path& folder);

// Per-user writable locations, created on demand by their users.
std::filesystem::path applicationSupport();  // $XDG_DATA_HOME/Snoozle
std::filesystem::path configFolder();        // $XDG_CONFIG_HOME/Snoozle

// Writes bytes to a file through a temporary sibling and a rename, so the file is never half-written.
// Returns false (and leaves any old file as it was) when something fails.
bool writeFileAtomically(const std::filesystem::path& file, const std::string& bytes);

}  // namespace snoozle::platform
