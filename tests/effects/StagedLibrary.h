#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gpu/Gpu.h"
#include "gpu/ShaderLibraryFile.h"

namespace snoozle::test {

// A library of named functions for the recording device, which reads only names and stages:
// names ending in "Vertex" are vertex functions, those in `kernels` compute functions, the rest
// fragment functions.
inline std::shared_ptr<gpu::Library> stagedLibrary(gpu::Device& device, const std::vector<std::string>& names,
                                                   const std::set<std::string>& kernels,
                                                   const std::string& name = "Collection.metallib") {
    gpu::ShaderLibraryFile library;
    // One placeholder module per stage: a header, then OpEntryPoint <model> %1 "main" (models
    // Vertex 0, Fragment 4, GLCompute 5).
    for (const uint32_t model : {0u, 4u, 5u})
        library.modules.push_back({0x07230203u, 0x00010000u, 0u, 2u, 0u, (5u << 16) | 15u, model, 1u, 0x6e69616du, 0u});
    for (const auto& function : names) {
        auto stage = gpu::FunctionStage::Fragment;
        uint32_t module = 1;
        if (kernels.contains(function)) {
            stage = gpu::FunctionStage::Compute;
            module = 2;
        } else if (function.ends_with("Vertex")) {
            stage = gpu::FunctionStage::Vertex;
            module = 0;
        }
        library.functions.push_back({function, "main", stage, module});
    }
    const auto bytes = library.serialize();
    return device.makeLibrary(bytes, name);
}

// What the spectral renderer needs of a library.
inline const std::vector<std::string>& spectralFunctions() {
    static const std::vector<std::string> names{"spectralIntegrateColumns", "spectralRibbons", "spectralHighlights",
                                                "spectralComposite"};
    return names;
}

}  // namespace snoozle::test
