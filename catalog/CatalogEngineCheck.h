#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "catalog/CatalogSnapshot.h"

namespace snoozle {
namespace gpu {
class Device;
}

// Proves that an effect engine can be built from a catalog folder or a staged collection pack: builds
// one on the default GPU device and drops it.
struct CatalogEngineCheck {
    // No device: RendererError::unavailable. Otherwise what the engine's construction throws.
    static void catalog(const CatalogSnapshot& snapshot);
    // No device: the PackError "cannot open" CatalogError. Otherwise what the construction throws.
    static void pack(const std::filesystem::path& pack, const std::optional<CatalogSnapshot>& snapshot);

    // Tests only: where the device comes from (the system's default device unless set; an empty
    // function restores it).
    static void setDeviceForTesting(std::function<std::shared_ptr<gpu::Device>()> device);
};

}  // namespace snoozle
