/*
 * Implements the gpu interfaces without a GPU by turning commands into lines of text. A device
 * makes queues, a queue makes command buffers up to its limit, and a command buffer opens one
 * encoder at a time. Encoders write into the Recorder they share with their command buffer, and
 * commit moves those lines to the device's Log if nothing failed. Buffers and textures keep real
 * bytes in ordinary memory, but draws, dispatches and blits leave them untouched. Work counts as
 * completed inside commit itself, so nothing runs later.
 */
#include "gpu/RecordingDevice.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <charconv>
#include <cstring>
#include <sstream>

#include "gpu/BindingModel.h"
#include "gpu/ShaderLibraryFile.h"

namespace snoozle::gpu {

namespace {

// One Log is shared by the device, its queues and their command buffers, which may sit on
// different threads, so the mutex guards lines_ in each method.
class Log {
public:
    // Atomic because it is set by the device and read while a render pass is being recorded, both
    // without the mutex. While it is off, pass lines carry no load fields.
    std::atomic<bool> loadActions{false};

    void add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    // Returns a copy, so the caller can walk the lines while other threads keep adding.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Gives a missing resource and an unlabelled one different words, so a log line keeps its number
// of fields in both cases.
std::string nameOf(const Resource* resource) {
    if (!resource) return "null";
    return resource->label().empty() ? "<unnamed>" : resource->label();
}

std::string formatFloat(float value) {
    char buffer[32];
    // Without a precision argument, to_chars writes the shortest text that reads back as the same
    // float, whatever the locale: 0.5f gives "0.5" and 1.0f gives "1". It adds no terminator, so
    // the string is cut at result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Guesses the content from the length: a multiple of 4 is printed as floats, anything else as hex.
// Two floats 1 and 0.5 give " 1 0.5"; an integer 1 in four bytes is also read as a float and
// prints as " 1e-45". The text starts with a space because callers append it straight after the
// length. Null bytes or a zero length give an empty string.
std::string formatBytes(const void* bytes, std::size_t length) {
    std::string text;
    if (!bytes) return text;
    if (length % 4 == 0) {
        for (std::size_t i = 0; i < length; i += 4) {
            float value;
            // Copied rather than cast, since the caller's pointer need not be aligned for a float.
            std::memcpy(&value, static_cast<const uint8_t*>(bytes) + i, 4);
            text += ' ' + formatFloat(value);
        }
        return text;
    }
    static const char digits[] = "0123456789abcdef";
    // The high half of each byte comes first, so the bytes 10, 255, 16 give " hex 0aff10".
    text = " hex ";
    for (std::size_t i = 0; i < length; ++i) {
        const uint8_t byte = static_cast<const uint8_t*>(bytes)[i];
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

const char* primitiveName(PrimitiveType type) { return type == PrimitiveType::TriangleStrip ? "strip" : "triangle"; }

const char* compareName(CompareFunction function) {
    switch (function) {
        case CompareFunction::Never: return "never";
        case CompareFunction::Less: return "less";
        case CompareFunction::Equal: return "equal";
        case CompareFunction::LessEqual: return "lessEqual";
        case CompareFunction::Greater: return "greater";
        case CompareFunction::NotEqual: return "notEqual";
        case CompareFunction::GreaterEqual: return "greaterEqual";
        case CompareFunction::Always: return "always";
    }
    return "always";
}

// The storage starts zeroed and is not resized after construction, so the pointer from contents()
// stays valid for as long as the buffer lives.
class RecBuffer final : public Buffer {
public:
    explicit RecBuffer(std::size_t length) : bytes_(length) {}
    void* contents() override { return bytes_.data(); }
    std::size_t length() const override { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

// Keeps one tightly packed byte array per mip level, rows from top to bottom with no padding. The
// constructor trusts its descriptor; the checks are in RecordingDeviceImpl::makeTexture.
class RecTexture final : public Texture {
public:
    RecTexture(std::shared_ptr<Device> device, const TextureDescriptor& descriptor)
        : device_(std::move(device)), descriptor_(descriptor) {
        for (uint32_t level = 0; level < descriptor.mipmapLevelCount; ++level) {
            // The cast comes first so the product is not computed in 32 bits: 16384 x 16384 at 16
            // bytes per pixel is 4294967296, one more than a uint32_t holds. A multisampled
            // texture gets room for its samples too, although valid() refuses CPU access to it.
            levels_.emplace_back(std::size_t(levelWidth(level)) * levelHeight(level) *
                                 bytesPerPixel(descriptor.pixelFormat) * descriptor.sampleCount);
        }
    }
    TextureType textureType() const override { return descriptor_.textureType; }
    PixelFormat pixelFormat() const override { return descriptor_.pixelFormat; }
    uint32_t width() const override { return descriptor_.width; }
    uint32_t height() const override { return descriptor_.height; }
    uint32_t mipmapLevelCount() const override { return descriptor_.mipmapLevelCount; }
    uint32_t sampleCount() const override { return descriptor_.sampleCount; }
    uint32_t usage() const override { return descriptor_.usage; }
    std::shared_ptr<Device> device() const override { return device_; }

    // Copies the region row by row, because the caller's rows may be longer than the region and
    // the level's rows may be wider. Returns false, with nothing written, when an argument does
    // not fit.
    bool replaceRegion(const Region& region, uint32_t level, const void* bytes, std::size_t bytesPerRow) override {
        if (!bytes || !valid(region, level, bytesPerRow)) return false;
        const std::size_t pixel = bytesPerPixel(descriptor_.pixelFormat), row = region.width * pixel;
        for (uint32_t y = 0; y < region.height; ++y) {
            // The source pointer refers to the region's top-left pixel, not the texture's. For a
            // level 8 pixels wide at 4 bytes each, a region at x 2, y 1 starts at byte (1 * 8 + 2)
            // * 4 = 40.
            std::memcpy(levels_[level].data() + ((region.y + y) * std::size_t(levelWidth(level)) + region.x) * pixel,
                        static_cast<const uint8_t*>(bytes) + y * bytesPerRow, row);
        }
        return true;
    }

    // The mirror of replaceRegion, with the same checks and offsets. Bytes between the end of a
    // copied row and the next bytesPerRow step in the caller's memory are left as they were.
    bool getBytes(void* bytes, std::size_t bytesPerRow, const Region& region, uint32_t level) const override {
        if (!bytes || !valid(region, level, bytesPerRow)) return false;
        const std::size_t pixel = bytesPerPixel(descriptor_.pixelFormat), row = region.width * pixel;
        for (uint32_t y = 0; y < region.height; ++y) {
            std::memcpy(static_cast<uint8_t*>(bytes) + y * bytesPerRow,
                        levels_[level].data() + ((region.y + y) * std::size_t(levelWidth(level)) + region.x) * pixel,
                        row);
        }
        return true;
    }

private:
    // Halves per level, rounding down, but stops at 1, so a 256x128 texture has a level 8 of 1x1
    // although 128 >> 8 is 0. The level must be below the level count, which also keeps the shift
    // under 32.
    uint32_t levelWidth(uint32_t level) const { return std::max(1u, descriptor_.width >> level); }
    uint32_t levelHeight(uint32_t level) const { return std::max(1u, descriptor_.height >> level); }
    bool valid(const Region& region, uint32_t level, std::size_t bytesPerRow) const {
        // Checked first, because the size tests below shift by level and the callers index levels_
        // with it.
        if (level >= descriptor_.mipmapLevelCount || descriptor_.sampleCount != 1) return false;
        if (bytesPerRow < std::size_t(region.width) * bytesPerPixel(descriptor_.pixelFormat)) return false;
        // The sums are taken in 64 bits: x 4294967295 with width 2 would wrap to 1 in 32 bits and
        // pass. Empty regions are refused, and one that ends exactly on the edge is accepted.
        return region.width > 0 && region.height > 0 && uint64_t(region.x) + region.width <= levelWidth(level) &&
               uint64_t(region.y) + region.height <= levelHeight(level);
    }

    // A texture keeps its device alive. The device stores no textures, only a count of them, so
    // this makes no ownership cycle.
    std::shared_ptr<Device> device_;
    TextureDescriptor descriptor_;
    std::vector<std::vector<uint8_t>> levels_;
};

class RecSampler final : public Sampler {
public:
    explicit RecSampler(SamplerDescriptor descriptor) : descriptor_(descriptor) {}
    const SamplerDescriptor& descriptor() const override { return descriptor_; }

private:
    SamplerDescriptor descriptor_;
};

class RecDepthState final : public DepthState {
public:
    explicit RecDepthState(DepthStencilDescriptor descriptor) : descriptor_(descriptor) {}
    const DepthStencilDescriptor& descriptor() const override { return descriptor_; }

private:
    DepthStencilDescriptor descriptor_;
};

// Holds its own copy of the name, so a function can outlive the library it came from.
class RecFunction final : public Function {
public:
    RecFunction(std::string name, FunctionStage stage, uint32_t variant)
        : name_(std::move(name)), stage_(stage), variant_(variant) {}
    const std::string& name() const override { return name_; }
    FunctionStage stage() const override { return stage_; }
    uint32_t variant() const override { return variant_; }

private:
    std::string name_;
    FunctionStage stage_;
    uint32_t variant_;
};

struct RecFunctionEntry {
    std::string name;
    FunctionStage stage;
    // Stub libraries leave this at 0; libraries parsed from data fill it in.
    uint32_t variant = 0;
};

class RecLibrary final : public Library {
public:
    RecLibrary(std::string name, std::vector<RecFunctionEntry> functions)
        : name_(std::move(name)), functions_(std::move(functions)) {}
    const std::string& name() const override { return name_; }
    std::vector<std::string> functionNames() const override {
        std::vector<std::string> names;
        for (const auto& function : functions_) names.push_back(function.name);
        return names;
    }
    // Searches in library order, so the first of two equal names wins, and makes a new Function
    // object per call. An unknown name gives nullptr rather than an exception.
    std::shared_ptr<Function> makeFunction(const std::string& name) const override {
        for (const auto& function : functions_) {
            if (function.name == name)
                return std::make_shared<RecFunction>(function.name, function.stage, function.variant);
        }
        return nullptr;
    }

private:
    std::string name_;
    std::vector<RecFunctionEntry> functions_;
};

// Keeps a copy of the descriptor, from which RecRenderEncoder::setRenderPipeline later reads the
// label and function names for its log line.
class RecRenderPipeline final : public RenderPipeline {
public:
    explicit RecRenderPipeline(RenderPipelineDescriptor descriptor) : descriptor_(std::move(descriptor)) {}
    const RenderPipelineDescriptor& descriptor() const override { return descriptor_; }

private:
    RenderPipelineDescriptor descriptor_;
};

// The function is not null, since makeComputePipeline throws first; setComputePipeline relies on
// that when it reads the name.
class RecComputePipeline final : public ComputePipeline {
public:
    explicit RecComputePipeline(std::shared_ptr<Function> function) : function_(std::move(function)) {}
    const std::shared_ptr<Function>& function() const override { return function_; }

private:
    std::shared_ptr<Function> function_;
};

// The count of command buffers a queue has handed out and not yet got back. Queue and command
// buffers share it, so a command buffer that outlives its queue can still return its slot. The
// mutex guards inUse; max is set once, before the first command buffer exists, and is read without
// the lock elsewhere.
struct QueueSlots {
    std::mutex mutex;
    std::size_t inUse = 0;
    std::size_t max = 0;
};

class RecCommandBuffer;

// Shared by the encoders of one command buffer.
const char* loadName(LoadAction action) {
    switch (action) {
    case LoadAction::Clear: return "clear";
    case LoadAction::Load: return "load";
    case LoadAction::DontCare: break;
    }
    return "dontCare";
}

// The state of one command buffer while it is being recorded, shared with its encoders. It has no
// lock, so a command buffer and its encoders must be used from one thread at a time.
struct Recorder {
    std::shared_ptr<Log> log;
    // Held back here until commit, so a command buffer that fails or is dropped leaves no trace in
    // the log.
    std::vector<std::string> lines;
    std::size_t ringUsed = 0;
    bool failed = false;
    std::string error;
    // Set by beginEncoder and cleared by endEncoding or reject. It stops a second encoder from
    // opening and makes commit fail if it is still set.
    bool encoderOpen = false;

    void add(std::string line) { lines.push_back(std::move(line)); }
    // Keeps the first reason, as later failures often follow from it. The flag is not reset: from
    // here on no new encoder opens, and commit ends in Error.
    void fail(const std::string& reason) {
        if (!failed) error = reason;
        failed = true;
    }
    // Accepts 0 to count - 1. A bad index fails the whole command buffer, not just the one call.
    bool index(uint32_t value, uint32_t count) {
        if (value < count) return true;
        fail("Argument index " + std::to_string(value) + " is out of range");
        return false;
    }
    // Counts the space inline bytes would take in a ring of fixed size, without storing them
    // there. Starts and sizes are multiples of 16, and even a zero length takes 16: 20 bytes and
    // then 0 bytes use 32 + 16 = 48. Space is not given back while the command buffer lives; the
    // next one starts from 0.
    bool push(std::size_t length) {
        // Tested before the rounding below, so length + 15 cannot overflow.
        if (length > maxInlineBytes) {
            fail("Inline bytes of " + std::to_string(length) + " exceed " + std::to_string(maxInlineBytes));
            return false;
        }
        const std::size_t start = (ringUsed + 15) / 16 * 16;
        const std::size_t range = std::max<std::size_t>(16, (length + 15) / 16 * 16);
        // A range that ends exactly at the limit still fits. On failure ringUsed stays as it was.
        if (start + range > inlineBytesPerCommandBuffer) {
            fail("The command buffer's inline-bytes ring is full");
            return false;
        }
        ringUsed = start + range;
        return true;
    }
};

// Writes render commands as text, one line per accepted call. It shares ownership of the Recorder,
// so it stays usable if its command buffer is destroyed first. Invalid calls add no line and fail
// the command buffer instead of throwing.
class RecRenderEncoder final : public RenderEncoder {
public:
    explicit RecRenderEncoder(std::shared_ptr<Recorder> recorder) : r_(std::move(recorder)) {}
    ~RecRenderEncoder() override {
        // An encoder that is dropped without endEncoding still closes here. Otherwise encoderOpen
        // would stay set, no further encoder could open, and commit would fail.
        if (!ended_) endEncoding();
    }
    void setLabel(std::string label) override { label_ = std::move(label); }
    // Null clears hasPipeline_ as well as failing, so later draws on this encoder are refused too.
    void setRenderPipeline(const std::shared_ptr<RenderPipeline>& pipeline) override {
        hasPipeline_ = pipeline != nullptr;
        if (!pipeline) {
            r_->fail("No render pipeline");
            return;
        }
        const auto& d = pipeline->descriptor();
        std::string name = d.label;
        // Without a label, the line is named after the functions: "quadVertex+quadFragment", or
        // "quadVertex+" when there is no fragment function.
        if (name.empty()) {
            name = (d.vertexFunction ? d.vertexFunction->name() : "") + "+" +
                   (d.fragmentFunction ? d.fragmentFunction->name() : "");
        }
        r_->add("pipeline " + name);
    }
    void setVertexBytes(const void* bytes, std::size_t length, uint32_t index) override {
        bytes_("vertexBytes", bytes, length, index);
    }
    void setFragmentBytes(const void* bytes, std::size_t length, uint32_t index) override {
        bytes_("fragmentBytes", bytes, length, index);
    }
    void setVertexBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset, uint32_t index) override {
        buffer_("vertexBuffer", buffer, offset, index);
    }
    void setFragmentBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset, uint32_t index) override {
        buffer_("fragmentBuffer", buffer, offset, index);
    }
    void setFragmentTexture(const std::shared_ptr<Texture>& texture, uint32_t index) override {
        if (!r_->index(index, binding::textureSlots)) return;
        r_->add("fragmentTexture " + std::to_string(index) + " " + nameOf(texture.get()));
    }
    void setFragmentSampler(const std::shared_ptr<Sampler>& sampler, uint32_t index) override {
        if (!r_->index(index, binding::textureSlots)) return;
        // A null sampler is logged as "default", unlike a null texture, which nameOf logs as
        // "null".
        r_->add("fragmentSampler " + std::to_string(index) + " " + (sampler ? nameOf(sampler.get()) : "default"));
    }
    void setDepthState(const std::shared_ptr<DepthState>& state) override {
        if (!state) {
            r_->add("depthState none");
            return;
        }
        // The last field is the depth write flag, so a state that tests with LessEqual and writes
        // gives "depthState lessEqual 1".
        r_->add(std::string("depthState ") + compareName(state->descriptor().depthCompareFunction) + " " +
                (state->descriptor().depthWriteEnabled ? "1" : "0"));
    }
    void setCullMode(CullMode mode) override {
        r_->add(std::string("cullMode ") +
                (mode == CullMode::None ? "none" : mode == CullMode::Front ? "front" : "back"));
    }
    void setFrontFacingWinding(Winding winding) override {
        r_->add(std::string("winding ") + (winding == Winding::Clockwise ? "clockwise" : "counterClockwise"));
    }
    void setViewport(const Viewport& v) override {
        // Narrowed to float so that formatFloat gives short text. The line has origin and size;
        // znear and zfar are not in it.
        r_->add("viewport " + formatFloat(float(v.originX)) + " " + formatFloat(float(v.originY)) + " " +
                formatFloat(float(v.width)) + " " + formatFloat(float(v.height)));
    }
    void setScissorRect(const ScissorRect& s) override {
        r_->add("scissor " + std::to_string(s.x) + " " + std::to_string(s.y) + " " + std::to_string(s.width) + " " +
                std::to_string(s.height));
    }
    void drawPrimitives(PrimitiveType type, uint32_t start, uint32_t count, uint32_t instances) override {
        // The pipeline is tracked per encoder, so a new encoder must set its own before drawing,
        // even if an earlier one in the same command buffer did.
        if (!hasPipeline_) {
            r_->fail("Draw without a render pipeline");
            return;
        }
        r_->add(std::string("draw ") + primitiveName(type) + " " + std::to_string(start) + " " +
                std::to_string(count) + " " + std::to_string(instances));
    }
    void drawIndexedPrimitives(PrimitiveType type, uint32_t count, IndexType indexType,
                               const std::shared_ptr<Buffer>& buffer, std::size_t offset, uint32_t instances) override {
        if (!hasPipeline_) {
            r_->fail("Draw without a render pipeline");
            return;
        }
        const std::size_t size = indexType == IndexType::UInt16 ? 2 : 4;
        // The null test must come first, since length() is read last. The offset must be a
        // multiple of the index size, and the range may end exactly at the buffer's end: 6 UInt16
        // indices at offset 4 end at 4 + 6 * 2 = 16, which a 16-byte buffer allows.
        if (!buffer || offset % size != 0 || offset + uint64_t(count) * size > buffer->length()) {
            r_->fail("Index buffer range is out of bounds");
            return;
        }
        r_->add(std::string("drawIndexed ") + primitiveName(type) + " " + std::to_string(count) + " " +
                (indexType == IndexType::UInt16 ? "u16" : "u32") + " " + nameOf(buffer.get()) + " " +
                std::to_string(offset) + " " + std::to_string(instances));
    }
    void endEncoding() override {
        // Makes a second call do nothing. This matters because a finished encoder may be
        // destroyed, or ended again, after the next one has opened; clearing encoderOpen then
        // would mark the new encoder as closed.
        if (ended_) return;
        ended_ = true;
        r_->encoderOpen = false;
        r_->add(label_.empty() ? "end" : "end " + label_);
    }

private:
    // The index is checked before push, so a bad index takes no ring space. Two floats 1 and 0.5
    // at index 0 give "vertexBytes 0 8 1 0.5": index, length, then values.
    void bytes_(const char* what, const void* bytes, std::size_t length, uint32_t index) {
        if (!r_->index(index, binding::bufferSlots) || !r_->push(length)) return;
        r_->add(std::string(what) + " " + std::to_string(index) + " " + std::to_string(length) +
                formatBytes(bytes, length));
    }
    void buffer_(const char* what, const std::shared_ptr<Buffer>& buffer, std::size_t offset, uint32_t index) {
        if (!r_->index(index, binding::bufferSlots)) return;
        // A null buffer is allowed and logged as "null", whatever its offset. For a real one the
        // offset must lie inside it: 63 is fine in 64 bytes, 64 is not.
        if (buffer && offset >= buffer->length()) {
            r_->fail("Buffer offset " + std::to_string(offset) + " is out of range");
            return;
        }
        r_->add(std::string(what) + " " + std::to_string(index) + " " + nameOf(buffer.get()) + " " +
                std::to_string(offset));
    }

    std::shared_ptr<Recorder> r_;
    std::string label_;
    bool ended_ = false;
    bool hasPipeline_ = false;
};

// The compute counterpart of RecRenderEncoder, with the same Recorder, the same slot limits and
// the same closing rules.
class RecComputeEncoder final : public ComputeEncoder {
public:
    explicit RecComputeEncoder(std::shared_ptr<Recorder> recorder) : r_(std::move(recorder)) {}
    ~RecComputeEncoder() override {
        if (!ended_) endEncoding();
    }
    void setLabel(std::string label) override { label_ = std::move(label); }
    void setComputePipeline(const std::shared_ptr<ComputePipeline>& pipeline) override {
        if (!pipeline) {
            r_->fail("No compute pipeline");
            return;
        }
        // Compute pipelines are logged by function name, as they carry no descriptor to take a
        // label from.
        r_->add("pipeline " + pipeline->function()->name());
    }
    void setBytes(const void* bytes, std::size_t length, uint32_t index) override {
        // Draws on the same ring as the render encoders of this command buffer, so their inline
        // bytes add up.
        if (!r_->index(index, binding::bufferSlots) || !r_->push(length)) return;
        r_->add("bytes " + std::to_string(index) + " " + std::to_string(length) + formatBytes(bytes, length));
    }
    void setBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset, uint32_t index) override {
        if (!r_->index(index, binding::bufferSlots)) return;
        r_->add("buffer " + std::to_string(index) + " " + nameOf(buffer.get()) + " " + std::to_string(offset));
    }
    void setTexture(const std::shared_ptr<Texture>& texture, uint32_t index) override {
        if (!r_->index(index, binding::textureSlots)) return;
        r_->add("texture " + std::to_string(index) + " " + nameOf(texture.get()));
    }
    void setSampler(const std::shared_ptr<Sampler>& sampler, uint32_t index) override {
        if (!r_->index(index, binding::textureSlots)) return;
        r_->add("sampler " + std::to_string(index) + " " + (sampler ? nameOf(sampler.get()) : "default"));
    }
    // The numbers are threadgroup counts, as passed in, not threads.
    void dispatchThreadgroups(Size groups) override {
        r_->add("dispatch " + std::to_string(groups.width) + " " + std::to_string(groups.height) + " " +
                std::to_string(groups.depth));
    }
    void endEncoding() override {
        if (ended_) return;
        ended_ = true;
        r_->encoderOpen = false;
        r_->add(label_.empty() ? "end" : "end " + label_);
    }

private:
    std::shared_ptr<Recorder> r_;
    std::string label_;
    bool ended_ = false;
};

// Logs copies without carrying them out: no texture or buffer content changes, so getBytes after a
// blit still returns what was there before.
class RecBlitEncoder final : public BlitEncoder {
public:
    explicit RecBlitEncoder(std::shared_ptr<Recorder> recorder) : r_(std::move(recorder)) {}
    ~RecBlitEncoder() override {
        if (!ended_) endEncoding();
    }
    void setLabel(std::string label) override { label_ = std::move(label); }
    void copyFromBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset, std::size_t bytesPerRow,
                        const std::shared_ptr<Texture>& texture, const Region& region, uint32_t level) override {
        // Fields follow the argument order: buffer, offset, row length, texture, region, level.
        // Each copy overload starts with its own word, so the log tells them apart.
        r_->add("copyBufferToTexture " + nameOf(buffer.get()) + " " + std::to_string(offset) + " " +
                std::to_string(bytesPerRow) + " " + nameOf(texture.get()) + " " + regionText(region) + " " +
                std::to_string(level));
    }
    void copyFromTexture(const std::shared_ptr<Texture>& texture, const Region& region, uint32_t level,
                         const std::shared_ptr<Buffer>& buffer, std::size_t offset, std::size_t bytesPerRow) override {
        r_->add("copyTextureToBuffer " + nameOf(texture.get()) + " " + regionText(region) + " " +
                std::to_string(level) + " " + nameOf(buffer.get()) + " " + std::to_string(offset) + " " +
                std::to_string(bytesPerRow));
    }
    void copyFromTexture(const std::shared_ptr<Texture>& source, const std::shared_ptr<Texture>& destination) override {
        r_->add("copyTextureToTexture " + nameOf(source.get()) + " " + nameOf(destination.get()));
    }
    void copyFromTexture(const std::shared_ptr<Texture>& source, const Region& region,
                         const std::shared_ptr<Texture>& destination, uint32_t x, uint32_t y) override {
        r_->add("copyTextureRegion " + nameOf(source.get()) + " " + regionText(region) + " " +
                nameOf(destination.get()) + " " + std::to_string(x) + " " + std::to_string(y));
    }
    void generateMipmaps(const std::shared_ptr<Texture>& texture) override {
        r_->add("generateMipmaps " + nameOf(texture.get()));
    }
    void endEncoding() override {
        if (ended_) return;
        ended_ = true;
        r_->encoderOpen = false;
        r_->add(label_.empty() ? "end" : "end " + label_);
    }

private:
    // Writes x, y, width and height, in that order, separated by spaces.
    static std::string regionText(const Region& region) {
        return std::to_string(region.x) + " " + std::to_string(region.y) + " " + std::to_string(region.width) + " " +
               std::to_string(region.height);
    }
    std::shared_ptr<Recorder> r_;
    std::string label_;
    bool ended_ = false;
};

// Records once and commits once. While its status is NotEnqueued it can open encoders; commit then
// settles it as Completed or Error, and after that beginEncoder and commit refuse. It holds one
// queue slot from creation until commit or destruction, whichever comes first.
class RecCommandBuffer final : public CommandBuffer {
public:
    RecCommandBuffer(std::shared_ptr<Log> log, std::shared_ptr<QueueSlots> slots)
        : slots_(std::move(slots)), recorder_(std::make_shared<Recorder>()) {
        recorder_->log = std::move(log);
    }
    // A command buffer dropped without commit gives its slot back here; its lines are lost and its
    // handlers are not called.
    ~RecCommandBuffer() override { releaseSlot(); }

    void setLabel(std::string label) override { label_ = std::move(label); }

    // Builds the whole pass line before adding it, so a rejected pass leaves nothing behind.
    // Attachments must all have the same size and at least one must be set. A rejection returns
    // nullptr without failing the command buffer, so the caller can try another pass. A typical
    // line is "render begin color0=scene:640x480:BGRA8Unorm depth=<unnamed>:640x480:Depth32Float".
    std::shared_ptr<RenderEncoder> makeRenderCommandEncoder(const RenderPassDescriptor& pass) override {
        if (!beginEncoder()) return nullptr;
        std::string line = "render begin";
        uint32_t width = 0, height = 0;
        bool any = false;
        for (std::size_t i = 0; i < pass.colorAttachments.size(); ++i) {
            const auto& attachment = pass.colorAttachments[i];
            // Empty slots are skipped but keep their number, so a pass that uses slot 1 alone logs
            // "color1=".
            if (!attachment.texture) continue;
            if (!sameSize(attachment.texture.get(), width, height)) return reject();
            any = true;
            line += " color" + std::to_string(i) + "=" + describe(attachment.texture.get());
            if (recorder_->log->loadActions) line += " load" + std::to_string(i) + "=" + loadName(attachment.loadAction);
            // A resolve texture is logged just when the store action resolves into it; with a
            // plain Store it is ignored.
            if (attachment.resolveTexture && (attachment.storeAction == StoreAction::MultisampleResolve ||
                                              attachment.storeAction == StoreAction::StoreAndMultisampleResolve))
                line += " resolve" + std::to_string(i) + "=" + describe(attachment.resolveTexture.get());
        }
        if (pass.depthAttachment.texture) {
            // Depth is compared with the size taken from the colour attachments, or sets the size
            // itself in a depth-only pass.
            if (!sameSize(pass.depthAttachment.texture.get(), width, height)) return reject();
            any = true;
            line += " depth=" + describe(pass.depthAttachment.texture.get());
        }
        if (!any) return reject();
        recorder_->add(line);
        return std::make_shared<RecRenderEncoder>(recorder_);
    }

    std::shared_ptr<ComputeEncoder> makeComputeCommandEncoder() override {
        if (!beginEncoder()) return nullptr;
        recorder_->add("compute begin");
        return std::make_shared<RecComputeEncoder>(recorder_);
    }

    std::shared_ptr<BlitEncoder> makeBlitCommandEncoder() override {
        if (!beginEncoder()) return nullptr;
        recorder_->add("blit begin");
        return std::make_shared<RecBlitEncoder>(recorder_);
    }

    void addCompletedHandler(CompletedHandler handler) override {
        // Null handlers are dropped here because commit calls the stored ones without checking.
        // Add handlers before commit, which is the one place that runs them.
        if (handler) handlers_.push_back(std::move(handler));
    }

    // Publishes the recorded lines and finishes in one step. On failure nothing reaches the log,
    // not even the "commit" line, and error() tells why. A second call returns false and changes
    // nothing.
    bool commit() override {
        if (status_ != CommandBufferStatus::NotEnqueued) return false;
        // Turns a forgotten endEncoding into an ordinary failure; if something failed earlier,
        // that first reason stays.
        if (recorder_->encoderOpen) recorder_->fail("An encoder is still open");
        const bool ok = !recorder_->failed;
        if (ok) {
            for (auto& line : recorder_->lines) recorder_->log->add(std::move(line));
            recorder_->log->add(label_.empty() ? "commit" : "commit " + label_);
        }
        recorder_->lines.clear();
        // Set before the handlers run, so they see the final status.
        status_ = ok ? CommandBufferStatus::Completed : CommandBufferStatus::Error;
        // Moved to a local first, so a handler that calls addCompletedHandler cannot disturb the
        // loop.
        auto handlers = std::move(handlers_);
        for (auto& handler : handlers) handler(*this);
        // Released after the handlers and on failure too. With a queue limit of 1, a handler that
        // asks the queue for another command buffer therefore still gets nullptr.
        releaseSlot();
        return ok;
    }

    // Nothing to wait for: commit has already completed the work and called the handlers when it
    // returns.
    void waitUntilCompleted() override {}
    CommandBufferStatus status() const override { return status_; }
    std::string error() const override { return recorder_->error; }

private:
    // The gate shared by the three encoder makers: not yet committed, no encoder open, nothing
    // failed. It marks the encoder as open, so a caller that then makes none has to undo that, as
    // reject does.
    bool beginEncoder() {
        if (status_ != CommandBufferStatus::NotEnqueued || recorder_->encoderOpen || recorder_->failed) return false;
        recorder_->encoderOpen = true;
        return true;
    }
    // Undoes beginEncoder. Without it, no later encoder could open and commit would fail for an
    // encoder that does not exist.
    std::shared_ptr<RenderEncoder> reject() {
        recorder_->encoderOpen = false;
        return nullptr;
    }
    static bool sameSize(const Texture* texture, uint32_t& width, uint32_t& height) {
        // A width of 0 means no attachment has been seen yet, which works because makeTexture
        // refuses zero sizes. The first texture sets the size and passes; later ones are compared
        // with it.
        if (width == 0) {
            width = texture->width();
            height = texture->height();
        }
        return texture->width() == width && texture->height() == height;
    }
    // Needs a non-null texture. The sample count appears when it is above 1, as in
    // "scene:640x480:RGBA8Unorm:x4".
    static std::string describe(const Texture* texture) {
        std::string text = nameOf(texture) + ":" + std::to_string(texture->width()) + "x" +
                           std::to_string(texture->height()) + ":" + pixelFormatName(texture->pixelFormat());
        if (texture->sampleCount() > 1) text += ":x" + std::to_string(texture->sampleCount());
        return text;
    }
    void releaseSlot() {
        // Both commit and the destructor come here. Without this guard the slot would be returned
        // twice, and the unsigned inUse could wrap below 0.
        if (released_) return;
        released_ = true;
        std::lock_guard lock(slots_->mutex);
        --slots_->inUse;
    }

    std::shared_ptr<QueueSlots> slots_;
    std::shared_ptr<Recorder> recorder_;
    std::string label_;
    std::vector<CompletedHandler> handlers_;
    CommandBufferStatus status_ = CommandBufferStatus::NotEnqueued;
    bool released_ = false;
};

// Hands out command buffers while slots are free and passes them the device's log.
class RecCommandQueue final : public CommandQueue {
public:
    RecCommandQueue(std::shared_ptr<Log> log, std::size_t max) : log_(std::move(log)), slots_(std::make_shared<QueueSlots>()) {
        slots_->max = max;
    }
    std::shared_ptr<CommandBuffer> commandBuffer() override {
        {
            std::lock_guard lock(slots_->mutex);
            // Returns nullptr when full instead of waiting: with a limit of 3, the fourth request
            // fails until one of the three is committed or destroyed. Test and increment share one
            // lock, so two threads cannot both take the last slot.
            if (slots_->inUse >= slots_->max) return nullptr;
            ++slots_->inUse;
        }
        return std::make_shared<RecCommandBuffer>(log_, slots_);
    }
    std::size_t maxCommandBufferCount() const override { return slots_->max; }

private:
    std::shared_ptr<Log> log_;
    std::shared_ptr<QueueSlots> slots_;
};

// Stubs have no shader code to take a stage from, so the end of the name decides, case included:
// "quadVertex" is a vertex function, "blurKernel" a compute function, and other names are fragment
// functions.
FunctionStage stubStage(const std::string& name) {
    auto endsWith = [&](const char* suffix) {
        const std::size_t n = std::strlen(suffix);
        // The size test comes first; for a name shorter than the suffix, the subtraction would
        // wrap.
        return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
    };
    if (endsWith("Vertex")) return FunctionStage::Vertex;
    if (endsWith("Kernel")) return FunctionStage::Compute;
    return FunctionStage::Fragment;
}

// Bad sizes and descriptors for queues, buffers and textures give nullptr, while pipelines throw
// Error with a reason. Settings can change while other threads create resources, which is why they
// sit behind a mutex or are atomic.
class RecordingDeviceImpl final : public RecordingDevice {
public:
    std::string name() const override { return "Recording"; }
    uint32_t maxTextureSize() const override { return 16384; }
    bool supportsTextureSampleCount(uint32_t count) const override {
        std::lock_guard lock(settings_);
        return std::find(sampleCounts_.begin(), sampleCounts_.end(), count) != sampleCounts_.end();
    }
    bool isRecording() const override { return true; }
    // Affects textures and pipelines made from now on; existing ones keep their sample count.
    void setSampleCounts(std::vector<uint32_t> counts) override {
        std::lock_guard lock(settings_);
        sampleCounts_ = std::move(counts);
    }
    // Counts textures made successfully over the device's life; freeing one does not lower it.
    std::size_t texturesMade() const override { return texturesMade_; }
    void setLogsLoadActions(bool on) override { log_->loadActions = on; }

    std::shared_ptr<CommandQueue> makeCommandQueue(std::size_t max) override {
        // A queue without slots could not hand out a single command buffer.
        if (max == 0) return nullptr;
        return std::make_shared<RecCommandQueue>(log_, max);
    }
    std::shared_ptr<Buffer> makeBuffer(std::size_t length) override {
        if (length == 0) return nullptr;
        return std::make_shared<RecBuffer>(length);
    }
    std::shared_ptr<Buffer> makeBuffer(const void* bytes, std::size_t length) override {
        auto buffer = makeBuffer(length);
        // Null bytes with a nonzero length are accepted and leave the buffer zeroed.
        if (buffer && bytes) std::memcpy(buffer->contents(), bytes, length);
        return buffer;
    }
    std::shared_ptr<Texture> makeTexture(const TextureDescriptor& d) override {
        // Multisampling and type must agree: 4 samples need Type2DMultisample and 1 sample needs
        // Type2D. The level count may go from 1 to the full chain, which is 9 for 256x128.
        // RecTexture sizes its storage from these values without checking them again.
        if (d.pixelFormat == PixelFormat::Invalid || d.width == 0 || d.height == 0 || d.width > maxTextureSize() ||
            d.height > maxTextureSize() || !supportsTextureSampleCount(d.sampleCount) ||
            (d.sampleCount > 1) != (d.textureType == TextureType::Type2DMultisample) || d.mipmapLevelCount == 0 ||
            d.mipmapLevelCount > fullMipmapLevelCount(d.width, d.height))
            return nullptr;
        ++texturesMade_;
        // shared_from_this needs the device to be owned by a shared_ptr, which
        // RecordingDevice::make provides.
        return std::make_shared<RecTexture>(shared_from_this(), d);
    }
    std::shared_ptr<Sampler> makeSampler(const SamplerDescriptor& d) override { return std::make_shared<RecSampler>(d); }
    std::shared_ptr<DepthState> makeDepthState(const DepthStencilDescriptor& d) override {
        return std::make_shared<RecDepthState>(d);
    }
    std::shared_ptr<Library> makeLibrary(std::span<const std::byte> data, const std::string& name) override {
        const auto file = ShaderLibraryFile::parse(data, name);
        std::vector<RecFunctionEntry> functions;
        // Just the name, stage and variant are kept from the parsed file; nothing here runs a
        // shader.
        for (const auto& function : file.functions) functions.push_back({function.name, function.stage, function.variant});
        return std::make_shared<RecLibrary>(name, std::move(functions));
    }
    std::shared_ptr<Library> makeStubLibrary(const std::vector<std::string>& names, const std::string& name) override {
        std::vector<RecFunctionEntry> functions;
        // The variant is left out and so stays 0.
        for (const auto& function : names) functions.push_back({function, stubStage(function)});
        return std::make_shared<RecLibrary>(name, std::move(functions));
    }
    // Checks in order: a vertex function must be present and of that stage, a fragment function
    // may be absent but not of another stage, and the sample count must be supported. The first
    // problem found is the one thrown.
    std::shared_ptr<RenderPipeline> makeRenderPipeline(const RenderPipelineDescriptor& d) override {
        if (!d.vertexFunction || d.vertexFunction->stage() != FunctionStage::Vertex) throw Error("No vertex function");
        if (d.fragmentFunction && d.fragmentFunction->stage() != FunctionStage::Fragment)
            throw Error("Function \"" + d.fragmentFunction->name() + "\" is not a fragment function");
        if (!supportsTextureSampleCount(d.rasterSampleCount))
            throw Error("Unsupported sample count " + std::to_string(d.rasterSampleCount));
        auto pipeline = std::make_shared<RecRenderPipeline>(d);
        // Labels the object itself; the log line for setRenderPipeline reads the descriptor's copy
        // of the label.
        pipeline->setLabel(d.label);
        return pipeline;
    }
    std::shared_ptr<ComputePipeline> makeComputePipeline(const std::shared_ptr<Function>& function) override {
        if (!function || function->stage() != FunctionStage::Compute) throw Error("No compute function");
        return std::make_shared<RecComputePipeline>(function);
    }

    std::vector<std::string> log() const override { return log_->lines(); }
    void clearLog() override { log_->clear(); }

private:
    // Shared, so queues and command buffers can still log after the device is gone.
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
    // Guards sampleCounts_; mutable so the const supportsTextureSampleCount can lock it.
    mutable std::mutex settings_;
    std::vector<uint32_t> sampleCounts_{1, 4};
    std::atomic<std::size_t> texturesMade_{0};
};

}  // namespace

std::shared_ptr<RecordingDevice> RecordingDevice::make() { return std::make_shared<RecordingDeviceImpl>(); }

}  // namespace snoozle::gpu
