#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/HttpClient.h"

namespace snoozle {

// The crash reporter client: the crash handler, and the upload of the reports it leaves behind to
// the configured endpoint (the data-source name, an https URL whose user part, if any, is the
// access key sent as a bearer token). Main thread; the event loop must run for uploads to finish.
class CrashReporter {
public:
    struct Options {
        std::string dsn;
        std::string environment;   // "production" or "sandbox"
        std::string release;       // bundle id "@" version "+" build
    };

    CrashReporter(std::filesystem::path folder, std::shared_ptr<HttpClient> http);
    ~CrashReporter();
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    // Installs the crash handler and sends the reports of earlier runs (each deleted once the
    // endpoint accepted it). False, with nothing installed, when the endpoint is unusable.
    bool start(const Options& options);
    // Removes the crash handler.
    void close();
    bool started() const { return started_; }

    // Sends one error event.
    void captureError(const std::string& domain, int code, const std::string& description);
    // Runs the event loop until every upload has finished or `timeoutSeconds` passed; true when all finished.
    bool flush(double timeoutSeconds);

    // Deletes every report left in the folder, unsent.
    void discardPending();
    // The reports waiting in the folder.
    std::set<std::filesystem::path> pendingReports() const;

    const std::filesystem::path& folder() const { return folder_; }

    // The event sent for a report file's text; none when the text is not a report.
    static std::optional<std::string> eventForReport(const std::string& text);

    // The folder of the reports under Application Support.
    static std::filesystem::path defaultFolder();

private:
    void sendPending();
    void send(const std::string& body, std::function<void(bool)> done);

    std::filesystem::path folder_;
    std::shared_ptr<HttpClient> http_;
    Options options_;
    std::string endpoint_;      // the URL without its user part
    std::string accessKey_;
    bool started_ = false;
    std::set<std::filesystem::path> inFlight_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace snoozle
