#pragma once

#include <cstddef>

#include "gpu/Resource.h"

namespace snoozle::gpu {

// A GPU buffer in host-visible, coherent memory: contents() is written and read directly.
// Shaders see it as a storage buffer (gpu/BindingModel.h).
class Buffer : public Resource {
public:
    virtual void* contents() = 0;
    virtual std::size_t length() const = 0;
};

}  // namespace snoozle::gpu
