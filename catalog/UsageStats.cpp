/*
 * Records usage events in a queue, mirrors the queue to the user defaults as JSON, and posts it in
 * batches. track appends and persists; flush copies the oldest events into a request and hands it
 * to a background thread; finishUpload, back on the main thread, removes what was accepted. start
 * must come first, since track and flush do nothing before it. One upload runs at a time, guarded
 * by sending_, and events stay queued until the server answers with a 2xx status.
 */
#include "catalog/UsageStats.h"

#include <sys/utsname.h>

#include <QThreadPool>
#include <QUuid>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "catalog/CatalogError.h"
#include "platform/JsonInteger.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

namespace snoozle {
namespace {

constexpr const char* queueKey = "usageQueue";
constexpr const char* installKey = "usageInstallID";
constexpr const char* enabledKey = "shareUsageStats";

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// An os-release value: unquoted, or in double or single quotes with backslash escapes.
std::string osReleaseValue(std::string value) {
    // Trims first so that the quotes are the outermost characters. Text without a matching pair of
    // quotes is returned trimmed, with its backslashes kept.
    value = trimmed(std::move(value));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        std::string out;
        for (std::size_t i = 1; i + 1 < value.size(); ++i) {
            // A backslash gives way to the character after it, but the bound keeps the closing
            // quote out: in "a\" the backslash is the last inner character and is copied as it is.
            if (value[i] == '\\' && i + 2 < value.size()) ++i;
            out += value[i];
        }
        return out;
    }
    return value;
}

// An information-list string, "" when absent, empty or an unexpanded "$(...)" placeholder.
std::string infoString(const UsageStats::Environment& env, const char* key) {
    if (!env.info) return {};
    const auto value = env.info(key);
    if (!value || value->rfind("$(", 0) == 0) return {};
    return *value;
}

}  // namespace

UsageStats::Environment UsageStats::standardEnvironment(
    std::function<std::optional<std::string>(const std::string&)> info, bool production) {
    Environment env;
    env.defaults = &platform::UserDefaults::standard();
    env.timers = platform::mainLoopTimers();
    env.info = std::move(info);
    // Config and transport are functions, so they are resolved at each flush, where what they
    // throw is caught, and not while the environment is being built.
    env.config = [production] { return CommerceConfig::read(platform::applicationResources(), production); };
    env.transport = []() -> const CommerceTransport& { return CommerceTransport::shared(); };
    env.now = [] {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    };
    env.runInBackground = [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
    env.os = systemOS;
    env.model = [] { return productName("/sys/class/dmi/id/product_name"); };
    env.region = [] { return regionOf(QLocale::system()); };
    return env;
}

UsageStats::UsageStats(Environment environment) : env_(std::move(environment)), hop_(std::make_shared<platform::MainThreadHop>()) {}

// Work posted through the hop captures `this`, so the hop is closed before the members go.
UsageStats::~UsageStats() { hop_->close(); }

bool UsageStats::enabled() const {
    const auto value = env_.defaults->object(enabledKey);
    return !value || !value->is_boolean() || value->get<bool>();
}

void UsageStats::start(std::function<Snapshot()> snapshot) {
    if (started_) return;
    if (std::getenv(testRunnerVariable)) return;
    // Set before track is called below, which ignores events until then.
    started_ = true;
    snapshot_ = std::move(snapshot);
    // Must precede the first track: restore replaces the whole queue, and track's persist would
    // overwrite the stored events.
    restore();
    track("app_open", "");
    // Without a timer factory nothing flushes by itself; events are still queued and stored.
    if (env_.timers) {
        firstFlush_ = env_.timers(firstFlushDelay, 0, [this] {
            // Once; the timer goes after this tick.
            hop_->post([this] { firstFlush_.reset(); });
            if (firstFlush_) flush();
        });
        timer_ = env_.timers(flushInterval, 0, [this] { flush(); });
    }
}

// Takes all of the stored queue or none of it: one malformed item, or text that isn't JSON, leaves
// the queue untouched. Hence the local list, which is moved into place only at the end.
void UsageStats::restore() {
    const auto stored = env_.defaults->string(queueKey);
    if (!stored) return;
    std::deque<Event> events;
    try {
        const auto array = nlohmann::json::parse(*stored);
        if (!array.is_array()) return;
        for (const auto& item : array) {
            if (!item.is_object()) return;
            const auto name = item.find("name"), key = item.find("key"), at = item.find("at");
            if (name == item.end() || key == item.end() || at == item.end()) return;
            if (!name->is_string() || !key->is_string()) return;
            const auto ms = platform::jsonInt64(*at);
            if (!ms) return;
            events.push_back({name->get<std::string>(), key->get<std::string>(), *ms, 0});
        }
    } catch (const nlohmann::json::exception&) {
        return;
    }
    // Sequence numbers aren't stored, so restored events get new ones here. Coming before any
    // tracked event, they take the lowest numbers.
    for (auto& event : events) event.sequence = nextSequence_++;
    queue_ = std::move(events);
}

void UsageStats::track(const std::string& name, const std::string& key) {
    if (!started_ || !enabled()) return;
    const double ms = std::round((env_.now ? env_.now() : 0.0) * 1000.0);
    // Rounded to whole milliseconds: 12.3456 s is stored as 12346. When the queue grows past
    // queueLimit the oldest event is dropped, so event 1001 pushes out the first.
    queue_.push_back({name, key, static_cast<std::int64_t>(ms), nextSequence_++});
    while (queue_.size() > queueLimit) queue_.pop_front();
    persist();
}

void UsageStats::persist() {
    if (queue_.empty()) {
        // An empty queue is stored as no value at all, which restore reads as nothing to do.
        env_.defaults->remove(queueKey);
        return;
    }
    nlohmann::json array = nlohmann::json::array();
    for (const auto& event : queue_) array.push_back({{"name", event.name}, {"key", event.key}, {"at", event.at}});
    try {
        env_.defaults->set(queueKey, array.dump());
    } catch (const nlohmann::json::exception&) {
        // Not encodable (invalid UTF-8): the stored value stays as it was.
    }
}

void UsageStats::setEnabled(bool on) {
    env_.defaults->set(enabledKey, on);
    if (!on) {
        // An upload already under way still completes; finishUpload then finds none of its events
        // in the queue.
        queue_.clear();
        persist();
    }
}

std::string UsageStats::install() {
    if (const auto stored = env_.defaults->string(installKey)) {
        const QString text = QString::fromStdString(*stored);
        // The length test refuses the 38-character form with braces. QUuid::fromString gives the
        // null UUID for unreadable text, so a stored all-zero UUID has to be compared as text to
        // count as valid.
        if (text.size() == 36 && (!QUuid::fromString(text).isNull() || text == QUuid().toString(QUuid::WithoutBraces)))
            return *stored;
    }
    const std::string made = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
    env_.defaults->set(installKey, made);
    return made;
}

void UsageStats::flush() {
    // Skipped while an upload is out, because its events are still in the queue and would be sent
    // twice. An empty queue doesn't stop the upload: the facts go out with an empty event list.
    if (!started_ || !enabled() || sending_ || !snapshot_) return;
    const Snapshot snapshot = snapshot_();
    sending_ = true;

    // With 700 events queued, 500 go now and 200 wait for a later flush.
    const std::size_t count = std::min(queue_.size(), batchLimit);
    std::vector<std::uint64_t> sent;
    nlohmann::json events = nlohmann::json::array();
    for (std::size_t i = 0; i < count; ++i) {
        const Event& event = queue_[i];
        events.push_back({{"name", event.name}, {"key", event.key}, {"at", event.at}});
        // Remembers sequence numbers and not positions, since track may drop events from the
        // front, or setEnabled may clear the queue, before the answer arrives.
        sent.push_back(event.sequence);
    }
    const nlohmann::json body = {
        {"install", install()},
        {"version", infoString(env_, "CFBundleShortVersionString")},
        {"build", infoString(env_, "CFBundleVersion")},
        {"os", env_.os ? env_.os() : std::string()},
        {"model", env_.model ? env_.model() : std::string()},
        {"region", env_.region ? env_.region() : std::string()},
        {"selected", snapshot.selected},
        {"random", snapshot.random},
        {"favorites", snapshot.favorites},
        {"events", std::move(events)},
    };

    CommerceTransport::Request request;
    const CommerceTransport* transport = nullptr;
    // A missing configuration or transport, or text that dump can't encode, ends the attempt here.
    // sending_ must be reset, or no later flush would run.
    try {
        const CommerceConfig config = env_.config();
        request.url = config.endpoint("v1/usage");
        request.method = "POST";
        request.headers.append(CommerceTransport::Header("Content-Type", "application/json"));
        request.body = QByteArray::fromStdString(body.dump());
        request.timeout = env_.uploadTimeout;
        transport = &env_.transport();
    } catch (const std::exception&) {
        sending_ = false;
        return;
    }

    // The worker uses only its captured copies and the transport, which must outlive the request.
    // `this` is touched only in the work posted to the main thread, and the shared hop stays alive
    // even if this object is destroyed meanwhile.
    env_.runInBackground([hop = hop_, transport, request, sent, this] {
        bool accepted = false;
        try {
            const auto response = transport->data(request);
            // An exception leaves accepted false, so a failed connection is treated like a
            // refusal.
            accepted = response.status >= 200 && response.status <= 299;
        } catch (const std::exception&) {
        }
        hop->post([this, accepted, sent] { finishUpload(accepted, sent); });
    });
}

void UsageStats::finishUpload(bool accepted, const std::vector<std::uint64_t>& sent) {
    sending_ = false;
    // After a refusal the events stay where they are and the next flush offers them again.
    if (!accepted) return;
    const std::unordered_set<std::uint64_t> gone(sent.begin(), sent.end());
    std::erase_if(queue_, [&](const Event& event) { return gone.contains(event.sequence); });
    persist();
}

std::string UsageStats::osDescription(const std::vector<std::filesystem::path>& osRelease, const std::string& kernel) {
    std::string pretty;
    for (const auto& path : osRelease) {
        std::ifstream file(path);
        if (!file) continue;
        std::string line;
        while (std::getline(file, line)) {
            // 12 is the length of "PRETTY_NAME=". If the line occurs more than once, the last one
            // wins.
            if (line.rfind("PRETTY_NAME=", 0) == 0) pretty = osReleaseValue(line.substr(12));
        }
        // Stops at the first file that opens, even if it has no PRETTY_NAME. A name "My OS" and
        // kernel "6.1" give "My OS 6.1"; if either is empty, the other stands alone.
        break;
    }
    if (pretty.empty()) return kernel;
    if (kernel.empty()) return pretty;
    return pretty + " " + kernel;
}

std::string UsageStats::systemOS() {
    struct utsname names {};
    const std::string kernel = ::uname(&names) == 0 ? names.release : "";
    return osDescription({"/etc/os-release", "/usr/lib/os-release"}, kernel);
}

std::string UsageStats::productName(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    return trimmed(line);
}

std::string UsageStats::regionOf(const QLocale& locale) {
    if (locale.territory() == QLocale::AnyTerritory) return {};
    return QLocale::territoryToCode(locale.territory()).toStdString();
}

}  // namespace snoozle
