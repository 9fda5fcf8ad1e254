#include <gtest/gtest.h>

#include "effects/CatalogBytes.h"
#include "effects/CrystalBytes.h"
#include "effects/RefinementBytes.h"
#include "effects/WinterStage.h"
#include "tests/support/ByteLayout.h"

namespace snoozle {
namespace {

// The blocks of the catalog renderers' passes; each is laid out by shaders/*Bytes.glsl.
std::vector<test::StructLayout> blocks() {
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

TEST(EffectsByteLayoutTest, ShadersLayOutEachBlockAsTheCppStruct) {
    test::expectShadersMatch(blocks(), test::libraryModules(SNOOZLE_EFFECT_BLOCKS_LIBRARY));
}

}  // namespace
}  // namespace snoozle
