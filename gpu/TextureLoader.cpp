/*
 * Turns encoded image bytes or a file into a filled GPU texture. Loading from a path reads the
 * whole file and passes it to the overload for bytes, which sends KTX 1 data to one loader and the
 * rest to Qt's image reader. Both loaders settle size, format and level count, create the texture,
 * then upload level by level from the largest down. Failures are raised as Error through one
 * helper; the newTexture variants turn them into null.
 */
#include "gpu/TextureLoader.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "gpu/Ktx1.h"

namespace snoozle::gpu {

namespace {

[[noreturn]] void fail(const std::string& name, const std::string& reason) {
    throw Error("Cannot load the texture \"" + name + "\": " + reason);
}

// Widens a 16-bit float. Exponent 0 holds zero and subnormals in steps of 2^-24, and 31 holds
// infinity or NaN. Otherwise the implicit leading bit is added: 0x3C00 has exponent 15 and
// mantissa 0, so 1024 × 2^-10 = 1.
float halfToFloat(uint16_t h) {
    const int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    float value;
    if (exponent == 0)
        value = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(float(mantissa | 0x400), exponent - 25);
    return (h & 0x8000) ? -value : value;
}

// Narrows to a 16-bit float, rounding to the nearest step. 1.5 splits into m = 0.75 and exponent
// 1, giving mantissa 512 and biased exponent 15, which is 0x3E00. A NaN loses its sign and
// payload.
uint16_t floatToHalf(float f) {
    const uint16_t sign = std::signbit(f) ? 0x8000 : 0;
    f = std::fabs(f);
    if (std::isnan(f)) return 0x7E00;
    // 65520 lies halfway between 65504, the largest finite half, and 65536, so from here on values
    // round to infinity.
    if (f >= 65520.0f) return sign | 0x7C00;
    // Below 2^-14 the result is a count of 2^-24 steps. If rounding reaches 1024, the bits are
    // 0x400, which is exactly the smallest normal half, so no special case is needed.
    if (f < std::ldexp(1.0f, -14)) return sign | uint16_t(std::lround(f * std::ldexp(1.0f, 24)));
    int exponent;
    const float m = std::frexp(f, &exponent);  // f = m × 2^exponent, m in [0.5, 1)
    int mantissa = int(std::lround((m * 2 - 1) * 1024));
    int biased = exponent - 1 + 15;
    // Rounding can carry out of the ten mantissa bits: 1.9998 gives 1024, which becomes mantissa 0
    // with the next exponent, or 2.0.
    if (mantissa == 1024) {
        mantissa = 0;
        ++biased;
    }
    if (biased >= 31) return sign | 0x7C00;
    return sign | uint16_t(biased << 10 | mantissa);
}

float srgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float linearToSrgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f; }

// The next mip level by a 2 × 2 box filter (linear light for sRGB).
std::vector<uint8_t> halve(const std::vector<uint8_t>& source, uint32_t width, uint32_t height, PixelFormat format) {
    // Rounds down but never below 1, matching the level sizes used in upload.
    const uint32_t w = std::max(1u, width / 2), h = std::max(1u, height / 2);
    const std::size_t pixel = bytesPerPixel(format);
    std::vector<uint8_t> out(std::size_t(w) * h * pixel);
    // Reads one channel as a float. The clamp matters when a side is already 1: the sample at 2x +
    // 1 then repeats the only column or row, so the average stays correct.
    const auto read = [&](uint32_t x, uint32_t y, int c) -> float {
        x = std::min(x, width - 1);
        y = std::min(y, height - 1);
        const uint8_t* p = source.data() + (std::size_t(y) * width + x) * pixel;
        if (format == PixelFormat::RGBA16Float) {
            uint16_t half;
            std::memcpy(&half, p + 2 * c, 2);
            return halfToFloat(half);
        }
        const float v = p[c] / 255.0f;
        // Alpha is not sRGB encoded, so only the first three channels are converted. Averaging
        // black and white in linear light gives 0.5, stored as 188 rather than 128.
        return format == PixelFormat::RGBA8Unorm_sRGB && c < 3 ? srgbToLinear(v) : v;
    };
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                const float v = (read(2 * x, 2 * y, c) + read(2 * x + 1, 2 * y, c) + read(2 * x, 2 * y + 1, c) +
                                 read(2 * x + 1, 2 * y + 1, c)) / 4;
                uint8_t* p = out.data() + (std::size_t(y) * w + x) * pixel;
                if (format == PixelFormat::RGBA16Float) {
                    // Halves are copied with memcpy because the pixels live in a byte vector.
                    const uint16_t half = floatToHalf(v);
                    std::memcpy(p + 2 * c, &half, 2);
                } else {
                    const float e = format == PixelFormat::RGBA8Unorm_sRGB && c < 3 ? linearToSrgb(v) : v;
                    p[c] = uint8_t(std::lround(std::clamp(e, 0.0f, 1.0f) * 255));
                }
            }
    return out;
}

std::shared_ptr<Texture> makeTexture(Device& device, PixelFormat format, uint32_t width, uint32_t height,
                                     uint32_t levels, uint32_t usage, const std::string& name) {
    auto descriptor = TextureDescriptor::texture2D(format, width, height, levels > 1);
    // texture2D sets up either one level or the full chain, but a KTX file may store only part of
    // a chain, so the exact count replaces it.
    descriptor.mipmapLevelCount = levels;
    descriptor.usage = usage;
    auto texture = device.makeTexture(descriptor);
    if (!texture) fail(name, "the device cannot make a " + std::to_string(width) + " x " + std::to_string(height) +
                                 " texture");
    return texture;
}

// Fills one whole level, whose sides are the texture's shifted by the level and at least 1. The
// copy is in place when replaceRegion returns, so callers may reuse their buffer for the next
// level.
void upload(Texture& texture, uint32_t level, const uint8_t* bytes, std::size_t bytesPerRow, const std::string& name) {
    const uint32_t w = std::max(1u, texture.width() >> level), h = std::max(1u, texture.height() >> level);
    if (!texture.replaceRegion(Region::make2D(0, 0, w, h), level, bytes, bytesPerRow))
        fail(name, "the pixels could not be copied into the texture");
}

std::shared_ptr<Texture> loadKtx(Device& device, std::span<const uint8_t> bytes, const TextureLoader::Options& options,
                                 const std::string& name) {
    Ktx1 ktx;
    try {
        // The device limit goes into the parser, and its errors are raised again so that the
        // message names the texture.
        ktx = Ktx1::parse(bytes, device.maxTextureSize());
    } catch (const Error& error) {
        fail(name, error.what());
    }
    // Levels are generated only when the file stores exactly one; stored levels are kept even if
    // the chain is incomplete.
    const bool generate = ktx.levels.size() == 1 && options.generateMipmaps;
    const uint32_t levels = generate ? fullMipmapLevelCount(ktx.width, ktx.height) : uint32_t(ktx.levels.size());
    auto texture = makeTexture(device, ktx.pixelFormat, ktx.width, ktx.height, levels, options.usage, name);
    const bool flip = ktx.bottomUp && options.originTopLeft;
    const std::size_t pixel = bytesPerPixel(ktx.pixelFormat);
    // Lives across iterations on purpose: a generated level is halved from the one left here by
    // the previous pass.
    std::vector<uint8_t> level;
    for (uint32_t i = 0; i < levels; ++i) {
        const uint32_t w = std::max(1u, ktx.width >> i), h = std::max(1u, ktx.height >> i);
        const std::size_t row = std::size_t(w) * pixel;
        if (i < ktx.levels.size()) {
            level.assign(ktx.levels[i].begin(), ktx.levels[i].end());
            // Swaps rows from the outside in; with 5 rows, 0 and 4 then 1 and 3 change places and
            // row 2 stays. Flipping comes before any halving, so generated levels inherit the new
            // orientation.
            if (flip)
                for (uint32_t y = 0; y < h / 2; ++y)
                    std::swap_ranges(level.begin() + std::ptrdiff_t(y * row), level.begin() + std::ptrdiff_t((y + 1) * row),
                                     level.begin() + std::ptrdiff_t((h - 1 - y) * row));
        } else {
            level = halve(level, std::max(1u, ktx.width >> (i - 1)), std::max(1u, ktx.height >> (i - 1)),
                          ktx.pixelFormat);
        }
        upload(*texture, i, level.data(), row, name);
    }
    return texture;
}

std::shared_ptr<Texture> loadImage(Device& device, std::span<const std::byte> encoded,
                                   const TextureLoader::Options& options, const std::string& name) {
    // Wraps the caller's bytes without copying them, so they must outlive the reader; decoding
    // finishes inside this function.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(encoded.data()), qsizetype(encoded.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Past this check both sides are positive, so the unsigned casts below keep their values.
    if (!size.isValid() || size.isEmpty()) fail(name, "not an image in a known format");
    const uint32_t limit = device.maxTextureSize();
    if (uint32_t(size.width()) > limit || uint32_t(size.height()) > limit)
        fail(name, std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                       " is larger than the device's limit of " + std::to_string(limit));
    QImage image;
    if (!reader.read(&image)) fail(name, reader.errorString().toStdString());
    // Straight (not premultiplied) RGBA bytes in memory order, as the file holds them.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) fail(name, "the image could not be decoded");

    const auto width = uint32_t(image.width()), height = uint32_t(image.height());
    const uint32_t levels = options.generateMipmaps ? fullMipmapLevelCount(width, height) : 1;
    auto texture = makeTexture(device, options.sRGB ? PixelFormat::RGBA8Unorm_sRGB : PixelFormat::RGBA8Unorm, width,
                               height, levels, options.usage, name);
    QImage level = image;
    for (uint32_t i = 0; i < levels; ++i) {
        if (i > 0) {
            const int w = std::max(1, int(width >> i)), h = std::max(1, int(height >> i));
            // Each level is scaled from the full image, so resampling errors do not build up down
            // the chain. The conversion is repeated because smooth scaling may return another
            // pixel format.
            level = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGBA8888);
        }
        upload(*texture, i, level.constBits(), std::size_t(level.bytesPerLine()), name);
    }
    return texture;
}

}  // namespace

TextureLoader::TextureLoader(std::shared_ptr<Device> device) : device_(std::move(device)) {}

std::shared_ptr<Texture> TextureLoader::load(const std::filesystem::path& file, const Options& options) const {
    std::ifstream in(file, std::ios::binary);
    if (!in) fail(file.string(), "the file cannot be opened");
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) fail(file.string(), "the file cannot be read");
    // The vector needs to live only until this call returns, as the pixels have been uploaded by
    // then.
    return load(std::as_bytes(std::span<const char>(bytes)), options, file.string());
}

std::shared_ptr<Texture> TextureLoader::load(std::span<const std::byte> encoded, const Options& options,
                                             const std::string& name) const {
    // A null device is reported here rather than in the constructor, so newTexture answers it with
    // null.
    if (!device_) fail(name, "there is no device");
    if (encoded.empty()) fail(name, "the file is empty");
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size());
    if (Ktx1::matches(bytes)) return loadKtx(*device_, bytes, options, name);
    return loadImage(*device_, encoded, options, name);
}

std::shared_ptr<Texture> TextureLoader::newTexture(const std::filesystem::path& file, const Options& options) const {
    try {
        // Only Error becomes null; other exceptions, such as a failed allocation, still reach the
        // caller.
        return load(file, options);
    } catch (const Error&) {
        return nullptr;
    }
}

std::shared_ptr<Texture> TextureLoader::newTexture(std::span<const std::byte> encoded, const Options& options) const {
    try {
        return load(encoded, options, "image");
    } catch (const Error&) {
        return nullptr;
    }
}

}  // namespace snoozle::gpu
