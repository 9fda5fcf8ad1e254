/*
 * Parses the bytes of a KTX 1 file into its format, size, orientation and mip levels. The levels
 * are views, not copies, so the input must outlive the result. parse() goes through the header,
 * the key and value pairs and the levels in file order, with `at` as its position, and checks each
 * length against what is left before using it. Whatever does not fit throws through refuse(), so a
 * caller never gets a partly filled Ktx1.
 */
#include "gpu/Ktx1.h"

#include <cstring>
#include <string>
#include <string_view>

#include "gpu/Texture.h"

namespace snoozle::gpu {

namespace {

constexpr uint8_t identifier[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};

constexpr uint32_t glUnsignedByte = 0x1401, glHalfFloat = 0x140B, glRgba = 0x1908;
constexpr uint32_t glRgba8 = 0x8058, glSrgb8Alpha8 = 0x8C43, glRgba16f = 0x881A;

// Assembled byte by byte, so it works at any alignment and on any host: bytes 01 02 03 04 load as
// 0x04030201.
uint32_t load32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

[[noreturn]] void refuse(const std::string& reason) { throw Error(reason); }

}  // namespace

bool Ktx1::matches(std::span<const uint8_t> bytes) {
    // The size is tested first, so memcmp never reads past a short input.
    return bytes.size() >= sizeof identifier && std::memcmp(bytes.data(), identifier, sizeof identifier) == 0;
}

Ktx1 Ktx1::parse(std::span<const uint8_t> bytes, uint32_t maxSide) {
    if (!matches(bytes)) refuse("not a KTX 1 file");
    if (bytes.size() < headerBytes) refuse("the KTX header is cut short");
    // Field i starts at byte 12 + 4 * i, after the identifier; field 12 ends at byte 64, which is
    // headerBytes.
    const auto field = [&](int i) { return load32(bytes.data() + 12 + 4 * i); };
    const uint32_t endianness = field(0), glType = field(1), glTypeSize = field(2), glFormat = field(3),
                   internalFormat = field(4), baseFormat = field(5), width = field(6), height = field(7),
                   depth = field(8), arrayElements = field(9), faces = field(10), levelCount = field(11),
                   keyValueBytes = field(12);
    // A big-endian writer stores this field as 04 03 02 01, which load32 reads as 0x01020304.
    if (endianness == 0x01020304) refuse("big-endian KTX files are not supported");
    if (endianness != 0x04030201) refuse("the KTX endianness field is invalid");
    if (glType == 0 || glFormat == 0) refuse("compressed KTX textures are not supported");

    Ktx1 ktx;
    // All five fields must agree. The two 8-bit formats differ only in internalFormat, which
    // decides whether the texture is sRGB.
    if (glType == glUnsignedByte && glTypeSize == 1 && glFormat == glRgba && baseFormat == glRgba &&
        internalFormat == glRgba8)
        ktx.pixelFormat = PixelFormat::RGBA8Unorm;
    else if (glType == glUnsignedByte && glTypeSize == 1 && glFormat == glRgba && baseFormat == glRgba &&
             internalFormat == glSrgb8Alpha8)
        ktx.pixelFormat = PixelFormat::RGBA8Unorm_sRGB;
    else if (glType == glHalfFloat && glTypeSize == 2 && glFormat == glRgba && baseFormat == glRgba &&
             internalFormat == glRgba16f)
        ktx.pixelFormat = PixelFormat::RGBA16Float;
    else
        refuse("the KTX pixel format is not RGBA8, SRGB8_ALPHA8 or RGBA16F");
    if (faces == 6) refuse("KTX cube maps are not supported");
    if (faces != 1) refuse("the KTX face count is invalid");
    if (arrayElements != 0) refuse("KTX array textures are not supported");
    if (depth != 0) refuse("3D KTX textures are not supported");
    if (width == 0 || height == 0) refuse("1D or empty KTX textures are not supported");
    if (width > maxSide || height > maxSide)
        refuse(std::to_string(width) + " x " + std::to_string(height) + " is larger than the device's limit of " +
               std::to_string(maxSide));
    ktx.width = width;
    ktx.height = height;
    const uint32_t levels = levelCount == 0 ? 1 : levelCount;  // 0: one level, the rest to be generated
    if (levels > fullMipmapLevelCount(width, height)) refuse("the KTX file has more mip levels than its size allows");

    // Key and value pairs: each a length, the key and value bytes, padding to 4 bytes.
    if (keyValueBytes % 4 != 0 || keyValueBytes > bytes.size() - headerBytes)
        refuse("the KTX key and value data is invalid");
    std::size_t at = headerBytes;
    const std::size_t keyValueEnd = headerBytes + keyValueBytes;
    while (at < keyValueEnd) {
        if (keyValueEnd - at < 4) refuse("the KTX key and value data is invalid");
        const uint32_t size = load32(bytes.data() + at);
        at += 4;
        // Compared with the bytes left instead of adding `size` to `at`, which could overflow
        // where size_t has 32 bits. `at` never passes keyValueEnd, so the subtraction cannot wrap.
        if (size > keyValueEnd - at) refuse("the KTX key and value data is invalid");
        const std::string_view pair(reinterpret_cast<const char*>(bytes.data() + at), size);
        const std::size_t keyEnd = pair.find('\0');
        // An empty pair ends here too, as it has no terminator.
        if (keyEnd == std::string_view::npos) refuse("a KTX key is not terminated");
        if (pair.substr(0, keyEnd) == "KTXorientation") {
            std::string_view value = pair.substr(keyEnd + 1);
            // Drops the value's terminator and what follows; a value without one is kept whole.
            // "S=r,T=u" sets bottomUp, "S=r,T=d" does not.
            value = value.substr(0, value.find('\0'));
            ktx.bottomUp = value.find("T=u") != std::string_view::npos;
        }
        // Rounds up to a multiple of 4, so a size of 27 advances by 28. The last pair's padding
        // must lie inside the block as well.
        at += (std::size_t(size) + 3) & ~std::size_t(3);
        if (at > keyValueEnd) refuse("the KTX key and value data is invalid");
    }

    const std::size_t pixelBytes = bytesPerPixel(ktx.pixelFormat);
    for (uint32_t level = 0; level < levels; ++level) {
        if (bytes.size() - at < 4) refuse("the KTX file is cut short");
        const uint32_t imageSize = load32(bytes.data() + at);
        at += 4;
        // Sides stop at 1: an 8 x 2 texture has a level 2 of 2 x 1. They are 64-bit because the
        // product below can exceed 32 bits: 32768 x 32768 x 4 would wrap to 0.
        const uint64_t w = std::max(1u, width >> level), h = std::max(1u, height >> level);
        if (uint64_t(imageSize) != w * h * pixelBytes) refuse("a KTX mip level has the wrong size");
        if (bytes.size() - at < imageSize) refuse("the KTX file is cut short");
        ktx.levels.push_back(bytes.subspan(at, imageSize));
        at += imageSize;  // a multiple of 4 for these formats: no padding
    }
    // Also refuses a file that stores more levels than its header counts, including extra levels
    // after a count of 0.
    if (at != bytes.size()) refuse("the KTX file has bytes after its last level");
    return ktx;
}

}  // namespace snoozle::gpu
