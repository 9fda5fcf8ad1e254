/*
 * Checks when crash reports are written, sent, kept or deleted, and what they may contain.
 * CrashReporting runs against a loopback server through the real network client, wrapped so that
 * requests can be counted. Real crashes happen in a helper process, which leaves its report in the
 * test's temporary folder; a later start() in the test process finds it there and sends or deletes
 * it. The stored choice and the configuration outlive a single test, so the fixture resets both,
 * and both must be in place before start() is called.
 */
#include "app/CrashReporting.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "app/CrashReporter.h"
#include "app/CrashReportWriter.h"
#include "app/HttpClient.h"
#include "platform/UserDefaults.h"
#include "tests/app/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

using test::LoopbackHttpServer;
using test::runUntil;

// Counts the requests made through the real network client.
class CountingHttp final : public HttpClient {
public:
    CountingHttp() : inner_(HttpClient::network()) {}
    void get(const std::string& url, std::size_t maxBytes, Completion done) override {
        // Counted before forwarding, so a request that later fails or is still waiting counts too.
        // The tests that expect 0 rely on this.
        ++requests;
        inner_->get(url, maxBytes, std::move(done));
    }
    void post(const std::string& url, const Headers& headers, const std::string& body, Completion done) override {
        ++requests;
        inner_->post(url, headers, body, std::move(done));
    }
    // Reaches 0 once the real client has nothing outstanding, which is what the tests wait for
    // before they look at the server or the folder.
    int pending() const override { return inner_->pending(); }
    int requests = 0;

private:
    std::unique_ptr<HttpClient> inner_;
};

// Gives an empty string when the file cannot be opened.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test its own report folder, client and server. The helper and setup() use the same
// folder, which is how a report passes from the crashed process to the next start().
class CrashReportingTest : public ::testing::Test {
protected:
    // With nothing stored, reporting counts as on, so each test begins with the default and not
    // with a choice left by the one before.
    void SetUp() override { platform::UserDefaults::standard().remove("shareCrashReports"); }
    void TearDown() override {
        // Leaves CrashReporting configured without an endpoint or a client, so it does not keep
        // this test's client after the fixture is gone. Only the copy in idle is reset; the
        // fixture's own pointer is untouched.
        auto idle = setup(std::nullopt);
        idle.http.reset();
        CrashReporting::configure(idle);
        platform::UserDefaults::standard().remove("shareCrashReports");
    }

    // The version and identifier here differ on purpose from those the helper reports, so a test
    // can tell which process an event describes: "1.2.0+34" is this one and "1.0.0+7" the crashed
    // one.
    CrashReporting::Setup setup(std::optional<std::string> dsn, std::vector<std::string> arguments = {"snoozle"}) {
        CrashReporting::Setup facts;
        facts.dsn = std::move(dsn);
        facts.bundleIdentifier = "com.grelm.snoozle.sandbox";
        facts.version = "1.2.0";
        facts.build = "34";
        facts.arguments = std::move(arguments);
        facts.folder = folder.path() / "Crash Reports";
        // Shared with the fixture, so requests made by CrashReporting show up in http->requests.
        facts.http = http;
        return facts;
    }

    // Runs the helper, which starts the crash handler and crashes as `how` says.
    QProcess::ExitStatus crashChild(const std::string& how) {
        const auto exe = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "snoozle_crash_helper";
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        // Set for the child only; the test process keeps its own HOME.
        env.insert("HOME", QString::fromStdString(home().string()));
        child.setProcessEnvironment(env);
        // The first argument has to be the folder that setup() and reports() use, or the report
        // would not be found.
        child.start(QString::fromStdString(exe.string()),
                    {QString::fromStdString((folder.path() / "Crash Reports").string()), QString::fromStdString(how)});
        EXPECT_TRUE(child.waitForFinished(60000));
        // A helper killed by a signal gives CrashExit. Its own error returns, such as 4 for an
        // unknown way to crash, give NormalExit and so cannot pass for a crash.
        return child.exitStatus();
    }

    // A home folder that the helper's own path lies in, so a leaked path would show.
    static std::filesystem::path home() {
        // Two levels above the executable: for "/build/bin/test" this is "/build", which also
        // contains the helper "/build/bin/snoozle_crash_helper".
        return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    }

    // Reads the folder afresh on each call, so it shows what is on disk at that moment. No client
    // is passed, since this only lists.
    std::set<std::filesystem::path> reports() const { return CrashReporter(folder.path() / "Crash Reports", nullptr).pendingReports(); }

    test::TempDir folder;
    std::shared_ptr<CountingHttp> http = std::make_shared<CountingHttp>();
    LoopbackHttpServer server;
};

TEST_F(CrashReportingTest, EnabledFollowsTheStoredChoice) {
    struct Case {
        std::optional<nlohmann::json> stored;
        bool enabled;
    };
    // A missing value means on. Numbers count by being zero or not, and text by its content: "YES"
    // and "1" are on, "NO", "no" and "nan" are off. A value of another kind, such as an array,
    // falls back to on.
    const Case cases[] = {
        {std::nullopt, true}, {true, true}, {false, false}, {0, false}, {1, true}, {"NO", false}, {"no", false}, {"YES", true},
        {"1", true}, {"nan", false}, {nlohmann::json::array(), true},
    };
    for (const auto& c : cases) {
        auto& defaults = platform::UserDefaults::standard();
        // The store keeps its value between cases, so an absent value has to be removed
        // explicitly.
        if (c.stored) defaults.set("shareCrashReports", *c.stored);
        else defaults.remove("shareCrashReports");
        EXPECT_EQ(CrashReporting::enabled(), c.enabled) << (c.stored ? c.stored->dump() : "absent");
    }
}

TEST_F(CrashReportingTest, StartsOnlyWithAUsableEndpointAndTheSettingOn) {
    struct Case {
        std::optional<nlohmann::json> stored;
        std::optional<std::string> dsn;
        bool configured;
        bool running;
    };
    const std::string endpoint = server.url("/crash");
    // configured() depends on the endpoint alone, while running() also needs the choice to be on:
    // "NO" with a good endpoint is configured but not running. Plain http is accepted for loopback
    // only, and an unreplaced "$(CRASH_DSN)" counts as no endpoint.
    const Case cases[] = {
        {std::nullopt, endpoint, true, true},
        {true, endpoint, true, true},
        {"YES", endpoint, true, true},
        {"NO", endpoint, true, false},
        {false, endpoint, true, false},
        {std::nullopt, std::nullopt, false, false},
        {std::nullopt, "", false, false},
        {std::nullopt, "$(CRASH_DSN)", false, false},
        {std::nullopt, "http://reports.example.com/crash", false, false},  // plain http off loopback
        {std::nullopt, "ftp://127.0.0.1/crash", false, false},
        {std::nullopt, "https://key@reports.example.com/1", true, true},
    };
    for (const auto& c : cases) {
        auto& defaults = platform::UserDefaults::standard();
        if (c.stored) defaults.set("shareCrashReports", *c.stored);
        else defaults.remove("shareCrashReports");
        CrashReporting::configure(setup(c.dsn));
        EXPECT_EQ(CrashReporting::configured(), c.configured) << c.dsn.value_or("none");
        CrashReporting::start();
        EXPECT_EQ(CrashReporting::running(), c.running) << c.dsn.value_or("none");
        // Called for every case, even if nothing started, so the next one begins from a stopped
        // state.
        CrashReporting::stop();
        EXPECT_FALSE(CrashReporting::running());
    }
    // With no report waiting, starting makes no request, so the example.com endpoint is never
    // contacted.
    EXPECT_EQ(http->requests, 0);
}

TEST_F(CrashReportingTest, ReleaseNameFallsBackToZeroAndTheReleaseIdentifier) {
    auto facts = setup(std::nullopt);
    EXPECT_EQ(CrashReporting::releaseName(facts), "com.grelm.snoozle.sandbox@1.2.0+34");
    // The identifier is a plain string, so empty is its way of being missing; version and build
    // are optional and are reset instead.
    facts.bundleIdentifier.clear();
    facts.version.reset();
    facts.build.reset();
    EXPECT_EQ(CrashReporting::releaseName(facts), "com.grelm.snoozle@0+0");
}

TEST_F(CrashReportingTest, VerificationSendsExactlyOneErrorAndWaitsForIt) {
    // The key is passed as part of the endpoint URL and is expected back as the bearer token of
    // the request, with the path unchanged.
    CrashReporting::configure(setup(server.url("secretkey", "/api/7/events"), {"snoozle", "--verify-crash-reports"}));
    CrashReporting::start();
    ASSERT_TRUE(CrashReporting::running());
    // start() returns only after the flush: the event has been answered.
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(http->pending(), 0);
    const auto& request = server.requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/7/events");
    EXPECT_EQ(request.headers.at("authorization"), "Bearer secretkey");
    const auto event = nlohmann::json::parse(request.body);
    EXPECT_EQ(event["level"], "error");
    EXPECT_EQ(event["exception"]["type"], "Snoozle.CrashReportingVerification");
    EXPECT_EQ(event["exception"]["code"], 1);
    EXPECT_EQ(event["exception"]["value"], "Snoozle crash reporting verification");
    EXPECT_EQ(event["release"], "com.grelm.snoozle.sandbox@1.2.0+34");
    EXPECT_EQ(event["environment"], "sandbox");
    // The event must not name the machine or the user.
    EXPECT_FALSE(event.contains("server_name"));
    EXPECT_FALSE(event.contains("user"));

    // Started already: nothing more. Stopped and started again: one more event.
    CrashReporting::start();
    EXPECT_EQ(server.requests.size(), 1u);
    CrashReporting::stop();
    CrashReporting::start();
    EXPECT_EQ(server.requests.size(), 2u);
}

TEST_F(CrashReportingTest, VerificationWithoutEndpointSendsNothing) {
    CrashReporting::configure(setup(std::nullopt, {"snoozle", "--verify-crash-reports"}));
    CrashReporting::start();
    // The argument alone does not start reporting; an endpoint is still required.
    EXPECT_FALSE(CrashReporting::running());
    EXPECT_EQ(http->requests, 0);
}

TEST_F(CrashReportingTest, ProductionBuildsReportTheirEnvironment) {
    auto facts = setup(server.url("/e"), {"snoozle", "--verify-crash-reports"});
    // The bundle identifier still ends in ".sandbox", so this shows that the environment follows
    // the flag and not the name.
    facts.production = true;
    CrashReporting::configure(facts);
    CrashReporting::start();
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(server.requests[0].body)["environment"], "production");
}

TEST_F(CrashReportingTest, ACrashLeavesAReportThatTheNextStartSendsAndDeletes) {
    struct Case {
        const char* how;
        int signal;
        const char* name;
    };
    // An uncaught exception ends in std::terminate, which aborts, so "throw" is reported as
    // SIGABRT. Running out of stack shows up as SIGSEGV, on the main thread and on a worker alike.
    const Case cases[] = {{"segv", 11, "SIGSEGV"}, {"abort", 6, "SIGABRT"}, {"throw", 6, "SIGABRT"}, {"fpe", 8, "SIGFPE"},
                          {"overflow", 11, "SIGSEGV"}, {"thread-overflow", 11, "SIGSEGV"}};
    for (const auto& c : cases) {
        server.requests.clear();
        EXPECT_EQ(crashChild(c.how), QProcess::CrashExit) << c.how;
        const auto left = reports();
        // Exactly one, because the previous round's report was deleted once it was sent.
        ASSERT_EQ(left.size(), 1u) << c.how;
        const auto text = readFile(*left.begin());
        EXPECT_NE(text.find(std::string("signal: ") + std::to_string(c.signal) + " " + c.name), std::string::npos) << text;
        EXPECT_NE(text.find("release: com.grelm.snoozle@1.0.0+7"), std::string::npos) << text;
        EXPECT_NE(text.find("environment: sandbox"), std::string::npos) << text;
        EXPECT_NE(text.find("snoozle_crash_helper("), std::string::npos) << text;
        // The backtrace names the helper, as checked above, but without the home folder its path
        // lies in. The sent body is checked for the same below.
        EXPECT_EQ(text.find(home().string()), std::string::npos) << text;

        CrashReporting::configure(setup(server.url("/crash")));
        CrashReporting::start();
        ASSERT_TRUE(CrashReporting::running());
        // Sending is asynchronous. Both conditions are needed: the report deleted and no request
        // left open.
        ASSERT_TRUE(runUntil([&] { return reports().empty() && http->pending() == 0; })) << c.how;
        ASSERT_EQ(server.requests.size(), 1u) << c.how;
        const auto event = nlohmann::json::parse(server.requests[0].body);
        EXPECT_EQ(event["level"], "fatal");
        EXPECT_EQ(event["exception"]["type"], c.name);
        EXPECT_EQ(event["exception"]["signal"], c.signal);
        EXPECT_EQ(event["release"], "com.grelm.snoozle@1.0.0+7");
        EXPECT_FALSE(event["backtrace"].empty());
        EXPECT_EQ(server.requests[0].body.find(home().string()), std::string::npos);
        // Without this the next round's start() would find reporting already running and would not
        // pick up the new report.
        CrashReporting::stop();
    }
}

// Before the application object exists: the handler alone, only with reports on and an endpoint.
TEST_F(CrashReportingTest, TheHandlerCanBeInstalledBeforeTheApplication) {
    struct Case {
        std::optional<nlohmann::json> stored;
        std::optional<std::string> dsn;
        bool installed;
    };
    const Case cases[] = {
        {std::nullopt, server.url("/crash"), true},
        {false, server.url("/crash"), false},
        {"NO", server.url("/crash"), false},
        {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto& defaults = platform::UserDefaults::standard();
        if (c.stored) defaults.set("shareCrashReports", *c.stored);
        else defaults.remove("shareCrashReports");
        const auto facts = setup(c.dsn);
        CrashReporting::installHandler(&facts);
        EXPECT_EQ(CrashReportWriter::installed(), c.installed) << (c.stored ? c.stored->dump() : "absent");
        // The handler belongs to the whole process, so it is removed before the next case;
        // otherwise installed() could still be true from this one.
        CrashReportWriter::uninstall();
    }
    EXPECT_EQ(http->requests, 0);  // nothing is sent this early
}

TEST_F(CrashReportingTest, ANormalExitLeavesNoReport) {
    EXPECT_EQ(crashChild("exit"), QProcess::NormalExit);
    EXPECT_TRUE(reports().empty());
}

TEST_F(CrashReportingTest, AReportIsKeptWhenTheEndpointRefusesIt) {
    crashChild("segv");
    ASSERT_EQ(reports().size(), 1u);
    // Set before start(), because the waiting report is sent from there.
    server.status = 503;
    CrashReporting::configure(setup(server.url("/crash")));
    CrashReporting::start();
    ASSERT_TRUE(runUntil([&] { return http->pending() == 0; }));
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(reports().size(), 1u);
}

TEST_F(CrashReportingTest, ReportsAreDeletedUnsentWhenReportingIsOffOrUnconfigured) {
    struct Case {
        bool shareSetting;
        std::optional<std::string> dsn;
    };
    // The text "endpoint" is only a marker: the loop checks that a value is present and then uses
    // the server's URL.
    const Case cases[] = {{false, "endpoint"}, {true, std::nullopt}};
    for (const auto& c : cases) {
        crashChild("segv");
        ASSERT_EQ(reports().size(), 1u);
        platform::UserDefaults::standard().set("shareCrashReports", c.shareSetting);
        CrashReporting::configure(setup(c.dsn ? std::optional(server.url("/crash")) : std::nullopt));
        CrashReporting::start();
        EXPECT_FALSE(CrashReporting::running());
        // Checked without waiting, so start() itself must have deleted the report by the time it
        // returns.
        EXPECT_TRUE(reports().empty());
        EXPECT_EQ(http->requests, 0);
    }
}

TEST_F(CrashReportingTest, SwitchingReportsOffDropsWaitingReports) {
    CrashReporting::configure(setup(server.url("/crash")));
    CrashReporting::start();
    ASSERT_TRUE(CrashReporting::running());
    // Crashes after start(), so the report arrives too late for that start to send it and is still
    // waiting when stop() is called.
    crashChild("abort");
    ASSERT_EQ(reports().size(), 1u);
    // The choice has to be stored before stop(), which is then expected to delete the waiting
    // report without sending it.
    platform::UserDefaults::standard().set("shareCrashReports", false);
    CrashReporting::stop();
    EXPECT_FALSE(CrashReporting::running());
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(http->requests, 0);
}

TEST(CrashReportEvent, ReadsOnlyWellFormedReports) {
    // Three ways to be refused: no text, a wrong first line even though a signal line follows, and
    // a right first line without a signal.
    EXPECT_FALSE(CrashReporter::eventForReport(""));
    EXPECT_FALSE(CrashReporter::eventForReport("something else\nsignal: 11 SIGSEGV\n"));
    EXPECT_FALSE(CrashReporter::eventForReport("Snoozle crash report 1\nrelease: x\n"));
    // The exception type comes from the name after the signal number, so "7 SIGBUS" gives
    // "SIGBUS", and the lines after "backtrace:" become the array, one element per line.
    const auto event = CrashReporter::eventForReport(
        "Snoozle crash report 1\nsignal: 7 SIGBUS\nrelease: r@1+2\nenvironment: sandbox\nbacktrace:\nlib.so(+0x10) [0x1]\n");
    ASSERT_TRUE(event);
    const auto json = nlohmann::json::parse(*event);
    EXPECT_EQ(json["exception"]["type"], "SIGBUS");
    EXPECT_EQ(json["backtrace"], nlohmann::json::array({"lib.so(+0x10) [0x1]"}));
}

}  // namespace
}  // namespace snoozle
