/*
 * Checks the binary format that packs shader modules and the functions that refer to them. The
 * fixture reads a prebuilt probe library, cuts a small one out of it and serializes that to bytes.
 * The tests then parse those bytes back whole, rewritten as version 1, shortened, or with one
 * table entry damaged. Stored offsets count from the start of the file, so any change to the size
 * of a table has to be carried into them. The last test loads files from disk through a recording
 * device.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <functional>
#include <iterator>

#include "gpu/RecordingDevice.h"
#include "gpu/ShaderLibraryFile.h"
#include "tests/support/TempDir.h"

namespace snoozle::test {
namespace {

using namespace snoozle::gpu;

// The extra parentheses around the first iterator keep the line from being parsed as a function
// declaration. An unreadable file gives an empty vector, which parse() then rejects.
std::vector<std::byte> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> out(bytes.size());
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

// Writes the low byte first whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
// The offset is not checked, so the caller must leave four bytes of room.
void putU32(std::vector<std::byte>& data, std::size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) data[offset + i] = std::byte((value >> (8 * i)) & 0xFF);
}

// The inverse of putU32: it starts from the highest byte and shifts each one up as the next is
// added.
uint32_t getU32(const std::vector<std::byte>& data, std::size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | std::to_integer<uint32_t>(data[offset + i]);
    return value;
}

// Holds the full probe library, the small library cut from it, and that small library's serialized
// bytes. Tests damage copies of `bytes` and leave the member as it is.
class ShaderLibraryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        probe = ShaderLibraryFile::parse(readFile(SNOOZLE_GPU_PROBE_LIBRARY), "Probe.metallib");
        // A two-module library: a vertex function, a fragment function and an alias of it.
        for (const char* name : {"probeFullScreenVertex", "probeBytes"}) {
            for (const auto& function : probe.functions) {
                if (function.name != name) continue;
                auto copy = function;
                // Set before the push, so it equals the index the module is about to get. The
                // index from the probe library would point at the wrong module here.
                copy.module = uint32_t(small.modules.size());
                small.modules.push_back(probe.modules[function.module]);
                small.functions.push_back(copy);
            }
        }
        // The alias keeps the fragment function's module and entry point and differs in name and
        // variant, so three functions share two modules. The nonzero variant shows whether that
        // field survives a round trip.
        auto alias = small.functions[1];
        alias.name = "probeBytesAlias";
        alias.variant = 5;
        small.functions.push_back(alias);
        bytes = small.serialize();
    }

    // Offsets into `bytes` (two modules, three functions).
    static constexpr std::size_t moduleTable = 16;
    // A 16-byte header is followed by two module entries of 8 bytes, offset then size, which puts
    // the functions at 32. A function entry takes 28 bytes: name offset at 0, name length at 4,
    // entry point offset at 8, module at 16, stage at 20 and variant at 24.
    static constexpr std::size_t functionTable = 16 + 2 * 8;

    ShaderLibraryFile probe, small;
    std::vector<std::byte> bytes;
};

TEST_F(ShaderLibraryFileTest, PackedProbeLibraryHoldsEveryFunctionAndSharesAliasedModules) {
    std::map<std::string, ShaderLibraryFile::Function> byName;
    // A map counts a repeated name once, so the size check below counts distinct names.
    for (const auto& function : probe.functions) byName[function.name] = function;
    ASSERT_EQ(byName.size(), 11u);
    EXPECT_EQ(byName["probeFullScreenVertex"].stage, FunctionStage::Vertex);
    EXPECT_EQ(byName["probeFillKernel"].stage, FunctionStage::Compute);
    EXPECT_EQ(byName["probeBytesAlias"].module, byName["probeBytes"].module);
    // An alias is looked up by its own name but keeps the name of the function inside the module.
    EXPECT_EQ(byName["probeBytesAlias"].entryPoint, "probeBytes");
    EXPECT_EQ(byName["probeVariantAlias"].module, byName["probeVariant"].module);
    EXPECT_EQ(byName["probeVariantAlias"].variant, 7u);
    EXPECT_EQ(byName["probeVariant"].variant, 0u);
    // Eleven functions in nine modules: the two aliases add no module of their own.
    EXPECT_EQ(probe.modules.size(), 9u);
}

TEST_F(ShaderLibraryFileTest, SerializedLibraryReadsBackUnchanged) {
    const auto back = ShaderLibraryFile::parse(bytes, "Small.metallib");
    ASSERT_EQ(back.functions.size(), 3u);
    EXPECT_EQ(back.modules, small.modules);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.functions[i].name, small.functions[i].name);
        EXPECT_EQ(back.functions[i].entryPoint, small.functions[i].entryPoint);
        EXPECT_EQ(back.functions[i].module, small.functions[i].module);
        EXPECT_EQ(back.functions[i].stage, small.functions[i].stage);
        EXPECT_EQ(back.functions[i].variant, small.functions[i].variant);
    }
}

TEST_F(ShaderLibraryFileTest, VersionOneFilesReadAsVariantZero) {
    // The same library in version 1: function entries without the variant column, the data 4
    // bytes per function earlier.
    const std::size_t functions = small.functions.size(), modules = small.modules.size();
    // Three functions lose 4 bytes each, so the data after the tables moves 12 bytes towards the
    // start and stored offsets shrink by 12. Sizes stay the same.
    const std::size_t shift = 4 * functions;
    std::vector<std::byte> old(bytes.begin(), bytes.begin() + long(functionTable));
    putU32(old, 4, 1);
    for (std::size_t m = 0; m < modules; ++m) putU32(old, moduleTable + 8 * m, getU32(bytes, moduleTable + 8 * m) - uint32_t(shift));
    for (std::size_t f = 0; f < functions; ++f) {
        const std::size_t entry = functionTable + 28 * f;
        old.insert(old.end(), bytes.begin() + long(entry), bytes.begin() + long(entry + 24));
        // The 24-byte entry was just appended, so it starts at size - 24 and its entry point
        // offset, at 8, lies at size - 16.
        putU32(old, old.size() - 24, getU32(bytes, entry) - uint32_t(shift));
        putU32(old, old.size() - 16, getU32(bytes, entry + 8) - uint32_t(shift));
    }
    // Copies names and modules unchanged. They start at 32 + 3 * 28 = 116 in `bytes` and at 32 + 3
    // * 24 = 104 here, the 12 bytes taken off above.
    old.insert(old.end(), bytes.begin() + long(functionTable + 28 * functions), bytes.end());
    ASSERT_EQ(old.size(), bytes.size() - shift);
    const auto back = ShaderLibraryFile::parse(old, "Old.metallib");
    ASSERT_EQ(back.functions.size(), functions);
    for (std::size_t i = 0; i < functions; ++i) {
        EXPECT_EQ(back.functions[i].name, small.functions[i].name);
        // The alias had variant 5, so this also shows that the dropped column is not read from the
        // bytes that follow.
        EXPECT_EQ(back.functions[i].variant, 0u);
    }
    EXPECT_EQ(back.modules, small.modules);
}

TEST_F(ShaderLibraryFileTest, EveryTruncationIsRejected) {
    // Starts with an empty file and ends one byte short of the whole. Losing just the last byte
    // has to be noticed too, so serialize() can't end in padding that parse() ignores.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const std::span<const std::byte> cut(bytes.data(), length);
        EXPECT_THROW(ShaderLibraryFile::parse(cut, "Broken.metallib"), Error) << length;
    }
}

TEST_F(ShaderLibraryFileTest, MalformedTablesAreRejectedWithTheFileName) {
    // Taken from the intact file, so the cases can reuse valid offsets and sizes and break one
    // rule at a time.
    const uint32_t module0 = getU32(bytes, moduleTable), size0 = getU32(bytes, moduleTable + 4);
    const uint32_t name0 = getU32(bytes, functionTable);
    const uint32_t length = uint32_t(bytes.size());
    // `reason` must occur in the error text, so a case fails if another check rejects the file
    // first. The overflow cases need sums wider than 32 bits: name offset 0xFFFFFFFF plus the 21
    // characters of probeFullScreenVertex would wrap to 20 and look valid.
    const struct Case {
        const char* name;
        std::function<void(std::vector<std::byte>&)> mutate;
        const char* reason;
    } cases[] = {
        {"magic", [](auto& d) { d[0] = std::byte('X'); }, "not a shader library"},
        {"version", [](auto& d) { putU32(d, 4, 3); }, "unsupported version"},
        {"no functions", [](auto& d) { putU32(d, 12, 0); }, "no functions"},
        {"huge function count", [](auto& d) { putU32(d, 12, 0xFFFFFFFF); }, "tables run past"},
        {"huge module count", [](auto& d) { putU32(d, 8, 0xFFFFFFFF); }, "tables run past"},
        {"module past the end", [&](auto& d) { putU32(d, moduleTable, length - 4); }, "past the end"},
        {"module size past the end", [&](auto& d) { putU32(d, moduleTable + 4, length); }, "past the end"},
        {"module offset overflow", [](auto& d) { putU32(d, moduleTable, 0xFFFFFFF0); }, "past the end"},
        {"module over the tables", [](auto& d) { putU32(d, moduleTable, 16); }, "overlaps the tables"},
        {"modules overlap", [&](auto& d) {
             // Gives module 1 the same range as module 0. Even an exact match counts as overlap;
             // functions share code by using the same module index.
             putU32(d, moduleTable + 8, module0);
             putU32(d, moduleTable + 12, size0);
         }, "modules overlap"},
        {"module size not whole words", [&](auto& d) { putU32(d, moduleTable + 4, size0 - 2); }, "bad size"},
        {"not SPIR-V", [&](auto& d) { putU32(d, module0, 0x12345678); }, "not SPIR-V"},
        {"oversize name", [](auto& d) { putU32(d, functionTable + 4, 256); }, "out of range"},
        {"empty name", [](auto& d) { putU32(d, functionTable + 4, 0); }, "out of range"},
        {"name past the end", [&](auto& d) { putU32(d, functionTable, length - 2); }, "past the end"},
        {"name offset overflow", [](auto& d) { putU32(d, functionTable, 0xFFFFFFFF); }, "past the end"},
        {"entry point past the end", [&](auto& d) { putU32(d, functionTable + 8, length); }, "past the end"},
        {"missing module", [](auto& d) { putU32(d, functionTable + 16, 2); }, "missing module"},
        {"unknown stage", [](auto& d) { putU32(d, functionTable + 20, 7); }, "unknown stage"},
        {"stage without that entry point", [](auto& d) { putU32(d, functionTable + 20, 1); }, "no such entry point"},
        {"duplicate name", [&](auto& d) {
             // Function 1 starts 28 bytes after function 0. Copying both name offset and length
             // makes the two names identical.
             putU32(d, functionTable + 28, name0);
             putU32(d, functionTable + 32, getU32(d, functionTable + 4));
         }, "appears twice"},
    };
    for (const auto& c : cases) {
        auto broken = bytes;
        c.mutate(broken);
        try {
            ShaderLibraryFile::parse(broken, "Broken.metallib");
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const Error& error) {
            // The quotes are part of the search, so the message has to give the file name in
            // quotes as well as the reason.
            EXPECT_NE(std::string(error.what()).find("\"Broken.metallib\""), std::string::npos) << c.name;
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << c.name << ": " << error.what();
        }
    }
}

TEST_F(ShaderLibraryFileTest, DevicesLoadLibrariesFromFilesAndNameTheBadOnes) {
    TempDir folder;
    auto device = RecordingDevice::make();
    const auto good = folder.path() / "Collection.metallib";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before makeLibrary() opens it.
    std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto library = device->makeLibrary(good);
    EXPECT_EQ(library->name(), "Collection.metallib");
    EXPECT_TRUE(library->makeFunction("probeBytesAlias"));
    // An unknown function name gives null, while an unreadable library throws.
    EXPECT_FALSE(library->makeFunction("missing"));

    const auto bad = folder.path() / "effect.metallib";
    // 40 bytes hold the header, both module entries and the first 8 bytes of a function entry, so
    // the file ends inside the function table.
    std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 40);
    // The second path is never written, so a missing file has to raise the same error type and
    // name the file too.
    for (const auto& [path, name] : {std::pair{bad, "effect.metallib"}, {folder.path() / "Included.metallib", "Included.metallib"}}) {
        try {
            device->makeLibrary(path);
            ADD_FAILURE() << name;
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace snoozle::test
