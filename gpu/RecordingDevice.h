#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gpu/Device.h"

namespace snoozle::gpu {

// A device without a GPU: every command buffer appends what it encodes to the device's log, one
// line per call, when it is committed, and completes at once (its completed handlers run then, on
// the committing thread). A buffer that fails logs nothing. Textures and buffers live in CPU memory
// (replaceRegion/getBytes work; nothing is drawn). Libraries load from the same container files.
//
// Resources appear by label ("<unnamed>" without one, "null" for none). Floats as std::to_chars
// writes them. Lines:
//   render begin color<i>=<label>:<W>x<H>:<format>[:x<samples>] [load<i>=...] [resolve<i>=...] [depth=...]
//   compute begin | blit begin
//   pipeline <descriptor label, else "<vertex>+<fragment>"; for compute the function name>
//   vertexBytes|fragmentBytes <index> <length> <the payload as floats, or "hex <bytes>" when length % 4>
//   vertexBuffer|fragmentBuffer <index> <buffer> <offset>
//   fragmentTexture <index> <texture> | fragmentSampler <index> <sampler, or "default">
//   depthState <never|less|equal|lessEqual|greater|notEqual|greaterEqual|always> <write 0|1> | depthState none
//   cullMode <none|front|back> | winding <clockwise|counterClockwise>
//   viewport <x> <y> <width> <height> | scissor <x> <y> <width> <height>
//   draw <triangle|strip> <vertexStart> <vertexCount> <instanceCount>
//   drawIndexed <triangle|strip> <indexCount> <u16|u32> <buffer> <offset> <instanceCount>
//   bytes|buffer|texture|sampler ... (compute, as above) | dispatch <x> <y> <z>
//   copyBufferToTexture <buffer> <offset> <bytesPerRow> <texture> <x> <y> <w> <h> <level>
//   copyTextureToBuffer <texture> <x> <y> <w> <h> <level> <buffer> <offset> <bytesPerRow>
//   copyTextureToTexture <source> <destination>
//   generateMipmaps <texture>
//   end [<encoder label>]
//   commit [<command buffer label>]
class RecordingDevice : public Device {
public:
    static std::shared_ptr<RecordingDevice> make();

    virtual std::vector<std::string> log() const = 0;
    virtual void clearLog() = 0;

    // The texture sample counts it claims to support (1 and 4 unless set).
    virtual void setSampleCounts(std::vector<uint32_t> counts) = 0;
    // How many textures it has made so far.
    virtual std::size_t texturesMade() const = 0;
    // Adds " load<i>=<clear|load|dontCare>" after each colour attachment of "render begin" lines.
    virtual void setLogsLoadActions(bool on) = 0;

    // A library whose functions (vertex, fragment or compute, inferred as below) are just names,
    // for renderer tests without shader files: names ending in "Vertex" are vertex functions,
    // names ending in "Kernel" compute functions, the rest fragment functions.
    virtual std::shared_ptr<Library> makeStubLibrary(const std::vector<std::string>& functionNames,
                                                     const std::string& name) = 0;
    using Device::makeLibrary;
};

}  // namespace snoozle::gpu
