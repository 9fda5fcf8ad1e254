/*
 * Collects facts about the build and the command line, creates the sharing settings and hands both
 * to the shared SettingsContext. The usage-statistics callback lives in a function-local static,
 * so it can be set independently of the page's installation.
 */
#include "app/SettingsPageSetup.h"

#include <QCoreApplication>

#include "app/AppEnvironment.h"
#include "app/CrashReporting.h"
#include "platform/UserDefaults.h"
#include "ui/settings/SettingsContext.h"

namespace snoozle {
namespace {

std::function<void(bool)>& usageStatsSwitch() {
    static std::function<void(bool)> changed;
    return changed;
}

}  // namespace

void setUsageStatsSwitch(std::function<void(bool on)> changed) { usageStatsSwitch() = std::move(changed); }

void installSettingsPage() {
    ui::registerSettingsTypes();
    ui::SettingsContext& context = ui::SettingsContext::shared();

    ui::SettingsPageFacts facts;
    facts.crashReportsConfigured = CrashReporting::configured();
    facts.bundleIdentifier = AppEnvironment::bundleIdentifier();
    facts.updatableBundles = AppEnvironment::updatableBundles();
    const auto& list = AppEnvironment::informationList();
    // A missing or non-string version leaves shortVersion as SettingsPageFacts initialises it.
    if (auto version = list.find("CFBundleShortVersionString"); version != list.end() && version->is_string()) {
        facts.shortVersion = version->get<std::string>();
    }
    for (const QString& argument : QCoreApplication::arguments()) facts.arguments.push_back(argument.toStdString());

    // The static initialiser runs on the first call only; a repeated call gathers fresh facts but
    // configures the context with the same sharing object.
    static auto* sharing = new ui::SharingSettings(platform::UserDefaults::standard(),
                                                   {[](bool on) {
                                                        if (on) CrashReporting::start();
                                                        else CrashReporting::stop();
                                                    },
                                                    [](bool on) {
                                                        // The slot is read when the switch is flipped, so
                                                        // the callback may be registered before or after
                                                        // this setup. The test matters because calling an
                                                        // empty std::function throws.
                                                        if (usageStatsSwitch()) usageStatsSwitch()(on);
                                                    }},
                                                   &context);
    context.configure(ui::SettingsPageConfiguration::from(facts), sharing);
}

}  // namespace snoozle
