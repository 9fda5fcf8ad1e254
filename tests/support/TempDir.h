#pragma once

#include <filesystem>

namespace snoozle::test {

// A fresh folder under the system temp folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Points XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME at fresh folders inside `home`, so that a test binary
// sees neither the user's settings nor another binary's files.
void usePrivateFolders(const TempDir& home);

}  // namespace snoozle::test
