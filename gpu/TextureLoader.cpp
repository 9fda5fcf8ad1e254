#include "gpu/TextureLoader.h"

#include <QImage>

#include <fstream>
#include <iterator>
#include <vector>

namespace snoozle::gpu {

TextureLoader::TextureLoader(std::shared_ptr<Device> device) : device_(std::move(device)) {}

std::shared_ptr<Texture> TextureLoader::newTexture(const std::filesystem::path& file, const Options& options) const {
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return newTexture(std::as_bytes(std::span<const char>(bytes)), options);
}

std::shared_ptr<Texture> TextureLoader::newTexture(std::span<const std::byte> encoded, const Options& options) const {
    if (!device_ || encoded.empty()) return nullptr;
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(encoded.data()), int(encoded.size()))) return nullptr;
    // Straight (not premultiplied) RGBA bytes in memory order, as the file holds them.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return nullptr;

    const auto width = uint32_t(image.width()), height = uint32_t(image.height());
    auto descriptor = TextureDescriptor::texture2D(options.sRGB ? PixelFormat::RGBA8Unorm_sRGB : PixelFormat::RGBA8Unorm,
                                                   width, height, options.generateMipmaps);
    descriptor.usage = options.usage;
    auto texture = device_->makeTexture(descriptor);
    if (!texture) return nullptr;
    QImage level = image;
    for (uint32_t i = 0; i < descriptor.mipmapLevelCount; ++i) {
        if (i > 0) {
            const int w = std::max(1, int(width >> i)), h = std::max(1, int(height >> i));
            level = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGBA8888);
        }
        if (!texture->replaceRegion(Region::make2D(0, 0, uint32_t(level.width()), uint32_t(level.height())), i,
                                    level.constBits(), std::size_t(level.bytesPerLine())))
            return nullptr;
    }
    return texture;
}

}  // namespace snoozle::gpu
