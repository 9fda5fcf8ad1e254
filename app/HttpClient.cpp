/*
 * Sends GET and POST requests through one QNetworkAccessManager and reports each outcome as a
 * Response. Both kinds take their settings from request() and hand the reply to track(), where
 * chunks gather in a shared body and a shared flag marks a refused transfer. A refusal only sets
 * the flag and aborts; Qt then emits finished, and that one handler lowers the pending count,
 * judges the result and runs the completion. A failed transfer yields the default Response, with
 * status 0 and an empty body.
 */
#include "app/HttpClient.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace snoozle {
namespace {

class NetworkHttpClient final : public HttpClient {
public:
    NetworkHttpClient(int deadlineMs, int idleMs) : deadlineMs_(deadlineMs), idleMs_(idleMs) {
        manager_.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        manager_.setCache(nullptr);
    }

    void get(const std::string& url, std::size_t maxBytes, Completion done) override {
        track(manager_.get(request(url)), maxBytes, std::move(done));
    }

    void post(const std::string& url, const Headers& headers, const std::string& body, Completion done) override {
        auto r = request(url);
        for (const auto& [name, value] : headers) r.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
        // The reply to a post may hold at most 64 KiB (65536 bytes); a longer one fails like an
        // oversized GET.
        track(manager_.post(r, QByteArray::fromStdString(body)), 64 * 1024, std::move(done));
    }

    int pending() const override { return pending_; }

private:
    QNetworkRequest request(const std::string& url) const {
        QNetworkRequest r{QUrl(QString::fromStdString(url), QUrl::StrictMode)};
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // The idle limit: Qt aborts the transfer when no bytes move for this long. The timer in
        // track() bounds the total time instead.
        r.setTransferTimeout(idleMs_);
        // Set by us, so the reply is never decompressed on the fly: no decoding bombs.
        r.setRawHeader("Accept-Encoding", "identity");
        return r;
    }

    // Network-level failures, as opposed to HTTP statuses that Qt also reports as errors.
    static bool transferFailed(QNetworkReply::NetworkError error) {
        if (error == QNetworkReply::NoError) return false;
        const int code = static_cast<int>(error);
        // Qt numbers the errors it derives from HTTP statuses 201 to 299 and 401 to 499. A 404
        // arrives as ContentNotFoundError (203) and so still counts as a complete reply, while
        // ConnectionRefusedError (1) is a failed transfer.
        const bool statusError = (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
        return !statusError;
    }

    void track(QNetworkReply* reply, std::size_t maxBytes, Completion done) {
        ++pending_;
        auto body = std::make_shared<std::string>();
        auto refused = std::make_shared<bool>(false);
        // Reads even after a refusal, which empties the reply's buffer, but then drops the chunk.
        // The limit is inclusive: with maxBytes 100 and 90 bytes held, a chunk of 10 is kept and
        // one of 11 refuses the transfer.
        const auto take = [reply, body, refused, maxBytes] {
            const QByteArray chunk = reply->readAll();
            if (*refused) return;
            if (body->size() + static_cast<std::size_t>(chunk.size()) > maxBytes) {
                *refused = true;
                body->clear();
                // The flag has to be set by now, because abort() can run the finished handler
                // before it returns.
                reply->abort();
                return;
            }
            body->append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        };
        // Refuses an encoded body as soon as the headers arrive. An empty header passes, and so
        // does "identity" in upper or lower case.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refused] {
            const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
            if (!encoding.isEmpty() && encoding != "identity") {
                *refused = true;
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
        // The whole request, however slowly its bytes come.
        auto* deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, reply, [reply, refused] {
            *refused = true;
            reply->abort();
        });
        deadline->start(deadlineMs_);
        QObject::connect(reply, &QNetworkReply::finished, reply,
                         [this, reply, body, refused, take, deadline, done = std::move(done)] {
            deadline->stop();
            --pending_;
            // Collects bytes still in the reply's buffer, so that the length check below sees the
            // whole body.
            take();
            Response response;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
            // With a declared length of 500 and 480 bytes gathered the body is short; without a
            // Content-Length there is nothing to compare.
            const bool shortBody = declared.isValid() && declared.toULongLong() != body->size();
            if (!*refused && !transferFailed(reply->error()) && !shortBody && status.isValid()) {
                response.status = status.toInt();
                response.body = std::move(*body);
            }
            // Deleted later because this code runs inside the reply's own signal. The completion
            // comes last, when pending() no longer counts this request.
            reply->deleteLater();
            done(std::move(response));
        });
    }

    QNetworkAccessManager manager_;
    int deadlineMs_;
    int idleMs_;
    int pending_ = 0;
};

}  // namespace

std::unique_ptr<HttpClient> HttpClient::network(int deadlineMs, int idleMs) {
    return std::make_unique<NetworkHttpClient>(deadlineMs, idleMs);
}

bool acceptableEndpoint(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
    if (url.scheme() != QLatin1String("http")) return false;
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

}  // namespace snoozle
