#include <gtest/gtest.h>

#include <algorithm>
#include <set>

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
    auto modules = test::libraryModules(SNOOZLE_BYTE_BLOCKS_LIBRARY);
    for (auto& module : test::libraryModules(SNOOZLE_INCLUDED_LIBRARY)) modules.push_back(std::move(module));
    test::expectShadersMatch(blocks(), modules);
}

// Each buffer of the built-in shaders holds one of the blocks or an array of records, never loose
// vectors whose meaning only the call site knows.
TEST(ByteLayoutTest, BuiltInShadersReadBytesOnlyAsBlocks) {
    std::set<std::string> known{"[]"};
    for (const auto& block : blocks()) known.insert(block.name);
    int buffers = 0;
    for (const auto& module : test::libraryModules(SNOOZLE_INCLUDED_LIBRARY))
        for (const auto& buffer : module.layout.buffers) {
            ++buffers;
            EXPECT_TRUE(known.count(buffer.holds))
                << module.where << ", set " << buffer.set << " binding " << buffer.binding << " holds "
                << (buffer.holds.empty() ? "loose members" : buffer.holds);
        }
    EXPECT_GT(buffers, 0);
}

// A shader whose block differs from the C++ struct is reported, member by member, and a buffer of
// loose members is seen as one.
TEST(ByteLayoutTest, ReportsAShaderBlockThatDiffers) {
    const auto modules = test::libraryModules(SNOOZLE_MOVED_MEMBERS_LIBRARY);
    const std::vector<std::pair<std::string, std::string>> cases{
        {"FrameParameters", "progress at 0 in C++, at 4 in the shader; strength at 4 in C++, at 0 in the shader; "},
        {"MeshMaterial", "size 16 in C++, 32 in the shader; material of 12 bytes in C++, 16 in the shader; "
                         "fraction at 12 in C++, at 16"},
        {"CompositeMode", "mode has another scalar type in the shader"},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        const auto* shader = test::findStruct(modules, name);
        ASSERT_NE(shader, nullptr);
        for (const auto& cpp : blocks()) {
            if (cpp.name != name) continue;
            const auto difference = test::layoutDifference(cpp, *shader);
            EXPECT_NE(difference.find(expected), std::string::npos) << difference;
        }
    }
    ASSERT_EQ(modules.size(), 1u);
    std::vector<std::string> holds;
    for (const auto& buffer : modules[0].layout.buffers) holds.push_back(buffer.holds);
    std::sort(holds.begin(), holds.end());
    EXPECT_EQ(holds, (std::vector<std::string>{"", "CompositeMode", "FrameParameters", "MeshMaterial"}));
}

}  // namespace
}  // namespace snoozle
