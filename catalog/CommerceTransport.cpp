/*
 * Sends blocking HTTPS requests to one host and accepts an answer only over a certificate chain
 * that verifies and contains a pinned issuer key. A transport turns its site and pinned
 * certificates into a shared session; data() pairs that session with a network manager of the
 * calling thread, runs a local Qt event loop until the reply ends, and converts the outcome into a
 * Response or a CatalogError. The two process-wide transports are built once, on first use, from
 * the configured site, so the production switch and the test roots must be set before that.
 */
#include "catalog/CommerceTransport.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <QAuthenticator>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <variant>

#include "catalog/CatalogError.h"
#include "catalog/CommerceConfig.h"
#include "platform/Paths.h"

#ifndef SNOOZLE_HTTP_ACTIONS_SUFFIX
// The host ending that hints() looks for; its last label is replaced by the one defined below.
#define SNOOZLE_HTTP_ACTIONS_SUFFIX ".actions.test"
#endif
#ifndef SNOOZLE_CLIENT_API_TLD
#define SNOOZLE_CLIENT_API_TLD "sync"
#endif

namespace snoozle {
namespace {

using Failure = CatalogError::TransportFailure;

// Read when shared() or hints() builds its value; a later change does not reach a value already
// built.
std::atomic<bool> productionConfiguration{false};

// Guards testingRoots(), which is replaced by tests and copied by the transport constructor,
// possibly on different threads.
std::mutex& testingRootsLock() {
    static std::mutex lock;
    return lock;
}

QList<QSslCertificate>& testingRoots() {
    static QList<QSslCertificate> roots;
    return roots;
}

struct X509Deleter {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

// Returns null for anything but exactly one DER certificate. d2i_X509 advances the cursor past
// what it read, so a cursor short of the end means there is more data.
X509Ptr parseDer(const QByteArray& der) {
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    const unsigned char* cursor = data;
    X509Ptr cert(d2i_X509(nullptr, &cursor, der.size()));
    if (cert && cursor != data + der.size()) cert.reset();  // trailing bytes: not one certificate
    return cert;
}

// A public key in its compared form: PKCS #1 RSAPublicKey DER for RSA, the uncompressed point
// 0x04 || X || Y for EC. None for other keys.
std::optional<QByteArray> keyForm(X509* cert) {
    EVP_PKEY* key = X509_get0_pubkey(cert);
    if (!key) return std::nullopt;
    switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA: {
        unsigned char* out = nullptr;
        // With a null output pointer OpenSSL allocates the buffer itself, which is why it is
        // copied and then freed here.
        const int length = i2d_PublicKey(key, &out);
        if (length <= 0) return std::nullopt;
        QByteArray bytes(reinterpret_cast<const char*>(out), length);
        OPENSSL_free(out);
        return bytes;
    }
    case EVP_PKEY_EC: {
        BIGNUM* x = nullptr;
        BIGNUM* y = nullptr;
        std::optional<QByteArray> result;
        // Bytes per coordinate, rounded up: a 256-bit key gives 32 and a form of 65 bytes, a
        // 521-bit key gives 66 and 133.
        const int size = (EVP_PKEY_get_bits(key) + 7) / 8;
        if (size > 0 && EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_X, &x) == 1 &&
            EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_Y, &y) == 1) {
            QByteArray bytes(1 + 2 * size, '\0');
            bytes[0] = 0x04;
            auto* out = reinterpret_cast<unsigned char*>(bytes.data());
            // The padded export keeps leading zeros. Without it a coordinate that happens to start
            // with a zero byte would come out shorter, and the same key would not compare equal.
            if (BN_bn2binpad(x, out + 1, size) == size && BN_bn2binpad(y, out + 1 + size, size) == size) {
                result = std::move(bytes);
            }
        }
        // Reached on success and failure alike; BN_free accepts the null left by a parameter that
        // was not read.
        BN_free(x);
        BN_free(y);
        return result;
    }
    default:
        return std::nullopt;
    }
}

// Qt reports -1 for a URL that names no port, which for https means 443.
bool validPort(const QUrl& url) { return url.port() == -1 || url.port() == 443; }

QUrl configuredSite() {
    return CommerceConfig::read(platform::applicationResources(), productionConfiguration.load()).site;
}

}  // namespace

// What the requests of one transport share. It is filled in by the constructor and only read
// afterwards, so threads can use it together; the per-thread managers refer to it weakly.
struct CommerceTransport::Session {
    QString host;
    // Keys are compared, not whole certificates, so an issuer certificate renewed with the same
    // key still matches.
    std::set<QByteArray> issuerKeys;
    QSslConfiguration ssl;
    X509_STORE* anchors = nullptr;  // the same authorities as `ssl`, for rebuilding verified chains

    ~Session() { X509_STORE_free(anchors); }

    // The chain the server presented, verified again from the anchors; a certificate above the leaf
    // must carry a pinned key.
    bool accepts(const QList<QSslCertificate>& presented) const {
        if (presented.isEmpty()) return false;
        X509Ptr leaf = parseDer(presented.first().toDer());
        if (!leaf) return false;
        STACK_OF(X509)* untrusted = sk_X509_new_null();
        // Owns the certificates that `untrusted` merely points to. sk_X509_free releases the stack
        // but not its elements, so they must live here until verification is over.
        std::vector<X509Ptr> held;
        for (qsizetype i = 1; i < presented.size(); ++i) {
            // A certificate that does not parse is left out; the chain may still verify without
            // it.
            if (X509Ptr cert = parseDer(presented[i].toDer())) {
                sk_X509_push(untrusted, cert.get());
                held.push_back(std::move(cert));
            }
        }
        bool matched = false;
        X509_STORE_CTX* context = X509_STORE_CTX_new();
        const QByteArray name = host.toUtf8();
        if (context && X509_STORE_CTX_init(context, anchors, leaf.get(), untrusted) == 1) {
            X509_STORE_CTX_set_purpose(context, X509_PURPOSE_SSL_SERVER);
            X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context);
            // Ties the leaf to the session's host, so a valid chain issued for another name fails
            // verification.
            X509_VERIFY_PARAM_set1_host(param, name.constData(), static_cast<size_t>(name.size()));
            if (X509_verify_cert(context) == 1) {
                STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(context);
                // Walks the chain OpenSSL built, not the list the server sent, so an unrelated
                // certificate added to that list cannot supply the match. With leaf, intermediate
                // and root, indexes 1 and 2 are compared; index 0, the leaf, does not count.
                for (int i = 1; i < sk_X509_num(chain) && !matched; ++i) {
                    const auto key = keyForm(sk_X509_value(chain, i));
                    matched = key && issuerKeys.count(*key) > 0;
                }
            }
        }
        X509_STORE_CTX_free(context);
        sk_X509_free(untrusted);
        return matched;
    }
};

namespace {

// One manager per thread and session: a manager lives on the thread that made it.
class ThreadManagers {
public:
    ~ThreadManagers() {
        // Without an application object the managers cannot be torn down safely; the process is ending.
        if (!QCoreApplication::instance()) return;
        for (auto& entry : entries_) delete entry.second;
    }

    // Finds this thread's manager for the session or makes one, which lets later requests reuse
    // its open connections. Managers of expired sessions met on the way are deleted. Expiry is
    // tested first, so a dead entry is not compared with the session.
    QNetworkAccessManager& forSession(const std::shared_ptr<const CommerceTransport::Session>& session) {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->first.expired()) {
                delete it->second;
                it = entries_.erase(it);
            } else if (it->first.lock() == session) {
                return *it->second;
            } else {
                ++it;
            }
        }
        auto* manager = new QNetworkAccessManager;
        manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        // A redirect comes back as a plain 3xx answer, which keeps the request on the host that
        // data() checked.
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        manager->setCache(nullptr);
        manager->setStrictTransportSecurityEnabled(false);
        // Challenges get no credentials; the reply is marked so that it fails as a cancelled connection.
        QObject::connect(manager, &QNetworkAccessManager::authenticationRequired, manager,
                         [](QNetworkReply* reply, QAuthenticator*) { reply->setProperty("challenged", true); });
        QObject::connect(manager, &QNetworkAccessManager::proxyAuthenticationRequired, manager,
                         [](const QNetworkProxy&, QAuthenticator*) {});
        // Stored as a weak pointer, so the cache does not keep a session alive after its
        // transports are gone.
        entries_.emplace_back(session, manager);
        return *manager;
    }

private:
    std::vector<std::pair<std::weak_ptr<const CommerceTransport::Session>, QNetworkAccessManager*>> entries_;
};

// Errors that still came with an HTTP answer, which the caller judges by its status (a 401 without
// a challenge included).
bool answeredWithStatus(QNetworkReply::NetworkError error) {
    // Qt reports HTTP 400 as ProtocolInvalidOperationError, outside the two ranges below, which
    // cover the other 4xx and the 5xx answers.
    if (error == QNetworkReply::NoError || error == QNetworkReply::ProtocolInvalidOperationError) return true;
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// Sorts Qt's errors into the four transport failures. Anything not listed counts as a reset
// connection.
CatalogError transportError(QNetworkReply::NetworkError error, const QString& text) {
    const std::string detail = text.toStdString();
    switch (error) {
    case QNetworkReply::TimeoutError:
        return CatalogError::transport(Failure::timedOut, detail);
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return CatalogError::transport(Failure::cannotConnect, detail);
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return CatalogError::transport(Failure::connectionCancelled, detail);
    default:
        return CatalogError::transport(Failure::connectionReset, detail);
    }
}

}  // namespace

// Returns the first header of that name, ignoring case, or an empty value when there is none.
QByteArray CommerceTransport::Response::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

// Builds the session completely before storing it, so a throw on the way leaves no half-made
// transport. The trusted authorities go into both the Qt configuration and the OpenSSL store,
// because the handshake uses the first and accepts() the second.
CommerceTransport::CommerceTransport(const QUrl& site, const std::vector<QByteArray>& issuerCertificates) {
    if (!site.isValid() || site.scheme() != QLatin1String("https") || site.host().isEmpty() || !validPort(site)) {
        throw CatalogError::secureConnectionFailed("the site must be https on the default port");
    }
    if (issuerCertificates.empty()) throw CatalogError::secureConnectionFailed("no pinned issuer certificates");
    auto session = std::make_shared<Session>();
    for (const QByteArray& der : issuerCertificates) {
        X509Ptr cert = parseDer(der);
        const auto key = cert ? keyForm(cert.get()) : std::nullopt;
        // One unusable pin fails the whole transport, so a damaged file shows up at once and does
        // not silently shorten the list of pins.
        if (!key) throw CatalogError::secureConnectionFailed("a pinned certificate has no usable key");
        session->issuerKeys.insert(*key);
    }
    session->host = site.host();

    QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
    {
        std::lock_guard lock(testingRootsLock());
        // Copied at this moment: roots set later affect only transports built after that.
        authorities += testingRoots();
    }
    session->anchors = X509_STORE_new();
    if (!session->anchors) throw CatalogError::secureConnectionFailed("no certificate store");
    for (const QSslCertificate& authority : authorities) {
        // The store takes its own reference, so the local certificate may be released. System
        // authorities that do not parse are skipped.
        if (X509Ptr cert = parseDer(authority.toDer())) X509_STORE_add_cert(session->anchors, cert.get());
    }
    session->ssl = QSslConfiguration::defaultConfiguration();
    session->ssl.setCaCertificates(authorities);
    session->ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    session->ssl.setProtocol(QSsl::SecureProtocols);
    session_ = std::move(session);
}

const QString& CommerceTransport::host() const { return session_->host; }

QSslConfiguration CommerceTransport::sslConfiguration() const { return session_->ssl; }

bool CommerceTransport::acceptsPeer(const QList<QSslCertificate>& presentedChain) const {
    return session_->accepts(presentedChain);
}

void CommerceTransport::setTrustedRootsForTesting(const QList<QSslCertificate>& roots) {
    std::lock_guard lock(testingRootsLock());
    testingRoots() = roots;
}

void CommerceTransport::setProduction(bool production) { productionConfiguration = production; }

// Reads the ".cer" files of the host's folder. A missing folder or an unreadable file throws, but
// a folder without such files gives an empty list, which the constructor then refuses. Their order
// does not matter, as the keys end up in a set.
std::vector<QByteArray> CommerceTransport::issuerCertificates(const QString& host) {
    const std::filesystem::path folder =
        platform::applicationResources() / "Included" / "Pins" / host.toStdString();
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder, ec);
    if (ec) throw CatalogError::fileSystem(folder.string() + ": " + ec.message());
    std::vector<QByteArray> certificates;
    for (const auto& entry : entries) {
        if (entry.path().extension() != ".cer") continue;
        QFile file(QString::fromStdString(entry.path().string()));
        if (!file.open(QIODevice::ReadOnly)) {
            throw CatalogError::fileSystem(entry.path().string() + ": " + file.errorString().toStdString());
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            throw CatalogError::fileSystem(entry.path().string() + ": " + file.errorString().toStdString());
        }
        certificates.push_back(bytes);
    }
    return certificates;
}

const CommerceTransport& CommerceTransport::shared() {
    // Holds the transport or the error of the one attempt to build it. An exception leaving the
    // initialiser would make C++ run it again on the next call; storing the CatalogError makes
    // later calls throw the same one without reading the files again.
    static const std::variant<CommerceTransport, CatalogError> value =
        []() -> std::variant<CommerceTransport, CatalogError> {
        try {
            const QUrl site = configuredSite();
            if (site.host().isEmpty()) throw CatalogError::badURL(site.toString(QUrl::RemoveUserInfo).toStdString());
            return CommerceTransport(site, issuerCertificates(site.host()));
        } catch (const CatalogError& error) {
            return error;
        }
    }();
    if (const auto* error = std::get_if<CatalogError>(&value)) throw *error;
    return std::get<CommerceTransport>(value);
}

const CommerceTransport::Hints& CommerceTransport::hints() {
    static const std::variant<Hints, CatalogError> value = []() -> std::variant<Hints, CatalogError> {
        try {
            const QUrl site = configuredSite();
            const QString siteHost = site.host();
            if (siteHost.isEmpty()) throw CatalogError::badURL(site.toString(QUrl::RemoveUserInfo).toStdString());
            QString clientHost = siteHost;
            if (siteHost.endsWith(QLatin1String(SNOOZLE_HTTP_ACTIONS_SUFFIX))) {
                // With the default macros "name.actions.test" is cut at its last dot and becomes
                // "name.actions.sync". A host without the suffix is used as it is.
                clientHost = siteHost.left(siteHost.lastIndexOf(QLatin1Char('.'))) + QLatin1Char('.') +
                             QLatin1String(SNOOZLE_CLIENT_API_TLD);
            }
            const QUrl https(QStringLiteral("https://") + clientHost, QUrl::StrictMode);
            if (!https.isValid() || https.host().isEmpty()) throw CatalogError::badURL(https.toString().toStdString());
            const QUrl wss(QStringLiteral("wss://") + clientHost + QStringLiteral("/api/1.51.1/sync"), QUrl::StrictMode);
            if (!wss.isValid() || wss.host().isEmpty()) throw CatalogError::badURL(wss.toString().toStdString());
            // The transport is bound to the client host, but its pins come from the folder named
            // after the site's host.
            return Hints{CommerceTransport(https, issuerCertificates(siteHost)), wss};
        } catch (const CatalogError& error) {
            return error;
        }
    }();
    if (const auto* error = std::get_if<CatalogError>(&value)) throw *error;
    return std::get<Hints>(value);
}

// Blocks the calling thread, while other Qt events of that thread can still run in the local loop.
// An answer with an HTTP error status is returned, not thrown; exceptions stand for refused URLs,
// cancellation, oversized bodies and transport failures.
CommerceTransport::Response CommerceTransport::data(const Request& request) const {
    const QUrl& url = request.url;
    // The pins and the name check belong to the session's host, so a URL for another host is
    // refused before any traffic. User information is refused too and is kept out of the error
    // text.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host() != session_->host ||
        !validPort(url) || !url.userName().isEmpty() || !url.password().isEmpty()) {
        throw CatalogError::badURL(url.toString(QUrl::RemoveUserInfo).toStdString());
    }

    if (request.stop.stop_requested()) throw CatalogError::cancelled();

    // A network manager may be used only on its own thread, hence one set per thread; it goes away
    // when the thread ends.
    thread_local ThreadManagers managers;
    QNetworkAccessManager& manager = managers.forSession(session_);

    QNetworkRequest outgoing(url);
    outgoing.setSslConfiguration(session_->ssl);
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    outgoing.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    outgoing.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    outgoing.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    for (const auto& [name, value] : request.headers) outgoing.setRawHeader(name, value);

    QNetworkReply* reply = manager.sendCustomRequest(outgoing, request.method, request.body);
    bool refused = false;
    bool timedOut = false;
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    QObject::connect(&idle, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    // Restarts the timer whenever data moves in either direction, so the timeout limits silence
    // and not the total duration of a long download.
    const auto progress = [&] {
        if (!reply->isFinished()) idle.start(static_cast<int>(request.timeout.count()));
    };
    QObject::connect(reply, &QNetworkReply::downloadProgress, &idle, progress);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &idle, progress);
    // Once per connection; the check is repeated below for answers on a reused connection.
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [&] {
        // No request data has been sent when this signal arrives, so aborting here keeps the
        // request from a server without a pinned key.
        if (!session_->accepts(reply->sslConfiguration().peerCertificateChain())) {
            refused = true;
            reply->abort();
        }
    });
    bool tooLong = false;
    bool stopped = false;
    // A negative limit means none. A body of exactly the limit passes; the first byte beyond it
    // aborts the transfer instead of letting it fill memory.
    if (request.maxBodyBytes >= 0) {
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64) {
            if (received > request.maxBodyBytes && !tooLong) {
                tooLong = true;
                reply->abort();
            }
        });
    }
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    if (request.stop.stop_possible()) {
        // The callback runs on whichever thread requests the stop, or right here if that has
        // already happened. The abort is therefore queued to the reply's own thread and carried
        // out by the loop below.
        onStop.emplace(request.stop, std::function<void()>([reply, &stopped] {
                           QMetaObject::invokeMethod(reply, [reply, &stopped] {
                               stopped = true;
                               reply->abort();
                           }, Qt::QueuedConnection);
                       }));
    }
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    progress();
    // If the reply has already finished, its signal will not come again and the loop would not
    // quit.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    idle.stop();
    // Must come before the reply is deleted: it unregisters the callback and waits for one still
    // running on another thread, so the callback cannot touch a dead reply.
    onStop.reset();

    std::unique_ptr<QNetworkReply> owned(reply);
    // The flags are read before the network error, because each abort() above looks like the same
    // cancelled operation to Qt. A stop whose queued abort came too late still counts as
    // cancelled.
    if (stopped || request.stop.stop_requested()) throw CatalogError::cancelled();
    if (tooLong) throw CatalogError::corruptFile();
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    if (refused) throw CatalogError::transport(Failure::connectionCancelled, "the server's certificate is not pinned");
    if (timedOut) throw CatalogError::transport(Failure::timedOut);
    // Tested before the status, since a challenged 401 would otherwise pass as an ordinary answer.
    if (reply->property("challenged").toBool()) {
        throw CatalogError::transport(Failure::connectionCancelled, "authentication challenge");
    }
    // Status 0 means that no HTTP answer arrived, whatever the error code says.
    if (status == 0 || !answeredWithStatus(error)) throw transportError(error, reply->errorString());
    // Comes before the body is read, so content from a connection that fails the pin check does
    // not reach the caller.
    if (!session_->accepts(reply->sslConfiguration().peerCertificateChain())) {
        throw CatalogError::transport(Failure::connectionCancelled, "the server's certificate is not pinned");
    }

    Response response;
    response.status = status;
    for (const auto& pair : reply->rawHeaderPairs()) response.headers.append({pair.first, pair.second});
    response.body = reply->readAll();
    return response;
}

}  // namespace snoozle
