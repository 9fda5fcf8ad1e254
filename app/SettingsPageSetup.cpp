#include "app/SettingsPageSetup.h"

#include <QCoreApplication>

#include "app/AppEnvironment.h"
#include "app/CrashReporting.h"
#include "platform/UserDefaults.h"
#include "ui/settings/SettingsContext.h"

namespace snoozle {

void installSettingsPage() {
    ui::registerSettingsTypes();
    ui::SettingsContext& context = ui::SettingsContext::shared();

    ui::SettingsPageFacts facts;
    facts.crashReportsConfigured = CrashReporting::configured();
    facts.bundleIdentifier = AppEnvironment::bundleIdentifier();
    facts.updatableBundles = AppEnvironment::updatableBundles();
    const auto& list = AppEnvironment::informationList();
    if (auto version = list.find("CFBundleShortVersionString"); version != list.end() && version->is_string()) {
        facts.shortVersion = version->get<std::string>();
    }
    for (const QString& argument : QCoreApplication::arguments()) facts.arguments.push_back(argument.toStdString());

    // Usage statistics have no uploader in this build: the choice is only stored.
    static auto* sharing = new ui::SharingSettings(platform::UserDefaults::standard(),
                                                   {[](bool on) {
                                                        if (on) CrashReporting::start();
                                                        else CrashReporting::stop();
                                                    },
                                                    nullptr},
                                                   &context);
    context.configure(ui::SettingsPageConfiguration::from(facts), sharing);
}

}  // namespace snoozle
