/*
 * Keeps a WebSocket open to the server and passes the revisions it announces to a callback until
 * told to stop. observe is the outer loop: it gets fresh hints, runs one Connection and, after a
 * failure, pauses before the next. Inside a Connection, socket signals only fill an inbox or
 * record a failure and then quit the event loop; run wakes, decodes the messages and calls the
 * callback. So the callback runs on the thread that called observe, outside any socket signal.
 */
#include "catalog/CatalogSubscription.h"

#include <QEventLoop>
#include <QNetworkProxy>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "catalog/CatalogError.h"
#include "catalog/JsonReading.h"
#include "platform/JsonInteger.h"
#include "platform/Log.h"

namespace snoozle {
namespace {

using Failure = CatalogError::TransportFailure;

// An optional integer member: absent or null is none, anything but an integer fails.
std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    const auto value = platform::jsonInt64(*it);
    if (!value) throw CatalogError::decoding(std::string("\"") + key + "\" is not an integer");
    return value;
}

// The predicate is false throughout, so a stray wake-up does not end the pause; only the time or a
// stop request does.
void waitOnClock(std::chrono::seconds delay, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, stop, delay, [] { return false; });
}

// Errors not named here, such as an unknown host or a refused connection, fall to cannotConnect.
CatalogError socketError(const QWebSocket& socket, QAbstractSocket::SocketError error) {
    const std::string text = socket.errorString().toStdString();
    switch (error) {
    case QAbstractSocket::SocketTimeoutError: return CatalogError::transport(Failure::timedOut, text);
    case QAbstractSocket::RemoteHostClosedError: return CatalogError::transport(Failure::connectionReset, text);
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
    case QAbstractSocket::OperationError: return CatalogError::transport(Failure::connectionCancelled, text);
    default: return CatalogError::transport(Failure::cannotConnect, text);
    }
}

// One connection: open, the two messages, then messages until the server goes, a failure or `stop`.
// Returns normally only when `stop` was requested; the socket is closed with 1001 on every way out.
class Connection {
public:
    // Keeps a reference to the hints, so they must outlive the connection; observe declares them
    // before it.
    Connection(const CommerceTransport::Hints& hints, std::stop_token stop) : hints_(hints), stop_(std::move(stop)) {
        socket_.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        socket_.setSslConfiguration(hints.transport.sslConfiguration());
        // Qt refuses a frame above this by itself; messages are limited below, frame by frame.
        socket_.setMaxAllowedIncomingFrameSize(2 * CatalogSubscription::maxMessageBytes);
        socket_.setMaxAllowedIncomingMessageSize(2 * CatalogSubscription::maxMessageBytes);

        QObject::connect(&socket_, &QWebSocket::connected, &loop_, [this] { opened(); });
        QObject::connect(&socket_, &QWebSocket::disconnected, &loop_, [this] {
            fail(CatalogError::transport(Failure::connectionReset,
                                         "closed by the server (" + std::to_string(socket_.closeCode()) + ")"));
        });
        QObject::connect(&socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &loop_,
                         [this](QAbstractSocket::SocketError error) { fail(socketError(socket_, error)); });
        // Adds up the frames of one message, since a limit per frame would miss two frames of 0.6
        // times the limit each. The count starts again after the last frame.
        const auto frame = [this](qsizetype size, bool last) {
            messageBytes_ += static_cast<std::size_t>(size);
            if (messageBytes_ > CatalogSubscription::maxMessageBytes) {
                fail(CatalogError::badServerResponse("a message over 1 MiB"));
            }
            if (last) messageBytes_ = 0;
        };
        // Measured as UTF-8, because a QString's own size counts UTF-16 units and not bytes.
        QObject::connect(&socket_, &QWebSocket::textFrameReceived, &loop_,
                         [frame](const QString& text, bool last) { frame(text.toUtf8().size(), last); });
        QObject::connect(&socket_, &QWebSocket::binaryFrameReceived, &loop_,
                         [frame](const QByteArray& bytes, bool last) { frame(bytes.size(), last); });
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, &loop_,
                         [this](const QString& text) { received(text.toUtf8()); });
        QObject::connect(&socket_, &QWebSocket::binaryMessageReceived, &loop_,
                         [this](const QByteArray& bytes) { received(bytes); });
    }

    ~Connection() { close(); }

    void run(const CatalogSubscription::OnChange& onChange, int& reconnects) {
        // A stop may come from another thread and while the loop is not running, when a direct
        // quit would be lost. The queued call waits for the loop's own thread and ends the next
        // exec.
        std::stop_callback onStop(stop_, [this] {
            QMetaObject::invokeMethod(&loop_, [this] { loop_.quit(); }, Qt::QueuedConnection);
        });
        socket_.open(hints_.webSocket);
        while (!stop_.stop_requested()) {
            if (inbox_.empty() && !failure_) {
                loop_.exec(QEventLoop::ExcludeUserInputEvents);
                continue;
            }
            // Messages go before the failure, so revisions that arrived just before the connection
            // broke are still delivered.
            if (!inbox_.empty()) {
                const QByteArray message = std::move(inbox_.front());
                inbox_.pop_front();
                const auto frame = CatalogSubscription::decode(std::string_view(message.constData(), message.size()));
                if (frame.fatal) throw CatalogError::badServerResponse("the server sent FatalError");
                for (const std::int64_t revision : frame.revisions) {
                    // The callback may itself have asked for the stop, so this is tested before
                    // every revision.
                    if (stop_.stop_requested()) return;
                    // Reset only here: a server that accepts connections but announces no revision
                    // does not shorten the pauses.
                    reconnects = 0;
                    onChange(revision);
                }
                continue;
            }
            throw *failure_;
        }
    }

private:
    void opened() {
        if (!hints_.transport.acceptsPeer(socket_.sslConfiguration().peerCertificateChain())) {
            fail(CatalogError::transport(Failure::connectionCancelled, "the server's certificate is not pinned"));
            return;
        }
        const QString connect = QString::fromStdString(CatalogSubscription::connectMessage());
        const QString modify = QString::fromUtf8(CatalogSubscription::modifyQuerySet.data(),
                                                 static_cast<qsizetype>(CatalogSubscription::modifyQuerySet.size()));
        // sendTextMessage reports bytes, hence the UTF-8 lengths; a smaller number means the text
        // did not go out whole.
        if (socket_.sendTextMessage(connect) != connect.toUtf8().size() ||
            socket_.sendTextMessage(modify) != modify.toUtf8().size()) {
            fail(CatalogError::transport(Failure::connectionReset, "a message could not be sent"));
        }
    }

    void received(const QByteArray& message) {
        // After a failure nothing more is accepted, so a message over the limit is not decoded
        // although its last frame completes it.
        if (failure_) return;
        inbox_.push_back(message);
        loop_.quit();
    }

    void fail(CatalogError error) {
        // The first failure is kept: a socket error is often followed by a disconnect, which would
        // hide the cause.
        if (!failure_) failure_ = std::move(error);
        loop_.quit();
    }

    // Closes with "going away" and waits a moment for the server's answer.
    void close() {
        const auto state = socket_.state();
        if (state == QAbstractSocket::UnconnectedState) return;
        // Only a connected socket can exchange close frames; one still connecting or already
        // closing is dropped.
        if (state != QAbstractSocket::ConnectedState) {
            socket_.abort();
            return;
        }
        // From here a disconnect is expected and must not reach fail().
        QObject::disconnect(&socket_, nullptr, &loop_, nullptr);
        QEventLoop closing;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &closing, &QEventLoop::quit);
        QObject::connect(&socket_, &QWebSocket::disconnected, &closing, &QEventLoop::quit);
        socket_.close(QWebSocketProtocol::CloseCodeGoingAway);
        limit.start(1000);
        // close() may already have finished the job; waiting then would use up the whole second,
        // as the signal has passed.
        if (socket_.state() != QAbstractSocket::UnconnectedState) closing.exec(QEventLoop::ExcludeUserInputEvents);
        if (socket_.state() != QAbstractSocket::UnconnectedState) socket_.abort();
    }

    const CommerceTransport::Hints& hints_;
    std::stop_token stop_;
    QEventLoop loop_;
    QWebSocket socket_;
    std::deque<QByteArray> inbox_;
    std::optional<CatalogError> failure_;
    std::size_t messageBytes_ = 0;
};

}  // namespace

// Only a QueryUpdated for query 0 with an integer value yields a revision: value 7 gives {7},
// while query 1 or a null value gives nothing. A wrongly typed queryId or value throws even in a
// change that would be passed over.
CatalogSubscription::Frame CatalogSubscription::decode(std::string_view message) {
    const nlohmann::json object = json_reading::parseObject(message);
    Frame frame;
    const std::string type = json_reading::stringMember(object, "type");
    std::vector<std::int64_t> revisions;
    const auto modifications = object.find("modifications");
    if (modifications != object.end() && !modifications->is_null()) {
        if (!modifications->is_array()) throw CatalogError::decoding("\"modifications\" is not an array");
        for (const auto& change : *modifications) {
            if (!change.is_object()) throw CatalogError::decoding("a modification is not an object");
            const std::string changeType = json_reading::stringMember(change, "type");
            const auto queryId = optionalInteger(change, "queryId");
            const auto value = optionalInteger(change, "value");
            if (changeType == "QueryUpdated" && queryId == 0 && value) revisions.push_back(*value);
        }
    }
    // Revisions that come with a FatalError are dropped.
    if (type == "FatalError") {
        frame.fatal = true;
    } else {
        frame.revisions = std::move(revisions);
    }
    return frame;
}

// Makes a new session id on every call, so a reconnect tells the server nothing of the connection
// before it.
std::string CatalogSubscription::connectMessage() {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const nlohmann::json message = {
        {"type", "Connect"},
        {"sessionId", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString()},
        {"connectionCount", 0},
        {"lastCloseReason", nullptr},
        {"clientTs", static_cast<std::int64_t>(now.count())},
    };
    return message.dump();
}

// Returns only after a stop request. The hints and the callback run inside the try, so a
// std::exception from either also leads to a reconnect.
void CatalogSubscription::observe(const OnChange& onChange, std::stop_token stop, const Options& options) {
    const auto hints = options.hints ? options.hints : [] { return CommerceTransport::hints(); };
    const auto wait = options.wait ? options.wait : waitOnClock;
    const auto log = options.log ? options.log
                                 : [](const std::string& line) { platform::Log::catalog().debug(line); };
    int reconnects = 0;
    while (!stop.stop_requested()) {
        std::optional<std::string> failure;
        try {
            const CommerceTransport::Hints endpoint = hints();
            Connection connection(endpoint, stop);
            connection.run(onChange, reconnects);
        } catch (const CatalogError& error) {
            failure = error.description();
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (failure) {
            if (stop.stop_requested()) return;
            log("Revision subscription reconnecting: " + *failure);
        }
        // The pauses are 2, 4, 8, 16 and then 32 seconds, and start again at 2 after a revision
        // has arrived.
        reconnects = std::min(reconnects + 1, 5);
        wait(std::chrono::seconds(1 << reconnects), stop);
    }
}

}  // namespace snoozle
