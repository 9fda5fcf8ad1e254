#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "effects/MappedFile.h"
#include "gpu/Device.h"
#include "gpu/Texture.h"

namespace snoozle {

// A plate file ("WXP1" compressed pixel frames, "WXP2" photographic frames) parsed, before any
// GPU object exists.
struct WeatherPlateData {
    struct Range {
        std::size_t offset;
        std::size_t length;
    };
    static constexpr uint32_t maxSide = 4096;
    static constexpr uint32_t minFrames = 2, maxFrames = 512;
    static constexpr std::size_t headerBytes = 16;

    uint32_t width = 0;
    uint32_t height = 0;
    bool photographic = false;
    std::vector<Range> slices;  // each frame's payload within the file

    // None on a short file, wrong magic, sizes or count out of range, a zero or overlong frame
    // length, or bytes after the last frame.
    static std::optional<WeatherPlateData> read(std::span<const uint8_t> file);

    // Frame `index` of `file` as width × height × 4 bytes (red, green, blue, alpha; rows top to
    // bottom); null when its payload does not decode to exactly that.
    std::unique_ptr<uint8_t[]> decodePixels(std::span<const uint8_t> file, std::size_t index) const;

    // A photographic payload: an image 2 × width by height, colour on the left, the matte's green
    // on the right becoming alpha. Its size is checked before its pixels are decoded.
    std::unique_ptr<uint8_t[]> decodePhoto(std::span<const uint8_t> payload) const;
};

// The frames to draw at a progress: the first blended toward the second by the fraction.
struct PlateSample {
    std::shared_ptr<gpu::Texture> first;
    std::shared_ptr<gpu::Texture> second;
    float fraction = 0;
};

// A flip-book of full-frame plates decoded into textures on background workers, in a sliding
// window of at most 11 frames around the position last drawn.
class WeatherPlate final : public std::enable_shared_from_this<WeatherPlate> {
public:
    // Workers of one sequence at a time for a count of active processors: min(max(n - 2, 1), 4).
    static int maxWorkers(int activeProcessors);
    // The same for this machine, computed once.
    static int maxWorkers();

    // None when anything is wrong with the file (nothing is reported). `workers` defaults to
    // maxWorkers().
    static std::shared_ptr<WeatherPlate> load(std::shared_ptr<gpu::Device> device, const std::filesystem::path& file,
                                              std::optional<int> workers = std::nullopt);
    static std::shared_ptr<WeatherPlate> make(std::shared_ptr<gpu::Device> device,
                                              std::shared_ptr<const MappedFile> data,
                                              std::optional<int> workers = std::nullopt);
    ~WeatherPlate();

    // The frames at a progress. With `exact` false, the nearest frame already decoded stands in
    // once anything has been decoded. None only when a frame decoded on the spot fails.
    std::optional<PlateSample> sample(float progress, bool exact);
    // Moves the window to frame `around` and starts workers for its missing frames.
    void prepare(int around);

    uint32_t width() const { return parsed_.width; }
    uint32_t height() const { return parsed_.height; }
    std::size_t frameCount() const { return parsed_.slices.size(); }
    bool photographic() const { return parsed_.photographic; }

    // State, for inspection.
    std::vector<int> decodedFrames() const;
    std::set<int> retained() const;
    std::shared_ptr<gpu::Texture> shown() const;
    int running() const;
    // The most frames workers have decoded at the same time.
    int peakDecoding() const;
    // Waits until no worker of this sequence runs.
    void waitForWorkers() const;
    // Frames decoded on the calling thread so far, by any sequence.
    static uint64_t decodesOnThisThread();

private:
    WeatherPlate(std::shared_ptr<gpu::Device> device, std::shared_ptr<const MappedFile> data, WeatherPlateData parsed,
                 int workers);
    void fillWindow();
    std::shared_ptr<gpu::Texture> decode(int frame) const;

    const std::shared_ptr<gpu::Device> device_;
    const std::shared_ptr<const MappedFile> data_;
    const WeatherPlateData parsed_;
    const int maxWorkers_;

    mutable std::mutex lock_;
    mutable std::condition_variable idle_;
    std::map<int, std::shared_ptr<gpu::Texture>> textures_;
    std::deque<int> requested_;
    std::set<int> decoding_;
    std::set<int> retained_;
    int lastFrame_ = -1;
    int running_ = 0;
    int peakDecoding_ = 0;
    std::shared_ptr<gpu::Texture> shown_;
};

}  // namespace snoozle
