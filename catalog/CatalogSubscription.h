#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/CommerceTransport.h"

namespace snoozle {

// The backend's push of the current catalog revision: one long-lived WebSocket to the client-API
// host (the pinned transport's hints), subscribed to the revision query, reconnecting with back-off.
struct CatalogSubscription {
    using OnChange = std::function<void(std::int64_t revision)>;

    struct Options {
        // The endpoint and its transport; throws CatalogError. Default: CommerceTransport::hints().
        std::function<CommerceTransport::Hints()> hints;
        // Waits `delay` or until `stop` is requested. Default: the monotonic clock.
        std::function<void(std::chrono::seconds delay, std::stop_token stop)> wait;
        // Receives each reconnect line. Default: the catalog log at debug level.
        std::function<void(const std::string& line)> log;
    };

    // One server message as the client reads it.
    struct Frame {
        bool fatal = false;                  // "FatalError"
        std::vector<std::int64_t> revisions;  // QueryUpdated values of query 0, in order
    };

    static constexpr std::size_t maxMessageBytes = std::size_t{1} << 20;
    static constexpr std::string_view modifyQuerySet =
        R"({"type":"ModifyQuerySet","baseVersion":0,"newVersion":1,"modifications":[{"type":"Add","queryId":0,)"
        R"("udfPath":"catalog:revision","args":[{"abi":1}]}]})";

    // Throws the decoding CatalogError for a message that is not such an object.
    static Frame decode(std::string_view message);
    // The Connect message of a new connection, with a new session id and the current time.
    static std::string connectMessage();

    // Runs until `stop` is requested and then returns; never throws. Calls `onChange` on the calling
    // thread, one revision at a time. The calling thread runs local Qt event loops.
    static void observe(const OnChange& onChange, std::stop_token stop, const Options& options = {});
};

}  // namespace snoozle
