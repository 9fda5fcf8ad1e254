#pragma once

#include <QColor>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gpu/ShaderLibraryFile.h"

namespace snoozle::test {

// A shader-library container whose fragment functions share one placeholder module: enough for
// the recording device, which reads only the names.
inline void writeStubLibrary(const std::filesystem::path& file, const std::vector<std::string>& fragments) {
    gpu::ShaderLibraryFile library;
    // Header, then OpEntryPoint Fragment %1 "main".
    library.modules.push_back({0x07230203u, 0x00010000u, 0u, 2u, 0u, (5u << 16) | 15u, 4u, 1u, 0x6e69616du, 0u});
    for (const auto& name : fragments) library.functions.push_back({name, "main", gpu::FunctionStage::Fragment, 0});
    const auto bytes = library.serialize();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A 2 × 2 PNG of one colour.
inline bool writePng(const std::filesystem::path& file, QRgb color = qRgba(40, 90, 160, 255)) {
    QImage image(2, 2, QImage::Format_RGBA8888);
    image.fill(QColor::fromRgba(color));
    return image.save(QString::fromStdString(file.string()), "PNG");
}

}  // namespace snoozle::test
