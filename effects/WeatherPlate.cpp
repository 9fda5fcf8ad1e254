/*
 * Plays a sequence of compressed frames as textures, keeping a small window of them decoded around
 * the current position. `sample` picks the two frames to blend, and decodes them itself when it
 * must; it then calls `prepare`, which moves the window, drops what has left it and starts workers
 * for what is absent. Each worker runs `fillWindow` until the request list is empty. The textures,
 * the window, the requests and the worker count are shared between these threads and guarded by
 * `lock_`, while decoding itself runs outside it.
 */
#include "effects/WeatherPlate.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/LittleEndian.h"
#include "effects/Lzfse.h"
#include "platform/WorkQueue.h"

namespace snoozle {

namespace {

using le::load32;

// Kept per thread, so a caller can tell whether its own thread did any decoding, as opposed to the
// workers.
thread_local uint64_t decodesHere = 0;

// Shared by every sequence; each sequence keeps to its own worker limit.
platform::WorkQueue& decodeQueue() {
    static platform::WorkQueue queue("Snoozle.plate-decode", 16);
    return queue;
}

}  // namespace

// MARK: reading

std::optional<WeatherPlateData> WeatherPlateData::read(std::span<const uint8_t> file) {
    // Parses the header and indexes the frames without decompressing any. Frames follow as a
    // 32-bit length and its payload, back to back. The slices are offsets, not pointers, so later
    // decoding needs the same file bytes again.
    if (file.size() < headerBytes) return std::nullopt;
    WeatherPlateData data;
    if (std::memcmp(file.data(), "WXP1", 4) == 0)
        data.photographic = false;
    else if (std::memcmp(file.data(), "WXP2", 4) == 0)
        data.photographic = true;
    else
        return std::nullopt;
    data.width = load32(file.data() + 4);
    data.height = load32(file.data() + 8);
    const uint32_t count = load32(file.data() + 12);
    if (data.width < 1 || data.width > maxSide || data.height < 1 || data.height > maxSide) return std::nullopt;
    if (count < minFrames || count > maxFrames) return std::nullopt;

    std::size_t offset = headerBytes;
    data.slices.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (file.size() - offset < 4) return std::nullopt;
        const uint32_t length = load32(file.data() + offset);
        // `offset` never passes the end of the file, so these subtractions can't wrap. Comparing
        // the length with what remains also avoids adding an untested length to the offset.
        if (length == 0 || file.size() - offset - 4 < length) return std::nullopt;
        // The slice skips the length field. A length of 100 at offset 16 gives a slice at 20, and
        // the next length is read at 120.
        data.slices.push_back({offset + 4, length});
        offset += 4 + std::size_t(length);
    }
    // The last frame must end exactly at the end of the file; trailing bytes reject it.
    if (offset != file.size()) return std::nullopt;
    return data;
}

std::unique_ptr<uint8_t[]> WeatherPlateData::decodePixels(std::span<const uint8_t> file, std::size_t index) const {
    if (index >= slices.size()) return nullptr;
    const auto payload = file.subspan(slices[index].offset, slices[index].length);
    if (photographic) return decodePhoto(payload);
    // Widened to size_t before multiplying, so the product isn't computed in 32 bits.
    const std::size_t size = std::size_t(width) * 4 * height;
    auto pixels = std::make_unique_for_overwrite<uint8_t[]>(size);
    const auto produced = lzfse::decode(payload, std::span<uint8_t>(pixels.get(), size));
    // The buffer starts out uninitialised, so a short result has to be refused; otherwise its tail
    // would be shown as arbitrary pixels.
    if (!produced || *produced != size) return nullptr;
    return pixels;
}

// A photographic frame is stored as one picture of twice the width: colour in the left half, and
// in the right half a grey-style mask whose green channel becomes the alpha.
std::unique_ptr<uint8_t[]> WeatherPlateData::decodePhoto(std::span<const uint8_t> payload) const {
    // `fromRawData` doesn't copy, so the payload must stay mapped while the reader is in use. It
    // does, as the reader ends with this method.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(payload.data()), qsizetype(payload.size()));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return nullptr;
    QImageReader reader(&buffer);
    // Orientation metadata must not turn the picture, because the two halves are found by their
    // position.
    reader.setAutoTransform(false);
    const QSize expected(int(2 * width), int(height));
    if (reader.size() != expected) return nullptr;  // before any pixel is decoded
    QImage image;
    if (!reader.read(&image) || image.size() != expected) return nullptr;
    // Pixels as stored, four bytes each in the order red, green, blue, alpha.
    if (image.format() != QImage::Format_RGBA8888 && image.format() != QImage::Format_RGBX8888 &&
        image.format() != QImage::Format_RGBA8888_Premultiplied)
        image = image.convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) return nullptr;

    auto pixels = std::make_unique_for_overwrite<uint8_t[]>(std::size_t(width) * 4 * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = image.constScanLine(int(y));
        uint8_t* out = pixels.get() + std::size_t(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x) {
            std::memcpy(out + 4 * x, row + 4 * x, 3);
            // Takes alpha from the same row, one frame width further right. With a width of 100,
            // pixel 10 has its colour in bytes 40 to 42 and its alpha in byte 4 * 110 + 1 = 441.
            out[4 * x + 3] = row[4 * (std::size_t(x) + width) + 1];
        }
    }
    return pixels;
}

// MARK: sequence

int WeatherPlate::maxWorkers(int activeProcessors) { return std::min(std::max(activeProcessors - 2, 1), 4); }

int WeatherPlate::maxWorkers() {
    static const int workers = maxWorkers(int(sysconf(_SC_NPROCESSORS_ONLN)));
    return workers;
}

uint64_t WeatherPlate::decodesOnThisThread() { return decodesHere; }

std::shared_ptr<WeatherPlate> WeatherPlate::load(std::shared_ptr<gpu::Device> device, const std::filesystem::path& file,
                                                 std::optional<int> workers) {
    auto data = MappedFile::open(file);
    if (!data) return nullptr;
    return make(std::move(device), std::move(data), workers);
}

std::shared_ptr<WeatherPlate> WeatherPlate::make(std::shared_ptr<gpu::Device> device,
                                                 std::shared_ptr<const MappedFile> data, std::optional<int> workers) {
    if (!device || !data) return nullptr;
    auto parsed = WeatherPlateData::read(data->bytes());
    if (!parsed) return nullptr;
    // The worker limit is raised to at least 1, as `prepare` would start no worker with 0. The
    // plate must be owned by a shared_ptr because `prepare` calls `weak_from_this`.
    return std::shared_ptr<WeatherPlate>(new WeatherPlate(std::move(device), std::move(data), std::move(*parsed),
                                                          std::max(1, workers.value_or(maxWorkers()))));
}

WeatherPlate::WeatherPlate(std::shared_ptr<gpu::Device> device, std::shared_ptr<const MappedFile> data,
                           WeatherPlateData parsed, int workers)
    : device_(std::move(device)), data_(std::move(data)), parsed_(std::move(parsed)), maxWorkers_(workers) {}

WeatherPlate::~WeatherPlate() = default;

// Takes no lock and changes no member, so `sample` and several workers can run it at once. The
// count goes up before the outcome is known, so failed attempts are included. A negative frame
// becomes a huge index and fails the range check in `decodePixels`.
std::shared_ptr<gpu::Texture> WeatherPlate::decode(int frame) const {
    ++decodesHere;
    const auto pixels = parsed_.decodePixels(data_->bytes(), std::size_t(frame));
    if (!pixels) return nullptr;
    auto descriptor =
        gpu::TextureDescriptor::texture2D(gpu::PixelFormat::RGBA8Unorm_sRGB, parsed_.width, parsed_.height, false);
    descriptor.usage = gpu::TextureUsageShaderRead;
    auto texture = device_->makeTexture(descriptor);
    if (!texture) return nullptr;
    if (!texture->replaceRegion(gpu::Region::make2D(0, 0, parsed_.width, parsed_.height), 0, pixels.get(),
                                std::size_t(parsed_.width) * 4))
        return nullptr;
    return texture;
}

// Returns two neighbouring frames and the blend between them. When `exact` is false and a frame is
// absent, some texture already decoded is shown in its place, so the caller waits for a decode
// only if there is nothing at all to show.
std::optional<PlateSample> WeatherPlate::sample(float progress, bool exact) {
    const int n = int(frameCount());
    const float p = progress > 0 ? std::min(progress, 1.0f) : 0.0f;  // NaN counts as 0
    // With 25 frames, progress 0.55 gives x = 13.2, so frames 13 and 14 are blended by about 0.2.
    // At progress 1, x is 24 and `b` is held at 23, giving frames 23 and 24 with a blend of 1.
    // This needs at least two frames.
    const float x = float(n - 1) * p;
    const int b = std::min(n - 2, int(x));

    std::shared_ptr<gpu::Texture> first, second;
    std::map<int, std::shared_ptr<gpu::Texture>> decoded;
    {
        std::lock_guard lock(lock_);
        if (auto it = textures_.find(b); it != textures_.end()) first = it->second;
        if (auto it = textures_.find(b + 1); it != textures_.end()) second = it->second;
        // The copy shares ownership of the textures, so the search below can run without the lock
        // while a worker or another call changes the map.
        decoded = textures_;
    }
    const auto show = [&](const std::shared_ptr<gpu::Texture>& texture) {
        std::lock_guard lock(lock_);
        shown_ = texture;
    };

    if (first && second) {
        const float f = x - float(b);
        // Remembers whichever of the two weighs more in the blend, as the fallback for a later
        // call that finds nothing decoded.
        show(f < 0.5f ? first : second);
        prepare(b);
        return PlateSample{first, second, f};
    }
    if (!exact) {
        std::shared_ptr<gpu::Texture> stand;
        if (first) {
            stand = first;
        } else if (second) {
            stand = second;
        } else if (!decoded.empty()) {
            float best = INFINITY;
            // Looks for the decoded frame nearest to the exact position. Indices come in ascending
            // order and the comparison is strict, so the lower one wins a tie.
            for (const auto& [index, texture] : decoded) {
                const float distance = std::fabs(float(index) - x);
                if (distance < best) {
                    best = distance;
                    stand = texture;
                }
            }
        } else {
            std::lock_guard lock(lock_);
            stand = shown_;
        }
        if (stand) {
            show(stand);
            prepare(b);
            // The same texture on both sides with a blend of 0 gives a still picture.
            return PlateSample{stand, stand, 0};
        }
    }

    // Decode what is missing here, the first frame first.
    for (int frame : {b, b + 1}) {
        auto& slot = frame == b ? first : second;
        if (slot) continue;
        slot = decode(frame);
        if (!slot) {
            // The window still moves when a frame can't be decoded, so the frames around it are
            // requested all the same.
            prepare(b);
            return std::nullopt;
        }
        // Locked only after decoding, so workers aren't held up meanwhile. Storing the frame
        // before `prepare` runs keeps it from being requested again.
        std::lock_guard lock(lock_);
        textures_[frame] = slot;
    }
    const float f = x - float(b);
    show(f < 0.5f ? first : second);
    prepare(b);
    return PlateSample{first, second, f};
}

// Moves the window to a new position, looking further ahead in the direction of travel. Repeated
// calls for the same frame return at once, so calling it for each sample is cheap.
void WeatherPlate::prepare(int around) {
    const int n = int(frameCount());
    int start = 0;
    std::vector<std::shared_ptr<gpu::Texture>> dropped;  // released after the lock
    {
        std::lock_guard lock(lock_);
        if (around == lastFrame_) return;
        const bool forward = around > lastFrame_;
        lastFrame_ = around;

        // Listed by urgency, which becomes the decoding order. Moving forward to 10 wants 10 to
        // 18, then 9 and 8; moving backward wants 10 and 11, then 9 down to 3, and 12. Frames
        // outside the sequence are filtered out below.
        std::vector<int> wanted = {around, around + 1};
        if (forward) {
            for (int i = 2; i <= 8; ++i) wanted.push_back(around + i);
            wanted.push_back(around - 1);
            wanted.push_back(around - 2);
        } else {
            for (int i = 1; i <= 7; ++i) wanted.push_back(around - i);
            wanted.push_back(around + 1);
            wanted.push_back(around + 2);
        }
        retained_.clear();
        for (int frame : wanted)
            if (frame >= 0 && frame < n) retained_.insert(frame);
        for (auto it = textures_.begin(); it != textures_.end();) {
            if (retained_.contains(it->first)) {
                ++it;
            } else {
                dropped.push_back(std::move(it->second));
                it = textures_.erase(it);
            }
        }
        // Requests for the old window are discarded, so workers already running turn to the new
        // one as soon as they finish their current frame.
        requested_.clear();
        for (int frame : wanted)
            if (retained_.contains(frame) && !textures_.contains(frame) && !decoding_.contains(frame))
                requested_.push_back(frame);
        // Adds workers up to the limit and no more than there are requests: with a limit of 4, 3
        // running and 9 requests, one is started. They are counted here under the lock, before
        // they run, so a second call can't start too many.
        start = std::min(int(requested_.size()), maxWorkers_ - running_);
        start = std::max(start, 0);
        running_ += start;
    }
    dropped.clear();
    for (int i = 0; i < start; ++i) {
        // The weak pointer keeps a queued job from prolonging the plate's life. Once a job has
        // locked it, the plate stays alive until `fillWindow` returns.
        decodeQueue().async([weak = weak_from_this()] {
            if (auto plate = weak.lock()) plate->fillWindow();
        });
    }
}

void WeatherPlate::fillWindow() {
    while (true) {
        int frame = -1;
        {
            std::lock_guard lock(lock_);
            while (frame < 0) {
                // Finding the list empty and signing off happen under one lock. `prepare`
                // therefore either still counts this worker, which will then see the new requests,
                // or sees it gone and can start another.
                if (requested_.empty()) {
                    --running_;
                    idle_.notify_all();
                    return;
                }
                const int next = requested_.front();
                requested_.pop_front();
                // A request may be out of date: `sample` may have decoded the frame meanwhile, or
                // it was listed twice, as `around + 1` is when moving backward.
                if (textures_.contains(next) || decoding_.contains(next)) continue;
                // Claimed before the lock is released, so no other worker takes the same frame and
                // `prepare` doesn't request it again.
                decoding_.insert(next);
                peakDecoding_ = std::max(peakDecoding_, int(decoding_.size()));
                frame = next;
            }
        }
        auto texture = decode(frame);
        {
            std::lock_guard lock(lock_);
            decoding_.erase(frame);
            // The window may have moved during the decode, so a frame is kept only if it is still
            // wanted. A failed decode stores nothing, and the frame can be requested again when
            // the window next moves.
            if (texture && retained_.contains(frame)) textures_[frame] = std::move(texture);
        }
        texture.reset();  // a frame that left the window is released here, outside the lock
    }
}

std::vector<int> WeatherPlate::decodedFrames() const {
    std::lock_guard lock(lock_);
    std::vector<int> frames;
    for (const auto& entry : textures_) frames.push_back(entry.first);
    return frames;
}

std::set<int> WeatherPlate::retained() const {
    std::lock_guard lock(lock_);
    return retained_;
}

std::shared_ptr<gpu::Texture> WeatherPlate::shown() const {
    std::lock_guard lock(lock_);
    return shown_;
}

int WeatherPlate::running() const {
    std::lock_guard lock(lock_);
    return running_;
}

// The most frames the workers had in hand at once. Decodes made directly in `sample` aren't
// counted.
int WeatherPlate::peakDecoding() const {
    std::lock_guard lock(lock_);
    return peakDecoding_;
}

// Blocks until the worker count is zero. Jobs still waiting in the queue are counted too, so they
// are waited for as well; with none started it returns at once.
void WeatherPlate::waitForWorkers() const {
    std::unique_lock lock(lock_);
    idle_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace snoozle
