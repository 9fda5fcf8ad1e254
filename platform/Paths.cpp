/*
 * Works out the resource and per-user folders from the executable's location and the environment,
 * and replaces files whole. The folder functions only compute paths; writeFileAtomically() creates
 * missing parent folders when something is saved. The one piece of shared state is the test
 * override, whose mutex covers both setter and reader.
 */
#include "platform/Paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

namespace snoozle::platform {
namespace {

std::mutex resourcesOverrideLock;
std::filesystem::path resourcesOverride;

std::filesystem::path xdgFolder(const char* variable, const char* fallbackBelowHome) {
    const char* value = std::getenv(variable);
    // A relative value counts as unset, since its meaning would change with the working directory.
    if (value && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/") / fallbackBelowHome;
}

}  // namespace

std::filesystem::path applicationResources() {
    {
        std::lock_guard lock(resourcesOverrideLock);
        if (!resourcesOverride.empty()) return resourcesOverride;
    }
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "share/snoozle";
    // For example, /opt/app/bin/snoozle gives /opt/app/share/snoozle.
    return exe.parent_path().parent_path() / "share" / "snoozle";
}

void setApplicationResourcesForTesting(const std::filesystem::path& folder) {
    std::lock_guard lock(resourcesOverrideLock);
    resourcesOverride = folder;
}

std::filesystem::path applicationSupport() { return xdgFolder("XDG_DATA_HOME", ".local/share") / "Snoozle"; }

std::filesystem::path configFolder() { return xdgFolder("XDG_CONFIG_HOME", ".config") / "Snoozle"; }

bool writeFileAtomically(const std::filesystem::path& file, const std::string& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // The temporary file goes into the target's own folder because rename() cannot cross file
    // systems.
    std::string temp = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        written += static_cast<size_t>(n);
    }
    // The bytes must reach the disk before the rename, or a power cut could leave the new name on
    // an incomplete file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace snoozle::platform
