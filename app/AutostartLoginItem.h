#pragma once

#include <filesystem>

#include "app/AppServices.h"
#include "platform/Autostart.h"

namespace snoozle {

// The login item as the application's XDG autostart entry.
class AutostartLoginItem final : public LoginItem {
public:
    // installed: whether the program runs from its install location (see runsFromInstallLocation).
    AutostartLoginItem(platform::Autostart autostart, bool installed)
        : autostart_(std::move(autostart)), installed_(installed) {}

    Status status() const override;
    void registerItem() override { autostart_.enable(); }
    void unregisterItem() override { autostart_.disable(); }
    bool installed() const override { return installed_; }

    const platform::Autostart& autostart() const { return autostart_; }

    // Whether `executable` lies in `installFolder` (the folder the build installs the program to) with
    // the installed resources (`resources`, holding Info.json) beside it.
    static bool runsFromInstallLocation(const std::filesystem::path& executable,
                                        const std::filesystem::path& installFolder,
                                        const std::filesystem::path& resources);
    // The same for this process, against the install folder the program was built for.
    static bool runsFromInstallLocation();

private:
    platform::Autostart autostart_;
    bool installed_;
};

}  // namespace snoozle
