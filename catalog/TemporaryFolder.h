#pragma once

#include <filesystem>
#include <string>

namespace snoozle {

// A download or install folder <root>/<upper-case UUID>, locked (flock) for as long as this object
// lives and removed with it. Folders of that form that no live process holds are leftovers of a crash:
// the first use of each root in a process removes them (`sweep`).
class TemporaryFolder {
public:
    // Sweeps `root` (once per process), then creates and locks a new folder in it. Throws the
    // file-system CatalogError.
    explicit TemporaryFolder(const std::filesystem::path& root);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Removes every unlocked UUID folder of `root`, the first time it is called for that root in this
    // process (`always` for every call). Never throws.
    static void sweep(const std::filesystem::path& root, bool always = false);
    // A new random UUID in upper-case text form.
    static std::string newName();
    static bool isName(const std::string& name);

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace snoozle
