/*
 * Creates a uniquely named folder for a test run and deletes it at the end, and redirects the
 * process's XDG folders into it. The TempDir must outlive whatever still uses those paths.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace snoozle::test {

TempDir::TempDir() {
    // mkdtemp overwrites the six X's in place, so the string must be writable and afterwards holds
    // the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "snoozle-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

void usePrivateFolders(const TempDir& home) {
    const auto config = home.path() / "config";
    const auto data = home.path() / "data";
    const auto cache = home.path() / "cache";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(cache);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    // Also outside the test command: no test sends usage statistics unless it clears this.
    setenv("SNOOZLE_TEST_RUNNER", "1", 1);
}

TempDir::~TempDir() {
    // Taking the error code keeps remove_all from throwing out of the destructor over a file it
    // cannot delete.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace snoozle::test
