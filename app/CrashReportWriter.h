#pragma once

#include <filesystem>
#include <string>

namespace snoozle {

// The crash handler: on SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT it writes a small report
// (signal, backtrace with file names only, release, environment) into a folder, on an alternate
// signal stack and with async-signal-safe calls only, then lets the signal end the process.
// Everything the handler needs is prepared by `install`. Process-wide; install from the main thread.
struct CrashReportWriter {
    // Report files end in this; a report still being written ends in ".partial".
    static constexpr const char* extension = ".crash";

    // Installs the handler writing into `folder` (created 0700 when missing). False when the folder
    // cannot be made or the handler cannot be installed. Installing again replaces the facts.
    static bool install(const std::filesystem::path& folder, const std::string& release, const std::string& environment);
    // Puts back the handlers that were there before.
    static void uninstall();
    static bool installed();
};

}  // namespace snoozle
