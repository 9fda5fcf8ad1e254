/*
 * Decides whether this process runs from its install folder and translates the state of the
 * autostart entry into a login item status. The overload without arguments finds the running
 * executable and hands it to the one that compares paths. File system errors count as not
 * installed.
 */
#include "app/AutostartLoginItem.h"

#include <system_error>

#include "platform/Paths.h"

namespace snoozle {

bool AutostartLoginItem::runsFromInstallLocation(const std::filesystem::path& executable,
                                                 const std::filesystem::path& installFolder,
                                                 const std::filesystem::path& resources) {
    std::error_code ec;
    // Both folders are resolved before comparing, so a symlink in either path does not spoil the
    // match.
    const auto folder = std::filesystem::weakly_canonical(executable, ec).parent_path();
    if (ec || installFolder.empty()) return false;
    const auto install = std::filesystem::weakly_canonical(installFolder, ec);
    if (ec || folder != install) return false;
    return std::filesystem::is_regular_file(resources / "Info.json", ec);
}

bool AutostartLoginItem::runsFromInstallLocation() {
    std::error_code ec;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return false;
    return runsFromInstallLocation(executable, SNOOZLE_INSTALL_BINDIR, platform::applicationResources());
}

LoginItem::Status AutostartLoginItem::status() const {
    switch (autostart_.state()) {
    case platform::Autostart::State::absent:
    case platform::Autostart::State::disabled: return Status::notRegistered;
    case platform::Autostart::State::enabled: return Status::enabled;
    case platform::Autostart::State::unavailable: return Status::notFound;
    // An unreadable entry proves neither state, so it ends as unknown.
    case platform::Autostart::State::unreadable: break;
    }
    return Status::unknown;
}

}  // namespace snoozle
