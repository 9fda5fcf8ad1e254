/*
 * Decides whether crash reporting runs and drives one process-wide reporter, which is built at
 * first use together with the facts it works from. start() checks the user's choice and the
 * endpoint, then either starts the reporter or deletes what is waiting; stop() closes it again.
 * installHandler() stays outside this shared state, so it can run before the application object
 * exists.
 */
#include "app/CrashReporting.h"

#include <QCoreApplication>

#include <algorithm>

#include "app/AppEnvironment.h"
#include "app/CrashReportWriter.h"
#include "app/CrashReporter.h"
#include "app/HttpClient.h"
#include "platform/UserDefaults.h"

namespace snoozle {
namespace {

// Filled at first use. `running` is true only between a successful start() and the next stop() or
// dropClient().
struct Shared {
    std::optional<CrashReporting::Setup> setup;
    std::unique_ptr<CrashReporter> reporter;
    bool running = false;
};

Shared& shared() {
    static Shared value;
    return value;
}

CrashReporting::Setup& setup() {
    auto& s = shared();
    // Kept once read: if this first happens without an application object, the argument list stays
    // empty until configure() replaces the facts.
    if (!s.setup) s.setup = CrashReporting::standardSetup();
    return *s.setup;
}

// The network client must go before the application object does.
void dropClient() {
    auto& s = shared();
    s.reporter.reset();
    s.running = false;
    // The reporter holds its own share of the client, so both shares must go. The other facts
    // stay, and a later reporter() call makes a new client.
    if (s.setup) s.setup->http.reset();
}

CrashReporter& reporter() {
    auto& s = shared();
    if (!s.reporter) {
        auto& facts = setup();
        if (!facts.http) {
            facts.http = HttpClient::network();
            // Qt runs the routine while the application object is being destroyed, so it is
            // registered only when there is one.
            if (QCoreApplication::instance() != nullptr) qAddPostRoutine(dropClient);
        }
        s.reporter = std::make_unique<CrashReporter>(facts.folder, facts.http);
    }
    return *s.reporter;
}

}  // namespace

CrashReporting::Setup CrashReporting::standardSetup() {
    Setup facts;
    facts.dsn = AppEnvironment::info("SnoozleCrashReportsDSN");
    facts.bundleIdentifier = AppEnvironment::bundleIdentifier();
    facts.version = AppEnvironment::info("CFBundleShortVersionString");
    facts.build = AppEnvironment::info("CFBundleVersion");
    facts.production = AppEnvironment::production();
    if (QCoreApplication::instance() != nullptr)
        for (const auto& argument : QCoreApplication::arguments()) facts.arguments.push_back(argument.toStdString());
    facts.folder = CrashReporter::defaultFolder();
    return facts;
}

void CrashReporting::configure(Setup facts) {
    // Stops first, while the old facts and reporter are still there to close. The next reporter()
    // call then builds one from the new folder and client.
    stop();
    auto& s = shared();
    s.reporter.reset();
    s.setup = std::move(facts);
}

std::string CrashReporting::releaseName(const Setup& facts) {
    const std::string id = facts.bundleIdentifier.empty() ? "com.grelm.snoozle" : facts.bundleIdentifier;
    return id + "@" + facts.version.value_or("0") + "+" + facts.build.value_or("0");
}

namespace {

std::optional<std::string> usableDsn(const CrashReporting::Setup& facts) {
    const auto& value = facts.dsn;
    // A value still starting with "$(" is an unexpanded build variable and counts as no endpoint.
    if (!value || value->empty() || value->starts_with("$(") || !acceptableEndpoint(*value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> CrashReporting::dsn() { return usableDsn(setup()); }

bool CrashReporting::configured() { return dsn().has_value(); }

bool CrashReporting::enabled() {
    return platform::UserDefaults::standard().optionalBool("shareCrashReports").value_or(true);
}

bool CrashReporting::running() { return shared().running; }

void CrashReporting::start() {
    auto& s = shared();
    if (s.running) return;
    const auto endpoint = dsn();
    if (!enabled() || !endpoint) {
        // Reports kept from earlier runs are never sent now: drop them.
        reporter().discardPending();
        return;
    }
    const auto& facts = setup();
    CrashReporter::Options options;
    options.dsn = *endpoint;
    options.environment = facts.production ? "production" : "sandbox";
    options.release = releaseName(facts);
    // On refusal `running` stays false, so a later call tries again.
    if (!reporter().start(options)) return;
    s.running = true;

    const auto& args = facts.arguments;
    // `running` is already set here because flush() runs the event loop: a start() called from
    // within it returns at once.
    if (std::find(args.begin(), args.end(), "--verify-crash-reports") != args.end()) {
        reporter().captureError("Snoozle.CrashReportingVerification", 1, "Snoozle crash reporting verification");
        reporter().flush(10.0);
    }
}

void CrashReporting::installHandler(const Setup* given) {
    // Read here without keeping it: the command line is only known once the application exists.
    const auto facts = given ? *given : standardSetup();
    // Checks the local facts, since dsn() would store the standard ones before the command line is
    // known.
    if (!enabled() || !usableDsn(facts)) return;
    CrashReportWriter::install(facts.folder, releaseName(facts), facts.production ? "production" : "sandbox");
}

void CrashReporting::stop() {
    auto& s = shared();
    if (s.running) reporter().close();
    s.running = false;
    // Applies even when the reporter was not running, but builds none just to delete files;
    // start() does that when reports are off.
    if (!enabled() && s.reporter) s.reporter->discardPending();
}

}  // namespace snoozle
