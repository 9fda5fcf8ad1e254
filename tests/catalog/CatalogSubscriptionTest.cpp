// The revision subscription: its frame rules, and its connections against the backend in the namespace
// that tests/support/backend-namespace makes.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "catalog/CatalogError.h"
#include "catalog/CatalogSubscription.h"
#include "catalog/CommerceTransport.h"
#include "tests/catalog/BackendTestRun.h"

namespace snoozle {
namespace {

using namespace std::chrono_literals;

// Each frame goes through decode and the outcome is matched against its row. An empty list means
// the frame is accepted but carries no revision for query 0; none means decode has to throw. So
// value null is ignored, while value 7.5 or "7" is an error, and 7.0 counts as the integer 7.
TEST(CatalogSubscriptionFrames, DecodingRules) {
    struct Case {
        const char* frame;
        std::optional<std::vector<std::int64_t>> revisions;  // none: undecodable
        // Defaults to false and comes last, so that a row can leave it out.
        bool fatal = false;
    } cases[] = {
        {R"({"type":"Transition","modifications":[{"type":"QueryUpdated","queryId":0,"value":7},)"
         R"({"type":"QueryUpdated","queryId":0,"value":8}]})",
         std::vector<std::int64_t>{7, 8}},
        {R"({"type":"Transition","modifications":[{"type":"QueryUpdated","queryId":0,"value":7.0}]})",
         std::vector<std::int64_t>{7}},
        {R"({"type":"Transition","modifications":[{"type":"QueryUpdated","queryId":1,"value":7}]})",
         std::vector<std::int64_t>{}},
        {R"({"type":"Transition","modifications":[{"type":"QueryUpdated","queryId":0}]})", std::vector<std::int64_t>{}},
        {R"({"type":"Transition","modifications":[{"type":"QueryUpdated","queryId":0,"value":null}]})",
         std::vector<std::int64_t>{}},
        {R"({"type":"Transition","modifications":[{"type":"QueryUpdated","value":7}]})", std::vector<std::int64_t>{}},
        {R"({"type":"Transition","modifications":[{"type":"QueryRemoved","queryId":0,"value":7}]})",
         std::vector<std::int64_t>{}},
        {R"({"type":"Ping"})", std::vector<std::int64_t>{}},
        {R"({"type":"Transition","modifications":null,"extra":[1]})", std::vector<std::int64_t>{}},
        {R"({"type":"FatalError","error":"x"})", std::vector<std::int64_t>{}, true},
        {R"({"type":"Transition","modifications":[{"type":"QueryUpdated","queryId":0,"value":7.5}]})", std::nullopt},
        {R"({"type":"Transition","modifications":[{"type":"QueryUpdated","queryId":0,"value":"7"}]})", std::nullopt},
        {R"({"type":"Transition","modifications":[{"type":"QueryUpdated","queryId":"0","value":7}]})", std::nullopt},
        // An element not addressed to query 0 still has to decode.
        {R"({"type":"Transition","modifications":[{"type":"Other","queryId":1.5}]})", std::nullopt},
        {R"({"type":"Transition","modifications":{"type":"QueryUpdated"}})", std::nullopt},
        {R"({"type":"Transition","modifications":[7]})", std::nullopt},
        {R"({"type":"Transition","modifications":[{"queryId":0,"value":7}]})", std::nullopt},
        {R"({"modifications":[]})", std::nullopt},
        {R"({"type":7})", std::nullopt},
        {R"([{"type":"Transition"}])", std::nullopt},
        {"not json", std::nullopt},
    };
    // Returning and throwing are both checked. If decode returns for a row without revisions, the
    // ASSERT fails and ends the test; if it throws for a row that has them, the handler reports
    // it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        try {
            const auto frame = CatalogSubscription::decode(c.frame);
            ASSERT_TRUE(c.revisions);
            EXPECT_EQ(frame.revisions, *c.revisions);
            EXPECT_EQ(frame.fatal, c.fatal);
        } catch (const CatalogError& error) {
            EXPECT_FALSE(c.revisions);
            EXPECT_EQ(error.kind(), CatalogError::Kind::decoding);
        }
    }
}

// Checks the two messages as they are built, without a connection. The test of the first two
// frames later checks that these are what the server receives.
TEST(CatalogSubscriptionFrames, TheTwoClientMessages) {
    // The message is a fixed text, so its length is pinned too; an added space or a renamed member
    // changes it.
    EXPECT_EQ(CatalogSubscription::modifyQuerySet.size(), 149u);
    // Taken before the message is built, so clientTs can't be smaller. A time stamp in seconds
    // instead of milliseconds would fail the comparison below.
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const QJsonObject connect =
        QJsonDocument::fromJson(QByteArray::fromStdString(CatalogSubscription::connectMessage())).object();
    // QJsonObject returns its keys sorted, hence the alphabetical list. Comparing the whole list
    // catches an extra member as well as a missing one.
    EXPECT_EQ(connect.keys(), (QStringList{"clientTs", "connectionCount", "lastCloseReason", "sessionId", "type"}));
    EXPECT_EQ(connect.value("type").toString(), QStringLiteral("Connect"));
    // The anchors and the upper-case class matter: a lower-case UUID, or one in braces as QUuid
    // prints it by default, doesn't match.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(connect.value("sessionId").toString())
                    .hasMatch());
    // The default of -1 tells a missing or non-numeric count from a real 0.
    EXPECT_EQ(connect.value("connectionCount").toInteger(-1), 0);
    // A missing member would be undefined, not null, so this asks for an explicit null.
    EXPECT_TRUE(connect.value("lastCloseReason").isNull());
    EXPECT_GE(connect.value("clientTs").toInteger(), before);
    // Two calls can fall in the same millisecond and carry the same clientTs, so it takes a new
    // sessionId in each message to keep them apart.
    EXPECT_NE(CatalogSubscription::connectMessage(), CatalogSubscription::connectMessage());
}

// Fetches the log anew on each call. A missing member reads as an empty array.
QJsonArray websocketLog() { return test::BackendControl::call("GET", "/log").toObject().value("websocket").toArray(); }

int countEvents(const QJsonArray& log, const QString& event) {
    int n = 0;
    for (const auto& entry : log) n += entry.toObject().value("event").toString() == event ? 1 : 0;
    return n;
}

// Keeps log order and repeats, so comparing with {1001, 1001} checks the number of closes by the
// client as well as their codes. Closes by the server are left out.
std::vector<int> clientCloseCodes(const QJsonArray& log) {
    std::vector<int> codes;
    for (const auto& entry : log) {
        const QJsonObject e = entry.toObject();
        if (e.value("event").toString() == "close" && e.value("by").toString() == "client")
            codes.push_back(e.value("code").toInt());
    }
    return codes;
}

// Polls the backend's log until `done` holds (the server logs a close when it has seen it).
bool eventually(const std::function<bool(const QJsonArray&)>& done) {
    // 200 tries with 50 ms between them give the server about ten seconds. The log is read before
    // the first sleep, so a condition that already holds costs no delay.
    for (int i = 0; i < 200; ++i) {
        if (done(websocketLog())) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Builds one scripted text frame holding a modification per value, in the given order: {7, 8}
// becomes a single Transition with two QueryUpdated elements for query 0.
QJsonObject transition(const std::vector<std::int64_t>& values) {
    QJsonArray modifications;
    // The cast to qint64 below is needed where std::int64_t is long, as on 64-bit Linux:
    // QJsonValue takes int, double and long long, and a plain long would be ambiguous.
    for (const auto v : values)
        modifications.append(QJsonObject{{"type", "QueryUpdated"}, {"queryId", 0}, {"value", qint64(v)}});
    return {{"text", QString::fromUtf8(QJsonDocument(QJsonObject{{"type", "Transition"},
                                                                 {"modifications", modifications}})
                                           .toJson(QJsonDocument::Compact))}};
}

// A test scripts the server, sets the callbacks of a Run, calls it, and then reads what the Run
// recorded and what the server logged. The callbacks decide when a run ends.
class CatalogSubscriptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so outside the namespace neither the lines below nor the
        // test body run.
        if (!test::inBackendRun()) GTEST_SKIP() << "runs inside tests/support/backend-namespace";
        test::BackendControl::reset();
        // Release 1 has to be there for the tests that leave the server unscripted: they expect it
        // to push revision 1 on connecting.
        test::writeBytes(test::runFolder("SNOOZLE_TEST_RELEASES") / "catalog" / "1" / "envelope.json",
                         R"({"manifest":"{}","signature":""})");
        // Trusting the test root is separate from the pin in Run: with this root in place, a
        // connection with the wrong pin still has to fail.
        CommerceTransport::setTrustedRootsForTesting({test::pkiCertificate("root.cer")});
    }

    // Replaces the server's script for the connections that follow. An empty object brings back
    // the unscripted behaviour, where a new connection gets the current revision.
    static void script(const QJsonObject& sync) { test::BackendControl::call("PUT", "/sync", sync); }

    // Runs the subscription on a thread of its own until `stop` is requested: `onWait` sees each
    // back-off (and may stop), `onChange` each revision.
    struct Run {
        // The source whose token observe gets. Callbacks receive it by reference so that they can
        // end the run from inside.
        std::stop_source stop;
        // Guards waits, lines and calls while the run is going. Tests read them without it once
        // the call has returned or its thread is joined.
        std::mutex mutex;
        std::vector<int> waits;
        std::vector<std::string> lines;
        // "enter n" and "exit n" around each delivery, so that overlapping or reordered deliveries
        // show up in the list.
        std::vector<std::string> calls;
        std::function<void(int, std::stop_source&)> onWait;
        std::function<void(std::int64_t, std::stop_source&)> onChange;
        // Read when observe asks for its hints, so it has to be set before the run starts.
        std::string pins = "intermediate.cer";
        // Atomic because the cancellation test polls it from another thread while the run is
        // going.
        std::atomic<int> delivered{0};

        // Blocks until observe returns: the jthread is the last local, and its destructor joins.
        // That destructor also requests a stop, but on the thread's own token, which the lambda
        // ignores; the run ends through `stop`.
        void operator()() {
            CatalogSubscription::Options options;
            options.hints = [this] {
                return CommerceTransport::Hints{CommerceTransport(QUrl("https://deploy.actions.sync"),
                                                                  {test::pkiDer(pins)}),
                                                QUrl("wss://deploy.actions.sync/api/1.51.1/sync")};
            };
            // Stands in for the real sleep: it records the delay and returns at once, so a
            // sequence with waits of 32 seconds takes no such time.
            options.wait = [this](std::chrono::seconds delay, std::stop_token) {
                {
                    std::lock_guard guard(mutex);
                    waits.push_back(static_cast<int>(delay.count()));
                }
                // Called after the delay is recorded and the lock released, so on the second
                // back-off the callback already sees waits.size() == 2.
                if (onWait) onWait(static_cast<int>(delay.count()), stop);
            };
            options.log = [this](const std::string& line) {
                std::lock_guard guard(mutex);
                // The size is read before the push, so the 52nd line is the first to request the
                // stop.
                if (lines.size() > 50) stop.request_stop();  // a case gone wrong ends instead of spinning
                lines.push_back(line);
            };
            std::jthread thread([&, options](std::stop_token) {
                CatalogSubscription::observe(
                    [&](std::int64_t revision) {
                        {
                            // The lock covers just the push. Held through the callback, it would
                            // keep an overlapping delivery from recording its "enter", and the
                            // overlap would stay hidden.
                            std::lock_guard guard(mutex);
                            calls.push_back("enter " + std::to_string(revision));
                        }
                        if (onChange) onChange(revision, stop);
                        // Keeps the delivery open for a moment: if revision 8 were delivered
                        // concurrently, its "enter 8" would land before "exit 7".
                        std::this_thread::sleep_for(20ms);
                        {
                            std::lock_guard guard(mutex);
                            calls.push_back("exit " + std::to_string(revision));
                        }
                        // Counted last, so a reader that sees 1 knows that both entries of that
                        // delivery are recorded.
                        ++delivered;
                    },
                    stop.get_token(), options);
            });
        }
    };

    // Holds the Run by reference, so the Run has to outlive the callback. Reading waits without
    // the lock works because the callback runs on the thread that has just added to it.
    static std::function<void(int, std::stop_source&)> stopAfterWaits(std::size_t n, Run& run) {
        return [n, &run](int, std::stop_source& stop) {
            if (run.waits.size() >= n) stop.request_stop();
        };
    }
};

TEST_F(CatalogSubscriptionTest, FirstTwoFramesAndRevisionsInOrder) {
    script({{"frames", QJsonArray{transition({7, 8})}}});
    Run run;
    // The stop comes from inside the delivery of 8. That delivery still finishes, which is why
    // "exit 8" is expected.
    run.onChange = [&](std::int64_t revision, std::stop_source& stop) {
        if (revision == 8) stop.request_stop();
    };
    run();
    EXPECT_EQ(run.calls, (std::vector<std::string>{"enter 7", "exit 7", "enter 8", "exit 8"}));
    EXPECT_TRUE(run.lines.empty());
    // The stop may end the run directly or after one pass through the wait, and both are accepted.
    EXPECT_TRUE(run.waits.size() <= 1);

    std::vector<QString> in;
    for (const auto& entry : websocketLog()) {
        const QJsonObject e = entry.toObject();
        // The direction is the server's view: "in" is what the client sent.
        if (e.value("event") == "frame" && e.value("direction") == "in") in.push_back(e.value("data").toString());
    }
    // The server accepted both (it closes with 1008 otherwise); byte for byte as sent.
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(QJsonDocument::fromJson(in[0].toUtf8()).object().value("type").toString(), "Connect");
    EXPECT_EQ(in[1].toStdString(), std::string(CatalogSubscription::modifyQuerySet));
    // 1001 is WebSocket's "going away". The log is polled because the server may record the close
    // after the run has returned.
    EXPECT_TRUE(eventually([](const QJsonArray& log) { return clientCloseCodes(log) == std::vector<int>{1001}; }));
}

// Revision 9 comes last as a marker. Receiving it, and nothing before it, over one accepted
// connection shows that the earlier frames neither delivered anything nor caused a reconnect.
TEST_F(CatalogSubscriptionTest, IgnoredFramesKeepTheConnection) {
    const QJsonArray frames{
        QJsonObject{{"text", R"({"type":"Transition","modifications":[{"type":"QueryUpdated","queryId":1,"value":5}]})"}},
        QJsonObject{{"text", R"({"type":"Transition","modifications":[{"type":"QueryUpdated","queryId":0}]})"}},
        QJsonObject{{"text", R"({"type":"Transition","modifications":[{"type":"QueryUpdated","queryId":0,"value":null}]})"}},
        QJsonObject{{"text", R"({"type":"Pong"})"}},
        QJsonObject{{"binary", QString::fromLatin1(QByteArray(R"({"type":"Binary"})").toBase64())}},
        transition({9}),
    };
    script({{"frames", frames}});
    Run run;
    run.onChange = [](std::int64_t, std::stop_source& stop) { stop.request_stop(); };
    run();
    EXPECT_EQ(run.calls, (std::vector<std::string>{"enter 9", "exit 9"}));
    EXPECT_TRUE(run.lines.empty());
    EXPECT_EQ(countEvents(websocketLog(), "accept"), 1);
}

// The script applies to every connection, so a case runs twice through the same failure: connect,
// bad frame, close, log line, wait 2; then the same again with wait 4, where the run stops. That
// gives two accepts, two closes and two lines.
TEST_F(CatalogSubscriptionTest, FailingFramesCloseAndReconnectAfterTheBackOff) {
    struct Case {
        const char* label;
        QJsonObject frame;
    } cases[] = {
        {"value 7.5", {{"text", R"({"type":"Transition","modifications":[{"type":"QueryUpdated","queryId":0,"value":7.5}]})"}}},
        {"value \"7\"", {{"text", R"({"type":"Transition","modifications":[{"type":"QueryUpdated","queryId":0,"value":"7"}]})"}}},
        {"not JSON", {{"text", "{nope"}}},
        {"FatalError", {{"text", R"({"type":"FatalError","error":"down"})"}}},
        {"over 1 MiB", {{"binary", QString::fromLatin1(QByteArray(CatalogSubscription::maxMessageBytes + 1, ' ').toBase64())}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Also clears the log; otherwise the second case would count four accepts instead of two.
        test::BackendControl::reset();
        script({{"frames", QJsonArray{c.frame}}});
        Run run;
        run.onWait = stopAfterWaits(2, run);
        run();
        EXPECT_TRUE(run.calls.empty());
        EXPECT_EQ(run.waits, (std::vector<int>{2, 4}));
        ASSERT_EQ(run.lines.size(), 2u);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(run.lines[0].rfind("Revision subscription reconnecting: ", 0), 0u) << run.lines[0];
        EXPECT_TRUE(eventually([](const QJsonArray& log) {
            return countEvents(log, "accept") == 2 && clientCloseCodes(log) == std::vector<int>{1001, 1001};
        }));
    }
}

// Six connections closed at once give 2, 4, 8, 16, 32 and 32. The seventh delivers revision 1 and
// then fails, and its wait is 2 again.
TEST_F(CatalogSubscriptionTest, BackOffGrowsToThirtyTwoSecondsAndStartsOverAfterARevision) {
    script({{"closeAtOnce", 1000}});
    Run run;
    run.onWait = [&](int, std::stop_source& stop) {
        // Runs inside the sixth wait, before the subscription connects again, so the seventh
        // connection already follows the new script.
        if (run.waits.size() == 6) script({});  // the next connection gets the current revision
        if (run.waits.size() == 7) stop.request_stop();
    };
    // Without this frame the seventh connection would stay open and the seventh wait, which ends
    // the run, would not come.
    run.onChange = [](std::int64_t, std::stop_source&) {
        // End that connection from the server's side.
        test::BackendControl::call("POST", "/sync/send",
                                   {{"frames", QJsonArray{QJsonObject{{"text", R"({"type":"FatalError"})"}}}}});
    };
    run();
    EXPECT_EQ(run.waits, (std::vector<int>{2, 4, 8, 16, 32, 32, 2}));
    EXPECT_EQ(run.calls, (std::vector<std::string>{"enter 1", "exit 1"}));
    EXPECT_EQ(run.lines.size(), 7u);
}

// Two ways to fail before any frame is exchanged. Both go through the same back-off and logging as
// a bad frame.
TEST_F(CatalogSubscriptionTest, RefusedUpgradeAndUnpinnedServer) {
    struct Case {
        const char* label;
        bool refuse;
        const char* pins;
    } cases[] = {
        {"upgrade refused", true, "intermediate.cer"},
        {"only the leaf pinned", false, "leaf-good.cer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::BackendControl::reset();
        // The pin case leaves the server unscripted, so its failure comes from the pin alone.
        if (c.refuse) script({{"refuseUpgrade", true}});
        Run run;
        run.pins = c.pins;
        run.onWait = stopAfterWaits(2, run);
        run();
        EXPECT_EQ(run.waits, (std::vector<int>{2, 4}));
        EXPECT_EQ(run.lines.size(), 2u);
        // Refused before the first frame.
        for (const auto& entry : websocketLog()) EXPECT_NE(entry.toObject().value("event").toString(), "frame");
    }
}

// The stop arrives from outside while the subscription waits for a frame, so the token itself has
// to break off the receive.
TEST_F(CatalogSubscriptionTest, CancellingDuringAReceiveClosesWithoutALogLine) {
    Run run;
    // The call blocks until the run ends, so it needs a thread of its own while this one waits and
    // then stops it.
    std::jthread runner([&] { run(); });
    for (int i = 0; i < 200 && run.delivered == 0; ++i) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(run.delivered, 1);  // revision 1, pushed on connecting; now waiting for the next frame
    run.stop.request_stop();
    // Joining first makes it valid to read lines without the lock.
    runner.join();
    // A lost connection logs a line before reconnecting; a requested stop must not look like one.
    EXPECT_TRUE(run.lines.empty());
    EXPECT_TRUE(eventually([](const QJsonArray& log) { return clientCloseCodes(log) == std::vector<int>{1001}; }));
}

}  // namespace
}  // namespace snoozle
