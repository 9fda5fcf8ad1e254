/*
 * Exercises a plate file reader, its frame decoding and the texture cache that worker threads
 * fill. Plates are built in memory from frames whose pixels carry their own index, so a texture
 * read back tells which frame it holds. Sampling turns a progress into two neighbouring frames and
 * a fraction, and also moves the window of frames kept decoded; prepare moves the window alone.
 * Workers decode in the background, so a test calls waitForWorkers before it compares the exact
 * set of decoded frames. The cache tests use a recording device, except the last one, which needs
 * Vulkan.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "effects/WeatherPlate.h"
#include "gpu/Gpu.h"
#include "gpu/Validation.h"
#include "tools/collection/AssetWriters.h"

namespace snoozle {
namespace {

using collection::Bytes;
using collection::LzfseBlock;

// A frame whose every pixel names its frame, column and row.
Bytes frame(uint32_t width, uint32_t height, int index) {
    Bytes out(std::size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = out.data() + (std::size_t(y) * width + x) * 4;
            // Pixel (2, 1) of frame 3 is 3, 14, 13, 252. The bytes wrap modulo 256, so an index is
            // unambiguous only below 256.
            p[0] = uint8_t(index);
            p[1] = uint8_t(x * 7);
            p[2] = uint8_t(y * 13);
            p[3] = uint8_t(255 - x - y);
        }
    return out;
}

std::vector<Bytes> frames(uint32_t width, uint32_t height, int count) {
    std::vector<Bytes> out;
    for (int i = 0; i < count; ++i) out.push_back(frame(width, height, i));
    return out;
}

// Overwrites four bytes in the machine's byte order. It copies with memcpy because the offset may
// be unaligned, such as 21; the caller must keep at + 4 within the buffer.
void put32(Bytes& b, std::size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Moves the bytes into the mapped file, so the plate does not depend on a buffer of the caller.
// With nullopt the number of workers is left to WeatherPlate::make.
std::shared_ptr<WeatherPlate> plateOf(const std::shared_ptr<gpu::Device>& device, Bytes file,
                                      std::optional<int> workers = std::nullopt) {
    return WeatherPlate::make(device, MappedFile::fromBytes(std::move(file)), workers);
}

// Reads the texture back in tight rows, the layout frame() builds, so the two compare byte for
// byte. The check is an EXPECT because ASSERT needs a function that returns void.
Bytes pixelsOf(const std::shared_ptr<gpu::Texture>& texture) {
    Bytes out(std::size_t(texture->width()) * texture->height() * 4);
    EXPECT_TRUE(texture->getBytes(out.data(), texture->width() * 4,
                                  gpu::Region::make2D(0, 0, texture->width(), texture->height()), 0));
    return out;
}

// The frame index a texture holds (its first red byte).
int frameOf(const std::shared_ptr<gpu::Texture>& texture) { return pixelsOf(texture)[0]; }

TEST(WeatherPlateTest, ReaderChecksEveryHeaderFieldAndRecord) {
    const Bytes good = collection::writePlate("WXP1", 4, 3, {{1}, {2, 3}});
    ASSERT_TRUE(WeatherPlateData::read(good));
    EXPECT_EQ(WeatherPlateData::read(good)->slices.size(), 2u);
    // A 16-byte header, then a 4-byte length before each payload: the second payload starts at 16
    // + 4 + 1 + 4 = 25.
    EXPECT_EQ(WeatherPlateData::read(good)->slices[1].offset, 16u + 4 + 1 + 4);

    struct Case {
        const char* name;
        Bytes file;
        bool accepted;
    };
    std::vector<Case> cases;
    // Cut right after the header, which still promises two frames that have no records.
    cases.push_back({"16 bytes, two frames", Bytes(good.begin(), good.begin() + 16), false});
    // Records must fill the file exactly: good has 27 bytes, and both 28 and 26 are refused.
    cases.push_back({"one byte more", good, false});
    cases.back().file.push_back(0);
    cases.push_back({"one byte less", Bytes(good.begin(), good.end() - 1), false});
    cases.push_back({"15 bytes", Bytes(good.begin(), good.begin() + 15), false});
    cases.push_back({"lower-case magic", good, false});
    cases.back().file[0] = 'w';
    cases.push_back({"WXP3", good, false});
    cases.back().file[3] = '3';
    cases.push_back({"photographic", collection::writePlate("WXP2", 4, 3, {{1}, {2}}), true});
    // One byte is no real frame of this size. The reader checks only the header and the records;
    // payloads are judged in decodePixels.
    cases.push_back({"4096 x 4096", collection::writePlate("WXP1", 4096, 4096, {{1}, {2}}), true});
    cases.push_back({"width 4097", collection::writePlate("WXP1", 4097, 4, {{1}, {2}}), false});
    cases.push_back({"height 4097", collection::writePlate("WXP1", 4, 4097, {{1}, {2}}), false});
    cases.push_back({"width 0", collection::writePlate("WXP1", 0, 4, {{1}, {2}}), false});
    cases.push_back({"height 0", collection::writePlate("WXP1", 4, 0, {{1}, {2}}), false});
    cases.push_back({"one frame", collection::writePlate("WXP1", 4, 4, {{1}}), false});
    cases.push_back({"512 frames", collection::writePlate("WXP1", 4, 4, std::vector<Bytes>(512, Bytes{1})), true});
    cases.push_back({"513 frames", collection::writePlate("WXP1", 4, 4, std::vector<Bytes>(513, Bytes{1})), false});
    cases.push_back({"zero-length frame", collection::writePlate("WXP1", 4, 4, {{1}, {}}), false});
    Bytes overlong = good;
    // The second length field sits at 16 + 4 + 1 = 21.
    put32(overlong, 16 + 5, 3);  // the second record says 3 bytes, 2 remain
    cases.push_back({"record past the end", overlong, false});
    Bytes huge = good;
    // The first payload starts at byte 20, and 20 + 0xFFFFFFFF wraps to 19 in 32 bits. A bound
    // computed that way would accept the record.
    put32(huge, 16, 0xFFFFFFFF);
    cases.push_back({"length near 2^32", huge, false});
    for (const auto& c : cases) EXPECT_EQ(WeatherPlateData::read(c.file).has_value(), c.accepted) << c.name;
}

TEST(WeatherPlateTest, CompressedFramesDecodeToExactlyTheirPixels) {
    for (auto block : {LzfseBlock::Uncompressed, LzfseBlock::Lzvn, LzfseBlock::FseV1, LzfseBlock::FseV2}) {
        const auto file = collection::writeWxp1(5, 3, frames(5, 3, 3), block);
        const auto data = WeatherPlateData::read(file);
        ASSERT_TRUE(data);
        for (int i = 0; i < 3; ++i) {
            const auto pixels = data->decodePixels(file, std::size_t(i));
            ASSERT_TRUE(pixels);
            EXPECT_EQ(Bytes(pixels.get(), pixels.get() + 60), frame(5, 3, i));
        }
    }
    // One byte short of width × height × 4, or one byte over it: the frame fails.
    Bytes small = frame(5, 3, 0), large = frame(5, 3, 1);
    small.pop_back();
    large.push_back(9);
    // writePlate stores the payloads as given, so the file is well formed and read accepts it.
    // Each bad payload (59 bytes, 61 bytes, not LZFSE) then fails alone, and frame 2 between them
    // still decodes.
    const auto file = collection::writePlate(
        "WXP1", 5, 3,
        {collection::lzfseEncode(small), collection::lzfseEncode(large), collection::lzfseEncode(frame(5, 3, 2)),
         Bytes{'n', 'o', 'p', 'e'}});
    const auto data = WeatherPlateData::read(file);
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->decodePixels(file, 0));
    EXPECT_FALSE(data->decodePixels(file, 1));
    EXPECT_TRUE(data->decodePixels(file, 2));
    EXPECT_FALSE(data->decodePixels(file, 3));
}

TEST(WeatherPlateTest, PhotographicFramesTakeAlphaFromTheMatte) {
    const auto file = collection::writeWxp2(6, 4, frames(6, 4, 2));
    const auto data = WeatherPlateData::read(file);
    ASSERT_TRUE(data);
    for (int i = 0; i < 2; ++i) {
        const auto pixels = data->decodePixels(file, std::size_t(i));
        ASSERT_TRUE(pixels);
        // All 96 bytes must match, alpha included, so the default image format of writeWxp2 has to
        // be lossless.
        EXPECT_EQ(Bytes(pixels.get(), pixels.get() + 96), frame(6, 4, i));
    }
    // An image of width × height (not doubled), or a row too many, yields no frame.
    const auto wrong = collection::writePlate(
        "WXP2", 6, 4,
        {collection::photoFrame(3, 4, frame(3, 4, 0)), collection::photoFrame(6, 5, frame(6, 5, 0)), Bytes{1, 2, 3}});
    // Here too the records are well formed and only decoding can refuse. photoFrame(3, 4) gives a
    // 6 × 4 image, but a 6 × 4 plate needs the doubled one, 12 × 4.
    const auto wrongData = WeatherPlateData::read(wrong);
    ASSERT_TRUE(wrongData);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(wrongData->decodePixels(wrong, i)) << i;
    // A JPEG frame decodes too (lossy, so only its size and matte rule are checked).
    const Bytes flat(6 * 4 * 4, 200);
    const auto jpeg = collection::writeWxp2(6, 4, {flat, flat}, "jpg");
    const auto jpegData = WeatherPlateData::read(jpeg);
    ASSERT_TRUE(jpegData);
    const auto pixels = jpegData->decodePixels(jpeg, 0);
    ASSERT_TRUE(pixels);
    // Byte 3 is the first pixel's alpha. The image is one flat value, which keeps the JPEG loss
    // within the tolerance of 3.
    EXPECT_NEAR(pixels[3], 200, 3);
}

TEST(WeatherPlateTest, MaxWorkersByProcessorCount) {
    // The table follows processors − 2, held within 1 ... 4: 3 gives 1, 5 gives 3, 64 gives 4.
    const std::pair<int, int> table[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {64, 4}};
    for (const auto& [processors, workers] : table) EXPECT_EQ(WeatherPlate::maxWorkers(processors), workers) << processors;
    EXPECT_GE(WeatherPlate::maxWorkers(), 1);
    EXPECT_LE(WeatherPlate::maxWorkers(), 4);
}

// GoogleTest constructs the fixture anew for each test, so no two tests share a device.
class WeatherPlateWorkers : public ::testing::Test {
protected:
    std::shared_ptr<gpu::Device> device = gpu::Device::makeRecording();
};

TEST_F(WeatherPlateWorkers, TwoFramesSampleWithTheClampedProgress) {
    auto plate = plateOf(device, collection::writeWxp1(2, 2, frames(2, 2, 2)));
    ASSERT_TRUE(plate);
    // With two frames the position is progress × 1, so the fraction equals the progress. Values
    // outside 0 ... 1 are clamped and NaN counts as 0.
    const std::pair<float, float> table[] = {{0, 0}, {0.25f, 0.25f}, {0.75f, 0.75f}, {1, 1},
                                             {-3, 0}, {7, 1},          {NAN, 0}};
    for (const auto& [progress, fraction] : table) {
        const auto s = plate->sample(progress, true);
        ASSERT_TRUE(s) << progress;
        EXPECT_EQ(frameOf(s->first), 0);
        EXPECT_EQ(frameOf(s->second), 1);
        EXPECT_FLOAT_EQ(s->fraction, fraction) << progress;
        // Below one half the first frame counts as shown, from exactly 0.5 on the second.
        EXPECT_EQ(plate->shown(), fraction < 0.5f ? s->first : s->second);
    }
    plate->waitForWorkers();
}

TEST_F(WeatherPlateWorkers, ProgressOneSamplesTheLastPairAndShowsTheLast) {
    // Position 8 of frames 0 ... 8 has no right neighbour, so the pair stays at 7 and 8 and the
    // fraction rises to 1.
    auto plate = plateOf(device, collection::writeWxp1(2, 2, frames(2, 2, 9)));
    const auto s = plate->sample(1, true);
    ASSERT_TRUE(s);
    EXPECT_EQ(frameOf(s->first), 7);
    EXPECT_EQ(frameOf(s->second), 8);
    EXPECT_EQ(s->fraction, 1);
    EXPECT_EQ(plate->shown(), s->second);
    EXPECT_EQ(s->first->pixelFormat(), gpu::PixelFormat::RGBA8Unorm_sRGB);
    EXPECT_EQ(s->first->mipmapLevelCount(), 1u);
    EXPECT_EQ(pixelsOf(s->second), frame(2, 2, 8));
    plate->waitForWorkers();
}

TEST_F(WeatherPlateWorkers, FirstApproximateSampleDecodesOnTheSpotThenNeverAgain) {
    auto plate = plateOf(device, collection::writeWxp1(8, 8, frames(8, 8, 40)));
    // The count is kept per thread and not per plate, so only its increase is compared; decodes in
    // workers do not raise it.
    const uint64_t before = WeatherPlate::decodesOnThisThread();
    const auto first = plate->sample(0.5f, false);
    ASSERT_TRUE(first);
    // With nothing decoded yet there is no frame to fall back on, so even an approximate sample
    // decodes its pair here.
    EXPECT_EQ(WeatherPlate::decodesOnThisThread(), before + 2);
    // Position 19.5 of 0 ... 39 lies between frames 19 and 20, with fraction 0.5.
    const float x = 39 * 0.5f;
    EXPECT_EQ(frameOf(first->first), 19);
    EXPECT_EQ(frameOf(first->second), 20);
    EXPECT_FLOAT_EQ(first->fraction, x - 19);

    // Sweeping on and back: something is always shown, nothing decodes on this thread.
    for (int step = 0; step <= 400; ++step) {
        // Steps 0 to 200 run from 0.5 up to 1, the rest back down to 0; step 300 is at 0.5 again.
        const float progress = step <= 200 ? 0.5f + step / 400.0f : 1.0f - (step - 200) / 200.0f;
        const auto s = plate->sample(progress, false);
        ASSERT_TRUE(s) << progress;
        EXPECT_TRUE(s->first && s->second);
    }
    EXPECT_EQ(WeatherPlate::decodesOnThisThread(), before + 2);
    plate->waitForWorkers();
    // Eleven is the widest window: two frames behind, the frame itself and eight ahead.
    EXPECT_LE(plate->decodedFrames().size(), 11u);
}

TEST_F(WeatherPlateWorkers, ApproximateSamplesFallBackToTheNearestDecodedFrame) {
    auto plate = plateOf(device, collection::writeWxp1(2, 2, frames(2, 2, 100)), 1);
    ASSERT_TRUE(plate->sample(0, true));  // frames 0, 1 and the window 0 ... 8
    plate->waitForWorkers();
    EXPECT_EQ(plate->decodedFrames(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Far ahead: neither 59 nor 60 is decoded; frame 8 is the nearest.
    const auto far = plate->sample(60.0f / 99, false);
    ASSERT_TRUE(far);
    // Both slots hold the same texture and the fraction is 0, so a blend of the two gives frame 8
    // alone.
    EXPECT_EQ(far->first, far->second);
    EXPECT_EQ(far->fraction, 0);
    EXPECT_EQ(frameOf(far->first), 8);
    EXPECT_EQ(plate->shown(), far->first);
    plate->waitForWorkers();
    // The window moved to 60: its own frames replace the old ones.
    const auto decoded = plate->decodedFrames();
    // The window is 60 − 2 ... 60 + 8. Frame 8 is dropped with the others, although it was the
    // last one shown.
    EXPECT_EQ(decoded.front(), 58);
    EXPECT_EQ(decoded.back(), 68);
}

TEST_F(WeatherPlateWorkers, WindowKeepsFramesAheadAndTwoBehind) {
    auto plate = plateOf(device, collection::writeWxp1(2, 2, frames(2, 2, 30)));
    // Going from 10 to 11 is a move forward, which keeps 11 − 2 ... 11 + 8.
    plate->prepare(10);
    plate->prepare(11);
    std::set<int> forward;
    for (int i = 9; i <= 19; ++i) forward.insert(i);
    EXPECT_EQ(plate->retained(), forward);
    // A step back turns the window round: seven frames behind and two ahead, so 10 gives 3 ... 12.
    plate->prepare(10);
    std::set<int> backward;
    for (int i = 3; i <= 12; ++i) backward.insert(i);
    EXPECT_EQ(plate->retained(), backward);
    plate->prepare(0);  // backward again, clipped at the first frame
    EXPECT_EQ(plate->retained(), (std::set<int>{0, 1, 2}));
    plate->waitForWorkers();
    // Workers started for an earlier window may finish late; their frames must not stay once they
    // lie outside the current one.
    for (int frame : plate->decodedFrames()) EXPECT_TRUE(plate->retained().contains(frame));
    plate->prepare(28);  // forward to the end: 26 ... 29
    EXPECT_EQ(plate->retained(), (std::set<int>{26, 27, 28, 29}));
    plate->waitForWorkers();
}

TEST_F(WeatherPlateWorkers, WorkersOfOneSequenceStayWithinTheLimit) {
    for (int processors : {1, 3, 4, 5, 6}) {
        // The limits come to 1, 1, 2, 3 and 4.
        const int limit = WeatherPlate::maxWorkers(processors);
        auto plate = plateOf(device, collection::writeWxp1(16, 16, frames(16, 16, 60)), limit);
        // A jump of 9 moves the window from 0 ... 8 to 7 ... 17, so new frames are wanted while
        // earlier work may still be running.
        for (int a = 0; a < 60; a += 9) {
            plate->prepare(a);
            EXPECT_LE(plate->running(), limit);
        }
        plate->waitForWorkers();
        // Read after the wait, the peak covers the whole run. At least 1 proves that workers
        // decoded; the upper bounds alone would also hold if none had started.
        EXPECT_GE(plate->peakDecoding(), 1);
        EXPECT_LE(plate->peakDecoding(), limit) << processors;
    }
}

TEST_F(WeatherPlateWorkers, FailedFramesAreLeftOutAndFailAnExactSample) {
    std::vector<Bytes> payloads;
    // Payloads are encoded one by one so that a single one can be spoiled; a good one decodes to 2
    // × 2 × 4 = 16 bytes.
    for (int i = 0; i < 6; ++i) payloads.push_back(collection::lzfseEncode(frame(2, 2, i)));
    payloads[3] = collection::lzfseEncode(Bytes(15, 0));  // one byte short
    auto plate = plateOf(device, collection::writePlate("WXP1", 2, 2, payloads));
    // The window reaches past the last frame, so workers meet the bad frame 3 and must still
    // deliver 4 and 5.
    ASSERT_TRUE(plate->sample(0, true));
    plate->waitForWorkers();
    EXPECT_EQ(plate->decodedFrames(), (std::vector<int>{0, 1, 2, 4, 5}));
    // An exact sample needs both frames of its pair; with frame 3 undecodable there is no result.
    EXPECT_FALSE(plate->sample(3.0f / 5, true));             // frames 3 and 4
    EXPECT_TRUE(plate->sample(3.0f / 5, false).has_value());  // something is shown instead
    plate->waitForWorkers();
}

TEST_F(WeatherPlateWorkers, ReleasingASequenceWithWorkersQueuedIsSafe) {
    // Positions 0 to 9 vary how far the workers have come at the release. Nothing waits and
    // nothing is asserted: a round passes if it neither crashes nor hangs.
    for (int round = 0; round < 20; ++round) {
        auto plate = plateOf(device, collection::writeWxp1(32, 32, frames(32, 32, 20)));
        plate->prepare(round % 10);
        plate->sample(0.3f, false);
        plate.reset();  // workers that have not started find no sequence
    }
}

TEST(WeatherPlateTest, LoadsFromAFileAndRejectsAMissingOne) {
    const auto device = gpu::Device::makeRecording();
    const auto path = std::filesystem::temp_directory_path() / "weather-plate-test.plate";
    {
        // The file is closed inside this scope, which flushes its bytes before the load below
        // reads them.
        const auto bytes = collection::writeWxp1(3, 2, frames(3, 2, 2));
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    auto plate = WeatherPlate::load(device, path);
    ASSERT_TRUE(plate);
    EXPECT_EQ(plate->width(), 3u);
    EXPECT_EQ(plate->height(), 2u);
    EXPECT_EQ(plate->frameCount(), 2u);
    EXPECT_FALSE(plate->photographic());
    EXPECT_TRUE(plate->sample(0.5f, true));
    plate->waitForWorkers();
    std::filesystem::remove(path);
    // A path that is gone and a path to a directory both give a null plate, not an exception.
    EXPECT_FALSE(WeatherPlate::load(device, path));
    EXPECT_FALSE(WeatherPlate::load(device, std::filesystem::temp_directory_path()));
}

// Lavapipe: frames of both kinds uploaded from workers read back unchanged.
TEST(WeatherPlateGpuTest, FramesOfBothKindsReadBack) {
    // Drops messages left by earlier tests, so the loop at the end reports only those of this one.
    gpu::validation::clear();
    const auto device = gpu::Device::systemDefault();
    ASSERT_TRUE(device) << "no Vulkan device";
    for (bool photographic : {false, true}) {
        const auto source = frames(16, 8, 12);
        auto plate = plateOf(device, photographic ? collection::writeWxp2(16, 8, source)
                                                  : collection::writeWxp1(16, 8, source));
        ASSERT_TRUE(plate);
        plate->prepare(0);
        plate->waitForWorkers();
        EXPECT_EQ(plate->decodedFrames().size(), 9u);  // 0 ... 8, decoded by workers
        for (float progress : {0.0f, 5.0f / 11, 1.0f}) {
            const auto s = plate->sample(progress, true);
            ASSERT_TRUE(s);
            // Progress 1 would give 11, which has no right neighbour; the cap at 10 makes the last
            // pair 10 and 11.
            const int b = std::min(10, int(11 * progress));
            EXPECT_EQ(pixelsOf(s->first), source[std::size_t(b)]) << photographic << " " << progress;
            EXPECT_EQ(pixelsOf(s->second), source[std::size_t(b + 1)]);
        }
        plate->waitForWorkers();
    }
    // Both plates have waited for their workers by now, so messages from worker uploads are
    // included.
    for (const auto& message : gpu::validation::messages()) ADD_FAILURE() << "Vulkan validation: " << message;
}

}  // namespace
}  // namespace snoozle
