#include "app/HttpClient.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace snoozle {
namespace {

class NetworkHttpClient final : public HttpClient {
public:
    NetworkHttpClient() {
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
        track(manager_.post(r, QByteArray::fromStdString(body)), 64 * 1024, std::move(done));
    }

    int pending() const override { return pending_; }

private:
    static QNetworkRequest request(const std::string& url) {
        QNetworkRequest r{QUrl(QString::fromStdString(url), QUrl::StrictMode)};
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        r.setTransferTimeout(30000);
        return r;
    }

    void track(QNetworkReply* reply, std::size_t maxBytes, Completion done) {
        ++pending_;
        auto body = std::make_shared<std::string>();
        auto tooLarge = std::make_shared<bool>(false);
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooLarge, maxBytes] {
            const QByteArray chunk = reply->readAll();
            if (body->size() + static_cast<std::size_t>(chunk.size()) > maxBytes) {
                *tooLarge = true;
                reply->abort();
                return;
            }
            body->append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, body, tooLarge, done = std::move(done)] {
            --pending_;
            Response response;
            if (!*tooLarge) {
                const QByteArray rest = reply->readAll();
                body->append(rest.constData(), static_cast<std::size_t>(rest.size()));
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                response.status = status.isValid() ? status.toInt() : 0;
                response.body = std::move(*body);
            }
            reply->deleteLater();
            done(std::move(response));
        });
    }

    QNetworkAccessManager manager_;
    int pending_ = 0;
};

}  // namespace

std::unique_ptr<HttpClient> HttpClient::network() { return std::make_unique<NetworkHttpClient>(); }

bool acceptableEndpoint(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
    if (url.scheme() != QLatin1String("http")) return false;
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

}  // namespace snoozle
