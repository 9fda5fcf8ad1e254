/*
 * Tests the decoding of lid angle reports and the sensor that polls for them, using scripted HID
 * devices and timers fired by hand, so neither hardware nor real time is needed. A fixture gives
 * the sensor a factory for fake managers; the sensor keeps one device, takes a scripted reply per
 * read and passes the angle to onSample, which the tests collect in samples. Connecting already
 * uses up the first reply, so scripts and tick counts are reckoned from there.
 */
#include <gtest/gtest.h>

#include <utility>

#include <optional>
#include <vector>

#include "lid/FoldState.h"
#include "lid/LidSensor.h"
#include "tests/support/FakeHid.h"
#include "tests/support/ManualTimers.h"

namespace snoozle {
namespace {

using test::angleReport;
using test::FakeHidDevice;
using test::FakeHidManager;
using Report = std::vector<uint8_t>;

// The angle is in whole degrees in bytes 1 and 2, low byte first: {1, 0x68, 0x01} is 104 + 1 * 256
// = 360. One more, 0x69, gives 361 and is refused, neither clamped nor wrapped.
TEST(DecodeReport, Table) {
    struct Case {
        Report bytes;
        std::optional<double> angle;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{1, 0x68}, std::nullopt},               // too short
        {{2, 0x68, 0x01}, std::nullopt},         // wrong report id
        {{1, 0x68, 0x01}, 360.0},                // 360 accepted
        {{1, 0x69, 0x01}, std::nullopt},         // 361
        {{1, 0, 0}, 0.0},
        {{1, 0x87, 0x00}, 135.0},
        {{1, 0x5A, 0x00, 0xFF, 0xFF}, 90.0},     // bytes past the third are not read
        {{1, 0xFF, 0xFF}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FoldState::decodeReport(c.bytes), c.angle) << "report of " << c.bytes.size() << " bytes";
    }
}

class LidSensorTest : public ::testing::Test {
protected:
    // Each read takes the next reply, and nullopt stands for a failed read. The last reply repeats
    // once the script runs out, so one trailing nullopt makes a device that stays silent.
    std::shared_ptr<FakeHidDevice> device(std::vector<std::optional<Report>> replies, bool opens = true) {
        auto d = std::make_shared<FakeHidDevice>();
        d->opens = opens;
        d->replies = std::move(replies);
        return d;
    }

    // The list is copied into the factory, so every connection attempt sees the same devices; the
    // shared pointers let a test inspect a device after the sensor has dropped it.
    LidSensor sensorWith(std::optional<std::vector<std::shared_ptr<platform::HidDevice>>> devices) {
        return LidSensor(
            [this, devices] {
                ++managersMade;
                auto m = std::make_unique<FakeHidManager>(devices);
                m->matchSink = &lastMatch;
                return m;
            },
            timers.factory());
    }

    // Call it before start(), which delivers its first sample before it returns.
    void record(LidSensor& sensor) {
        sensor.onSample = [this](std::optional<double> angle) { samples.push_back(angle); };
    }

    test::ManualTimers timers;
    std::vector<std::optional<double>> samples;
    int managersMade = 0;
    platform::HidMatch lastMatch;
};

// closed refuses to open, failing opens but its first read fails, and garbage answers with report
// id 2, which the decoder rejects. Opening is not enough: a device is kept only after one valid
// report.
TEST_F(LidSensorTest, ConnectWalksDevicesInOrderAndKeepsTheFirstThatAnswers) {
    auto closed = device({angleReport(100)}, /*opens=*/false);
    auto failing = device({std::nullopt});
    auto garbage = device({Report{2, 10, 0}});
    auto good = device({angleReport(120)});
    auto later = device({angleReport(50)});
    auto sensor = sensorWith(std::vector<std::shared_ptr<platform::HidDevice>>{closed, failing, garbage, good, later});

    EXPECT_TRUE(sensor.connect());
    EXPECT_EQ(lastMatch.vendorID, 0x05AC);
    EXPECT_EQ(lastMatch.usagePage, 0x20);
    EXPECT_EQ(lastMatch.usage, 0x8A);
    EXPECT_EQ(sensor.angle(), 120.0);
    EXPECT_TRUE(good->isOpen);
    EXPECT_EQ(good->lastReportID, 1);
    EXPECT_EQ(good->lastLength, 8u);
    EXPECT_FALSE(failing->isOpen);
    EXPECT_EQ(failing->closed, 1);
    EXPECT_FALSE(garbage->isOpen);
    EXPECT_EQ(later->opened, 0);
    EXPECT_EQ(closed->closed, 0);  // never opened, never closed
}

TEST_F(LidSensorTest, ConnectFailsWithoutDevices) {
    using Devices = std::optional<std::vector<std::shared_ptr<platform::HidDevice>>>;
    for (const Devices& devices : {Devices{}, Devices{std::vector<std::shared_ptr<platform::HidDevice>>{}}}) {
        auto sensor = sensorWith(devices);
        EXPECT_FALSE(sensor.connect());
        EXPECT_FALSE(sensor.angle());
        EXPECT_FALSE(sensor.read());
    }
}

// connect takes 130, the first read() gets the failure and the second gets 90. read() gives its
// result to the caller only, so angle() stays at 130 and the failure is not counted.
TEST_F(LidSensorTest, ReadDoesNotTouchStoredAngleOrFailures) {
    auto d = device({angleReport(130), std::nullopt, angleReport(90)});
    auto sensor = sensorWith(std::vector<std::shared_ptr<platform::HidDevice>>{d});
    ASSERT_TRUE(sensor.connect());
    EXPECT_FALSE(sensor.read());
    EXPECT_EQ(sensor.read(), 90.0);
    EXPECT_EQ(sensor.angle(), 130.0);
    EXPECT_EQ(sensor.failures(), 0);
}

TEST_F(LidSensorTest, StartReportsAtOnceThenPollsAndSecondStartDoesNothing) {
    auto d = device({angleReport(110), angleReport(100)});
    auto sensor = sensorWith(std::vector<std::shared_ptr<platform::HidDevice>>{d});
    record(sensor);
    sensor.start();
    // The first sample is the angle connect has just read; a second read would have given 100
    // here.
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0], 110.0);
    ASSERT_EQ(timers.entries.size(), 1u);
    EXPECT_DOUBLE_EQ(timers.entries[0]->interval, 1.0 / 30.0);
    EXPECT_DOUBLE_EQ(timers.entries[0]->tolerance, 0.005);

    sensor.start();
    EXPECT_EQ(samples.size(), 1u);
    EXPECT_EQ(timers.entries.size(), 1u);

    timers.fire(2);
    EXPECT_EQ(samples, (std::vector<std::optional<double>>{110.0, 100.0, 100.0}));
}

TEST_F(LidSensorTest, StartWithoutSensorReportsAbsentEveryTick) {
    auto sensor = sensorWith(std::vector<std::shared_ptr<platform::HidDevice>>{});
    record(sensor);
    sensor.start();
    // One sample from start() and one from each of the three ticks make the four expected below.
    timers.fire(3);
    EXPECT_EQ(samples, (std::vector<std::optional<double>>(4, std::nullopt)));
    EXPECT_FALSE(sensor.angle());
    EXPECT_TRUE(sensor.isPolling());
}

// The stored angle bridges short gaps: 14 failures in a row leave it at 120, the 15th clears it.
TEST_F(LidSensorTest, FifteenthConsecutiveFailureForgetsTheAngle) {
    struct Case {
        int failuresBeforeGood;
        bool angleKept;
    };
    for (const Case c : {Case{14, true}, Case{15, false}}) {
        std::vector<std::optional<Report>> replies{angleReport(120)};
        // These fill ticks 1 to n, since connect took the 120; the 80 behind them is met by tick n
        // + 1.
        for (int i = 0; i < c.failuresBeforeGood; ++i) replies.push_back(std::nullopt);
        replies.push_back(angleReport(80));
        auto d = device(replies);
        auto sensor = sensorWith(std::vector<std::shared_ptr<platform::HidDevice>>{d});
        samples.clear();
        record(sensor);
        sensor.start();
        timers.fire(c.failuresBeforeGood);
        EXPECT_EQ(sensor.failures(), c.failuresBeforeGood);
        EXPECT_EQ(sensor.angle().has_value(), c.angleKept) << c.failuresBeforeGood << " failures";
        if (c.angleKept) {
            EXPECT_EQ(sensor.angle(), 120.0);
        }
        // samples[0] is the 120 from start(). The listener hears of each failed tick at once, even
        // while angle() still returns the stored value.
        for (int i = 1; i <= c.failuresBeforeGood; ++i) EXPECT_FALSE(samples[i]);
        timers.fire();
        EXPECT_EQ(sensor.failures(), 0);
        EXPECT_EQ(sensor.angle(), 80.0);
        EXPECT_EQ(samples.back(), 80.0);
        timers.entries.clear();
    }
}

TEST_F(LidSensorTest, FailuresPastFifteenKeepTheAngleAbsent) {
    auto d = device({angleReport(120), std::nullopt});
    auto sensor = sensorWith(std::vector<std::shared_ptr<platform::HidDevice>>{d});
    sensor.start();
    timers.fire(20);
    EXPECT_FALSE(sensor.angle());
    EXPECT_EQ(sensor.failures(), 20);
}

TEST_F(LidSensorTest, DisconnectStopsPollingAndStartReconnects) {
    auto d = device({angleReport(120)});
    auto sensor = sensorWith(std::vector<std::shared_ptr<platform::HidDevice>>{d});
    record(sensor);
    sensor.start();
    timers.fire();
    sensor.disconnect();
    EXPECT_EQ(timers.liveCount(), 0);
    EXPECT_FALSE(sensor.angle());
    EXPECT_FALSE(d->isOpen);
    const auto before = samples.size();
    timers.fire(3);
    EXPECT_EQ(samples.size(), before);

    sensor.start();
    EXPECT_EQ(samples.size(), before + 1);
    EXPECT_EQ(samples.back(), 120.0);
    EXPECT_TRUE(d->isOpen);
    // Each connection builds its own manager; the one from before the disconnect is not reused.
    EXPECT_EQ(managersMade, 2);
}

TEST_F(LidSensorTest, DestroyingTheSensorClosesTheDevice) {
    auto d = device({angleReport(120)});
    {
        auto sensor = sensorWith(std::vector<std::shared_ptr<platform::HidDevice>>{d});
        sensor.start();
        EXPECT_TRUE(d->isOpen);
    }
    EXPECT_FALSE(d->isOpen);
    EXPECT_EQ(timers.liveCount(), 0);
}

// The devices the system offers change while the sensor polls.
class ReconnectTest : public LidSensorTest {
protected:
    // Unlike sensorWith, the factory reads offered anew at every attempt, so assigning to it
    // changes what the next attempt finds. The change check returns the flag and clears it in one
    // step, so one change is reported once and not on every tick.
    LidSensor sensor() {
        return LidSensor(
            [this] {
                ++managersMade;
                return std::make_unique<FakeHidManager>(offered);
            },
            timers.factory(), [this] { return std::exchange(hidrawChanged, false); });
    }
    std::vector<std::shared_ptr<platform::HidDevice>> offered;
    bool hidrawChanged = false;
};

// With n = firstRetryTicks, the attempts after start() are n, 2n and 4n ticks apart, that is at
// ticks n, 3n and 7n. Stopping one tick short of the first two pins them exactly.
TEST_F(ReconnectTest, ASensorThatAppearsLaterIsFoundWithABackOff) {
    auto s = sensor();
    record(s);
    s.start();
    EXPECT_EQ(managersMade, 1);
    timers.fire(LidSensor::firstRetryTicks - 1);
    EXPECT_EQ(managersMade, 1);
    timers.fire();
    EXPECT_EQ(managersMade, 2);  // first retry
    timers.fire(2 * LidSensor::firstRetryTicks - 1);
    EXPECT_EQ(managersMade, 2);
    timers.fire();
    EXPECT_EQ(managersMade, 3);  // the wait doubled

    offered = {device({angleReport(100)})};
    timers.fire(4 * LidSensor::firstRetryTicks);
    EXPECT_EQ(managersMade, 4);
    EXPECT_TRUE(s.isConnected());
    EXPECT_EQ(s.angle(), 100.0);
    EXPECT_EQ(samples.back(), 100.0);
}

TEST_F(ReconnectTest, AHidrawChangeRetriesAtOnce) {
    auto s = sensor();
    s.start();
    // Three ticks are short of the first wait, so the attempt below can only come from the flag.
    timers.fire(3);
    EXPECT_EQ(managersMade, 1);
    offered = {device({angleReport(70)})};
    hidrawChanged = true;
    timers.fire();
    EXPECT_EQ(managersMade, 2);
    EXPECT_EQ(s.angle(), 70.0);
}

TEST_F(ReconnectTest, ADeviceThatStopsAnsweringIsReplacedWhenItComesBack) {
    auto gone = device({angleReport(120), std::nullopt});
    offered = {gone};
    auto s = sensor();
    record(s);
    s.start();
    // Forgetting the angle does not itself start a new connection; the retry comes firstRetryTicks
    // ticks later.
    timers.fire(LidSensor::failuresBeforeForgetting);
    EXPECT_FALSE(s.angle());
    EXPECT_EQ(managersMade, 1);

    auto back = device({angleReport(95)});
    offered = {back};
    timers.fire(LidSensor::firstRetryTicks);
    EXPECT_EQ(managersMade, 2);
    EXPECT_FALSE(gone->isOpen);
    EXPECT_TRUE(back->isOpen);
    EXPECT_EQ(s.angle(), 95.0);
    EXPECT_EQ(s.failures(), 0);
    EXPECT_EQ(samples.back(), 95.0);
}

}  // namespace
}  // namespace snoozle
