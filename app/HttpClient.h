#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace snoozle {

// The few HTTP requests of the crash reporter and the update check. Requests follow no redirects
// and use no proxy and no cache, and ask for the body as it is (a compressed reply fails). A
// transfer that ends with a network error, a reset or a body shorter than its Content-Length
// fails; so does one that goes on past its overall deadline or stays silent past the idle time.
// Completions run on the thread that made the request (its Qt event loop must run).
class HttpClient {
public:
    struct Response {
        int status = 0;     // 0 when no response arrived
        std::string body;   // at most the requested limit
        bool ok() const { return status >= 200 && status < 300; }
    };
    using Headers = std::map<std::string, std::string>;
    using Completion = std::function<void(Response)>;

    virtual ~HttpClient() = default;

    // GET `url`; a body longer than `maxBytes` fails the request (status 0).
    static constexpr int defaultDeadlineMs = 60000;
    static constexpr int defaultIdleMs = 30000;

    virtual void get(const std::string& url, std::size_t maxBytes, Completion done) = 0;
    // POST `body` with the given headers to `url`.
    virtual void post(const std::string& url, const Headers& headers, const std::string& body, Completion done) = 0;
    // Requests still waiting for their completion.
    virtual int pending() const = 0;

    // The QtNetwork client, living on the calling thread.
    static std::unique_ptr<HttpClient> network(int deadlineMs = defaultDeadlineMs, int idleMs = defaultIdleMs);
};

// Whether `url` may carry our requests: https, or plain http to a loopback host.
bool acceptableEndpoint(const std::string& url);

}  // namespace snoozle
