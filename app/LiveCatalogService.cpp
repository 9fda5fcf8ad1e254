/*
 * Puts the catalog, pack and engine operations behind the service interface. Fetching and pack
 * calls go to LiveCatalog and CollectionPack with their root folders filled in. Building an engine
 * gets the system's GPU device on the calling thread, then constructs the engine on a helper
 * thread of lower priority while the caller waits. Writing the active envelope to disk and
 * replacing the snapshot in use are separate calls.
 */
#include "app/LiveCatalogService.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>

#include "app/FoldPreviewRenderer.h"
#include "catalog/CollectionPack.h"
#include "catalog/LiveCatalog.h"
#include "effects/CatalogRenderers.h"
#include "gpu/Device.h"
#include "platform/Paths.h"
#include "platform/ThreadSignalStack.h"
#include "render/EffectEngine.h"
#include "render/RendererError.h"

namespace snoozle {

void runAtLowPriority(const std::function<void()>& work) {
    std::exception_ptr failure;
    std::thread thread([&] {
        platform::ensureThreadSignalStack();  // for the crash handler
        // On Linux the niceness is per thread; a failure only leaves the thread as it was.
        const pid_t self = gettid();
        // A niceness of -1 is a valid result of getpriority, so only errno, cleared first, tells
        // it from an error. The maximum never raises the priority: niceness 0 becomes 10, and 15
        // stays 15.
        errno = 0;
        const int current = getpriority(PRIO_PROCESS, id_t(self));
        if (errno == 0) setpriority(PRIO_PROCESS, id_t(self), std::max(current, kLowPriorityNice));
        try {
            work();
        } catch (...) {
            // Carried over to the caller after the join; an exception leaving the thread's
            // function would end the process.
            failure = std::current_exception();
        }
    });
    thread.join();
    if (failure) std::rethrow_exception(failure);
}

std::optional<CatalogService::Prepared> LiveCatalogService::fetch(std::int64_t after, std::stop_token stop) {
    auto fetched = LiveCatalog::fetch(after, LiveCatalog::root(), platform::applicationResources(), stop);
    if (!fetched) return std::nullopt;
    return Prepared{std::move(fetched->snapshot), std::move(fetched->envelope)};
}

void LiveCatalogService::installPack(std::optional<std::string> version, std::optional<CatalogSnapshot> snapshot,
                                     std::stop_token stop) {
    CollectionPack::install(CollectionPack::root(), version, snapshot, [](double) {}, stop);
}

std::optional<std::filesystem::path> LiveCatalogService::installedPack(std::optional<std::string> version) {
    return CollectionPack::installed(CollectionPack::root(), version);
}

std::shared_ptr<CatalogEngine> LiveCatalogService::buildEngine(std::optional<std::filesystem::path> pack,
                                                               std::optional<CatalogSnapshot> snapshot) {
    auto device = gpu::Device::systemDefault();
    if (!device) throw RendererError::unavailable();
    std::shared_ptr<EffectEngine> engine;
    // Capturing locals by reference works because the thread is joined before this call returns.
    runAtLowPriority([&] {
        engine = std::make_shared<EffectEngine>(device, std::move(pack), nullptr, std::move(snapshot),
                                                effects::catalogRenderers());
    });
    return std::make_shared<EffectCatalogEngine>(std::move(engine));
}

void LiveCatalogService::writeActive(const std::string& envelope) {
    const std::filesystem::path file = LiveCatalog::root() / "active.json";
    std::error_code ec;
    // An error here is not raised: if the folder is absent, the write below fails and throws.
    std::filesystem::create_directories(file.parent_path(), ec);
    // Cleared so that a failed write never reports a stale reason; if errno is still 0 afterwards,
    // the message says "not written".
    errno = 0;
    if (!platform::writeFileAtomically(file, envelope)) {
        const int reason = errno;
        throw std::runtime_error(file.string() + ": " + (reason ? std::strerror(reason) : "not written"));
    }
}

std::optional<CatalogSnapshot> LiveCatalogService::active() { return LiveCatalog::active(); }

void LiveCatalogService::replaceActive(CatalogSnapshot snapshot) { LiveCatalog::replaceActive(std::move(snapshot)); }

}  // namespace snoozle
