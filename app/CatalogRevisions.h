#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace snoozle {

// The pushed revisions of the effect catalog. An implementation keeps its subscription open
// (reconnecting by itself) until the returned task is cancelled or destroyed.
class CatalogRevisions {
public:
    class Task {
    public:
        virtual ~Task() = default;
        // Closes the subscription; the handler is not called after this returns.
        virtual void cancel() = 0;
        virtual bool cancelled() const = 0;
    };

    // Called once per pushed revision, from any thread.
    using Handler = std::function<void(std::int64_t revision)>;

    virtual ~CatalogRevisions() = default;
    virtual std::unique_ptr<Task> observe(Handler handler) = 0;

    // A source that never reports a revision.
    static std::shared_ptr<CatalogRevisions> none();
    // The backend's revision subscription over its WebSocket, on a thread of its own.
    static std::shared_ptr<CatalogRevisions> standard();
};

}  // namespace snoozle
