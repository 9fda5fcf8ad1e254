/*
 * Reads the release feed on request, checks its signature and turns the result into one of three
 * outcomes for a presenter. standard() builds the updater from the application's info values, with
 * present() as its dialog; check() does the work and leaves the answer to the callback it gives
 * the HTTP client. Nothing is requested before startUpdater(), without a usable URL and key, or
 * while checking_ shows that an earlier request is still out. Versions are compared as strings of
 * digits, so no number is too long.
 */
#include "app/Updater.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <vector>

#include "app/AppEnvironment.h"
#include "platform/Base64.h"
#include "platform/Log.h"

namespace snoozle {
namespace {

// Splits at the dots and strips leading zeros, so that equal numbers become equal strings. An
// empty part becomes "0": "1.04." gives 1, 4, 0, and an empty text gives a single 0.
std::vector<std::string> parts(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (const char c : text) {
        if (c == '.') {
            out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    out.push_back(current);
    for (auto& part : out) {
        const auto first = part.find_first_not_of('0');
        part = first == std::string::npos ? "0" : part.substr(first);
    }
    return out;
}

bool numeric(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c != '.' && (c < '0' || c > '9')) return false;
    return true;
}

// -1, 0 or 1 for dotted numbers of any length.
int compareDotted(const std::string& a, const std::string& b) {
    auto pa = parts(a);
    auto pb = parts(b);
    const auto n = std::max(pa.size(), pb.size());
    // Padding makes 1.2 equal to 1.2.0.
    pa.resize(n, "0");
    pb.resize(n, "0");
    for (std::size_t i = 0; i < n; ++i) {
        // With leading zeros gone, more digits means a larger number, and equal lengths compare
        // correctly as text. For 1.10 against 1.9 the second parts are "10" and "9": two digits
        // beat one, so the result is 1.
        if (pa[i].size() != pb[i].size()) return pa[i].size() < pb[i].size() ? -1 : 1;
        if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
    }
    return 0;
}

// entry is read only for a newer version, where check() passes one; for a failed check it is null.
void present(Updater::Outcome outcome, const ReleaseFeed::Entry* entry, bool) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) return;
    auto* box = new QMessageBox();
    // show() returns at once and nothing keeps the pointer, so the box deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(QStringLiteral("Software Update"));
    const QString current = QString::fromStdString(AppEnvironment::info("CFBundleShortVersionString").value_or("0"));
    switch (outcome) {
        case Updater::Outcome::newer: {
            box->setIcon(QMessageBox::Information);
            box->setText(QStringLiteral("A new version of Snoozle is available!"));
            box->setInformativeText(QStringLiteral("Snoozle %1 is now available — you have %2.")
                                        .arg(QString::fromStdString(entry->version), current));
            if (!entry->notes.empty()) box->setDetailedText(QString::fromStdString(entry->notes));
            auto* open = box->addButton(QStringLiteral("Open Release Page"), QMessageBox::AcceptRole);
            box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
            // The click comes after check()'s callback has ended and its entry is gone, so the
            // handler holds its own copy of the link.
            const QUrl link(QString::fromStdString(entry->url), QUrl::StrictMode);
            QObject::connect(open, &QPushButton::clicked, [link] { QDesktopServices::openUrl(link); });
            break;
        }
        case Updater::Outcome::upToDate:
            box->setIcon(QMessageBox::Information);
            box->setText(QStringLiteral("You're up to date!"));
            box->setInformativeText(QStringLiteral("Snoozle %1 is currently the newest version available.").arg(current));
            break;
        case Updater::Outcome::failed:
            box->setIcon(QMessageBox::Warning);
            box->setText(QStringLiteral("Update Error!"));
            box->setInformativeText(
                QStringLiteral("An error occurred in retrieving update information. Please try again later."));
            break;
    }
    box->show();
}

}  // namespace

Updater::Updater(Config config, std::shared_ptr<HttpClient> http, Presenter presenter)
    : config_(std::move(config)), http_(std::move(http)), presenter_(std::move(presenter)) {
    if (!config_.publicKeyBase64.empty()) {
        auto key = platform::decodeBase64(config_.publicKeyBase64);
        // A key that does not decode to 32 bytes leaves publicKey_ empty, which keeps
        // canCheckForUpdates() false.
        if (key && key->size() == 32) publicKey_ = std::move(key);
    }
}

std::unique_ptr<Updater> Updater::standard() {
    Config config;
    config.feedURL = AppEnvironment::info("SnoozleUpdateFeedURL").value_or("");
    config.publicKeyBase64 = AppEnvironment::info("SnoozleUpdateFeedPublicKey").value_or("");
    config.version = AppEnvironment::info("CFBundleShortVersionString").value_or("0");
    config.build = AppEnvironment::info("CFBundleVersion").value_or("0");
    return std::make_unique<Updater>(std::move(config), std::shared_ptr<HttpClient>(HttpClient::network()), present);
}

bool Updater::canCheckForUpdates() const {
    return started_ && !checking_ && publicKey_ && !config_.feedURL.empty() && acceptableEndpoint(config_.feedURL);
}

void Updater::check(bool userInitiated) {
    if (!canCheckForUpdates()) return;
    // Set before the request, so that a callback run inside get() still leaves it false.
    checking_ = true;
    ++requests_;
    http_->get(config_.feedURL, ReleaseFeed::maxBytes,
               [this, alive = std::weak_ptr<bool>(alive_), userInitiated](HttpClient::Response response) {
                   // alive_ dies with the updater, so this test must come before any use of this.
                   if (alive.expired()) return;
                   checking_ = false;
                   std::optional<ReleaseFeed::Entry> entry;
                   if (response.ok()) {
                       entry = ReleaseFeed::verify(response.body, *publicKey_);
                       if (!entry) platform::Log::effect().error("Release feed did not verify");
                   } else {
                       platform::Log::effect().error("Release feed could not be read");
                   }
                   const Outcome outcome = !entry ? Outcome::failed
                                           : isNewer(entry->version, entry->build, config_.version, config_.build)
                                               ? Outcome::newer
                                               : Outcome::upToDate;
                   // The entry lives in this callback, so the pointer handed to the presenter is
                   // valid only during its call.
                   if (!presenter_) return;
                   if (userInitiated || outcome == Outcome::newer)
                       presenter_(outcome, entry ? &*entry : nullptr, userInitiated);
               });
}

bool Updater::isNewer(const std::string& a, const std::string& aBuild, const std::string& b, const std::string& bBuild) {
    // Builds count only when the versions tie: 1.2 build 10 is newer than 1.2.0 build 9. A build
    // with characters other than digits and dots settles nothing, so the answer is no.
    if (const int order = compareDotted(a, b); order != 0) return order > 0;
    if (!numeric(aBuild) || !numeric(bBuild)) return false;
    return compareDotted(aBuild, bBuild) > 0;
}

}  // namespace snoozle
