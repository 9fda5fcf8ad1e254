#pragma once

#include <string>
#include <vector>

namespace snoozle::gpu::validation {

// True when the Vulkan validation layer is active in this process's instance.
bool layerActive();
// Every warning and error the validation layer reported since the last clear(), in order.
std::vector<std::string> messages();
void clear();

}  // namespace snoozle::gpu::validation
