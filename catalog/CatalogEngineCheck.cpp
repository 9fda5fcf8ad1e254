/*
 * Tries out a catalog or a pack by constructing a real EffectEngine and dropping it at once, so
 * success is simply the absence of an exception.
 */
#include "catalog/CatalogEngineCheck.h"

#include <mutex>

#include "catalog/CatalogError.h"
#include "gpu/Device.h"
#include "render/EffectEngine.h"
#include "render/RendererError.h"

namespace snoozle {
namespace {

std::mutex deviceMutex;
std::function<std::shared_ptr<gpu::Device>()> deviceOverride;

std::shared_ptr<gpu::Device> device() {
    // The function is copied under the lock and called after it is released, so a slow source, or
    // one that calls setDeviceForTesting itself, cannot block or deadlock on the mutex.
    std::function<std::shared_ptr<gpu::Device>()> source;
    {
        std::lock_guard guard(deviceMutex);
        source = deviceOverride;
    }
    return source ? source() : gpu::Device::systemDefault();
}

}  // namespace

void CatalogEngineCheck::catalog(const CatalogSnapshot& snapshot) {
    auto gpu = device();
    if (!gpu) throw RendererError::unavailable();
    EffectEngine engine(std::move(gpu), std::nullopt, nullptr, snapshot);
}

void CatalogEngineCheck::pack(const std::filesystem::path& pack, const std::optional<CatalogSnapshot>& snapshot) {
    auto gpu = device();
    if (!gpu) throw CatalogError::pack(PackError::cannotOpen);
    EffectEngine engine(std::move(gpu), pack, nullptr, snapshot);
}

void CatalogEngineCheck::setDeviceForTesting(std::function<std::shared_ptr<gpu::Device>()> source) {
    std::lock_guard guard(deviceMutex);
    deviceOverride = std::move(source);
}

}  // namespace snoozle
