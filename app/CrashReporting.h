#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace snoozle {

class HttpClient;

// Whether crash reports are collected and sent, and starting or stopping the reporter accordingly.
// Main thread only.
struct CrashReporting {
    // The user's choice under "shareCrashReports", read as the store reads Booleans: true when
    // absent or of a type with no Boolean reading.
    static bool enabled();

    // Whether this build names a crash-report endpoint (the information-list key
    // "SnoozleCrashReportsDSN"); without one nothing is ever collected or sent. The settings page
    // shows its crash-reports card only when this is true.
    static bool configured();

    // Whether the reporter runs in this process.
    static bool running();

    // Starts the reporter unless it runs already, the user switched reports off or no endpoint is
    // configured. Starting installs the crash handler, sends the reports left by earlier runs and
    // deletes them; with reports switched off or no endpoint, earlier reports are deleted unsent.
    // With "--verify-crash-reports" on the command line it also sends one test error and waits
    // (at most 10 s) until it is delivered.
    static void start();

    // Installs the crash handler alone, before the application object and the services exist, when
    // reports are on and an endpoint is configured; `start` later sends what earlier runs left.
    // `facts`: the standard ones when absent (read without keeping them).
    struct Setup;
    static void installHandler(const Setup* facts = nullptr);

    // Removes the crash handler when the reporter runs; then clears `running`. With reports
    // switched off, reports still waiting are deleted. Called when the user switches crash
    // reports off (after writing "shareCrashReports").
    static void stop();

    // The facts the reporter works from; read from Info.json and the command line unless replaced.
    struct Setup {
        std::optional<std::string> dsn;        // "SnoozleCrashReportsDSN"
        std::string bundleIdentifier;          // "" when none
        std::optional<std::string> version;    // "CFBundleShortVersionString"
        std::optional<std::string> build;      // "CFBundleVersion"
        bool production = false;
        std::vector<std::string> arguments;    // the command line
        std::filesystem::path folder;          // where crash reports wait
        std::shared_ptr<HttpClient> http;
    };
    static Setup standardSetup();
    // Replaces the facts (stopping the reporter first); for tests and tools.
    static void configure(Setup setup);

    // The release name: bundle identifier (or "com.grelm.snoozle") "@" version "+" build, "0" for a missing one.
    static std::string releaseName(const Setup& setup);
    // The endpoint when it is present and usable.
    static std::optional<std::string> dsn();
};

}  // namespace snoozle
