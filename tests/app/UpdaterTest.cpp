/*
 * Checks the update path from the signed feed document up to what the user is told. ReleaseFeed
 * and the version comparison are tested on plain values first. The fixture then joins an Updater
 * to a loopback HTTP server and collects each reported outcome in `shown`. A check is
 * asynchronous: a test sets the server's answer, starts the updater, asks for a check and runs the
 * event loop until checking() is false. The last test goes through AppUpdates, which decides
 * whether an updater is created at all.
 */
#include "app/Updater.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <nlohmann/json.hpp>

#include "app/AppUpdates.h"
#include "app/ReleaseFeed.h"
#include "platform/Base64.h"
#include "tests/app/LoopbackHttpServer.h"
#include "tests/support/ManualTimers.h"
#include "tests/support/SigningKey.h"

namespace snoozle {
namespace {

using test::LoopbackHttpServer;
using test::runUntil;

std::string base64(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// A signing key that also writes feed documents.
class SigningKey : public test::SigningKey {
public:
    // A feed document for `entry`.
    std::string feed(const nlohmann::json& entry) const {
        // Serialised once, so that the bytes signed and the bytes sent are the same. The signature
        // covers the JSON text itself and not its base64 form, so a reader has to decode the
        // payload before verifying it.
        const std::string payload = entry.dump();
        return nlohmann::json{{"payload", base64(payload)}, {"signature", base64(sign(payload))}}.dump();
    }
};

const nlohmann::json release = {
    {"version", "1.3.0"}, {"build", "51"}, {"url", "https://snoozle.example/releases/1.3.0"}, {"notes", "Faster."}};

TEST(ReleaseFeed, AcceptsOnlyADocumentSignedByTheKey) {
    const SigningKey key;
    const SigningKey other;
    const auto good = key.feed(release);

    const auto entry = ReleaseFeed::verify(good, key.publicKey());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->version, "1.3.0");
    EXPECT_EQ(entry->build, "51");
    EXPECT_EQ(entry->url, "https://snoozle.example/releases/1.3.0");
    EXPECT_EQ(entry->notes, "Faster.");

    EXPECT_FALSE(ReleaseFeed::verify(good, other.publicKey())) << "wrong key";

    // The payload changed after signing.
    auto tampered = nlohmann::json::parse(good);
    // The new payload is well-formed and carries an https link, and the old signature stays in
    // place. That leaves the mismatch between the two as the reason for refusal.
    auto changed = release;
    changed["url"] = "https://elsewhere.example/";
    tampered["payload"] = base64(changed.dump());
    EXPECT_FALSE(ReleaseFeed::verify(tampered.dump(), key.publicKey())) << "tampered payload";

    auto badSignature = nlohmann::json::parse(good);
    auto signature = *platform::decodeBase64(badSignature["signature"].get<std::string>());
    // Flips one bit and keeps the length, so the signature is still valid base64 of the right size
    // and fails only in the verification.
    signature[10] = static_cast<char>(signature[10] ^ 1);
    badSignature["signature"] = base64(signature);
    EXPECT_FALSE(ReleaseFeed::verify(badSignature.dump(), key.publicKey())) << "tampered signature";

    // Broken input of three kinds, namely text that is not JSON, fields that are not base64 and a
    // key of the wrong length, has to come back as an empty result and not as an exception.
    EXPECT_FALSE(ReleaseFeed::verify("not json", key.publicKey()));
    EXPECT_FALSE(ReleaseFeed::verify(R"({"payload": "%%%", "signature": "AA=="})", key.publicKey()));
    EXPECT_FALSE(ReleaseFeed::verify(good, "short key"));
}

TEST(ReleaseFeed, RefusesSignedEntriesThatAreMalformed) {
    const SigningKey key;
    // Each entry is signed with the right key, so the signature passes and the refusal has to come
    // from the checks on the content.
    const nlohmann::json cases[] = {
        {{"version", "1.3.0"}},                                              // no link
        {{"version", "1.3.0"}, {"url", "http://snoozle.example/"}},          // not https
        {{"version", "1.3.0"}, {"url", "file:///tmp/x"}},
        {{"version", "1.3.x"}, {"url", "https://snoozle.example/"}},
        {{"version", ""}, {"url", "https://snoozle.example/"}},
        {{"version", 13}, {"url", "https://snoozle.example/"}},
        {{"version", "1.3"}, {"build", "five"}, {"url", "https://snoozle.example/"}},
        nlohmann::json::array({1, 2}),
    };
    for (const auto& entry : cases) EXPECT_FALSE(ReleaseFeed::verify(key.feed(entry), key.publicKey())) << entry.dump();
}

TEST(Updater, ComparesVersionsPartByPartThenBuilds) {
    struct Case {
        const char* version;
        const char* build;
        bool newer;
    };
    // Against 1.2.0 build 34.
    const Case cases[] = {
        {"1.2.1", "1", true},  {"1.10", "", true},   {"2", "", true},      {"1.2.0", "35", true},
        {"1.2.0", "34", false}, {"1.2", "34", false}, {"1.2.0", "", false}, {"1.1.9", "99", false},
        {"01.2.0", "34", false}, {"1.2.0.1", "1", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Updater::isNewer(c.version, c.build, "1.2.0", "34"), c.newer) << c.version;
}

class UpdaterTest : public ::testing::Test {
protected:
    // Takes the raw key and encodes it as the configuration expects. The installed version is
    // fixed at 1.2.0 build 34, against which the feeds in these tests are judged. The callback
    // writes into this fixture, so an updater must not outlive the test.
    std::unique_ptr<Updater> updater(std::string feedURL, std::string key) {
        return std::make_unique<Updater>(Updater::Config{std::move(feedURL), base64(key), "1.2.0", "34"},
                                         std::shared_ptr<HttpClient>(HttpClient::network()),
                                         [this](Updater::Outcome outcome, const ReleaseFeed::Entry* entry, bool user) {
                                             // The entry can be null, as when there is no release
                                             // to report, and then an empty version is recorded.
                                             // The version is copied, so the record does not
                                             // depend on the entry afterwards.
                                             shown.push_back({outcome, entry ? entry->version : "", user});
                                         });
    }

    struct Shown {
        Updater::Outcome outcome;
        std::string version;
        bool userInitiated;
    };

    SigningKey key;
    LoopbackHttpServer server;
    std::vector<Shown> shown;
};

TEST_F(UpdaterTest, TellsTheUserWhatTheSignedFeedSays) {
    struct Case {
        const char* version;
        bool user;
        std::optional<Updater::Outcome> shown;
    };
    // A background check speaks up only for a newer release, while a check the user asked for
    // always gets an answer, even for an equal or older version.
    const Case cases[] = {
        {"1.3.0", false, Updater::Outcome::newer},  {"1.3.0", true, Updater::Outcome::newer},
        {"1.2.0", false, std::nullopt},             {"1.2.0", true, Updater::Outcome::upToDate},
        {"1.1.0", false, std::nullopt},             {"1.1.0", true, Updater::Outcome::upToDate},
    };
    for (const auto& c : cases) {
        shown.clear();
        // The server is shared by all rows, and the request count below is per row.
        server.requests.clear();
        auto entry = release;
        entry["version"] = c.version;
        // The same build as the installed one, so the version alone decides: 1.2.0 is then exactly
        // what is installed.
        entry["build"] = "34";
        server.body = key.feed(entry);
        auto u = updater(server.url("/feed.json"), key.publicKey());
        u->startUpdater();
        ASSERT_TRUE(u->canCheckForUpdates());
        if (c.user) u->checkForUpdates();
        else u->checkForUpdatesInBackground();
        // Tested before the event loop runs, so the updater has to mark itself busy within the
        // call that starts the check.
        EXPECT_FALSE(u->canCheckForUpdates()) << "one check at a time";
        ASSERT_TRUE(runUntil([&] { return !u->checking(); }));
        ASSERT_EQ(server.requests.size(), 1u);
        EXPECT_EQ(server.requests[0].method, "GET");
        EXPECT_EQ(server.requests[0].path, "/feed.json");
        // An empty `shown` in the row stands for silence, which is tested as no callback at all.
        ASSERT_EQ(shown.size(), c.shown ? 1u : 0u) << c.version << (c.user ? " user" : " background");
        if (c.shown) {
            EXPECT_EQ(shown[0].outcome, *c.shown);
            EXPECT_EQ(shown[0].userInitiated, c.user);
        }
    }
}

TEST_F(UpdaterTest, AFeedThatDoesNotVerifyIsAFailure) {
    struct Case {
        std::string body;
        int status;
        std::map<std::string, std::string> headers;
    };
    const SigningKey stranger;
    const Case cases[] = {
        {stranger.feed(release), 200, {}},                                        // wrong key
        {key.feed(release), 404, {}},                                             // not served
        {"", 302, {{"Location", server.url("/elsewhere")}}},                      // redirects are not followed
        {std::string(ReleaseFeed::maxBytes + 10, ' '), 200, {}},                  // oversize
    };
    for (const auto& c : cases) {
        shown.clear();
        server.requests.clear();
        server.body = c.body;
        server.status = c.status;
        server.extraHeaders = c.headers;
        // Each row runs twice against the same answer: the background check must report nothing,
        // the user's check must report the failure.
        auto background = updater(server.url("/feed.json"), key.publicKey());
        background->startUpdater();
        background->checkForUpdatesInBackground();
        ASSERT_TRUE(runUntil([&] { return !background->checking(); }));
        EXPECT_TRUE(shown.empty()) << "background failures stay quiet";
        auto user = updater(server.url("/feed.json"), key.publicKey());
        user->startUpdater();
        user->checkForUpdates();
        ASSERT_TRUE(runUntil([&] { return !user->checking(); }));
        ASSERT_EQ(shown.size(), 1u) << c.status;
        EXPECT_EQ(shown[0].outcome, Updater::Outcome::failed);
        // One request from each of the two updaters. Following the redirect would have added more.
        EXPECT_EQ(server.requests.size(), 2u) << "no request to the redirect target";
    }
}

TEST_F(UpdaterTest, NoUsableFeedMeansNoRequest) {
    // Each row spoils one half of the configuration and leaves the other half as it should be, so
    // neither a feed address nor a key is enough by itself.
    const std::pair<std::string, std::string> cases[] = {
        {"", key.publicKey()},
        {server.url("/feed.json"), ""},
        {server.url("/feed.json"), "too short"},
        {"http://updates.example.com/feed.json", key.publicKey()},  // plain http off loopback
    };
    for (const auto& [url, publicKey] : cases) {
        auto u = updater(url, publicKey);
        u->startUpdater();
        EXPECT_FALSE(u->canCheckForUpdates()) << url;
        // Both ways of asking are tried although no check is on offer, because a caller may not
        // have looked at canCheckForUpdates() first.
        u->checkForUpdates();
        u->checkForUpdatesInBackground();
        EXPECT_FALSE(u->checking());
        EXPECT_EQ(u->requestsMade(), 0);
    }
    // A feed that would answer, but the updater was never started.
    auto idle = updater(server.url("/feed.json"), key.publicKey());
    EXPECT_FALSE(idle->canCheckForUpdates());
    idle->checkForUpdates();
    EXPECT_EQ(idle->requestsMade(), 0);
    // Gives a request that was queued by mistake the chance to go out before the server's list is
    // examined.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests.empty());
    EXPECT_TRUE(shown.empty());
}

TEST_F(UpdaterTest, AReleaseBuildChecksInTheBackgroundAtStartAndOthersNever) {
    // Uses the JSON entry `release`; the flag of the same name inside the loop hides it there.
    server.body = key.feed(release);
    for (const std::string bundle : {"com.grelm.snoozle", "com.grelm.snoozle.dev"}) {
        shown.clear();
        server.requests.clear();
        // These timers are never fired, so the first check seen below comes from start() itself
        // and not from a schedule.
        test::ManualTimers timers;
        AppUpdates::Dependencies deps;
        deps.bundleIdentifier = bundle;
        deps.timers = timers.factory();
        deps.revisions = CatalogRevisions::none();
        deps.activeRevision = [] { return std::nullopt; };
        // Asked for only in the release build; in the other one the updater stays null.
        deps.makeUpdater = [this] { return updater(server.url("/feed.json"), key.publicKey()); };
        AppUpdates updates(std::move(deps));
        updates.start([] {});
        const bool release = bundle == "com.grelm.snoozle";
        if (release) {
            ASSERT_TRUE(runUntil([&] { return !updates.updater()->checking(); }));
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].outcome, Updater::Outcome::newer);
            EXPECT_EQ(shown[0].version, "1.3.0");
            EXPECT_FALSE(shown[0].userInitiated);
            // The user's check goes to the feed again.
            updates.checkForUpdates();
            // Waits again because the user's check is a new request. The total of two is the one
            // from the start plus this one, so the earlier answer is not reused.
            ASSERT_TRUE(runUntil([&] { return !updates.updater()->checking(); }));
            EXPECT_EQ(server.requests.size(), 2u);
            EXPECT_TRUE(shown.back().userInitiated);
        } else {
            // Even an explicit request does nothing in this build: there is no updater, no request
            // and no message to the user.
            updates.checkForUpdates();
            QCoreApplication::processEvents();
            EXPECT_EQ(updates.updater(), nullptr);
            EXPECT_TRUE(server.requests.empty());
            EXPECT_TRUE(shown.empty());
        }
    }
}

}  // namespace
}  // namespace snoozle
