// The catalog renderer and the engine on the Vulkan device over the generated test collection.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "catalog/CatalogSnapshot.h"
#include "effects/CatalogEffect.h"
#include "effects/CatalogRenderers.h"
#include "gpu/Gpu.h"
#include "lid/EffectMode.h"
#include "platform/Paths.h"
#include "render/EffectEngine.h"
#include "tests/gpu/GpuTest.h"
#include "tests/support/TempDir.h"
#include "tools/collection/TestFamily.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
namespace family = collection::family;
using C = FoldStyle::Case;
// The build has to define this macro. Both tests read the same generated collection, so the counts
// and colours below belong to it.
const fs::path kCollection = SNOOZLE_TEST_COLLECTION;

// On the Vulkan device, with the collection's library as the fixture's library.
using CatalogCollectionTest = test::GpuTest;

// Checks the wiring of the pipeline table: every row must be reachable by its style and must hold
// the function that its name promises. A change in the collection's set of rows changes the 66.
TEST_F(CatalogCollectionTest, BuildsEveryRowFromTheCollection) {
    CatalogEffect effect(device, library, gpu::PixelFormat::BGRA8Unorm, kCollection);
    EXPECT_EQ(effect.pipelines().size(), 66u);
    for (const auto& [style, pipeline] : effect.pipelines()) {
        EXPECT_TRUE(effect.contains(style)) << style.rawValue();
        // Each row draws with its own fragment's number.
        const auto& fragment = pipeline->descriptor().fragmentFunction;
        // The expected number is computed from the function's own name, so a row that received
        // another function's code shows up here.
        EXPECT_EQ(fragment->variant(), family::variantOf(fragment->name())) << style.rawValue();
        // Two zeros would satisfy the comparison above, so a function without a number has to fail
        // separately.
        EXPECT_NE(fragment->variant(), 0u) << style.rawValue();
    }
    EXPECT_TRUE(effect.winter());
    // The vertex side is checked for one row, paperCrane, whose vertex function must carry 13.
    EXPECT_EQ(effect.pipelines().at(C::paperCrane)->descriptor().vertexFunction->variant(), 13u);
}

// Runs the engine from a catalog release down to a pixel. The release holds a single card for Beer
// that names "tide", and the drawn colour must be that of tide-wash.png, which shows where the
// picture came from.
TEST_F(CatalogCollectionTest, TheEngineInstallsEveryStyleAndDrawsAPackProgram) {
    test::TempDir home;
    const fs::path resources = home.path() / "catalog";
    fs::create_directories(resources);
    // The snapshot gets a temporary resources folder, with the application's Included folder
    // copied into it.
    fs::copy(platform::applicationResources() / "Included", resources / "Included", fs::copy_options::recursive);
    CatalogRelease release;
    release.revision = 1;
    release.cards = {{"Beer", "Beer", CatalogRelease::Card::Access::paid, "tide"}};

    EffectEngine engine(device, kCollection, nullptr, CatalogSnapshot(release, resources), effects::catalogRenderers());
    // These checks are ASSERTs because the lines below dereference the modes and draw with the
    // Beer program.
    ASSERT_TRUE(engine.catalog());
    const auto modes = engine.installedModes();
    ASSERT_TRUE(modes);
    // The count covers more than the fold styles with a pipeline row: 73 here against 66 in the
    // test above. The loop then names any fold style that is absent, which the bare count could
    // not.
    EXPECT_EQ(modes->size(), 73u);
    for (const auto& style : FoldStyle::allCases()) EXPECT_TRUE(modes->contains(EffectMode(style))) << style.rawValue();
    ASSERT_TRUE(engine.hasProgram(C::beer));

    auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, 8, 4, false);
    const auto source = device->makeTexture(descriptor);
    // The descriptor is reused, so the usage is changed only after the source was made. The output
    // has to be drawn into and then read back.
    descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
    const auto output = device->makeTexture(descriptor);
    const auto image = engine.renderImage(source, output, C::beer, 0.5f, 0, nullptr);
    const auto expected = family::fileColor("tide-wash.png");
    // One pixel inside the 8 by 4 picture is compared exactly, without a tolerance. Alpha is left
    // out.
    const QRgb pixel = image.pixel(3, 2);
    EXPECT_EQ(qRed(pixel), expected[0]);
    EXPECT_EQ(qGreen(pixel), expected[1]);
    EXPECT_EQ(qBlue(pixel), expected[2]);
}

}  // namespace
}  // namespace snoozle
