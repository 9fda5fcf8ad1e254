/*
 * Compares the GPU blur and bilinear scale with results worked out on the CPU in double precision.
 * The accuracy tests build an image, upload it to a source texture, encode the kernel, wait, read
 * the destination back and bound the largest difference. The 8-bit tests take their expected
 * values from gaussianReference or scaleReference, while the half-float test works out its own
 * kernel weights. The last test covers inputs that the kernels turn down.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/gpu/GpuTest.h"
#include "tests/support/GaussianReference.h"

namespace snoozle::test {
namespace {

using namespace snoozle::gpu;

// An image with hard edges and smooth ramps, 4 channels of 8 bits.
std::vector<uint8_t> pattern(uint32_t width, uint32_t height) {
    std::vector<uint8_t> image(std::size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &image[(std::size_t(y) * width + x) * 4];
            // Channel 0 is a checker of 5 x 3 pixel tiles: at (5, 0) the sum 1 + 0 is odd and
            // gives 255, at (5, 3) it is 1 + 1 and gives 0.
            p[0] = ((x / 5 + y / 3) % 2) ? 255 : 0;
            // Dividing by width - 1 makes the last column reach 255, and std::max keeps the
            // divisor from being zero when the image is one pixel wide.
            p[1] = uint8_t(x * 255 / std::max(1u, width - 1));
            p[2] = uint8_t(y * 255 / std::max(1u, height - 1));
            p[3] = (x < width / 3) ? 40 : 220;
        }
    }
    return image;
}

std::vector<double> scaleReference(const std::vector<uint8_t>& image, int sw, int sh, int dw, int dh) {
    std::vector<double> out(std::size_t(dw) * dh * 4);
    // Reads outside the image return the nearest edge pixel, which the bilinear step relies on at
    // the borders.
    auto at = [&](int x, int y, int c) {
        x = std::clamp(x, 0, sw - 1);
        y = std::clamp(y, 0, sh - 1);
        return double(image[(std::size_t(y) * sw + x) * 4 + c]);
    };
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            // Maps pixel centres to pixel centres. Going from 64 to 16 columns, x = 0 gives 0.5 *
            // 4 - 0.5 = 1.5, halfway between columns 1 and 2. Only four source pixels count,
            // however strong the reduction.
            const double u = (x + 0.5) * sw / dw - 0.5, v = (y + 0.5) * sh / dh - 0.5;
            // Enlarging makes u negative at the left edge: from 10 to 33 columns, x = 0 gives
            // about -0.35. std::floor yields -1 with fx about 0.65, where a plain cast would yield
            // 0 and a negative weight.
            const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
            const double fx = u - x0, fy = v - y0;
            for (int c = 0; c < 4; ++c) {
                out[(std::size_t(y) * dw + x) * 4 + c] =
                    (1 - fy) * ((1 - fx) * at(x0, y0, c) + fx * at(x0 + 1, y0, c)) +
                    fy * ((1 - fx) * at(x0, y0 + 1, c) + fx * at(x0 + 1, y0 + 1, c));
            }
        }
    return out;
}

// Gives the worst error of a single channel, in 8-bit steps. The reference stays unrounded, so
// rounding on the GPU side alone can account for half a step. cpu must have at least as many
// values as gpu.
double maxDifference(const std::vector<uint8_t>& gpu, const std::vector<double>& cpu) {
    double worst = 0;
    for (std::size_t i = 0; i < gpu.size(); ++i) worst = std::max(worst, std::abs(gpu[i] - cpu[i]));
    return worst;
}

class ImageKernelsTest : public GpuTest {
protected:
    std::shared_ptr<Texture> workTexture(uint32_t width, uint32_t height) {
        // As the blur pyramid makes them: shader read and write, no render-target usage asked for.
        auto descriptor = TextureDescriptor::texture2D(PixelFormat::BGRA8Unorm, width, height, false);
        // These textures are BGRA, yet the tests need no channel swap: bytes are uploaded and read
        // back in the same order, and the references treat the four channels alike.
        descriptor.usage = TextureUsageShaderRead | TextureUsageShaderWrite;
        return device->makeTexture(descriptor);
    }
};

TEST_F(ImageKernelsTest, GaussianBlurMatchesTheReferenceWithClampedEdges) {
    // The sizes and sigmas run from almost no blur to a kernel wider than the image: three sigma
    // at 56 is 168 pixels against a width of 160, so the clamped edges then affect every pixel.
    const struct {
        uint32_t width, height;
        float sigma;
    } cases[] = {{37, 23, 0.1f}, {64, 40, 1.2f}, {64, 40, 4.8f}, {160, 100, 16}, {160, 100, 56}};
    for (const auto& c : cases) {
        const auto image = pattern(c.width, c.height);
        auto source = workTexture(c.width, c.height);
        auto destination = workTexture(c.width, c.height);
        ASSERT_TRUE(source->replaceRegion(Region::make2D(0, 0, c.width, c.height), 0, image.data(), c.width * 4));
        ImageGaussianBlur blur(device, c.sigma);
        auto command = queue->commandBuffer();
        ASSERT_TRUE(blur.encode(*command, source, destination));
        commitAndWait(*command);
        EXPECT_LE(maxDifference(pixels(*destination), gaussianReference(image, c.width, c.height, c.sigma)), 3.0)
            << c.width << "x" << c.height << " sigma " << c.sigma;
    }
}

TEST_F(ImageKernelsTest, BilinearScaleMatchesTheReference) {
    // Covers an even reduction, an uneven one, an enlargement, and a reduction to one pixel, where
    // u = 0.5 * 5 - 0.5 = 2 and v = 1 pick the centre pixel exactly.
    const struct {
        uint32_t sw, sh, dw, dh;
    } cases[] = {{64, 40, 16, 10}, {64, 40, 50, 30}, {10, 6, 33, 17}, {5, 3, 1, 1}};
    for (const auto& c : cases) {
        const auto image = pattern(c.sw, c.sh);
        auto source = workTexture(c.sw, c.sh);
        auto destination = workTexture(c.dw, c.dh);
        ASSERT_TRUE(source->replaceRegion(Region::make2D(0, 0, c.sw, c.sh), 0, image.data(), c.sw * 4));
        ImageBilinearScale scale(device);
        auto command = queue->commandBuffer();
        ASSERT_TRUE(scale.encode(*command, source, destination));
        commitAndWait(*command);
        EXPECT_LE(maxDifference(pixels(*destination), scaleReference(image, c.sw, c.sh, c.dw, c.dh)), 2.0)
            << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
    }
}

// Half-float pixels of an RGBA16Float texture, as floats.
std::vector<float> halfPixels(const Texture& texture) {
    std::vector<uint16_t> halves(std::size_t(texture.width()) * texture.height() * 4);
    EXPECT_TRUE(texture.getBytes(halves.data(), texture.width() * 8, Region::make2D(0, 0, texture.width(), texture.height()), 0));
    std::vector<float> values(halves.size());
    for (std::size_t i = 0; i < halves.size(); ++i) {
        const uint32_t h = halves[i], exponent = (h >> 10) & 31, mantissa = h & 1023;
        // A zero exponent means zero or a subnormal, with no implied leading bit. Otherwise 1024
        // puts that bit back: 0x3c00 has exponent 15 and mantissa 0, so 1024 * 2^-10 = 1.
        const float magnitude = exponent == 0 ? std::ldexp(float(mantissa), -24)
                                              : std::ldexp(float(mantissa | 1024), int(exponent) - 25);
        values[i] = (h & 0x8000) ? -magnitude : magnitude;
    }
    return values;
}

TEST_F(ImageKernelsTest, BlurOfOneWhitePixelIsTheSampledGaussian) {
    // One white pixel in the middle and one in a corner (where the clamped edge folds the
    // kernel's cut-off tail back onto the image), in half floats.
    const struct {
        float sigma;
        double tolerance;  // of the peak; wide blurs run on halved copies (one halving at 9, two at 17)
    } cases[] = {{1.2f, 0.01}, {4.0f, 0.01}, {5.0f, 0.01}, {9.0f, 0.05}, {17.0f, 0.1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sigma);
        // The size leaves four pixels between the kernel around the middle pixel and each edge.
        // Sigma 1.2 gives radius 4, size 17 and middle 8, so the kernel covers 4 to 12 and
        // clamping plays no part there.
        const int radius = int(std::ceil(3.0 * c.sigma)), size = 2 * radius + 9, middle = size / 2;
        std::vector<double> weights(radius + 1);
        double total = 0;
        for (int k = 0; k <= radius; ++k) {
            weights[k] = std::exp(-double(k) * k / (2.0 * c.sigma * c.sigma));
            // Only half of the symmetric kernel is stored, so every weight but the centre counts
            // twice. After the division the full kernel sums to 1.
            total += k == 0 ? weights[k] : 2 * weights[k];
        }
        for (auto& w : weights) w /= total;
        // The weight that lands on `x` from the white pixel at `at`: with clamping, the corner
        // pixel also receives every tap that reaches past the edge.
        const auto tap = [&](int x, int at) {
            if (at != 0) return std::abs(x - at) <= radius ? weights[std::abs(x - at)] : 0.0;
            double sum = 0;
            // With radius 4, x = 0 collects weights 0 to 4 and x = 4 only weights[4]. From x = 5
            // on the loop does not run and the result is 0.
            for (int j = x; j <= radius; ++j) sum += weights[j];
            return sum;
        };
        for (const int at : {middle, 0}) {
            SCOPED_TRACE(at);
            std::vector<uint16_t> image(std::size_t(size) * size * 4, 0);
            // 0x3c00 is 1.0 as a half float.
            for (int channel = 0; channel < 4; ++channel) image[(std::size_t(at) * size + at) * 4 + channel] = 0x3c00;
            auto descriptor = TextureDescriptor::texture2D(PixelFormat::RGBA16Float, size, size, false);
            descriptor.usage = TextureUsageShaderRead | TextureUsageShaderWrite | TextureUsageRenderTarget;
            auto source = device->makeTexture(descriptor);
            auto destination = device->makeTexture(descriptor);
            ASSERT_TRUE(source->replaceRegion(Region::make2D(0, 0, size, size), 0, image.data(), std::size_t(size) * 8));
            ImageGaussianBlur blur(device, c.sigma);
            auto command = queue->commandBuffer();
            ASSERT_TRUE(blur.encode(*command, source, destination));
            commitAndWait(*command);
            const auto out = halfPixels(*destination);
            // The Gaussian is separable, so the expected value at a pixel is the product of its
            // row and column weights. The tolerance is relative to the value at the white pixel
            // itself.
            const double peak = tap(at, at) * tap(at, at);
            double worst = 0, sum = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const double value = out[(std::size_t(y) * size + x) * 4];
                    worst = std::max(worst, std::abs(value - tap(x, at) * tap(y, at)));
                    sum += value;
                }
            EXPECT_LE(worst, c.tolerance * peak);
            // The sum is checked only for the middle pixel. In the corner the clamped edge repeats
            // the white pixel, which adds light and takes the sum above 1.
            if (at == middle) EXPECT_NEAR(sum, 1.0, 0.01);  // the blur keeps the light
        }
    }
}

TEST_F(ImageKernelsTest, ScaleOfACheckerIsBilinear) {
    std::vector<uint8_t> checker(4 * 4 * 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c) checker[(y * 4 + x) * 4 + c] = ((x + y) % 2) ? 255 : 0;
    // At 2 x 2 every sample falls midway between four pixels, as 0.5 * 2 - 0.5 = 0.5. Two are
    // black and two white, so the reference is 127.5, and the limit of 1 accepts rounding either
    // way.
    const struct {
        uint32_t width, height;
    } cases[] = {{2, 2}, {8, 8}, {3, 5}, {1, 1}, {16, 4}};
    for (const auto& c : cases) {
        auto source = workTexture(4, 4);
        auto destination = workTexture(c.width, c.height);
        ASSERT_TRUE(source->replaceRegion(Region::make2D(0, 0, 4, 4), 0, checker.data(), 16));
        ImageBilinearScale scale(device);
        auto command = queue->commandBuffer();
        ASSERT_TRUE(scale.encode(*command, source, destination));
        commitAndWait(*command);
        EXPECT_LE(maxDifference(pixels(*destination), scaleReference(checker, 4, 4, int(c.width), int(c.height))), 1.0)
            << "to " << c.width << "x" << c.height;
    }
}

TEST_F(ImageKernelsTest, KernelsRefuseTexturesTheyCannotTake) {
    auto texture = workTexture(8, 8);
    auto other = workTexture(4, 4);
    auto msaa = makeTarget(8, 8, PixelFormat::BGRA8Unorm, 4);
    ImageGaussianBlur blur(device, 2);
    ImageBilinearScale scale(device);
    auto command = queue->commandBuffer();
    // The blur needs source and destination of equal size, unlike the scale. Both turn down
    // multisampled textures, and the scale also a null source.
    EXPECT_FALSE(blur.encode(*command, texture, other));
    EXPECT_FALSE(blur.encode(*command, msaa, texture));
    EXPECT_FALSE(scale.encode(*command, texture, msaa));
    EXPECT_FALSE(scale.encode(*command, nullptr, texture));
    // A sigma of zero is raised to 0.1, the smallest value in the blur test above.
    EXPECT_EQ(ImageGaussianBlur(device, 0.0f).sigma(), 0.1f);
    // Refused calls must leave the command buffer usable, so it still has to commit and complete.
    commitAndWait(*command);
}

}  // namespace
}  // namespace snoozle::test
