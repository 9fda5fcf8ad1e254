#pragma once

#include <QLocale>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/CommerceConfig.h"
#include "catalog/CommerceTransport.h"
#include "platform/MainThreadHop.h"
#include "platform/RepeatingTimer.h"

namespace snoozle {

namespace platform {
class UserDefaults;
}

// Opt-out usage statistics: a bounded queue of events kept in the user defaults and uploaded in
// batches with a few facts about the computer and the user's current choices. Nothing is logged and
// nothing reaches the user. Main thread only.
class UsageStats {
public:
    struct Snapshot {
        std::string selected;                // saved name of the selected style
        bool random = false;                 // random mode
        std::vector<std::string> favorites;  // saved names, ascending
    };

    struct Environment {
        platform::UserDefaults* defaults = nullptr;
        platform::TimerFactory timers;  // main-loop timers
        // Information-list strings ("CFBundleShortVersionString", "CFBundleVersion").
        std::function<std::optional<std::string>(const std::string& key)> info;
        std::function<CommerceConfig()> config;                // throws CatalogError
        std::function<const CommerceTransport&()> transport;  // throws CatalogError
        std::function<double()> now;                           // seconds since 1970
        std::function<void(std::function<void()>)> runInBackground;
        std::function<std::string()> os, model, region;
        std::chrono::milliseconds uploadTimeout{20000};
    };

    static constexpr std::size_t queueLimit = 1000;
    static constexpr std::size_t batchLimit = 500;
    static constexpr double firstFlushDelay = 20.0;
    static constexpr double flushInterval = 900.0;
    // Set by the test command: statistics stay off for the whole run.
    static constexpr const char* testRunnerVariable = "SNOOZLE_TEST_RUNNER";

    // The application's own: standard defaults, main-loop timers, the backend configuration and the
    // shared transport, the system's facts. `info` and `production` come from the application.
    static Environment standardEnvironment(std::function<std::optional<std::string>(const std::string&)> info,
                                           bool production);

    explicit UsageStats(Environment environment);
    ~UsageStats();
    UsageStats(const UsageStats&) = delete;
    UsageStats& operator=(const UsageStats&) = delete;

    // Once: restores the queue, records "app_open", flushes after 20 s and then every 900 s.
    // Does nothing under the test runner.
    void start(std::function<Snapshot()> snapshot);
    void track(const std::string& name, const std::string& key);
    // "shareUsageStats"; absent or not a Boolean reads as on.
    bool enabled() const;
    // Stores the switch; off empties the queue at once.
    void setEnabled(bool on);
    // Uploads the oldest events (at most 500); the answer arrives later on the main thread.
    void flush();

    bool started() const { return started_; }
    bool sending() const { return sending_; }
    std::size_t queued() const { return queue_.size(); }

    // The installation identifier: the stored one when it is a UUID, else a new lower-case one.
    std::string install();

    // Facts sent with each upload.
    // PRETTY_NAME of the first readable os-release file, a space and the kernel release.
    static std::string osDescription(const std::vector<std::filesystem::path>& osRelease, const std::string& kernel);
    static std::string systemOS();
    // The first line of the file, trimmed; "" when unreadable.
    static std::string productName(const std::filesystem::path& file);
    // The locale's territory code; "" without one.
    static std::string regionOf(const QLocale& locale);

private:
    struct Event {
        std::string name;
        std::string key;
        std::int64_t at = 0;  // milliseconds since 1970
        std::uint64_t sequence = 0;
    };

    void restore();
    void persist();
    void finishUpload(bool accepted, const std::vector<std::uint64_t>& sent);

    Environment env_;
    bool started_ = false;
    bool sending_ = false;
    std::function<Snapshot()> snapshot_;
    std::deque<Event> queue_;
    std::uint64_t nextSequence_ = 0;
    std::unique_ptr<platform::RepeatingTimer> firstFlush_;
    std::unique_ptr<platform::RepeatingTimer> timer_;
    std::shared_ptr<platform::MainThreadHop> hop_;
};

}  // namespace snoozle
