// Usage statistics: the queue in the user defaults, and uploads to the backend in the namespace that
// tests/support/backend-namespace makes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <QThreadPool>
#include <QUuid>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "catalog/CatalogError.h"
#include "catalog/UsageStats.h"
#include "platform/UserDefaults.h"
#include "tests/catalog/BackendTestRun.h"
#include "tests/support/ManualTimers.h"
#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

using namespace std::chrono_literals;

// Gives UsageStats replaceable surroundings: defaults in a temporary folder, timers that run when
// a test ticks them, and a clock that moves when it is read. A real transport exists just inside
// the backend namespace, so tests that upload skip elsewhere. UsageStats gets a raw pointer to the
// defaults and callbacks that use this fixture, so it must be destroyed before the fixture; the
// tests ensure that by holding it in a local variable.
class UsageStatsTest : public ::testing::Test {
protected:
    // Clears the test runner variable first, because UsageStats records nothing while it is set.
    // This also undoes what NothingUnderTheTestRunner sets.
    void SetUp() override {
        ::unsetenv(UsageStats::testRunnerVariable);
        defaults = std::make_unique<platform::UserDefaults>(folder.path() / "defaults.json");
        if (test::inBackendRun()) {
            test::BackendControl::reset();
            CommerceTransport::setTrustedRootsForTesting({test::pkiCertificate("root.cer")});
            transport = std::make_unique<CommerceTransport>(QUrl("https://backend.test"),
                                                            std::vector<QByteArray>{test::pkiDer("intermediate.cer")});
        }
    }

    // The info and region callbacks read the fixture when they are called, but uploadTimeout is
    // copied here, so a test must change it before it calls started().
    UsageStats::Environment environment() {
        UsageStats::Environment env;
        env.defaults = defaults.get();
        env.timers = timers.factory();
        env.info = [this](const std::string& key) -> std::optional<std::string> {
            const auto it = info.find(key);
            return it == info.end() ? std::nullopt : std::optional(it->second);
        };
        env.config = [] { return CommerceConfig{QUrl("https://backend.test"), std::string(32, 'k'), "1"}; };
        env.transport = [this]() -> const CommerceTransport& {
            // Outside the namespace the pointer is null; throwing reports a failed connection
            // instead of dereferencing it.
            if (!transport) throw CatalogError::secureConnectionFailed("no transport");
            return *transport;
        };
        // Each reading moves the clock on by 1.5 ms, so successive readings differ and a timestamp
        // shows how often the clock was read.
        env.now = [this] { return clock += 0.0015; };
        // Uploads run on another thread, so tests must wait for sending() to turn false before
        // they look at results.
        env.runInBackground = [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
        env.os = [] { return std::string("Test OS 1"); };
        env.model = [] { return std::string("Test Laptop"); };
        env.region = [this] { return region; };
        env.uploadTimeout = uploadTimeout;
        return env;
    }

    // Starting queues an "app_open" event, so queue counts in the tests are one higher than their
    // own track() calls. The snapshot values come back in UploadsTheOldestFiveHundred.
    std::unique_ptr<UsageStats> started() {
        auto stats = std::make_unique<UsageStats>(environment());
        stats->start([] { return UsageStats::Snapshot{"origami.2", true, {"Curtains", "Duo"}}; });
        return stats;
    }

    // Flushes and waits for the answer.
    static void flush(UsageStats& stats) {
        stats.flush();
        // Waits about 10 s at most, in 5 ms steps, and keeps the event loop running so that work
        // queued for this thread is carried out.
        for (int i = 0; i < 2000 && stats.sending(); ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        ASSERT_FALSE(stats.sending());
    }

    // The queue is stored as JSON text inside one defaults string. Without it the result is a null
    // value, whose size is 0.
    nlohmann::json storedQueue() const {
        const auto text = defaults->string("usageQueue");
        return text ? nlohmann::json::parse(*text) : nlohmann::json();
    }

    // Asks the test backend which uploads it accepted, so a refused or broken one does not appear
    // here.
    static QJsonArray uploads() { return test::BackendControl::call("GET", "/usage").toArray(); }

    test::TempDir folder;
    std::unique_ptr<platform::UserDefaults> defaults;
    test::ManualTimers timers;
    std::map<std::string, std::string> info{{"CFBundleShortVersionString", "1.2"}, {"CFBundleVersion", "34"}};
    std::unique_ptr<CommerceTransport> transport;
    std::string region = "DE";
    // Longer than the 10 s that flush() waits, so a test that lets an upload time out has to lower
    // it.
    std::chrono::milliseconds uploadTimeout = 20s;
    double clock = 1'700'000'000.0;
};

TEST_F(UsageStatsTest, StartOnceRecordsAppOpenAndSchedulesTheFlushes) {
    auto stats = started();
    // The second start must change nothing: there is still one "app_open" and one pair of timers.
    stats->start([] { return UsageStats::Snapshot{}; });
    EXPECT_EQ(stats->queued(), 1u);
    const auto queue = storedQueue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0]["name"], "app_open");
    EXPECT_EQ(queue[0]["key"], "");
    EXPECT_EQ(queue[0]["at"], 1'700'000'000'002);  // 1700000000.0015 s, rounded half away from zero
    // Entry 0 is the first flush after 20 s and entry 1 the repeating one every 900 s.
    // TheFirstFlushComesOnceThenTheInterval relies on this order.
    ASSERT_EQ(timers.entries.size(), 2u);
    EXPECT_EQ(timers.entries[0]->interval, 20.0);
    EXPECT_EQ(timers.entries[1]->interval, 900.0);
}

TEST_F(UsageStatsTest, NothingUnderTheTestRunner) {
    ::setenv(UsageStats::testRunnerVariable, "1", 1);
    // The call to start() has no effect here: no event, no stored queue and no timer.
    auto stats = started();
    stats->track("lid_close", "Duo");
    EXPECT_FALSE(stats->started());
    EXPECT_EQ(stats->queued(), 0u);
    EXPECT_FALSE(defaults->object("usageQueue"));
    EXPECT_TRUE(timers.entries.empty());
}

TEST_F(UsageStatsTest, TheQueueKeepsTheNewestThousand) {
    auto stats = started();
    // With "app_open" this makes 1001 events, one over the limit, so the oldest is dropped.
    for (int i = 0; i < 1000; ++i) stats->track("lid_close", std::to_string(i));
    EXPECT_EQ(stats->queued(), 1000u);
    const auto queue = storedQueue();
    ASSERT_EQ(queue.size(), 1000u);
    EXPECT_EQ(queue.front()["key"], "0");  // "app_open" went
    EXPECT_EQ(queue.back()["key"], "999");
}

TEST_F(UsageStatsTest, RestoringTheStoredQueue) {
    // A stored time may be written as 7.0 because its value is whole, but 7.5 and the string "7"
    // are refused. A missing key, a value that is not an array and text that is not JSON also
    // restore nothing, and starting still works.
    struct Case {
        const char* stored;
        std::size_t restored;  // besides the new "app_open"
    } cases[] = {
        {R"([{"name":"lid_close","key":"Duo","at":5},{"name":"x","key":"","at":7.0}])", 2},
        {R"([{"name":"lid_close","key":"Duo","at":7.5}])", 0},
        {R"([{"name":"lid_close","key":"Duo","at":"7"}])", 0},
        {R"([{"name":"lid_close","at":7}])", 0},
        {R"({"name":"lid_close"})", 0},
        {"not json", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Must be stored before started(), since the queue is restored from the defaults at that
        // point.
        defaults->set("usageQueue", c.stored);
        auto stats = started();
        EXPECT_EQ(stats->queued(), c.restored + 1);
    }
}

TEST_F(UsageStatsTest, InstallationIdentifier) {
    // An identifier in the plain hyphenated form is kept exactly as stored, in either letter case.
    // A braced one is replaced, just like an invalid or absent one.
    struct Case {
        std::optional<std::string> stored;
        bool kept;
    } cases[] = {
        {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", true},
        {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", true},
        {"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", false},
        {"not-a-uuid", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        if (c.stored) {
            defaults->set("usageInstallID", *c.stored);
        } else {
            defaults->remove("usageInstallID");
        }
        // Built without start(), so install() must work before statistics have started.
        UsageStats stats(environment());
        const std::string id = stats.install();
        if (c.kept) {
            EXPECT_EQ(id, *c.stored);
        } else {
            // 36 characters are 32 hex digits and four hyphens, which leaves no room for braces.
            EXPECT_EQ(id.size(), 36u);
            EXPECT_EQ(QString::fromStdString(id).toLower().toStdString(), id);
            EXPECT_FALSE(QUuid::fromString(QString::fromStdString(id)).isNull());
            EXPECT_EQ(defaults->string("usageInstallID"), id);
            // A second call returns the stored identifier instead of making another.
            EXPECT_EQ(stats.install(), id);
        }
    }
}

TEST(UsageStatsFacts, SystemDescriptions) {
    test::TempDir folder;
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(folder.path() / name) << text;
        return folder.path() / name;
    };
    const auto quoted = write("quoted", "NAME=X\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    const auto plain = write("plain", "PRETTY_NAME=Plain\n");
    const auto none = write("none", "NAME=X\n");
    EXPECT_EQ(UsageStats::osDescription({quoted, plain}, "6.1.0-1"), "Debian GNU/Linux 12 (bookworm) 6.1.0-1");
    EXPECT_EQ(UsageStats::osDescription({folder.path() / "missing", plain}, "6.1"), "Plain 6.1");
    // The search moves on when a file is missing, not when it lacks PRETTY_NAME. The first file
    // exists here, so "plain" is not consulted and the kernel release stands alone.
    EXPECT_EQ(UsageStats::osDescription({none, plain}, "6.1"), "6.1");
    EXPECT_EQ(UsageStats::productName(write("product", "  Laptop 13 \n")), "Laptop 13");
    EXPECT_EQ(UsageStats::productName(folder.path() / "missing"), "");
    EXPECT_EQ(UsageStats::regionOf(QLocale(QLocale::German, QLocale::Switzerland)), "CH");
    // The C locale belongs to no region.
    EXPECT_EQ(UsageStats::regionOf(QLocale::c()), "");
}

TEST_F(UsageStatsTest, UploadsTheOldestFiveHundred) {
    if (!test::inBackendRun()) GTEST_SKIP() << "runs inside tests/support/backend-namespace";
    auto stats = started();
    // Starts at 1 so that each key equals the event's position in the queue, with "app_open" at
    // position 0: 1 + 749 = 750 events.
    for (int i = 1; i < 750; ++i) stats->track("lid_close", std::to_string(i));
    ASSERT_EQ(stats->queued(), 750u);
    flush(*stats);
    EXPECT_EQ(stats->queued(), 250u);
    // The first upload took positions 0 to 499, so "500" is now the oldest.
    EXPECT_EQ(storedQueue().front()["key"], "500");
    flush(*stats);
    EXPECT_EQ(stats->queued(), 0u);
    // An emptied queue is removed from the defaults, not stored as an empty array.
    EXPECT_FALSE(defaults->object("usageQueue"));

    const QJsonArray sent = uploads();  // the server takes only uploads of its schema
    ASSERT_EQ(sent.size(), 2);
    const QJsonObject first = sent[0].toObject();
    EXPECT_EQ(first.value("events").toArray().size(), 500);
    EXPECT_EQ(first.value("events").toArray()[0].toObject().value("name").toString(), "app_open");
    EXPECT_EQ(sent[1].toObject().value("events").toArray().size(), 250);
    EXPECT_EQ(first.value("version").toString(), "1.2");
    EXPECT_EQ(first.value("build").toString(), "34");
    EXPECT_EQ(first.value("os").toString(), "Test OS 1");
    EXPECT_EQ(first.value("model").toString(), "Test Laptop");
    EXPECT_EQ(first.value("region").toString(), "DE");
    EXPECT_EQ(first.value("selected").toString(), "origami.2");
    EXPECT_TRUE(first.value("random").toBool());
    EXPECT_EQ(first.value("favorites").toArray(), (QJsonArray{"Curtains", "Duo"}));
    // The identifier sent must be the one that was stored, so later uploads carry the same one.
    EXPECT_EQ(first.value("install").toString().toStdString(), *defaults->string("usageInstallID"));

    const QJsonArray requests = test::BackendControl::requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].toObject().value("method").toString(), "POST");
    EXPECT_EQ(requests[0].toObject().value("path").toString(), "/v1/usage");
}

TEST_F(UsageStatsTest, FailedUploadsKeepEveryEvent) {
    if (!test::inBackendRun()) GTEST_SKIP() << "runs inside tests/support/backend-namespace";
    // A 304 is an answer without an error status, yet it must count as a failure just like a 500,
    // a time-out or a broken answer.
    struct Case {
        const char* label;
        QJsonObject rule;
    } cases[] = {
        {"status 500", {{"endpoint", "usage"}, {"status", 500}}},
        {"status 304", {{"endpoint", "usage"}, {"status", 304}}},
        {"held past the time-out", {{"endpoint", "usage"}, {"hold", "never"}}},
        {"cut mid-answer", {{"endpoint", "usage"}, {"cut", 3}}},
    };
    // Set before the loop because environment() copies it. One second fits well within the wait in
    // flush().
    uploadTimeout = 1s;  // for the held answer
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::BackendControl::reset();
        // The events of the previous case are still stored after its failure and would be
        // restored, making the count of two wrong.
        defaults->remove("usageQueue");
        auto stats = started();
        stats->track("lid_close", "Duo");
        test::BackendControl::rule(c.rule);
        flush(*stats);
        EXPECT_EQ(stats->queued(), 2u);
        EXPECT_EQ(storedQueue().size(), 2u);
        // One request per flush: a failure does not trigger an immediate retry.
        EXPECT_EQ(test::BackendControl::requests().size(), 1);
    }
}

TEST_F(UsageStatsTest, SwitchedOff) {
    if (!test::inBackendRun()) GTEST_SKIP() << "runs inside tests/support/backend-namespace";
    auto stats = started();
    // Switching off discards the events already waiting, both in memory and in the defaults.
    stats->setEnabled(false);
    EXPECT_EQ(stats->queued(), 0u);
    EXPECT_FALSE(defaults->object("usageQueue"));
    EXPECT_EQ(defaults->object("shareUsageStats"), nlohmann::json(false));
    stats->track("lid_close", "Duo");
    flush(*stats);
    // Neither an explicit flush nor the timers may reach the backend while statistics are off.
    timers.fire();
    EXPECT_EQ(stats->queued(), 0u);
    EXPECT_EQ(test::BackendControl::requests().size(), 0);

    // Any other stored value reads as on.
    defaults->set("shareUsageStats", "no");
    EXPECT_TRUE(stats->enabled());
}

TEST_F(UsageStatsTest, AnUploadRemovesExactlyWhatItSent) {
    if (!test::inBackendRun()) GTEST_SKIP() << "runs inside tests/support/backend-namespace";
    auto stats = started();
    stats->track("lid_close", "old");
    // The backend holds its answer until release("upload"), which keeps the upload in flight while
    // the queue changes underneath it.
    test::BackendControl::rule({{"endpoint", "usage"}, {"hold", "upload"}});
    stats->flush();
    ASSERT_TRUE(stats->sending());
    stats->flush();  // one upload at a time
    // While the upload runs: off and on again, and new events.
    stats->setEnabled(false);
    stats->setEnabled(true);
    stats->track("lid_close", "new 1");
    stats->track("lid_close", "new 2");
    test::BackendControl::release("upload");
    // Waits by hand, because the flush() helper would begin another upload once this one ended.
    for (int i = 0; i < 2000 && stats->sending(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    ASSERT_FALSE(stats->sending());
    // Switching off emptied the queue while "app_open" and "old" were in flight. Had the answer
    // removed the first two entries by count, it would have taken "new 1" and "new 2", which were
    // never sent.
    ASSERT_EQ(stats->queued(), 2u);
    EXPECT_EQ(storedQueue()[0]["key"], "new 1");
    EXPECT_EQ(test::BackendControl::requests().size(), 1);
}

TEST_F(UsageStatsTest, InformationListPlaceholdersAndNoRegion) {
    if (!test::inBackendRun()) GTEST_SKIP() << "runs inside tests/support/backend-namespace";
    // Replaces the whole map, so the build number is absent while the version is a placeholder
    // that was not filled in. Both must read as empty in the upload.
    info = {{"CFBundleShortVersionString", "$(MARKETING_VERSION)"}};
    region = "";
    defaults->set("usageInstallID", "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    auto stats = started();
    flush(*stats);
    const QJsonArray sent = uploads();
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = sent[0].toObject();
    EXPECT_EQ(body.value("version").toString(), "");
    EXPECT_EQ(body.value("build").toString(), "");
    EXPECT_EQ(body.value("region").toString(), "");
    // The stored capitals are sent unchanged.
    EXPECT_EQ(body.value("install").toString(), "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
}

TEST_F(UsageStatsTest, TheFirstFlushComesOnceThenTheInterval) {
    if (!test::inBackendRun()) GTEST_SKIP() << "runs inside tests/support/backend-namespace";
    auto stats = started();
    timers.entries[0]->tick();  // +20 s
    for (int i = 0; i < 2000 && stats->sending(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    QCoreApplication::processEvents();
    // The first timer ends after its single use while the repeating one stays alive.
    EXPECT_FALSE(timers.entries[0]->alive);
    EXPECT_TRUE(timers.entries[1]->alive);
    EXPECT_EQ(uploads().size(), 1);
    // Nothing was tracked since the first upload emptied the queue, so this upload goes out
    // without events and must still reach the backend.
    timers.entries[1]->tick();  // every 900 s
    for (int i = 0; i < 2000 && stats->sending(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    EXPECT_EQ(uploads().size(), 2);
}

}  // namespace
}  // namespace snoozle
