/*
 * Checks the render pipelines and depth states a WinterStage builds in its constructor, and that
 * it refuses an incomplete shader library. A recording device with a stub library stands in for
 * the GPU, so the tests read back descriptors and draw nothing. One table holds the expected state
 * of each pipeline and is checked once with four samples available and once with only one. The
 * second test takes one function name at a time out of the same list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/WinterStage.h"
#include "gpu/Gpu.h"

namespace snoozle {
namespace {

// The full set of functions the stage looks up. Each name must be one it needs, since the second
// test expects a throw for every name removed.
const std::vector<std::string> kWinter = {
    "foldVertex",         "winterCopy",         "winterDesktop",      "winterSurfaceVertex", "winterSurfaceFragment",
    "winterHaloVertex",   "winterHaloFragment", "winterShadowVertex", "winterShadowFragment",
};

using gpu::BlendFactor;
using gpu::PixelFormat;

// One expected pipeline. The getter is held as a member pointer, so one loop can check them all;
// label is also the fragment function's name. The last two fields are read only when blending is
// set.
struct Expected {
    const char* name;
    const std::shared_ptr<gpu::RenderPipeline>& (WinterStage::*pipeline)() const;
    const char* label;
    const char* vertex;
    PixelFormat color;
    bool multisample;
    bool depth;
    bool blending;
    BlendFactor destination;
    gpu::BlendOperation operation;
};

TEST(WinterStageTest, BuildsItsPipelinesAndDepthStates) {
    for (const std::vector<uint32_t>& counts : {std::vector<uint32_t>{1, 4}, std::vector<uint32_t>{1}}) {
        const auto device = gpu::RecordingDevice::make();
        device->setSampleCounts(counts);
        const auto library = device->makeStubLibrary(kWinter, "Collection.metallib");
        WinterStage stage(device, *library, PixelFormat::BGRA8Unorm, "/assets");
        // The stage takes 4 samples where the device offers them and falls back to 1.
        const uint32_t samples = counts.size() == 2 ? 4 : 1;
        EXPECT_EQ(stage.samples(), samples);
        EXPECT_EQ(stage.directory(), "/assets");
        EXPECT_EQ(stage.outputFormat(), PixelFormat::BGRA8Unorm);

        using O = gpu::BlendOperation;
        // Surface and glass share their functions and differ in blending. Glass covers what lies
        // behind it: source 0.25 with alpha 0.5 over 0.8 gives 0.25 + 0.8 × 0.5 = 0.65. Halo adds
        // up. castShadow uses Max, which ignores the factors, so overlapping draws keep the larger
        // value.
        const Expected table[] = {
            {"copy", &WinterStage::copy, "winterCopy", "foldVertex", PixelFormat::BGRA8Unorm, false, false, false,
             BlendFactor::Zero, O::Add},
            {"backdrop", &WinterStage::backdrop, "winterDesktop", "foldVertex", PixelFormat::BGRA8Unorm, true, true,
             false, BlendFactor::Zero, O::Add},
            {"surface", &WinterStage::surface, "winterSurfaceFragment", "winterSurfaceVertex", PixelFormat::BGRA8Unorm,
             true, true, false, BlendFactor::Zero, O::Add},
            {"glass", &WinterStage::glass, "winterSurfaceFragment", "winterSurfaceVertex", PixelFormat::BGRA8Unorm,
             true, true, true, BlendFactor::OneMinusSourceAlpha, O::Add},
            {"halo", &WinterStage::halo, "winterHaloFragment", "winterHaloVertex", PixelFormat::BGRA8Unorm, true, true,
             true, BlendFactor::One, O::Add},
            {"castShadow", &WinterStage::castShadow, "winterShadowFragment", "winterShadowVertex",
             PixelFormat::RGBA8Unorm, false, false, true, BlendFactor::One, O::Max},
        };
        for (const auto& row : table) {
            SCOPED_TRACE(row.name);
            const auto& d = (stage.*row.pipeline)()->descriptor();
            EXPECT_EQ(d.label, row.label);
            EXPECT_EQ(d.fragmentFunction->name(), row.label);
            EXPECT_EQ(d.vertexFunction->name(), row.vertex);
            EXPECT_EQ(d.rasterSampleCount, row.multisample ? samples : 1u);
            EXPECT_EQ(d.depthAttachmentPixelFormat, row.depth ? PixelFormat::Depth32Float : PixelFormat::Invalid);
            const auto& color = d.colorAttachments[0];
            EXPECT_EQ(color.pixelFormat, row.color);
            EXPECT_EQ(color.blendingEnabled, row.blending);
            // Without blending the factors have no effect, so only the write mask is checked.
            if (!row.blending) {
                EXPECT_EQ(color.writeMask, gpu::ColorWriteMaskAll);
                continue;
            }
            // Blended draws leave the alpha of the target as it was.
            EXPECT_EQ(color.writeMask, gpu::ColorWriteMaskRed | gpu::ColorWriteMaskGreen | gpu::ColorWriteMaskBlue);
            EXPECT_EQ(color.sourceRGBBlendFactor, BlendFactor::One);
            EXPECT_EQ(color.destinationRGBBlendFactor, row.destination);
            EXPECT_EQ(color.rgbBlendOperation, row.operation);
        }
        // Glass is tested against depth but does not write it, so it is hidden by nearer surfaces
        // yet hides nothing drawn after it.
        EXPECT_TRUE(stage.depthTest()->descriptor().depthWriteEnabled);
        EXPECT_FALSE(stage.glassDepth()->descriptor().depthWriteEnabled);
        EXPECT_EQ(stage.depthTest()->descriptor().depthCompareFunction, gpu::CompareFunction::LessEqual);
        EXPECT_EQ(stage.glassDepth()->descriptor().depthCompareFunction, gpu::CompareFunction::LessEqual);
        // The constructor leaves the art and the render targets empty.
        EXPECT_FALSE(stage.art);
        EXPECT_FALSE(stage.shadow || stage.color || stage.depth);
    }
}

TEST(WinterStageTest, EveryFunctionIsRequired) {
    const auto device = gpu::RecordingDevice::make();
    for (const auto& missing : kWinter) {
        // A fresh copy each round, so exactly one name is missing.
        auto names = kWinter;
        std::erase(names, missing);
        const auto library = device->makeStubLibrary(names, "Collection.metallib");
        EXPECT_THROW(WinterStage(device, *library, PixelFormat::BGRA8Unorm, "/assets"), gpu::Error) << missing;
    }
}

}  // namespace
}  // namespace snoozle
