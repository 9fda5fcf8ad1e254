#include <gtest/gtest.h>

#include "render/FrameBytes.h"
#include "render/IncludedBytes.h"
#include "render/MeshBytes.h"
#include "tests/support/ByteLayout.h"

namespace snoozle {
namespace {

// The blocks the render passes send; each is laid out by shaders/*Bytes.glsl.
std::vector<test::StructLayout> blocks() {
    return {
        CPP_LAYOUT(FrameParameters, LAYOUT_MEMBER(FrameParameters, progress), LAYOUT_MEMBER(FrameParameters, strength),
                   LAYOUT_MEMBER(FrameParameters, velocity), LAYOUT_MEMBER(FrameParameters, aspect)),
        CPP_LAYOUT(FoldParameters, LAYOUT_MEMBER(FoldParameters, progress), LAYOUT_MEMBER(FoldParameters, mode),
                   LAYOUT_MEMBER(FoldParameters, strength), LAYOUT_MEMBER(FoldParameters, aspect)),
        CPP_LAYOUT(EffectTiming, LAYOUT_MEMBER(EffectTiming, materialPhase), LAYOUT_MEMBER(EffectTiming, settled),
                   LAYOUT_MEMBER(EffectTiming, elapsed), LAYOUT_MEMBER(EffectTiming, liveWeight)),
        CPP_LAYOUT(CompositeOffset, LAYOUT_MEMBER(CompositeOffset, x), LAYOUT_MEMBER(CompositeOffset, y)),
        CPP_LAYOUT(CompositeMode, LAYOUT_MEMBER(CompositeMode, mode)),
        CPP_LAYOUT(MeshMaterial, LAYOUT_MEMBER(MeshMaterial, material), LAYOUT_MEMBER(MeshMaterial, fraction)),
        CPP_LAYOUT(MeshTint, LAYOUT_MEMBER(MeshTint, color)),
        CPP_LAYOUT(MeshDrop, LAYOUT_MEMBER(MeshDrop, x), LAYOUT_MEMBER(MeshDrop, drop)),
    };
}

// Every struct of that name in the built-in library and the block shader matches the C++ struct.
TEST(ByteLayoutTest, ShadersLayOutEachBlockAsTheCppStruct) {
    std::vector<test::FoundLayout> found = test::libraryStructs(SNOOZLE_BYTE_BLOCKS_LIBRARY);
    for (auto& f : test::libraryStructs(SNOOZLE_INCLUDED_LIBRARY)) found.push_back(std::move(f));
    test::expectShadersMatch(blocks(), found);
}

// The built-in passes read their bytes through the shared structs.
TEST(ByteLayoutTest, BuiltInShadersUseTheSharedBlocks) {
    const auto found = test::libraryStructs(SNOOZLE_INCLUDED_LIBRARY);
    const std::vector<std::pair<std::string, std::string>> uses{
        {"foldFragment", "FoldParameters"},     {"foldFragment", "EffectTiming"},
        {"curtainsFragment", "FrameParameters"}, {"effectComposite", "CompositeOffset"},
        {"effectComposite", "CompositeMode"},    {"studioSurfaceVertex", "MeshMaterial"},
        {"studioPaper", "MeshTint"},             {"paperFoldVertex", "FrameParameters"},
    };
    for (const auto& [function, block] : uses) {
        bool seen = false;
        for (const auto& f : found)
            seen = seen || (f.layout.name == block && (f.where + " ").find(" " + function + " ") != std::string::npos);
        EXPECT_TRUE(seen) << function << " reads no " << block;
    }
}

// A shader whose block differs from the C++ struct is reported, member by member.
TEST(ByteLayoutTest, ReportsAShaderBlockThatDiffers) {
    const auto found = test::libraryStructs(SNOOZLE_MOVED_MEMBERS_LIBRARY);
    const std::vector<std::pair<std::string, std::string>> cases{
        {"FrameParameters", "progress at 0 in C++, at 4 in the shader; strength at 4 in C++, at 0 in the shader; "},
        {"MeshMaterial", "size 16 in C++, 32 in the shader; material of 12 bytes in C++, 16 in the shader; "
                         "fraction at 12 in C++, at 16"},
        {"CompositeMode", "mode has another scalar type in the shader"},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        const test::StructLayout* shader = nullptr;
        for (const auto& f : found)
            if (f.layout.name == name) shader = &f.layout;
        ASSERT_NE(shader, nullptr);
        for (const auto& cpp : blocks()) {
            if (cpp.name != name) continue;
            const auto difference = test::layoutDifference(cpp, *shader);
            EXPECT_NE(difference.find(expected), std::string::npos) << difference;
        }
    }
}

}  // namespace
}  // namespace snoozle
