/*
 * Wraps HID devices so that a slow or hanging feature-report read does not block the caller, and
 * watches a folder for hidraw nodes. The first getFeatureReport() starts a detached polling
 * thread; that call and later ones copy the newest result out of Shared. close() only asks the
 * thread to stop, and the thread closes the inner device itself after its current read. The calls
 * on one wrapper must not overlap, because its own fields are used without a lock.
 */
#include "platform/hid/BackgroundHid.h"

#include "platform/ThreadSignalStack.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace snoozle::platform {
namespace {

using Clock = std::chrono::steady_clock;

// What the polling thread and the device's users share; it outlives a thread left in a read.
struct Shared {
    // Guards every field below.
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    bool started = false;
    // The first request sets this and length, and the thread polls with them from then on.
    std::uint8_t reportID = 0;
    std::size_t length = 0;
    std::vector<std::uint8_t> report;  // the newest report read
    // Empty when the newest read failed, even though report is filled in that case too.
    std::optional<std::size_t> reportLength;
    Clock::time_point readAt{};
    bool anyRead = false;
};

// Takes its shared pointers by value, so the device and the shared state live until this thread
// ends, even if the wrapper is destroyed during a read.
void poll(std::shared_ptr<HidDevice> device, std::shared_ptr<Shared> shared, std::chrono::microseconds pace) {
    ensureThreadSignalStack();
    std::vector<std::uint8_t> buffer;
    for (;;) {
        std::uint8_t reportID = 0;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->stop) break;
            reportID = shared->reportID;
            buffer.assign(shared->length, 0);
        }
        // Read without the lock; otherwise a hanging read would block getFeatureReport() and
        // close() as well.
        const auto length = device->getFeatureReport(reportID, buffer.data(), buffer.size());
        std::unique_lock lock(shared->mutex);
        shared->report = buffer;
        shared->reportLength = length;
        shared->readAt = Clock::now();
        shared->anyRead = true;
        shared->changed.notify_all();
        // Releases the lock while waiting. The pace counts from the end of one read to the start
        // of the next, and a stop request ends the wait early. If stop was set during the read,
        // this returns at once.
        if (shared->changed.wait_for(lock, pace, [&] { return shared->stop; })) break;
    }
    device->close();  // here, never while a read of this thread runs
}

class BackgroundDevice final : public HidDevice {
public:
    BackgroundDevice(std::shared_ptr<HidDevice> inner, std::chrono::microseconds pace,
                     std::chrono::milliseconds staleAfter, std::chrono::milliseconds firstWait)
        : inner_(std::move(inner)), pace_(pace), staleAfter_(staleAfter), firstWait_(firstWait) {}
    ~BackgroundDevice() override { close(); }

    bool open() override {
        if (opened_) return true;
        if (!inner_->open()) return false;
        opened_ = true;
        // A fresh state for each opening, so a report from before the last close() is not handed
        // out.
        shared_ = std::make_shared<Shared>();
        return true;
    }

    std::optional<size_t> getFeatureReport(uint8_t reportID, uint8_t* buffer, size_t length) override {
        if (!opened_ || length == 0) return std::nullopt;
        std::unique_lock lock(shared_->mutex);
        if (!shared_->started) {
            shared_->started = true;
            shared_->reportID = reportID;
            shared_->length = length;
            std::thread(poll, inner_, shared_, pace_).detach();
            // Only the first call waits, to give the thread a chance to deliver. The wait also
            // releases the mutex that the new thread needs to begin. If the first read takes
            // longer than firstWait_, this call returns none.
            shared_->changed.wait_for(lock, firstWait_, [&] { return shared_->anyRead; });
        }
        // The age check is what reveals a hanging read: with staleAfter_ at 500 ms, the last
        // report is served for 500 ms after it was read, then none. A failed read gives none at
        // once.
        if (!shared_->anyRead || Clock::now() - shared_->readAt > staleAfter_ || !shared_->reportLength) {
            return std::nullopt;
        }
        std::memcpy(buffer, shared_->report.data(), std::min(length, shared_->report.size()));
        return shared_->reportLength;
    }

    // Returns without waiting for a running read. Calling it again does nothing, so the destructor
    // can call it after an explicit close.
    void close() override {
        if (!opened_) return;
        opened_ = false;
        bool threadRuns = false;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->stop = true;
            threadRuns = shared_->started;
        }
        shared_->changed.notify_all();
        if (!threadRuns) inner_->close();  // else the thread closes it when its read returns
        // Drops only this side's reference; a running thread holds its own.
        shared_.reset();
    }

private:
    std::shared_ptr<HidDevice> inner_;
    std::chrono::microseconds pace_;
    std::chrono::milliseconds staleAfter_;
    std::chrono::milliseconds firstWait_;
    bool opened_ = false;
    std::shared_ptr<Shared> shared_;
};

class BackgroundManager final : public HidManager {
public:
    BackgroundManager(std::unique_ptr<HidManager> inner, std::chrono::microseconds pace,
                      std::chrono::milliseconds staleAfter, std::chrono::milliseconds firstWait)
        : inner_(std::move(inner)), pace_(pace), staleAfter_(staleAfter), firstWait_(firstWait) {}

    // None from the inner manager stays none, distinct from an empty list. Null entries stay null,
    // and each call makes new wrappers.
    std::optional<std::vector<std::shared_ptr<HidDevice>>> copyMatchingDevices(const HidMatch& match) override {
        if (!inner_) return std::nullopt;
        auto devices = inner_->copyMatchingDevices(match);
        if (!devices) return std::nullopt;
        for (auto& device : *devices) {
            if (device) device = makeBackgroundHidDevice(device, pace_, staleAfter_, firstWait_);
        }
        return devices;
    }

private:
    std::unique_ptr<HidManager> inner_;
    std::chrono::microseconds pace_;
    std::chrono::milliseconds staleAfter_;
    std::chrono::milliseconds firstWait_;
};

}  // namespace

std::shared_ptr<HidDevice> makeBackgroundHidDevice(std::shared_ptr<HidDevice> inner, std::chrono::microseconds pace,
                                                   std::chrono::milliseconds staleAfter,
                                                   std::chrono::milliseconds firstWait) {
    return std::make_shared<BackgroundDevice>(std::move(inner), pace, staleAfter, firstWait);
}

std::unique_ptr<HidManager> makeBackgroundHidManager(std::unique_ptr<HidManager> inner, std::chrono::microseconds pace,
                                                     std::chrono::milliseconds staleAfter,
                                                     std::chrono::milliseconds firstWait) {
    return std::make_unique<BackgroundManager>(std::move(inner), pace, staleAfter, firstWait);
}

// If the watch cannot be set up, fd_ is negative and changed() always answers false.
HidrawWatch::HidrawWatch(const std::filesystem::path& folder) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    // IN_ATTRIB is included because a node's permissions may change after it is created, which can
    // make it openable.
    if (inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

HidrawWatch::~HidrawWatch() {
    if (fd_ >= 0) ::close(fd_);
}

// Reads all waiting events, so a change is reported once and the next call is false unless more
// has happened. The descriptor is non-blocking, so read() fails when the queue is empty and ends
// the loop.
bool HidrawWatch::changed() {
    if (fd_ < 0) return false;
    bool hidraw = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            if (event->len > 0 && std::strncmp(event->name, "hidraw", 6) == 0) hidraw = true;
            // The kernel dropped events here, and one of them may have concerned a hidraw node, so
            // this counts as a change.
            if (event->mask & IN_Q_OVERFLOW) hidraw = true;
            // Events vary in size: the 16-byte header is followed by len bytes of padded name, so
            // "hidraw3" with a len of 16 moves the offset by 32.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return hidraw;
}

}  // namespace snoozle::platform
