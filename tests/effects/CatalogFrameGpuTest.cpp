// Catalog frames drawn on the Vulkan device from the generated test collection, compared with
// what the collection's shader family draws for the same inputs.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "effects/CatalogEffect.h"
#include "gpu/Gpu.h"
#include "tests/gpu/GpuTest.h"
#include "tools/collection/TestFamily.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
namespace family = collection::family;
using C = FoldStyle::Case;
using family::Rgb;
using family::Rgba;
const fs::path kCollection = SNOOZLE_TEST_COLLECTION;

constexpr uint32_t kWidth = 64, kHeight = 40;
// The same colour as the BGRA bytes 180, 120, 60 that SetUp puts in the source texture; change
// both together.
const Rgb kDesktop{60 / 255.0f, 120 / 255.0f, 180 / 255.0f};

// One colour, looked up by name, stands for the whole texture, so an expected colour needs no
// sampling position.
Rgb file(const std::string& name) { return family::unorm(family::fileColor(name)); }
// Frame 1 of spruce.plate is looked up as "spruce.plate:1". Plate colours go from sRGB to linear
// here, unlike those from file().
Rgb plateFrame(const std::string& name, int frame) {
    const Rgb c = file(name + ":" + std::to_string(frame));
    return {family::linearFromSrgb(c[0]), family::linearFromSrgb(c[1]), family::linearFromSrgb(c[2])};
}
Rgb rgb(const Rgba& c) { return {c[0], c[1], c[2]}; }
Rgb scaled(const Rgb& c, float k) { return {c[0] * k, c[1] * k, c[2] * k}; }
// Keeps what lies above 0.25 in each channel: 0.75 gives 0.5, and 0.1 gives 0.
Rgb highlight(const Rgba& scene) {
    return {std::max(scene[0] - 0.25f, 0.0f), std::max(scene[1] - 0.25f, 0.0f), std::max(scene[2] - 0.25f, 0.0f)};
}

// Draws a style into a 64 × 40 target and compares single pixels with a colour worked out by the
// family functions. The inputs are flat colours, so one StyleInputs describes the whole area a
// style covers. The slots and bytes a test fills in have to match what CatalogEffect binds for
// that style.
class CatalogFrameGpuTest : public test::GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so without this check the
        // lines below would run on an unfinished setup.
        if (HasFatalFailure()) return;
        effect = std::make_unique<CatalogEffect>(device, library, gpu::PixelFormat::BGRA8Unorm, kCollection);
        std::vector<uint8_t> bgra;
        for (uint32_t i = 0; i < kWidth * kHeight; ++i) bgra.insert(bgra.end(), {180, 120, 60, 255});
        source = makeTexture(kWidth, kHeight, bgra, gpu::PixelFormat::BGRA8Unorm);
        output = makeTarget(kWidth, kHeight, gpu::PixelFormat::BGRA8Unorm);
    }

    // Draws a frame and returns its pixels as RGB bytes, or nothing when it was not drawn.
    std::vector<uint8_t> draw(const FoldStyle& style, float progress) {
        auto command = queue->commandBuffer();
        const bool drawn = effect->encode(*command, source, clearPass(output), style, progress, 1.0f, 0.0f, nullptr, false);
        EXPECT_TRUE(drawn) << style.rawValue();
        // The command is committed even when nothing was encoded; the empty result returned after
        // that makes expectPixel fail.
        commitAndWait(*command);
        if (!drawn) return {};
        auto bytes = pixels(*output);
        // Swaps blue and red. A pixel keeps its four bytes, alpha last, and both expectPixel and
        // the contact sheet rely on that.
        for (std::size_t i = 0; i < bytes.size(); i += 4) std::swap(bytes[i], bytes[i + 2]);
        return bytes;
    }

    static void expectPixel(const std::vector<uint8_t>& image, uint32_t x, uint32_t y, const Rgb& expected,
                            int tolerance = 3) {
        // Guards the indexing below, as a frame that was not drawn has no bytes.
        ASSERT_FALSE(image.empty());
        // Pixel (32, 20) starts at byte (20 × 64 + 32) × 4 = 5248.
        const std::size_t at = (std::size_t(y) * kWidth + x) * 4;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(image[at + c], std::lround(family::clamp01(expected[c]) * 255), tolerance)
                << "pixel (" << x << ", " << y << ") channel " << c;
    }

    // The shared textures a scene binds at 2, 3 and 4 when it has no crystals.
    static void sharedTextures(family::StyleInputs& in) {
        in.textures[2] = file("code-glyphs.png");
        in.textures[3] = file("lake-fracture.png");
        in.textures[4] = file("studio-flow.png");
    }
    static family::StyleInputs inputs(float p) {
        family::StyleInputs in;
        // Progress, 1 and 0 repeat what draw() passes to encode; the last entry is the aspect
        // ratio, 64 / 40 = 1.6.
        in.frame = {p, 1, 0, float(kWidth) / float(kHeight)};
        in.timing = {p, p, -1, 0};
        in.textures[0] = kDesktop;
        return in;
    }
    static Rgba styleColor(const char* fragment, const family::StyleInputs& in) {
        return family::styleColor(family::variantOf(fragment), in);
    }

    std::unique_ptr<CatalogEffect> effect;
    std::shared_ptr<gpu::Texture> source, output;
};

TEST_F(CatalogFrameGpuTest, AFullScreenStyleCompositesOverTheDesktop) {
    auto in = inputs(0.75f);
    sharedTextures(in);  // texture 1, the blurred desktop, is cleared for styles that do not blur
    const auto scene = styleColor("beerFragment", in);
    const auto image = draw(C::beer, 0.75f);
    const Rgb expected = family::compositeColor(scene, kDesktop, {}, 0);
    // Flat inputs give one colour everywhere, so the centre and two opposite corners must agree;
    // (63, 39) is the last pixel.
    for (const auto& [x, y] : {std::pair{0u, 0u}, {32u, 20u}, {63u, 39u}}) expectPixel(image, x, y, expected);
}

TEST_F(CatalogFrameGpuTest, AMeshDrawsThroughMultisamplingDepthAndResolve) {
    // With a single sample there would be nothing to resolve, and the test could pass without
    // covering that step.
    ASSERT_GE(effect->meshSamples(), 2u);
    auto in = inputs(0.75f);
    sharedTextures(in);
    in.textures[7] = file("blood-v2-light.png");
    in.textures[8] = file("blood-v2-pool.ktx");
    in.bytes1 = file("blood-v2.bin:material")[0];
    in.bytes2 = file("blood-v2.bin")[0];
    const auto scene = styleColor("bloodV2Fragment", in);
    const auto image = draw(C::bloodV2, 0.75f);
    // The quad covers the middle; outside it the cleared scene shows the desktop.
    expectPixel(image, 32, 20, family::compositeColor(scene, kDesktop, {}, 0));
    expectPixel(image, 1, 1, kDesktop);
}

TEST_F(CatalogFrameGpuTest, APlateBlendsItsTwoFrames) {
    // The order below matters: sharedTextures() also fills slot 4, which the first plate frame
    // then replaces.
    auto in = inputs(0.75f);
    sharedTextures(in);
    // 3 frames at 0.75: frames 1 and 2, halfway; without a glow the plate pair is bound again at 6 and 7.
    in.textures[4] = in.textures[6] = plateFrame("spruce.plate", 1);
    in.textures[5] = in.textures[7] = plateFrame("spruce.plate", 2);
    // Three frames have two steps between them: 0.75 × 2 = 1.5, so the whole part gives frame 1
    // and the fraction is the blend.
    in.bytes1 = 0.5f;
    const auto scene = styleColor("photoPlateFragment", in);
    expectPixel(draw(C::spruce, 0.75f), 20, 10, family::compositeColor(scene, kDesktop, {}, 0));
}

TEST_F(CatalogFrameGpuTest, MercuryReadsItsReflection) {
    auto in = inputs(0.75f);
    sharedTextures(in);
    in.textures[1] = kDesktop;  // the reflection: a copy of the desktop
    // Replaces the shared texture in slot 4, so it has to come after sharedTextures().
    in.textures[4] = file("mercury-cast-controls.ktx");
    in.textures[5] = file("mercury-cast-light.png");
    in.textures[7] = file("mercury-cast-outline.png");
    const auto scene = styleColor("mercuryCastFragment", in);
    expectPixel(draw(C::mercuryCast, 0.75f), 10, 30, family::compositeColor(scene, kDesktop, {}, 0));
}

TEST_F(CatalogFrameGpuTest, HyperspaceExposesTheDesktopAndGlows) {
    // The parameters come from the effect itself, so the test covers what is drawn with them and
    // not their values. Over a flat desktop the exposure comes down to one gain: the three
    // fractions add up to 73/512, about 0.143, which scales the exponent, and the brightness
    // multiplies the result.
    const auto radial = CatalogEffect::radialExposureParameters(0.75f, 1);
    const float exposure = radial.brightness * std::exp(radial.exposure * (1 / 512.0f + 1 / 64.0f + 1 / 8.0f));
    auto in = inputs(0.75f);
    sharedTextures(in);
    in.textures[1] = scaled(kDesktop, exposure);
    in.textures[7] = file("hyperspace-exposure.png");
    const auto scene = styleColor("hyperspaceFragment", in);
    expectPixel(draw(C::hyperspace, 0.75f), 32, 20, family::compositeColor(scene, kDesktop, highlight(scene), 0.65f));
}

TEST_F(CatalogFrameGpuTest, AgentHandsItsLiquidToTheBloodMesh) {
    // The liquid layer: the style's own fragment over the desktop alone.
    auto liquid = inputs(0.75f);
    const auto backing = styleColor("agentFragment", liquid);
    auto in = inputs(0.75f);
    sharedTextures(in);
    // The colour of the first step takes the place of the desktop as the mesh's input, without its
    // alpha. The final composite below still goes over the desktop.
    in.textures[0] = rgb(backing);
    in.textures[7] = file("blood-v2-light.png");
    in.textures[8] = file("studio-flow.png");
    in.bytes1 = file("blood-v2.bin:material")[0];
    in.bytes2 = file("blood-v2.bin")[0];
    const auto scene = styleColor("bloodV2Fragment", in);
    const auto image = draw(C::agent, 0.75f);
    expectPixel(image, 32, 20, family::compositeColor(scene, kDesktop, {}, 0));
    // Outside the mesh the plain desktop has to show, not the liquid.
    expectPixel(image, 1, 1, kDesktop);
}

TEST_F(CatalogFrameGpuTest, WinterGrowsBladesAndDiffusesThem) {
    // sharedTextures() is left out because a scene with crystals does not bind those textures at
    // 2, 3 and 4.
    auto in = inputs(0.75f);
    in.textures[1] = kDesktop;  // the blurred desktop
    in.bytes1 = file("crystal-ferns.frost")[0];
    const auto scene = styleColor("crystalIceFaces", in);
    const auto image = draw(C::crystalFerns, 0.75f);
    // Three of the four blades have grown at 0.75; the left edge of the picture is inside them.
    const Rgb inside = family::compositeColor(scene, kDesktop, rgb(scene), 1);
    expectPixel(image, 10, 12, inside, 4);
    expectPixel(image, 10, 28, inside, 4);
    expectPixel(image, 1, 1, kDesktop);
}

// Every catalog style at 0.5 draws a picture of its own; the contact sheet shows them all.
TEST_F(CatalogFrameGpuTest, EveryStyleDrawsItsOwnPicture) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> stills;
    for (const auto& style : FoldStyle::allCases()) {
        // Styles without a pipeline are passed over here, and the count below catches one that has
        // lost its pipeline.
        if (!effect->pipelines().contains(style)) continue;
        stills.emplace_back(std::string(style.rawValue()), draw(style, 0.5f));
    }
    EXPECT_EQ(stills.size(), 64u) << "every selectable catalog style but the number-sorting one";
    for (std::size_t i = 0; i < stills.size(); ++i)
        for (std::size_t j = i + 1; j < stills.size(); ++j) {
            const auto& a = stills[i].second;
            const auto& b = stills[j].second;
            int largest = 0;
            // If either frame is empty the loop does not run, largest stays 0 and the pair fails.
            // 64 stills make 64 × 63 / 2 = 2016 pairs.
            for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) largest = std::max(largest, std::abs(a[k] - b[k]));
            // The camera styles share one pipeline and differ by their maps alone, by a level or two.
            EXPECT_GT(largest, 0) << stills[i].first << " and " << stills[j].first << " draw the same picture";
        }

    const int columns = 8, tileWidth = int(kWidth) * 2, tileHeight = int(kHeight) * 2 + 16;
    // A tile is 128 × 96, the doubled frame and 16 rows for its label. The number of rows is
    // rounded up: 64 stills need 8, and 65 would need 9.
    QImage sheet(columns * tileWidth, int((stills.size() + columns - 1) / columns) * tileHeight, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    for (std::size_t i = 0; i < stills.size(); ++i) {
        const auto& bytes = stills[i].second;
        if (bytes.empty()) continue;
        // QImage uses these bytes without copying them, so stills has to stay unchanged while the
        // tile is drawn. RGBX ignores the alpha byte.
        QImage tile(bytes.data(), int(kWidth), int(kHeight), int(kWidth) * 4, QImage::Format_RGBX8888);
        const int x = int(i % columns) * tileWidth, y = int(i / columns) * tileHeight;
        painter.drawImage(QRect(x, y, tileWidth, tileHeight - 16), tile);
        painter.setPen(Qt::white);
        painter.drawText(QRect(x, y + tileHeight - 16, tileWidth, 16), Qt::AlignCenter, QString::fromStdString(stills[i].first));
    }
    painter.end();
    const auto path = fs::current_path() / "catalog-contact-sheet.png";
    EXPECT_TRUE(sheet.save(QString::fromStdString(path.string())));
    std::cout << "contact sheet: " << path << "\n";
}

}  // namespace
}  // namespace snoozle
