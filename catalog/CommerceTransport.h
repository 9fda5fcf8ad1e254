#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace snoozle {

// The one HTTPS client of the backend. It talks only to the host it was made for, over https on the
// default port and without credentials in the URL; it accepts a server only when the system's chain,
// date and host checks pass and a certificate above the leaf of the verified chain carries one of the
// pinned issuer keys; it follows no redirect and answers no authentication challenge.
//
// Copies share one immutable session; `data` may be called from any number of threads at once.
// Errors are CatalogError.
class CommerceTransport {
public:
    using Header = std::pair<QByteArray, QByteArray>;

    struct Request {
        QUrl url;
        QByteArray method = "GET";
        QList<Header> headers;
        QByteArray body;
        // Longest wait for any progress (connecting, sending, the answer's next bytes).
        std::chrono::milliseconds timeout{60000};
        // A stop request aborts the request (cancelled CatalogError).
        std::stop_token stop;
        // An answer body past this many bytes is aborted (corrupt-file CatalogError); negative: no cap.
        qint64 maxBodyBytes = -1;
    };

    struct Response {
        int status = 0;
        QList<Header> headers;  // as received
        QByteArray body;
        QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
    };

    // The WebSocket endpoint of the backend and the transport for its host.
    struct Hints;

    // Throws secure-connection-failed unless `site` is https with a host on the default port and every
    // certificate is DER X.509 with an RSA or EC key; an empty list throws the same.
    CommerceTransport(const QUrl& site, const std::vector<QByteArray>& issuerCertificates);

    // The transport for the configured backend site, built on first use from the resources
    // (configuration and "Included/Pins/<host>/*.cer"). Throws the error that prevented building it,
    // the same one for the rest of the run.
    static const CommerceTransport& shared();
    // The client-API transport and WebSocket URL, built once like `shared`.
    static const Hints& hints();
    // Which configuration file `shared` and `hints` read; the application sets it before first use.
    static void setProduction(bool production);

    // Sends `request` and waits for the whole answer, blocking the calling thread (a worker thread: it
    // runs a local event loop); any HTTP status is returned. Throws bad-URL for
    // a request this transport may not send (before anything is sent), and transport errors.
    Response data(const Request& request) const;

    // The host this transport talks to.
    const QString& host() const;

    // For a client of another protocol on this transport's host (the WebSocket): the TLS settings to
    // connect with, and the pin check to run on the peer chain a connection presents.
    QSslConfiguration sslConfiguration() const;
    bool acceptsPeer(const QList<QSslCertificate>& presentedChain) const;

    // Tests only: authorities trusted besides the system's by transports made afterwards.
    static void setTrustedRootsForTesting(const QList<QSslCertificate>& roots);

    struct Session;

private:
    static std::vector<QByteArray> issuerCertificates(const QString& host);

    std::shared_ptr<const Session> session_;
};

struct CommerceTransport::Hints {
    CommerceTransport transport;
    QUrl webSocket;
};

}  // namespace snoozle
