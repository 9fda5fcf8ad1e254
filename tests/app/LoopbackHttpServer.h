/*
 * Gives tests an HTTP server inside their own process. Each accepted connection gathers its data
 * in a buffer until the headers and the announced body are complete; then the request is recorded
 * and a reply is built from the public fields. It runs on the test thread's event loop, so nothing
 * is accepted or answered until events are processed, which is what runUntil does while it waits.
 */
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace snoozle::test {

// A small HTTP/1.1 server on 127.0.0.1 that records each request and answers with a fixed
// status and body. One request per connection.
class LoopbackHttpServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
    };

    LoopbackHttpServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (auto* socket = server_.nextPendingConnection()) serve(socket);
        });
    }

    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }
    // The same address with a user part.
    std::string url(const std::string& user, const std::string& path) const {
        return "http://" + user + "@127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }

    // Read when a request is complete, so a test can change the answer between requests.
    int status = 200;
    std::string body = "{}";
    std::map<std::string, std::string> extraHeaders;
    std::vector<Request> requests;

private:
    void serve(QTcpSocket* socket) {
        // One buffer per connection, kept alive by the lambda for as long as the socket is
        // connected to it.
        auto buffer = std::make_shared<std::string>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            const QByteArray chunk = socket->readAll();
            buffer->append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
            const auto end = buffer->find("\r\n\r\n");
            if (end == std::string::npos) return;
            Request request;
            std::size_t length = 0;
            std::size_t lineStart = 0;
            bool first = true;
            while (lineStart < end) {
                // Always found within the headers: the last line ends at the first half of the
                // blank line, at `end`. lineStart then becomes end + 2 and the loop stops.
                auto lineEnd = buffer->find("\r\n", lineStart);
                const std::string line = buffer->substr(lineStart, lineEnd - lineStart);
                lineStart = lineEnd + 2;
                if (first) {
                    const auto space = line.find(' ');
                    request.method = line.substr(0, space);
                    // For "GET /feed HTTP/1.1" the spaces are at 3 and 9, so the path is 9 - 3 - 1
                    // = 5 characters from position 4.
                    request.path = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
                    first = false;
                    continue;
                }
                const auto colon = line.find(':');
                if (colon == std::string::npos) continue;
                std::string name = line.substr(0, colon);
                // tolower is undefined for negative values, hence the cast to unsigned char first.
                for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                request.headers[name] = value;
                if (name == "content-length") length = std::stoul(value);
            }
            // The 4 is the blank-line marker. If part of the body is still to come, the next chunk
            // parses the headers again from the start. Without a Content-Length the body counts as
            // empty.
            if (buffer->size() < end + 4 + length) return;
            request.body = buffer->substr(end + 4, length);
            buffer->clear();
            // Recorded before the reply is sent, so a client that has its answer finds the request
            // in the list.
            requests.push_back(request);
            std::string reply = "HTTP/1.1 " + std::to_string(status) + " Reply\r\nContent-Type: application/json\r\n";
            for (const auto& [name, value] : extraHeaders) reply += name + ": " + value + "\r\n";
            reply += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            socket->write(reply.data(), static_cast<qint64>(reply.size()));
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer server_;
};

// Runs the event loop until `done` holds; the bound only keeps a broken test from hanging.
inline bool runUntil(const std::function<bool()>& done, int boundMs = 30000) {
    QDeadlineTimer deadline(boundMs);
    // The condition is tested before the deadline, so one that already holds succeeds whatever the
    // bound.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        // Server and client share this thread, so a blocking wait would stop both; each pass
        // handles events for up to about 10 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace snoozle::test
