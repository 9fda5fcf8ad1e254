#pragma once

#include <memory>
#include <string>

namespace snoozle::gpu {

class Device;

// Base of every object made by a device. Command buffers keep the resources they use alive
// (through shared_ptr) until the GPU has finished with them.
class Resource : public std::enable_shared_from_this<Resource> {
public:
    virtual ~Resource() = default;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    const std::string& label() const { return label_; }
    void setLabel(std::string label) { label_ = std::move(label); }

protected:
    Resource() = default;

private:
    std::string label_;
};

}  // namespace snoozle::gpu
