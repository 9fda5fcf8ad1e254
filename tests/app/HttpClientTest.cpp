// The HTTP client against a loopback server that misbehaves.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/HttpClient.h"
#include "tests/app/LoopbackHttpServer.h"

namespace snoozle::test {
namespace {

// Window bits of 31 are 15 for the largest window plus 16 for a gzip wrapper instead of a zlib
// one. A single deflate call with Z_FINISH is enough because the output buffer is sized from
// deflateBound, so it cannot run out of room.
std::string gzipOf(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    // The cast only satisfies zlib's non-const input pointer; deflate does not write to its input.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Answers each request with a script: the bytes to send, then what happens to the connection.
class ScriptedServer {
public:
    // What follows the reply: an orderly close, a TCP reset, or an open connection that keeps
    // sending single bytes.
    enum class End { close, reset, trickle };
    std::string reply;
    End end = End::close;
    // Grows over the life of the server and is not cleared between connections, so each server
    // object here handles one request.
    std::string lastRequest;

    ScriptedServer() {
        // Port 0 lets the system pick a free port, which url() then reads back.
        server_.listen(QHostAddress::LocalHost, 0);
        // One signal can stand for several waiting connections, so the queue is drained each time.
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (auto* socket = server_.nextPendingConnection()) serve(socket);
        });
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/feed"; }

private:
    void serve(QTcpSocket* socket) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The request may arrive in pieces. Nothing is answered until the blank line that ends the
        // headers has been seen.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            lastRequest += socket->readAll().toStdString();
            if (lastRequest.find("\r\n\r\n") == std::string::npos) return;
            switch (end) {
                case End::close:
                    socket->write(reply.data(), static_cast<qint64>(reply.size()));
                    // Qt sends what is still in the write buffer before it closes, so the whole
                    // reply goes out first.
                    socket->disconnectFromHost();
                    break;
                case End::reset: {
                    socket->write(reply.data(), static_cast<qint64>(reply.size()));
                    // abort() throws away Qt's unsent data, so the partial reply must be handed to
                    // the system first.
                    socket->flush();
                    // Lingering switched on with a timeout of zero makes the close send a reset
                    // instead of a normal end of stream.
                    const linger hard{1, 0};
                    ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                    socket->abort();
                    break;
                }
                case End::trickle: {
                    // The headers, then one byte of a long body every 50 ms, never idle long.
                    socket->write(reply.data(), static_cast<qint64>(reply.size()));
                    // Owned by the socket, so the bytes stop when the client drops the connection
                    // and the socket is deleted.
                    auto* timer = new QTimer(socket);
                    QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x", 1); });
                    timer->start(50);
                    break;
                }
            }
        });
    }
    QTcpServer server_;
};

// The length is only announced, not checked against what follows, so a case can promise 100 bytes
// and send 10.
std::string head(const std::string& extra, std::size_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + extra + "Content-Length: " + std::to_string(length) +
           "\r\nConnection: close\r\n\r\n";
}

TEST(HttpClientTest, BrokenTransfersFailInsteadOfSucceeding) {
    // Even unpacked, 100,000 bytes are below that case's limit of 1 << 20 (1,048,576), so its
    // failure comes from the encoding and not from the size.
    const std::string zeros(100000, '\0');
    const std::string bomb = gzipOf(zeros);
    struct Case {
        const char* name;
        std::string reply;
        ScriptedServer::End end;
        std::size_t maxBytes;
        // Status 0 stands for a failed transfer, even though each of these servers sent a 200
        // status line.
        int status;
    };
    // The limit is inclusive: 64 bytes pass with a limit of 64, and 65 bytes fail even though the
    // transfer itself is complete.
    const Case cases[] = {
        {"whole body", head("", 5) + "hello", ScriptedServer::End::close, 100, 200},
        {"body cut short", head("", 100) + "only ten b", ScriptedServer::End::close, 1000, 0},
        {"reset mid-body", head("", 100) + "part", ScriptedServer::End::reset, 1000, 0},
        {"body at the limit", head("", 64) + std::string(64, 'a'), ScriptedServer::End::close, 64, 200},
        {"last chunk past the limit", head("", 65) + std::string(65, 'a'), ScriptedServer::End::close, 64, 0},
        {"compressed reply", head("Content-Encoding: gzip\r\n", bomb.size()) + bomb, ScriptedServer::End::close,
         1 << 20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        server.reply = c.reply;
        server.end = c.end;
        auto http = HttpClient::network();
        // Empty until the callback has run, which keeps "no answer yet" apart from an answer with
        // status 0.
        std::optional<HttpClient::Response> response;
        http->get(server.url(), c.maxBytes, [&](HttpClient::Response r) { response = std::move(r); });
        ASSERT_TRUE(runUntil([&] { return response.has_value(); }));
        EXPECT_EQ(response->status, c.status);
        if (c.status == 0) {
            EXPECT_TRUE(response->body.empty());
        }
        EXPECT_EQ(http->pending(), 0);
        // The client asks for an unencoded body, so the gzip reply is one it did not request.
        EXPECT_NE(server.lastRequest.find("Accept-Encoding: identity"), std::string::npos);
    }
}

// A server that sends a byte every 50 ms is never idle, but the request still ends at its
// deadline, and the client takes the next request.
TEST(HttpClientTest, ATricklingServerFailsAtTheDeadline) {
    ScriptedServer server;
    server.reply = head("", 1000000);
    server.end = ScriptedServer::End::trickle;
    // The idle limit is longer than the 20 s this test waits, so only the 500 ms deadline can
    // produce the answer in time.
    auto http = HttpClient::network(/*deadlineMs=*/500, /*idleMs=*/30000);
    std::optional<HttpClient::Response> response;
    // 1 << 20 is above the announced 1,000,000 bytes, so the reply is not refused for its size.
    http->get(server.url(), 1 << 20, [&](HttpClient::Response r) { response = std::move(r); });
    // Well before the 1,000,000 bytes could have arrived (about 14 hours at this pace).
    ASSERT_TRUE(runUntil([&] { return response.has_value(); }, 20000));
    EXPECT_EQ(response->status, 0);
    EXPECT_EQ(http->pending(), 0);

    LoopbackHttpServer good;
    good.body = "ok";
    std::optional<HttpClient::Response> next;
    // The same client object is used again, to show that the timed-out request does not block the
    // next one.
    http->get(good.url("/feed"), 100, [&](HttpClient::Response r) { next = std::move(r); });
    ASSERT_TRUE(runUntil([&] { return next.has_value(); }));
    EXPECT_EQ(next->status, 200);
    EXPECT_EQ(next->body, "ok");
}

}  // namespace
}  // namespace snoozle::test
