/*
 * Describes how depth is tested and written, with defaults that pass every fragment and leave
 * stored depth unchanged.
 */
#pragma once

#include "gpu/Resource.h"
#include "gpu/Types.h"

namespace snoozle::gpu {

struct DepthStencilDescriptor {
    CompareFunction depthCompareFunction = CompareFunction::Always;
    bool depthWriteEnabled = false;
};

class DepthState : public Resource {
public:
    virtual const DepthStencilDescriptor& descriptor() const = 0;
};

}  // namespace snoozle::gpu
