#pragma once

#include <QImage>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>

namespace snoozle::ui {

// One recorded clip opened for seeking: only the MP4/QuickTime demuxer and the H.264 and HEVC
// decoders are allowed (clips come with downloaded catalogs). Not thread-safe: one caller at a time.
class ClipDecoder {
public:
    // None when the file cannot be opened or holds no allowed video stream.
    static std::unique_ptr<ClipDecoder> open(const std::filesystem::path& file, QString* error = nullptr);
    ~ClipDecoder();

    // The picture shown at `seconds`: the last frame starting at or before it. None on a decoding error.
    std::optional<QImage> frameAt(double seconds, QString* error = nullptr);

    struct State;

private:
    explicit ClipDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace snoozle::ui
