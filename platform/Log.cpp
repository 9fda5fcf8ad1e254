/*
 * Sends log lines to journald with structured fields, or to standard error when the journal's
 * socket is absent. All calls end in write(), which picks the destination.
 */
#include "platform/Log.h"

#include <sys/stat.h>
#include <syslog.h>
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

#include <cstdio>

namespace snoozle::platform {
namespace {

bool journalRuns() {
    // Looked up on first use and kept for the life of the process, so a journal that starts later
    // is not noticed.
    static const bool runs = [] {
        struct stat st {};
        return ::stat("/run/systemd/journal/socket", &st) == 0;
    }();
    return runs;
}

int priorityOf(Log::Level level) {
    switch (level) {
        case Log::Level::debug: return LOG_DEBUG;
        case Log::Level::info: return LOG_INFO;
        case Log::Level::error: return LOG_ERR;
    }
    return LOG_INFO;
}

}  // namespace

Log::Log(std::string category) : category_(std::move(category)) {}

const Log& Log::effect() {
    static const Log log("effect");
    return log;
}

const Log& Log::catalog() {
    static const Log log("catalog");
    return log;
}

void Log::errorPrivate(std::string_view format) const {
    std::string message(format);
    // Only the first "%s" is replaced: "Cannot open %s" becomes "Cannot open <private>". A text
    // without one is written unchanged.
    if (const auto at = message.find("%s"); at != std::string::npos) message.replace(at, 2, "<private>");
    write(Level::error, message);
}

void Log::write(Level level, std::string_view message) const {
    // The copy supplies the terminating null that a string_view may lack. The text is passed as an
    // argument, so percent signs in it are not read as formats.
    const std::string text(message);
    if (journalRuns()) {
        sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%d", priorityOf(level), "SUBSYSTEM=%s", subsystem,
                        "CATEGORY=%s", category_.c_str(), "SYSLOG_IDENTIFIER=snoozle", nullptr);
        return;
    }
    if (level == Level::debug) return;
    std::fprintf(stderr, "snoozle[%s] %s\n", category_.c_str(), text.c_str());
}

}  // namespace snoozle::platform
