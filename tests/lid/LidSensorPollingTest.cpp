// Feature reports read on a polling thread, and the hidraw watch.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "lid/LidSensor.h"
#include "platform/hid/BackgroundHid.h"
#include "tests/support/FakeHid.h"
#include "tests/support/ManualTimers.h"
#include "tests/support/TempDir.h"

namespace snoozle::platform {
namespace {

using namespace std::chrono_literals;

// A device whose reads wait until the test lets them through.
class StallingDevice final : public HidDevice {
public:
    // Atomic, as is inRead, because the polling thread writes them while the test thread reads
    // them without the mutex.
    std::atomic<int> closes{0};
    std::atomic<bool> inRead{false};
    bool open() override { return true; }
    std::optional<size_t> getFeatureReport(uint8_t, uint8_t* buffer, size_t length) override {
        inRead = true;
        std::unique_lock lock(mutex_);
        // The predicate handles spurious wake-ups and a release that came before the read. Once
        // released, the flag stays set, so later reads return at once.
        released_.wait(lock, [this] { return released; });
        const auto report = test::angleReport(42);
        std::memcpy(buffer, report.data(), std::min(length, report.size()));
        return report.size();
    }
    void close() override { ++closes; }
    void release() {
        {
            // The flag changes under the mutex. Otherwise a reader could test it, miss the
            // notification and then sleep on.
            std::lock_guard lock(mutex_);
            released = true;
        }
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool released = false;
};

// Lets the device go after `limit` at the latest, so a main thread wrongly stuck in a read still
// ends the test (as a failure).
struct Releaser {
    // The thread starts in the constructor body, when the mutex, condition and flags it uses
    // already exist. Inside the lambda, this-> selects the member, since the parameter of the same
    // name has been moved from.
    explicit Releaser(std::shared_ptr<StallingDevice> device) : device(std::move(device)) {
        thread = std::thread([this] {
            std::unique_lock lock(mutex);
            if (!done.wait_for(lock, 10s, [this] { return finished; })) timedOut = true;
            this->device->release();
        });
    }
    // Must run once before destruction, because destroying a joinable std::thread terminates the
    // program. The join also makes timedOut readable afterwards without the lock.
    void finish() {
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        done.notify_all();
        thread.join();
    }
    std::shared_ptr<StallingDevice> device;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool timedOut = false;
    std::thread thread;
};

// Polls for up to about 5 seconds (500 tries, 10 ms apart), for effects that another thread
// produces at an unknown moment.
bool eventually(const std::function<bool()>& check) {
    for (int i = 0; i < 500; ++i) {
        if (check()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(BackgroundHid, AStalledDeviceNeverHoldsTheSensorUp) {
    // The test keeps its own reference, so the flags and counters stay readable whatever the
    // sensor does with the device.
    auto stalling = std::make_shared<StallingDevice>();
    test::ManualTimers timers;
    LidSensor sensor(
        [stalling] {
            auto inner = std::make_unique<test::FakeHidManager>(
                std::vector<std::shared_ptr<HidDevice>>{stalling});
            return makeBackgroundHidManager(std::move(inner), 1000us, 250ms, 50ms);
        },
        timers.factory());
    std::vector<std::optional<double>> samples;
    sensor.onSample = [&](std::optional<double> angle) { samples.push_back(angle); };
    Releaser releaser(stalling);

    sensor.start();  // connects: the first read waits briefly, then gives up
    timers.fire(3);
    // start() delivers one sample and the three timer ticks one each. All four are empty, and they
    // arrive while the read is still blocked.
    EXPECT_EQ(samples, (std::vector<std::optional<double>>(4, std::nullopt)));
    EXPECT_TRUE(stalling->inRead.load());
    releaser.finish();
    EXPECT_FALSE(releaser.timedOut);
    // The device is closed by its own thread once the read returns.
    EXPECT_TRUE(eventually([&] { return stalling->closes.load() >= 1; }));
}

TEST(BackgroundHid, ReportsArriveFromThePollingThreadAndGoStale) {
    auto stalling = std::make_shared<StallingDevice>();
    // Released before any read, so this device answers at once and the test needs no Releaser.
    stalling->release();
    auto device = makeBackgroundHidDevice(stalling, 1000us, 250ms, 1000ms);
    ASSERT_TRUE(device->open());
    std::uint8_t buffer[8] = {};
    ASSERT_EQ(device->getFeatureReport(1, buffer, sizeof buffer), 8u);
    EXPECT_EQ(buffer[1], 42);
    device->close();
    EXPECT_TRUE(eventually([&] { return stalling->closes.load() == 1; }));
    // After close() a report obtained earlier must not be handed out again.
    EXPECT_FALSE(device->getFeatureReport(1, buffer, sizeof buffer));
}

// changed() reports and clears: one call has to consume the events of a whole file creation, or
// the repeated call would still return true. Creation, a mode change and removal of a hidraw node
// count, while other names such as ttyS0 are ignored.
TEST(HidrawWatch, NoticesHidrawNodesOnly) {
    test::TempDir dir;
    HidrawWatch watch(dir.path());
    ASSERT_TRUE(watch.watching());
    EXPECT_FALSE(watch.changed());
    std::ofstream(dir.path() / "ttyS0") << "";
    EXPECT_FALSE(watch.changed());
    // The temporary stream closes at the end of this statement, so its file events have happened
    // before changed() is asked.
    std::ofstream(dir.path() / "hidraw3") << "";
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.changed());
    ::chmod((dir.path() / "hidraw3").c_str(), 0660);  // an ACL or mode arriving later
    EXPECT_TRUE(watch.changed());
    std::filesystem::remove(dir.path() / "hidraw3");
    EXPECT_TRUE(watch.changed());
}

}  // namespace
}  // namespace snoozle::platform
