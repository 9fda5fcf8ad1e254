// Shader-library container reader (it reads downloaded files): any input either fails with the
// library's error or yields a library whose functions name existing modules and which reads back
// the same after writing it out.
#include <cstdlib>
#include <set>

#include "gpu/ShaderLibraryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using snoozle::gpu::ShaderLibraryFile;
    ShaderLibraryFile library;
    try {
        library = ShaderLibraryFile::parse(std::span(reinterpret_cast<const std::byte*>(data), size), "fuzz");
    } catch (const snoozle::gpu::Error&) {
        return 0;
    }
    std::set<std::string> names;
    for (const auto& function : library.functions) {
        if (function.module >= library.modules.size()) abort();
        if (function.name.empty() || function.name.size() > ShaderLibraryFile::maxFunctionNameLength) abort();
        if (!names.insert(function.name).second) abort();
    }
    const auto written = library.serialize();
    const auto again = ShaderLibraryFile::parse(written, "fuzz");
    if (again.modules != library.modules || again.functions.size() != library.functions.size()) abort();
    for (size_t i = 0; i < again.functions.size(); ++i) {
        const auto& a = again.functions[i];
        const auto& b = library.functions[i];
        if (a.name != b.name || a.entryPoint != b.entryPoint || a.stage != b.stage || a.module != b.module) abort();
    }
    return 0;
}
