/*
 * Checks the KTX 1 reader and the texture loader by writing small files in memory and reading them
 * back. A KtxFile is filled in, turned into bytes by writeKtx1, in some cases damaged, and then
 * given to the parser or the loader. The parser tests look at the parsed fields or the error text,
 * the loader tests compare the bytes of texture levels on a recording device, and the last test
 * does so on the system's Vulkan device. Expected failures arrive as gpu::Error, which errorOf
 * turns into text to search.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <cstring>
#include <fstream>

#include "gpu/Gpu.h"
#include "gpu/Ktx1.h"
#include "gpu/Validation.h"
#include "tests/support/TempDir.h"
#include "tools/collection/AssetWriters.h"

namespace snoozle {
namespace {

using collection::Bytes;
using collection::KtxFile;
using gpu::PixelFormat;

// These are OpenGL's own constants, which a KTX 1 header stores in glInternalFormat and glType.
constexpr uint32_t srgb8Alpha8 = 0x8C43, rgba16f = 0x881A, halfFloat = 0x140B;

// Pixels numbered in file order: pixel i of level L is (i, L, 7, 255).
Bytes levelBytes(uint32_t width, uint32_t height, int level) {
    // The index is cut to 8 bits, so it identifies a pixel only in levels of up to 256 pixels. The
    // largest level here is 8 x 4.
    Bytes out;
    for (uint32_t i = 0; i < width * height; ++i) out.insert(out.end(), {uint8_t(i), uint8_t(level), 7, 255});
    return out;
}

KtxFile rgba8(uint32_t width, uint32_t height, int levels = 1) {
    KtxFile file;
    file.width = width;
    file.height = height;
    // Each side halves per level but stays at least 1, so 4 x 2 with three levels gives 4 x 2, 2 x
    // 1 and 1 x 1. Fields not set here keep the KtxFile defaults, which the parser reads as RGBA8.
    for (int level = 0; level < levels; ++level)
        file.levels.push_back(levelBytes(std::max(1u, width >> level), std::max(1u, height >> level), level));
    return file;
}

// The span only points into b. A temporary passed here lives until the end of the calling
// statement, so the load has to happen in that same statement.
std::span<const std::byte> asBytes(const Bytes& b) { return std::as_bytes(std::span(b)); }

// Only gpu::Error is caught; an exception of another type leaves the helper and fails the test.
std::string errorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const gpu::Error& error) {
        return error.what();
    }
    return "";
}

TEST(Ktx1Test, ParsesTheThreeFormatsAndTheirLevels) {
    const auto plain = gpu::Ktx1::parse(collection::writeKtx1(rgba8(4, 2, 3)), 16384);
    EXPECT_EQ(plain.pixelFormat, PixelFormat::RGBA8Unorm);
    EXPECT_EQ(plain.width, 4u);
    EXPECT_EQ(plain.height, 2u);
    ASSERT_EQ(plain.levels.size(), 3u);
    EXPECT_EQ(plain.levels[1].size(), 2u * 1 * 4);
    EXPECT_FALSE(plain.bottomUp);

    auto srgb = rgba8(2, 2);
    srgb.glInternalFormat = srgb8Alpha8;
    // T=u says that rows go upwards, so the first row in the file is the bottom one and bottomUp
    // must be set.
    srgb.orientation = "S=r,T=u";
    const auto parsed = gpu::Ktx1::parse(collection::writeKtx1(srgb), 16384);
    EXPECT_EQ(parsed.pixelFormat, PixelFormat::RGBA8Unorm_sRGB);
    EXPECT_TRUE(parsed.bottomUp);

    KtxFile half;
    half.glType = halfFloat;
    half.glTypeSize = 2;
    half.glInternalFormat = rgba16f;
    half.width = 2;
    half.height = 1;
    // Two pixels of four channels at two bytes each make 16 bytes.
    half.levels = {Bytes(16, 0)};
    EXPECT_EQ(gpu::Ktx1::parse(collection::writeKtx1(half), 16384).pixelFormat, PixelFormat::RGBA16Float);
}

TEST(Ktx1Test, RefusesWhatItDoesNotSupportOrWhatIsMalformed) {
    // change edits the fields before the file is written, and corrupt edits the finished bytes,
    // for damage that has to be made in the file itself. Either may be null. reason is a part of
    // the message that must appear.
    struct Case {
        const char* name;
        std::function<void(KtxFile&)> change;
        std::function<void(Bytes&)> corrupt;
        const char* reason;
    };
    // In the byte edits, offset 12 starts the endianness word, and offset 60 is the low byte of
    // the key data length, where 0xF0 claims at least 240 bytes. A 4 x 4 image has at most three
    // levels, so four is one too many. The added levels also have wrong sizes, so the level count
    // has to be checked first. Likewise the 20000 width must be refused for its size before the
    // pixel data is found too short for it.
    const Case cases[] = {
        {"compressed", [](KtxFile& f) { f.glType = 0, f.glFormat = 0, f.glInternalFormat = 0x83F1; }, nullptr,
         "compressed"},
        {"cube map", [](KtxFile& f) { f.faces = 6; }, nullptr, "cube"},
        {"array", [](KtxFile& f) { f.arrayElements = 2; }, nullptr, "array"},
        {"3D", [](KtxFile& f) { f.depth = 2; }, nullptr, "3D"},
        {"1D", [](KtxFile& f) { f.height = 0; }, nullptr, "1D"},
        {"BGRA", [](KtxFile& f) { f.glFormat = 0x80E1; }, nullptr, "pixel format"},
        {"RGB8", [](KtxFile& f) { f.glInternalFormat = 0x8051; }, nullptr, "pixel format"},
        {"half size of bytes", [](KtxFile& f) { f.glTypeSize = 2; }, nullptr, "pixel format"},
        {"level too small", [](KtxFile& f) { f.levels[0].pop_back(); }, nullptr, "wrong size"},
        {"too many levels", [](KtxFile& f) { f.levels.resize(4, Bytes{1, 2, 3, 4}); },
         nullptr, "more mip levels"},
        {"over the limit", [](KtxFile& f) { f.width = 20000; }, nullptr, "larger than the device's limit"},
        {"big-endian", nullptr, [](Bytes& b) { std::reverse(b.begin() + 12, b.begin() + 16); }, "big-endian"},
        {"not KTX", nullptr, [](Bytes& b) { b[1] = 'k'; }, "not a KTX"},
        {"trailing bytes", nullptr, [](Bytes& b) { b.insert(b.end(), {0, 0, 0, 0}); }, "after its last level"},
        {"cut short", nullptr, [](Bytes& b) { b.pop_back(); }, "cut short"},
        {"header cut short", nullptr, [](Bytes& b) { b.resize(40); }, "header"},
        {"key data past the end", nullptr, [](Bytes& b) { b[60] = 0xF0; }, "key and value"},
    };
    for (const auto& c : cases) {
        auto file = rgba8(4, 4, 1);
        if (c.change) c.change(file);
        Bytes bytes = collection::writeKtx1(file);
        if (c.corrupt) c.corrupt(bytes);
        const auto reason = errorOf([&] { gpu::Ktx1::parse(bytes, 16384); });
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    }
    // A key-value pair longer than the key data.
    auto keyed = rgba8(1, 1);
    keyed.orientation = "S=r,T=d";
    Bytes bytes = collection::writeKtx1(keyed);
    // The header is 64 bytes long, so this is the low byte of the first pair's length. It now
    // claims 64 bytes, more than the one orientation entry takes up.
    bytes[64] = 0x40;
    EXPECT_NE(errorOf([&] { gpu::Ktx1::parse(bytes, 16384); }).find("key and value"), std::string::npos);
}

class TextureLoaderFormats : public ::testing::Test {
protected:
    // The device must stay declared before the loader, whose initializer uses it; members are
    // initialized in declaration order.
    std::shared_ptr<gpu::Device> device = gpu::Device::makeRecording();
    gpu::TextureLoader loader{device};

    static Bytes read(gpu::Texture& texture, uint32_t level) {
        const uint32_t w = std::max(1u, texture.width() >> level), h = std::max(1u, texture.height() >> level);
        // The pixel size follows the texture's format, so this also reads half-float textures, at
        // 8 bytes per pixel.
        const std::size_t pixel = gpu::bytesPerPixel(texture.pixelFormat());
        Bytes out(w * h * pixel);
        EXPECT_TRUE(texture.getBytes(out.data(), w * pixel, gpu::Region::make2D(0, 0, w, h), level));
        return out;
    }
};

TEST_F(TextureLoaderFormats, StoredLevelsAreUploadedAndMissingOnesGenerated) {
    const Bytes stored = collection::writeKtx1(rgba8(4, 4, 3));
    // Stored levels must survive even when mipmaps are asked for. The second byte of each pixel
    // holds the level number, so a level generated from level 0 would have 0 there and fail the
    // comparison.
    for (bool generate : {false, true}) {
        gpu::TextureLoader::Options options;
        options.generateMipmaps = generate;
        const auto texture = loader.load(asBytes(stored), options, "stored.ktx");
        ASSERT_EQ(texture->mipmapLevelCount(), 3u);
        for (uint32_t level = 0; level < 3; ++level)
            EXPECT_EQ(read(*texture, level), levelBytes(4 >> level, 4 >> level, int(level)));
    }
    // One stored level: one level, or the full chain when asked, each a 2 × 2 average.
    KtxFile single;
    single.width = 2;
    single.height = 2;
    single.levels = {{0, 0, 0, 255, 100, 0, 0, 255, 0, 200, 0, 255, 0, 0, 40, 255}};
    const Bytes one = collection::writeKtx1(single);
    EXPECT_EQ(loader.load(asBytes(one), {}, "one.ktx")->mipmapLevelCount(), 1u);
    gpu::TextureLoader::Options generate;
    generate.generateMipmaps = true;
    const auto chain = loader.load(asBytes(one), generate, "one.ktx");
    ASSERT_EQ(chain->mipmapLevelCount(), 2u);
    // Each channel has one value other than zero among the four pixels: 100 / 4 = 25, 200 / 4 = 50
    // and 40 / 4 = 10. Alpha is 255 in all of them.
    EXPECT_EQ(read(*chain, 1), (Bytes{25, 50, 10, 255}));
    // sRGB averages in linear light: black and white give about 188, not 128.
    single.glInternalFormat = srgb8Alpha8;
    single.levels = {{0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}};
    const auto srgb = loader.load(asBytes(collection::writeKtx1(single)), generate, "srgb.ktx");
    EXPECT_EQ(srgb->pixelFormat(), PixelFormat::RGBA8Unorm_sRGB);
    // A linear mean of 0.5 encodes to about 0.735, and 0.735 * 255 is about 187.5, so the
    // tolerance of 1 accepts rounding either way.
    EXPECT_NEAR(read(*srgb, 1)[0], 188, 1);
}

TEST_F(TextureLoaderFormats, BottomUpFilesFlipOnlyWithTheOriginOption) {
    KtxFile file;
    file.width = 1;
    file.height = 2;
    file.orientation = "S=r,T=u";
    file.levels = {{1, 1, 1, 255, 2, 2, 2, 255}};  // bottom row first
    const Bytes bytes = collection::writeKtx1(file);
    gpu::TextureLoader::Options topLeft;
    topLeft.originTopLeft = true;
    EXPECT_EQ(read(*loader.load(asBytes(bytes), topLeft, "up.ktx"), 0), (Bytes{2, 2, 2, 255, 1, 1, 1, 255}));
    // Without the option the rows stay in file order, although the file says that it is bottom up.
    EXPECT_EQ(read(*loader.load(asBytes(bytes), {}, "up.ktx"), 0), (Bytes{1, 1, 1, 255, 2, 2, 2, 255}));
    file.orientation = "S=r,T=d";
    // With T=d the first row is already the top one, so the option must change nothing.
    EXPECT_EQ(read(*loader.load(asBytes(collection::writeKtx1(file)), topLeft, "down.ktx"), 0),
              (Bytes{1, 1, 1, 255, 2, 2, 2, 255}));
}

TEST_F(TextureLoaderFormats, HalfFloatTexturesKeepTheirBytes) {
    KtxFile half;
    half.glType = halfFloat;
    half.glTypeSize = 2;
    half.glInternalFormat = rgba16f;
    half.width = 2;
    half.height = 1;
    // Each channel is a half float with its low byte first: 0x00, 0x3C is 0x3C00, which is 1.0,
    // and 0x00, 0xBC is -1.0.
    half.levels = {{0x00, 0x3C, 0x00, 0x40, 0x00, 0xBC, 0x00, 0x3C, 0x00, 0x38, 0x00, 0x00, 0x00, 0x42, 0x00, 0x3C}};
    gpu::TextureLoader::Options generate;
    generate.generateMipmaps = true;
    const auto texture = loader.load(asBytes(collection::writeKtx1(half)), generate, "half.ktx");
    EXPECT_EQ(texture->pixelFormat(), PixelFormat::RGBA16Float);
    EXPECT_EQ(read(*texture, 0), half.levels[0]);
    // (1, 2, -1, 1) and (0.5, 0, 3, 1) average to (0.75, 1, 1, 1).
    EXPECT_EQ(read(*texture, 1), (Bytes{0x00, 0x3A, 0x00, 0x3C, 0x00, 0x3C, 0x00, 0x3C}));
}

TEST_F(TextureLoaderFormats, ErrorsNameTheFileAndTheReason) {
    test::TempDir folder;
    const auto missing = folder.path() / "missing.png";
    auto reason = errorOf([&] { loader.load(missing, {}); });
    EXPECT_NE(reason.find(missing.string()), std::string::npos) << reason;
    // newTexture reports the same failure by returning no texture, where load throws.
    EXPECT_FALSE(loader.newTexture(missing, {}));

    auto compressed = rgba8(4, 4);
    // In KTX 1 a glType and glFormat of 0 mark compressed data, which is the reason expected
    // below.
    compressed.glType = 0;
    compressed.glFormat = 0;
    const auto file = folder.path() / "detail.ktx";
    const Bytes bytes = collection::writeKtx1(compressed);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the loader opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    reason = errorOf([&] { loader.load(file, {}); });
    EXPECT_NE(reason.find("detail.ktx"), std::string::npos) << reason;
    EXPECT_NE(reason.find("compressed"), std::string::npos) << reason;
    EXPECT_FALSE(loader.newTexture(file, {}));

    const char garbage[] = "not an image at all";
    // There is no file behind these bytes, so the name in the message can only come from the last
    // argument.
    EXPECT_NE(errorOf([&] { loader.load(std::as_bytes(std::span(garbage)), {}, "garbage.png"); }).find("garbage.png"),
              std::string::npos);
}

uint32_t crc32(const uint8_t* data, std::size_t n) {
    uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied only when a set bit is shifted out.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void chunk(Bytes& png, const char* type, const Bytes& data, bool goodCrc = true) {
    const uint32_t n = uint32_t(data.size());
    png.insert(png.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    // A PNG chunk's checksum covers its type and data but not its length, so the start is taken
    // after the length has been written. The length in turn counts the data alone.
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uint32_t crc = goodCrc ? crc32(png.data() + start, png.size() - start) : 0;
    png.insert(png.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
}

// A PNG with a well-formed header of the given size and pixel data that cannot be decoded.
Bytes pngWithBrokenPixels(uint32_t width, uint32_t height) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The header gets a correct checksum so that the size can be read from it. After the two
    // big-endian sides come 8 bits per channel, colour type 6, which is RGBA, and zeros for
    // compression, filter and interlace.
    chunk(png, "IHDR",
          {uint8_t(width >> 24), uint8_t(width >> 16), uint8_t(width >> 8), uint8_t(width), uint8_t(height >> 24),
           uint8_t(height >> 16), uint8_t(height >> 8), uint8_t(height), 8, 6, 0, 0, 0});
    // The data is no valid compressed stream, and its checksum is written as 0.
    chunk(png, "IDAT", {1, 2, 3, 4, 5, 6}, false);
    chunk(png, "IEND", {});
    return png;
}

TEST_F(TextureLoaderFormats, OversizeImagesAreRefusedBeforeDecoding) {
    // Over the limit: refused for its size, although its pixels could not be decoded at all.
    auto reason = errorOf([&] { loader.load(asBytes(pngWithBrokenPixels(20000, 20000)), {}, "wide.png"); });
    EXPECT_NE(reason.find("20000 x 20000 is larger than the device's limit of 16384"), std::string::npos) << reason;
    // Within the limit the same file fails in decoding instead.
    reason = errorOf([&] { loader.load(asBytes(pngWithBrokenPixels(16, 16)), {}, "broken.png"); });
    EXPECT_NE(reason.find("broken.png"), std::string::npos) << reason;
    // The message must not mention the limit; otherwise the size check would be refusing an image
    // of permitted size.
    EXPECT_EQ(reason.find("limit"), std::string::npos) << reason;

    // This image is intact and has only one side over the limit, by a single pixel, so the refusal
    // cannot come from broken data.
    QImage wide(16385, 1, QImage::Format_RGBA8888);
    wide.fill(Qt::red);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(wide.save(&buffer, "PNG"));
    reason = errorOf([&] { loader.load(std::as_bytes(std::span(encoded.constData(), std::size_t(encoded.size()))), {}, "w.png"); });
    EXPECT_NE(reason.find("16385 x 1 is larger"), std::string::npos) << reason;
}

// Lavapipe: stored KTX levels of each format arrive as stored.
TEST(Ktx1GpuTest, LevelsReadBack) {
    // This test does not use the GpuTest fixture, so it clears the validation messages itself and
    // reports them at the end.
    gpu::validation::clear();
    const auto device = gpu::Device::systemDefault();
    ASSERT_TRUE(device) << "no Vulkan device";
    gpu::TextureLoader loader(device);
    for (uint32_t format : {0x8058u, srgb8Alpha8}) {
        // The four levels are the full chain of 8 x 4, 4 x 2, 2 x 1 and 1 x 1. Both formats use
        // four bytes per pixel, and the sRGB bytes must come back without any conversion.
        auto file = rgba8(8, 4, 4);
        file.glInternalFormat = format;
        const auto texture = loader.load(asBytes(collection::writeKtx1(file)), {}, "levels.ktx");
        ASSERT_EQ(texture->mipmapLevelCount(), 4u);
        for (uint32_t level = 0; level < 4; ++level) {
            const uint32_t w = std::max(1u, 8u >> level), h = std::max(1u, 4u >> level);
            Bytes out(w * h * 4);
            ASSERT_TRUE(texture->getBytes(out.data(), w * 4, gpu::Region::make2D(0, 0, w, h), level));
            EXPECT_EQ(out, file.levels[level]) << level;
        }
    }
    for (const auto& message : gpu::validation::messages()) ADD_FAILURE() << "Vulkan validation: " << message;
}

}  // namespace
}  // namespace snoozle
