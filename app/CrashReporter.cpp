/*
 * Turns crash reports left by an earlier run into JSON events and uploads them, and sends errors
 * of the running program directly. start() splits the access key from the endpoint, installs the
 * crash handler and then sends what is pending. A report file is removed once it is delivered or
 * found unusable; after a failed upload it stays for a later attempt. The set of files in flight
 * keeps a report from being sent twice or discarded while its upload runs.
 */
#include "app/CrashReporter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "app/CrashReportWriter.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace snoozle {
namespace {

constexpr std::uintmax_t maxReportBytes = 256 * 1024;

std::string eventID() {
    std::random_device device;
    // Both bounds are included, so each draw picks one of the 16 hex digits.
    std::uniform_int_distribution<int> digit(0, 15);
    std::string id;
    for (int i = 0; i < 32; ++i) id += "0123456789abcdef"[digit(device)];
    return id;
}

double now() {
    using namespace std::chrono;
    // Whole milliseconds divided by 1000.0 keep the fraction: 1500 ms become 1.5 seconds.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() / 1000.0;
}

// Whatever a report holds, the user's home folder never leaves the machine.
std::string withoutHome(std::string text) {
    const char* home = std::getenv("HOME");
    if (home == nullptr) return text;
    std::string prefix(home);
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    // A home of "/" would turn each slash in the text into a tilde, so it is left alone. With HOME
    // set to "/home/user/", the trailing slash is dropped first and "/home/user/a.so" becomes
    // "~/a.so".
    if (prefix.size() <= 1) return text;
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
        text.replace(at, prefix.size(), "~");
    return text;
}

std::optional<std::string> readSmallFile(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // The size is checked before anything is read, so an oversized file is not loaded into memory.
    // A file of exactly 262144 bytes still passes.
    if (error || size > maxReportBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool hasSuffix(const std::filesystem::path& file, const std::string& suffix) {
    return file.filename().string().ends_with(suffix);
}

}  // namespace

CrashReporter::CrashReporter(std::filesystem::path folder, std::shared_ptr<HttpClient> http)
    : folder_(std::move(folder)), http_(std::move(http)) {}

CrashReporter::~CrashReporter() {
    *alive_ = false;
    close();
}

std::filesystem::path CrashReporter::defaultFolder() { return platform::applicationSupport() / "Crash Reports"; }

bool CrashReporter::start(const Options& options) {
    if (!acceptableEndpoint(options.dsn)) {
        platform::Log::effect().error("Crash reporting endpoint is not a usable https URL");
        return false;
    }
    QUrl url(QString::fromStdString(options.dsn), QUrl::StrictMode);
    // The user name part of the URL is the access key. It is cut from the endpoint below and
    // travels in the Authorization header instead.
    accessKey_ = url.userName(QUrl::FullyDecoded).toStdString();
    url.setUserInfo({});
    endpoint_ = url.toString(QUrl::FullyEncoded).toStdString();
    options_ = options;
    if (!CrashReportWriter::install(folder_, options.release, options.environment)) {
        platform::Log::effect().error("Crash reporting could not install its handler");
        return false;
    }
    // Set only after the handler is installed; until then captureError() and close() do nothing.
    started_ = true;
    sendPending();
    return true;
}

void CrashReporter::close() {
    // This makes a second close harmless, such as the destructor's after an explicit one.
    if (!started_) return;
    CrashReportWriter::uninstall();
    started_ = false;
}

std::set<std::filesystem::path> CrashReporter::pendingReports() const {
    std::set<std::filesystem::path> reports;
    std::error_code error;
    // A missing folder sets the error and skips the loop, which gives an empty set.
    for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && hasSuffix(it->path(), CrashReportWriter::extension)) reports.insert(it->path());
    return reports;
}

void CrashReporter::discardPending() {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        const auto& file = it->path();
        if (hasSuffix(file, CrashReportWriter::extension) || hasSuffix(file, ".partial")) {
            // An upload still owns this file, and its callback removes it on delivery.
            if (inFlight_.contains(file)) continue;
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    }
}

void CrashReporter::sendPending() {
    std::error_code error;
    std::vector<std::filesystem::path> partial;
    // A partial file comes from a handler that did not reach its rename, so it is dropped and not
    // sent.
    for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error))
        if (hasSuffix(it->path(), ".partial")) partial.push_back(it->path());
    for (const auto& file : partial) std::filesystem::remove(file, error);

    for (const auto& file : pendingReports()) {
        if (inFlight_.contains(file)) continue;
        const auto text = readSmallFile(file);
        auto event = text ? eventForReport(*text) : std::nullopt;
        // A report that is too large, unreadable or malformed would fail again at each start, so
        // it is deleted.
        if (!event) {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
            continue;
        }
        // The report's own time.
        auto json = nlohmann::json::parse(*event);
        std::error_code timeError;
        const auto written = std::filesystem::last_write_time(file, timeError);
        if (!timeError) {
            using namespace std::chrono;
            // File times may count from another epoch than the system clock, so they are converted
            // before they replace the time of parsing.
            const auto sys = file_clock::to_sys(written);
            json["timestamp"] = duration_cast<milliseconds>(sys.time_since_epoch()).count() / 1000.0;
        }
        // Entered before sending, so that the callback finds the entry to erase however early it
        // runs.
        inFlight_.insert(file);
        send(json.dump(), [this, alive = std::weak_ptr<bool>(alive_), file](bool delivered) {
            // The callback holds only a weak pointer, so an answer arriving after this object is
            // gone touches none of its members.
            if (alive.expired()) return;
            inFlight_.erase(file);
            if (delivered) {
                std::error_code ignored;
                std::filesystem::remove(file, ignored);
            }
        });
    }
}

std::optional<std::string> CrashReporter::eventForReport(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    // The first line must match what the crash handler writes, or the text is refused; change both
    // together.
    if (!std::getline(lines, line) || line != "Snoozle crash report 1") return std::nullopt;
    nlohmann::json event = {{"event_id", eventID()}, {"timestamp", now()}, {"level", "fatal"}, {"platform", "native"}};
    nlohmann::json frames = nlohmann::json::array();
    bool inBacktrace = false;
    bool hasSignal = false;
    while (std::getline(lines, line)) {
        if (inBacktrace) {
            // Once "backtrace:" is seen, each further line counts as a frame, even one that looks
            // like a header. At most 256 are kept.
            if (!line.empty() && frames.size() < 256) frames.push_back(withoutHome(line));
            continue;
        }
        if (line == "backtrace:") {
            inBacktrace = true;
        } else if (line.starts_with("signal: ")) {
            // "signal: 11 SIGSEGV" loses its 8 leading characters and splits into the number 11
            // and the name SIGSEGV.
            std::istringstream fields(line.substr(8));
            int number = 0;
            std::string name;
            if (!(fields >> number >> name)) return std::nullopt;
            event["exception"] = {{"type", name}, {"signal", number}};
            hasSignal = true;
        } else if (line.starts_with("release: ")) {
            event["release"] = withoutHome(line.substr(9));
        } else if (line.starts_with("environment: ")) {
            event["environment"] = withoutHome(line.substr(13));
        }
    }
    // The signal line is the one required field; release, environment and frames may be absent.
    if (!hasSignal) return std::nullopt;
    event["backtrace"] = frames;
    // By default dump() throws on invalid UTF-8, which a damaged report may hold; here such bytes
    // are replaced.
    return event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void CrashReporter::captureError(const std::string& domain, int code, const std::string& description) {
    if (!started_) return;
    const nlohmann::json event = {{"event_id", eventID()},
                                  {"timestamp", now()},
                                  {"level", "error"},
                                  {"platform", "native"},
                                  {"release", options_.release},
                                  {"environment", options_.environment},
                                  {"exception", {{"type", domain}, {"code", code}, {"value", description}}}};
    // Nothing is stored on disk for these errors, so one whose upload fails is logged and not sent
    // again.
    send(event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), [](bool) {});
}

void CrashReporter::send(const std::string& body, std::function<void(bool)> done) {
    HttpClient::Headers headers{{"Content-Type", "application/json"}};
    if (!accessKey_.empty()) headers["Authorization"] = "Bearer " + accessKey_;
    // The outcome is passed to done for success and failure alike, since sendPending() must clear
    // its in-flight entry either way.
    http_->post(endpoint_, headers, body, [done = std::move(done)](HttpClient::Response response) {
        if (!response.ok()) platform::Log::effect().error("Crash report upload failed");
        done(response.ok());
    });
}

bool CrashReporter::flush(double timeoutSeconds) {
    if (http_->pending() == 0) return true;
    // A nested event loop lets network replies be processed while this call waits. Other events
    // and callbacks run in it too, so callers must expect re-entry.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // pending() speaks for the whole client, so requests made by others sharing it are waited
        // for as well.
        if (http_->pending() == 0) loop.quit();
    });
    deadline.start(static_cast<int>(timeoutSeconds * 1000.0));
    poll.start();
    loop.exec();
    // Asked again because the loop may have ended at the deadline; false means requests are still
    // open.
    return http_->pending() == 0;
}

}  // namespace snoozle
