/*
 * Rebuilds struct layouts from the words of compiled SPIR-V modules and compares them with what
 * the C++ compiler reports through offsetof and sizeof. A library file is parsed into modules,
 * each module is decoded into structs and storage buffers, and the C++ blocks are then paired with
 * those structs by name. Differences are gathered as text, so a failed expectation tells which
 * member moved. The pairing relies on the debug names in the modules: a struct without its name
 * can't be matched.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "gpu/ShaderLibraryFile.h"

// Compares the layout of the C++ structs sent as shader bytes with the explicitly laid out structs of
// the same name in compiled shaders (SPIR-V Offset, ArrayStride and MatrixStride decorations).
namespace snoozle::test {

// Signed and unsigned integers have the same size, so a mix-up shows in the kind alone. Vectors,
// matrices and arrays take the kind of their elements; nested structs and booleans are Other.
enum class ScalarKind { Float, Int, UInt, Other };

// Offset and size are in bytes. For a runtime array in a shader the size is 0, because its length
// isn't known.
struct MemberLayout {
    std::string name;
    uint32_t offset = 0;
    uint32_t size = 0;
    ScalarKind kind = ScalarKind::Other;
};

// The size includes the padding at the end, on the C++ side through sizeof and on the shader side
// by rounding up to the alignment.
struct StructLayout {
    std::string name;
    uint32_t size = 0;
    std::vector<MemberLayout> members;
};

// The type has to match exactly, so an enum or a double gives Other.
template <class T>
constexpr ScalarKind scalarKind() {
    if constexpr (std::is_same_v<T, float>) return ScalarKind::Float;
    else if constexpr (std::is_same_v<T, int32_t>) return ScalarKind::Int;
    else if constexpr (std::is_same_v<T, uint32_t>) return ScalarKind::UInt;
    else return ScalarKind::Other;
}
// Removes one level of std::array, so an array of 16 floats has the kind Float. An array of arrays
// keeps its inner array and gives Other.
template <class T>
struct ElementOf {
    using type = T;
};
template <class T, std::size_t N>
struct ElementOf<std::array<T, N>> {
    using type = T;
};

// One member of a C++ block: LAYOUT_MEMBER(FrameParameters, progress).
#define LAYOUT_MEMBER(Type, member)                                                                       \
    ::snoozle::test::MemberLayout {                                                                       \
        #member, uint32_t(offsetof(Type, member)), uint32_t(sizeof(Type::member)),                        \
            ::snoozle::test::scalarKind<typename ::snoozle::test::ElementOf<decltype(Type::member)>::type>() \
    }
// A C++ block: CPP_LAYOUT(FrameParameters, LAYOUT_MEMBER(FrameParameters, progress), ...).
#define CPP_LAYOUT(Type, ...) \
    ::snoozle::test::StructLayout { #Type, uint32_t(sizeof(Type)), { __VA_ARGS__ } }

// A buffer binding of a shader: what its block holds.
struct BufferBinding {
    // Both stay 0 when the variable carries no such decoration.
    uint32_t set = 0, binding = 0;
    std::string holds;  // the name of the one struct it holds, "[]" for an array of records, "" for anything else
};

// What a SPIR-V module lays out: every struct whose members carry offsets, in the order of the
// module, and its storage buffer bindings.
struct ModuleLayout {
    std::vector<StructLayout> structs;
    std::vector<BufferBinding> buffers;
};

// Works in two passes. The first files each instruction of interest under its id, because names
// and decorations come before the types they describe. The second follows the ids to measure the
// structs and to describe the buffers.
inline ModuleLayout moduleLayout(const std::vector<uint32_t>& words) {
    // Opcodes, decorations and a storage class, with their numbers from the SPIR-V specification.
    enum : uint32_t {
        opName = 5, opMemberName = 6, opTypeBool = 20, opTypeInt = 21, opTypeFloat = 22, opTypeVector = 23,
        opTypeMatrix = 24, opTypeArray = 28, opTypeRuntimeArray = 29, opTypeStruct = 30, opTypePointer = 32,
        opConstant = 43, opVariable = 59, opDecorate = 71, opMemberDecorate = 72,
        decorationArrayStride = 6, decorationMatrixStride = 7, decorationBinding = 33, decorationDescriptorSet = 34,
        decorationOffset = 35, storageBuffer = 12,
    };
    // The operands are the words after the result id, so a vector holds its component type and
    // then its component count.
    struct Type {
        uint32_t op = 0;
        std::vector<uint32_t> operands;
    };
    std::map<uint32_t, std::string> names;
    // Keyed by struct id and member index, as are the offsets and matrix strides.
    std::map<std::pair<uint32_t, uint32_t>, std::string> memberNames;
    std::map<uint32_t, uint32_t> arrayStrides, constants, bindings, sets, pointees;
    std::vector<std::pair<uint32_t, uint32_t>> storageVariables;  // (variable, pointer type)
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> offsets, matrixStrides;
    std::map<uint32_t, Type> types;
    std::vector<uint32_t> structs;

    // Strings are packed four characters to a word, lowest byte first, and end at a zero byte: the
    // word 0x00636261 reads as "abc". The end bound stops a string that lacks its zero from
    // running into the next instruction.
    auto text = [&](std::size_t at, std::size_t end) {
        std::string s;
        for (std::size_t i = at; i < end; ++i)
            for (int b = 0; b < 4; ++b) {
                const char c = char((words[i] >> (8 * b)) & 0xff);
                if (c == 0) return s;
                s += c;
            }
        return s;
    };
    // The first five words are the module's header.
    for (std::size_t at = 5; at < words.size();) {
        // The upper half of the first word is the instruction's length in words and the lower half
        // its opcode: 0x00040047 is four words of opcode 71, a decoration.
        const uint32_t count = words[at] >> 16, op = words[at] & 0xffff;
        // A length of zero would loop forever and one past the end would read outside the module.
        // What was collected before that point is still used.
        if (count == 0 || at + count > words.size()) break;
        const auto w = [&](std::size_t i) { return words[at + i]; };
        switch (op) {
        case opName: names[w(1)] = text(at + 2, at + count); break;
        case opMemberName: memberNames[{w(1), w(2)}] = text(at + 3, at + count); break;
        case opDecorate:
            // Some decorations have no operand and are just three words long, so the length is
            // checked before the fourth word is read.
            if (count >= 4 && w(2) == decorationArrayStride) arrayStrides[w(1)] = w(3);
            if (count >= 4 && w(2) == decorationBinding) bindings[w(1)] = w(3);
            if (count >= 4 && w(2) == decorationDescriptorSet) sets[w(1)] = w(3);
            break;
        case opMemberDecorate:
            if (count >= 5 && w(3) == decorationOffset) offsets[{w(1), w(2)}] = w(4);
            if (count >= 5 && w(3) == decorationMatrixStride) matrixStrides[{w(1), w(2)}] = w(4);
            break;
        case opConstant:
            // Keeps the first word of the value, which is enough for the array lengths looked up
            // here.
            if (count >= 4) constants[w(2)] = w(3);
            break;
        case opTypePointer:
            if (count >= 4) pointees[w(1)] = w(3);
            break;
        case opVariable:
            // Word 1 is the pointer type and word 2 the variable, the reverse of the order stored.
            if (count >= 4 && w(3) == storageBuffer) storageVariables.push_back({w(2), w(1)});
            break;
        case opTypeBool: case opTypeInt: case opTypeFloat: case opTypeVector: case opTypeMatrix:
        case opTypeArray: case opTypeRuntimeArray: case opTypeStruct: {
            Type type{op, {}};
            for (std::size_t i = 2; i < count; ++i) type.operands.push_back(w(i));
            types[w(1)] = type;
            // The map of types sorts by id, so the module's own order is kept in this list.
            if (op == opTypeStruct) structs.push_back(w(1));
            break;
        }
        default: break;
        }
        at += count;
    }

    // std430 alignment and size of a type as it sits in a laid-out struct.
    struct Measure {
        // An alignment of 1 for unknown types keeps the rounding below from dividing by zero.
        uint32_t size = 0, alignment = 1;
        ScalarKind kind = ScalarKind::Other;
    };
    // A std::function because it calls itself. The matrix stride is passed down since SPIR-V puts
    // it on the struct member and not on the matrix type; arrays hand it on to the matrices they
    // hold. An unknown id measures as zero bytes.
    std::function<Measure(uint32_t, uint32_t)> measure = [&](uint32_t id, uint32_t matrixStride) -> Measure {
        const auto found = types.find(id);
        if (found == types.end()) return {};
        const auto& t = found->second;
        switch (t.op) {
        // SPIR-V gives a boolean no size, so it is counted as four bytes.
        case opTypeBool: return {4, 4, ScalarKind::Other};
        case opTypeInt:
            // The first operand is the width in bits, the second is nonzero for signed integers.
            return {t.operands[0] / 8, t.operands[0] / 8, t.operands[1] ? ScalarKind::Int : ScalarKind::UInt};
        case opTypeFloat: return {t.operands[0] / 8, t.operands[0] / 8, ScalarKind::Float};
        case opTypeVector: {
            const auto c = measure(t.operands[0], 0);
            const uint32_t n = t.operands[1];
            // Three components align like four: a vector of three floats has 12 bytes but
            // alignment 16.
            return {c.size * n, c.size * (n == 3 ? 4 : n), c.kind};
        }
        case opTypeMatrix: {
            const auto column = measure(t.operands[0], 0);
            // The stride already holds the padding between columns, so three columns at stride 16
            // take 48 bytes.
            return {matrixStride * t.operands[1], column.alignment, column.kind};
        }
        case opTypeArray: case opTypeRuntimeArray: {
            const auto e = measure(t.operands[0], matrixStride);
            // The length operand is the id of a constant, not the number itself. A runtime array
            // counts as empty, so a struct's size covers what lies before it.
            const uint32_t length = t.op == opTypeArray ? constants[t.operands[1]] : 0;
            return {arrayStrides[id] * length, e.alignment, e.kind};
        }
        case opTypeStruct: {
            Measure m{0, 1, ScalarKind::Other};
            for (uint32_t i = 0; i < t.operands.size(); ++i) {
                const auto stride = matrixStrides.count({id, i}) ? matrixStrides[{id, i}] : 0;
                const auto member = measure(t.operands[i], stride);
                // The size is the furthest end of a member, so it doesn't depend on the members
                // being in offset order.
                m.size = std::max(m.size, offsets[{id, i}] + member.size);
                m.alignment = std::max(m.alignment, member.alignment);
            }
            // Rounds up to the alignment: an end at 20 with alignment 16 gives 35 / 16 * 16 = 32.
            m.size = (m.size + m.alignment - 1) / m.alignment * m.alignment;
            return m;
        }
        default: return {};
        }
    };

    ModuleLayout out;
    for (const auto& [variable, pointer] : storageVariables) {
        // Goes from the variable's pointer type to the block behind it. The reference stays valid
        // while the lookups below may add entries, because a std::map doesn't move its elements.
        const auto& members = types[pointees[pointer]].operands;
        std::string holds;
        if (members.size() == 1 && types[members[0]].op == opTypeStruct) holds = names[members[0]];
        else if (!members.empty() && types[members.back()].op == opTypeRuntimeArray) holds = "[]";
        out.buffers.push_back({sets[variable], bindings[variable], holds});
    }
    for (uint32_t id : structs) {
        const auto& t = types[id];
        // A struct whose first member has no offset isn't laid out in memory, so there is nothing
        // to compare.
        if (t.operands.empty() || !offsets.count({id, 0})) continue;
        // A stride of 0 will do here, since the struct looks up the stride of each member itself.
        StructLayout layout{names[id], measure(id, 0).size, {}};
        for (uint32_t i = 0; i < t.operands.size(); ++i) {
            const auto stride = matrixStrides.count({id, i}) ? matrixStrides[{id, i}] : 0;
            const auto member = measure(t.operands[i], stride);
            layout.members.push_back({memberNames[{id, i}], offsets[{id, i}], member.size, member.kind});
        }
        out.structs.push_back(std::move(layout));
    }
    return out;
}

// The layout of every module of a shader library file, each with the functions whose module it is
// ("Included.metallib: foldFragment").
struct FoundModule {
    std::string where;
    ModuleLayout layout;
};
inline std::vector<FoundModule> libraryModules(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> chars{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A view of the characters as bytes, so they have to stay alive through the parsing.
    const auto* bytes = reinterpret_cast<const std::byte*>(chars.data());
    const auto library =
        gpu::ShaderLibraryFile::parse(std::span<const std::byte>(bytes, chars.size()), file.filename().string());
    std::vector<FoundModule> found;
    for (uint32_t m = 0; m < library.modules.size(); ++m) {
        // Functions can share a module, so the label lists all of them. A module that no function
        // names keeps just the file name.
        std::string where = file.filename().string() + ":";
        for (const auto& function : library.functions)
            if (function.module == m) where += " " + function.name;
        found.push_back({where, moduleLayout(library.modules[m])});
    }
    return found;
}

// The struct of that name in the modules, or none.
inline const StructLayout* findStruct(const std::vector<FoundModule>& modules, const std::string& name) {
    // The first match wins when several modules lay out the same struct. The pointer leads into
    // the modules passed in and is valid as long as they are unchanged.
    for (const auto& module : modules)
        for (const auto& layout : module.layout.structs)
            if (layout.name == name) return &layout;
    return nullptr;
}

// What differs between a C++ block and a shader's struct of the same name, member by member name;
// empty when they match.
inline std::string layoutDifference(const StructLayout& cpp, const StructLayout& shader) {
    // Members are paired by name, so their order in the lists doesn't matter. A moved member reads
    // like "progress at 4 in C++, at 8 in the shader; ".
    std::ostringstream out;
    if (cpp.size != shader.size) out << "size " << cpp.size << " in C++, " << shader.size << " in the shader; ";
    for (const auto& a : cpp.members) {
        const auto b = std::find_if(shader.members.begin(), shader.members.end(),
                                    [&](const MemberLayout& m) { return m.name == a.name; });
        if (b == shader.members.end()) {
            out << a.name << " is missing in the shader; ";
            // There is no shader member to compare with, so the checks below must be skipped.
            continue;
        }
        if (a.offset != b->offset)
            out << a.name << " at " << a.offset << " in C++, at " << b->offset << " in the shader; ";
        if (a.size != b->size)
            out << a.name << " of " << a.size << " bytes in C++, " << b->size << " in the shader; ";
        if (a.kind != b->kind) out << a.name << " has another scalar type in the shader; ";
    }
    // The loop above can't notice members that exist in the shader alone, so this one looks the
    // other way.
    for (const auto& b : shader.members) {
        const auto named = [&](const MemberLayout& m) { return m.name == b.name; };
        if (std::none_of(cpp.members.begin(), cpp.members.end(), named)) out << b.name << " is missing in C++; ";
    }
    return out.str();
}

// Every struct of a C++ block's name in `found` matches the block, and each block is found at least once.
inline void expectShadersMatch(const std::vector<StructLayout>& blocks, const std::vector<FoundModule>& modules) {
    for (const auto& cpp : blocks) {
        SCOPED_TRACE(cpp.name);
        // Without this count a renamed or unused struct would pass with nothing compared.
        int seen = 0;
        for (const auto& module : modules)
            for (const auto& layout : module.layout.structs) {
                if (layout.name != cpp.name) continue;
                ++seen;
                // Comparing with an empty string makes the failure print the differences. The loop
                // goes on after a mismatch, so the other modules are reported as well.
                EXPECT_EQ(layoutDifference(cpp, layout), "") << module.where;
            }
        EXPECT_GT(seen, 0) << "no shader lays out " << cpp.name;
    }
}

}  // namespace snoozle::test
