#pragma once

#include <QImage>
#include <QString>

#include <filesystem>
#include <vector>

namespace snoozle::ui {

// Writes pictures as an H.264 MP4 clip at 30 frames per second, frame n starting at n / 30 s,
// without B-frames. `lossless` keeps every pixel (for pictures that must read back exactly).
bool writeClip(const std::filesystem::path& file, const std::vector<QImage>& frames, bool lossless = false,
               QString* error = nullptr);

}  // namespace snoozle::ui
