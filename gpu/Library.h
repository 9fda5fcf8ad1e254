#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gpu/Resource.h"
#include "gpu/Types.h"

namespace snoozle::gpu {

// One named entry point of a shader library.
class Function : public Resource {
public:
    virtual const std::string& name() const = 0;
    virtual FunctionStage stage() const = 0;
    // The value of specialization constant 0 in pipelines built from it.
    virtual uint32_t variant() const { return 0; }
};

// A shader library: named SPIR-V entry points loaded from a container file
// (gpu/ShaderLibraryFile.h). Made by Device::makeLibrary.
class Library : public Resource {
public:
    virtual const std::string& name() const = 0;  // the file name it was loaded from
    virtual std::vector<std::string> functionNames() const = 0;
    // The named function, or null when the library has none of that name.
    virtual std::shared_ptr<Function> makeFunction(const std::string& name) const = 0;
};

}  // namespace snoozle::gpu
