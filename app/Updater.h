#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/HttpClient.h"
#include "app/ReleaseFeed.h"

namespace snoozle {

// The update check: reads the signed release feed and tells the user when a newer version
// exists. It never downloads or runs anything. Main thread.
class Updater {
public:
    struct Config {
        std::string feedURL;          // https (http only to loopback); empty: no checks
        std::string publicKeyBase64;  // Ed25519, 32 bytes
        std::string version;          // this build's "CFBundleShortVersionString"
        std::string build;            // this build's "CFBundleVersion"
    };

    enum class Outcome { newer, upToDate, failed };

    // Shows the outcome of a check to the user. `userInitiated` checks also report "up to date"
    // and failures; background checks only report a newer version.
    using Presenter = std::function<void(Outcome outcome, const ReleaseFeed::Entry* entry, bool userInitiated)>;

    Updater(Config config, std::shared_ptr<HttpClient> http, Presenter presenter);

    // The application's: Info.json keys "SnoozleUpdateFeedURL" and "SnoozleUpdateFeedPublicKey",
    // the network client and a dialog.
    static std::unique_ptr<Updater> standard();

    void startUpdater() { started_ = true; }
    bool started() const { return started_; }
    // Started, with a usable feed URL and key, and no check running.
    bool canCheckForUpdates() const;
    // A quiet check: tells the user only about a newer version.
    void checkForUpdatesInBackground() { check(false); }
    // The user's check: tells the user the outcome whatever it is.
    void checkForUpdates() { check(true); }

    bool checking() const { return checking_; }
    // Calls made to the feed, for inspection.
    int requestsMade() const { return requests_; }

    // Whether version `a`+`aBuild` is newer than `b`+`bBuild`: dotted numbers compared part by part
    // (missing parts are 0), then the build numbers.
    static bool isNewer(const std::string& a, const std::string& aBuild, const std::string& b,
                        const std::string& bBuild);

private:
    void check(bool userInitiated);

    Config config_;
    std::optional<std::string> publicKey_;  // raw 32 bytes
    std::shared_ptr<HttpClient> http_;
    Presenter presenter_;
    bool started_ = false;
    bool checking_ = false;
    int requests_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace snoozle
