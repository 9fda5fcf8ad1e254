#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gpu/Types.h"

namespace snoozle::gpu {

// The shader-library container: named entry points over SPIR-V modules; several names may
// share one module. Little-endian, 32-bit fields:
//
//   header    "SZSL", version (2), module count M, function count F
//   modules   M x (offset, size)           bytes of each SPIR-V module, size a multiple of 4
//   functions F x (name offset, name length, entry offset, entry length, module index, stage, variant)
//   data      module words and name bytes, anywhere after the tables
//
// Offsets count from the start of the file. The entry is the module's OpEntryPoint name; the
// stage is FunctionStage; the variant is the value of specialization constant 0 when the function
// is built into a pipeline. Version 1 files have no variant column and read as variant 0. Modules may not overlap each other or the tables; names are 1 to
// maxFunctionNameLength bytes and unique.
struct ShaderLibraryFile {
    static constexpr uint32_t version = 2;
    static constexpr std::size_t maxFunctionNameLength = 255;

    struct Function {
        std::string name;
        std::string entryPoint;
        FunctionStage stage = FunctionStage::Fragment;
        uint32_t module = 0;
        uint32_t variant = 0;
    };

    std::vector<std::vector<uint32_t>> modules;
    std::vector<Function> functions;

    // Throws Error "Shader library "<name>" is malformed: <reason>".
    static ShaderLibraryFile parse(std::span<const std::byte> data, const std::string& name);
    std::vector<std::byte> serialize() const;
};

}  // namespace snoozle::gpu
