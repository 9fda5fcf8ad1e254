/*
 * Compares the C++ structs that are sent to shaders as raw bytes with the layouts found in the
 * compiled shader libraries. blocks() and frameBlocks() describe the C++ side, and
 * test::libraryModules() supplies the shader side. The first test matches the effect blocks
 * against their own library. The second adds the frame and mesh blocks, compares them wherever the
 * release collection declares a struct of the same name, and then checks that the collection's
 * looks bind no buffer of an unknown kind.
 */
#include <gtest/gtest.h>

#include <set>

#include "effects/CatalogBytes.h"
#include "effects/CrystalBytes.h"
#include "effects/RefinementBytes.h"
#include "effects/WinterStage.h"
#include "render/FrameBytes.h"
#include "render/MeshBytes.h"
#include "tests/support/ByteLayout.h"

namespace snoozle {
namespace {

// The blocks of the catalog renderers' passes; each is laid out by shaders/*Bytes.glsl.
std::vector<test::StructLayout> blocks() {
    // C++ cannot list a struct's members by itself, so they are spelled out here. When a struct
    // gains, loses or renames a member, its entry has to change with it for that member to be
    // compared.
    return {
        CPP_LAYOUT(CompositeFlags, LAYOUT_MEMBER(CompositeFlags, flags)),
        CPP_LAYOUT(CompositeGlow, LAYOUT_MEMBER(CompositeGlow, weight), LAYOUT_MEMBER(CompositeGlow, radial)),
        CPP_LAYOUT(RadialExposure, LAYOUT_MEMBER(RadialExposure, exposure), LAYOUT_MEMBER(RadialExposure, first),
                   LAYOUT_MEMBER(RadialExposure, brightness), LAYOUT_MEMBER(RadialExposure, amount)),
        CPP_LAYOUT(CurtainSwayBytes, LAYOUT_MEMBER(CurtainSwayBytes, hem), LAYOUT_MEMBER(CurtainSwayBytes, pleats)),
        CPP_LAYOUT(PlateBlend, LAYOUT_MEMBER(PlateBlend, fraction)),
        CPP_LAYOUT(PlateGlow, LAYOUT_MEMBER(PlateGlow, fraction), LAYOUT_MEMBER(PlateGlow, time),
                   LAYOUT_MEMBER(PlateGlow, present), LAYOUT_MEMBER(PlateGlow, loopFrames)),
        CPP_LAYOUT(SurfaceHandOff, LAYOUT_MEMBER(SurfaceHandOff, handOff)),
        CPP_LAYOUT(CrystalTarget, LAYOUT_MEMBER(CrystalTarget, width), LAYOUT_MEMBER(CrystalTarget, height)),
        CPP_LAYOUT(RefinementKeys, LAYOUT_MEMBER(RefinementKeys, pose), LAYOUT_MEMBER(RefinementKeys, firstSort),
                   LAYOUT_MEMBER(RefinementKeys, secondSort), LAYOUT_MEMBER(RefinementKeys, idleFrame)),
        CPP_LAYOUT(RefinementCounts, LAYOUT_MEMBER(RefinementCounts, parts), LAYOUT_MEMBER(RefinementCounts, poses),
                   LAYOUT_MEMBER(RefinementCounts, idleFrames), LAYOUT_MEMBER(RefinementCounts, handSorting)),
        CPP_LAYOUT(RefinementScreen, LAYOUT_MEMBER(RefinementScreen, fitX), LAYOUT_MEMBER(RefinementScreen, fitY),
                   LAYOUT_MEMBER(RefinementScreen, phosphorX), LAYOUT_MEMBER(RefinementScreen, phosphorY)),
        CPP_LAYOUT(WinterPose, LAYOUT_MEMBER(WinterPose, x), LAYOUT_MEMBER(WinterPose, y), LAYOUT_MEMBER(WinterPose, z),
                   LAYOUT_MEMBER(WinterPose, deformation)),
        CPP_LAYOUT(WinterProp, LAYOUT_MEMBER(WinterProp, cues), LAYOUT_MEMBER(WinterProp, tint),
                   LAYOUT_MEMBER(WinterProp, lamp)),
    };
}

// The frame and mesh blocks the collection's looks also read.
std::vector<test::StructLayout> frameBlocks() {
    // Kept apart from blocks() because the first test hands blocks() alone to expectShadersMatch()
    // for the effect blocks library. Just the collection test joins the two lists.
    return {
        CPP_LAYOUT(FrameParameters, LAYOUT_MEMBER(FrameParameters, progress), LAYOUT_MEMBER(FrameParameters, strength),
                   LAYOUT_MEMBER(FrameParameters, velocity), LAYOUT_MEMBER(FrameParameters, aspect)),
        CPP_LAYOUT(FoldParameters, LAYOUT_MEMBER(FoldParameters, progress), LAYOUT_MEMBER(FoldParameters, mode),
                   LAYOUT_MEMBER(FoldParameters, strength), LAYOUT_MEMBER(FoldParameters, aspect)),
        CPP_LAYOUT(EffectTiming, LAYOUT_MEMBER(EffectTiming, materialPhase), LAYOUT_MEMBER(EffectTiming, settled),
                   LAYOUT_MEMBER(EffectTiming, elapsed), LAYOUT_MEMBER(EffectTiming, liveWeight)),
        CPP_LAYOUT(MeshMaterial, LAYOUT_MEMBER(MeshMaterial, material), LAYOUT_MEMBER(MeshMaterial, fraction)),
        CPP_LAYOUT(MeshTint, LAYOUT_MEMBER(MeshTint, color)),
        CPP_LAYOUT(MeshDrop, LAYOUT_MEMBER(MeshDrop, x), LAYOUT_MEMBER(MeshDrop, drop)),
    };
}

TEST(EffectsByteLayoutTest, ShadersLayOutEachBlockAsTheCppStruct) {
    // Takes the catalog blocks without the frame and mesh ones.
    test::expectShadersMatch(blocks(), test::libraryModules(SNOOZLE_EFFECT_BLOCKS_LIBRARY));
}

// Every shader of the release collection lays out the blocks it shares with the catalog frame as
// their C++ structs, and the collection's own looks read bytes only as those blocks or as arrays
// of values (a block of another name would escape the first check).
TEST(EffectsByteLayoutTest, CollectionLooksReadTheSharedBlocks) {
    // The two libraries serve different checks: struct layouts are compared in the release
    // collection, while buffer contents are checked in the collection's looks.
    const auto modules = test::libraryModules(SNOOZLE_RELEASE_COLLECTION_LIBRARY);
    const auto looks = test::libraryModules(SNOOZLE_COLLECTION_LIBRARY);
    // Without these two guards an empty library would let the loops below run zero times and the
    // test pass without comparing anything.
    ASSERT_FALSE(modules.empty());
    ASSERT_FALSE(looks.empty());
    // blocks() returns a fresh vector, so adding the frame blocks here does not change what the
    // other test sees.
    auto shared = blocks();
    for (auto& block : frameBlocks()) shared.push_back(std::move(block));
    // "[]" stands for a buffer that holds an array of values rather than a named block; such
    // buffers are allowed alongside the shared names.
    std::set<std::string> known{"[]"};
    for (const auto& block : shared) {
        // The set of names has to be complete before the loop over the looks reads it, so it is
        // filled for every shared block here, whether or not a module declares that block.
        known.insert(block.name);
        SCOPED_TRACE(block.name);
        // Matching is by name, and a module that does not declare the block passes. On a mismatch
        // layoutDifference() returns a description, which the failure prints next to the module it
        // came from.
        for (const auto& module : modules)
            for (const auto& layout : module.layout.structs)
                if (layout.name == block.name) EXPECT_EQ(test::layoutDifference(block, layout), "") << module.where;
    }
    // A buffer with an empty name holds loose members. That name is not in the set, so it fails
    // here like an unknown block, and the message prints "loose members" in its place.
    for (const auto& module : looks)
        for (const auto& buffer : module.layout.buffers)
            EXPECT_TRUE(known.count(buffer.holds))
                << module.where << ", set " << buffer.set << " binding " << buffer.binding << " holds "
                << (buffer.holds.empty() ? "loose members" : buffer.holds);
}

}  // namespace
}  // namespace snoozle
