/*
 * Converts a shader library between its byte form and SPIR-V word arrays with a function list.
 * Parsing goes from header to tables to modules to functions and checks offsets and sizes before
 * reading through them, so later steps rely on what earlier ones proved. The entry points found in
 * each module are kept until the functions are read, because a function must name one that exists
 * for its stage. Serializing first lays out the offsets, then fills a buffer of the final size.
 */
#include "gpu/ShaderLibraryFile.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

namespace snoozle::gpu {

namespace {

constexpr char magic[4] = {'S', 'Z', 'S', 'L'};
constexpr std::size_t headerSize = 16;
constexpr std::size_t moduleEntrySize = 8;
constexpr std::size_t functionEntrySize = 28;  // 24 in version 1, without the variant
constexpr uint32_t spirvMagic = 0x07230203;

// Builds the value from its highest byte down, so the result does not depend on the host's byte
// order: bytes 78 56 34 12 give 0x12345678. There is no bounds check; the caller must have proved
// that offset + 4 lies inside the data.
uint32_t readU32(std::span<const std::byte> data, std::size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | std::to_integer<uint32_t>(data[offset + i]);
    return value;
}

// Overwrites four bytes in place, lowest first, so `out` must already have its final size.
void writeU32(std::vector<std::byte>& out, std::size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[offset + i] = std::byte((value >> (8 * i)) & 0xFF);
}

// [offset, offset + size) lies inside a file of `length` bytes; no overflow (64-bit sums of 32-bit values).
bool inside(uint64_t offset, uint64_t size, uint64_t length) { return offset <= length && size <= length - offset; }

// The OpEntryPoint names of a module with their execution models; false when the module's
// instruction stream is broken.
bool entryPoints(const std::vector<uint32_t>& words, std::vector<std::pair<uint32_t, std::string>>& out) {
    // The instructions follow a five-word module header; parse has already refused anything
    // shorter than 20 bytes.
    std::size_t at = 5;
    while (at < words.size()) {
        const uint32_t count = words[at] >> 16, opcode = words[at] & 0xFFFF;
        // The high half of an instruction's first word is its length in words, itself included. A
        // zero length would keep the loop in place forever, and one beyond the remaining words
        // would read past the end.
        if (count == 0 || count > words.size() - at) return false;
        if (opcode == 15 && count >= 4) {  // OpEntryPoint model id "name" interfaces...
            std::string name;
            // The name starts at the fourth word, four characters per word with the lowest byte
            // first, and ends at a NUL. "main" is 0x6E69616D followed by a zero word. The words
            // after the NUL are interface ids, so the scan must stop there.
            for (std::size_t w = at + 3; w < at + count; ++w) {
                bool ended = false;
                for (int b = 0; b < 4; ++b) {
                    const char c = static_cast<char>((words[w] >> (8 * b)) & 0xFF);
                    if (c == '\0') {
                        ended = true;
                        break;
                    }
                    name += c;
                }
                if (ended) break;
            }
            out.emplace_back(words[at + 1], name);
        }
        at += count;
    }
    return true;
}

// Maps a stage to the number SPIR-V uses for it in OpEntryPoint, which parse compares with the
// models collected by entryPoints.
uint32_t executionModel(FunctionStage stage) {
    switch (stage) {
        case FunctionStage::Vertex: return 0;
        case FunctionStage::Fragment: return 4;
        case FunctionStage::Compute: return 5;
    }
    return 0;
}

}  // namespace

ShaderLibraryFile ShaderLibraryFile::parse(std::span<const std::byte> data, const std::string& name) {
    // Returns the Error instead of throwing it, so that the checks below throw visibly at the
    // point of failure.
    auto fail = [&](const std::string& reason) -> Error {
        return Error("Shader library \"" + name + "\" is malformed: " + reason);
    };
    const uint64_t length = data.size();
    // The length test must come first: the magic comparison and the three header reads need these
    // 16 bytes.
    if (length < headerSize || std::memcmp(data.data(), magic, 4) != 0) throw fail("not a shader library");
    const uint32_t fileVersion = readU32(data, 4);
    if (fileVersion != 1 && fileVersion != version) throw fail("unsupported version " + std::to_string(fileVersion));
    const uint64_t entrySize = fileVersion == 1 ? functionEntrySize - 4 : functionEntrySize;
    const uint64_t moduleCount = readU32(data, 8);
    const uint64_t functionCount = readU32(data, 12);
    // Computed in 64 bits, where two 32-bit counts times their entry sizes cannot overflow. Once
    // this end fits the file, the table reads in both loops below are in bounds.
    const uint64_t tablesEnd = headerSize + moduleCount * moduleEntrySize + functionCount * entrySize;
    if (tablesEnd > length) throw fail("tables run past the end of the file");
    if (moduleCount == 0 || functionCount == 0) throw fail("no functions");

    ShaderLibraryFile file;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    std::vector<std::vector<std::pair<uint32_t, std::string>>> moduleEntries;
    for (uint64_t m = 0; m < moduleCount; ++m) {
        const std::size_t entry = headerSize + m * moduleEntrySize;
        const uint64_t offset = readU32(data, entry);
        const uint64_t size = readU32(data, entry + 4);
        if (!inside(offset, size, length)) throw fail("module " + std::to_string(m) + " runs past the end of the file");
        // Five words is the SPIR-V header alone. This also guarantees that the magic word can be
        // read and that the size divides evenly into words.
        if (size < 20 || size % 4 != 0 || offset % 4 != 0) throw fail("module " + std::to_string(m) + " has a bad size or alignment");
        if (offset < tablesEnd) throw fail("module " + std::to_string(m) + " overlaps the tables");
        if (readU32(data, offset) != spirvMagic) throw fail("module " + std::to_string(m) + " is not SPIR-V");
        ranges.emplace_back(offset, offset + size);
        std::vector<uint32_t> words(size / 4);
        for (uint64_t w = 0; w < words.size(); ++w) words[w] = readU32(data, offset + 4 * w);
        std::vector<std::pair<uint32_t, std::string>> entries;
        if (!entryPoints(words, entries)) throw fail("module " + std::to_string(m) + " is not valid SPIR-V");
        moduleEntries.push_back(std::move(entries));
        file.modules.push_back(std::move(words));
    }
    // Once sorted by start, only neighbours need comparing. Ranges are half-open, so modules at
    // [64, 84) and [84, 104) may touch. Two table entries for the same bytes are refused;
    // functions share a module through its index instead.
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].first < ranges[i - 1].second) throw fail("modules overlap");
    }

    // Copies a name out of the file after checking its length and range. A NUL is refused because
    // names collected by entryPoints end at the first one, so an entry name holding it could not
    // match.
    auto readString = [&](uint64_t offset, uint64_t size, const char* what) {
        if (size == 0 || size > maxFunctionNameLength) throw fail(std::string(what) + " length " + std::to_string(size) + " out of range");
        if (!inside(offset, size, length)) throw fail(std::string(what) + " runs past the end of the file");
        std::string text(reinterpret_cast<const char*>(data.data()) + offset, size);
        if (text.find('\0') != std::string::npos) throw fail(std::string(what) + " contains a NUL byte");
        return text;
    };
    std::set<std::string> names;
    for (uint64_t f = 0; f < functionCount; ++f) {
        const std::size_t entry = headerSize + moduleCount * moduleEntrySize + f * entrySize;
        Function function;
        function.name = readString(readU32(data, entry), readU32(data, entry + 4), "function name");
        function.entryPoint = readString(readU32(data, entry + 8), readU32(data, entry + 12), "entry point name");
        function.module = readU32(data, entry + 16);
        const uint32_t stage = readU32(data, entry + 20);
        // Version 1 entries are 24 bytes and end before this field, so the default of 0 stays.
        if (fileVersion >= 2) function.variant = readU32(data, entry + 24);
        if (function.module >= moduleCount) throw fail("function \"" + function.name + "\" names a missing module");
        // Checked on the raw number, before the cast turns it into a FunctionStage.
        if (stage > static_cast<uint32_t>(FunctionStage::Compute)) throw fail("function \"" + function.name + "\" has an unknown stage");
        function.stage = static_cast<FunctionStage>(stage);
        if (!names.insert(function.name).second) throw fail("function \"" + function.name + "\" appears twice");
        // Both model and name must match, since a SPIR-V module may use one entry name for several
        // stages.
        bool found = false;
        for (const auto& [model, entryName] : moduleEntries[function.module]) {
            if (model == executionModel(function.stage) && entryName == function.entryPoint) found = true;
        }
        if (!found) throw fail("function \"" + function.name + "\" has no such entry point in its module");
        file.functions.push_back(std::move(function));
    }
    return file;
}

// Lays out tables, then module words, then names, and writes the current version even if the data
// came from a version 1 file. The contents are not checked here as parse does, so the caller must
// supply valid module indices and unique names of allowed length.
std::vector<std::byte> ShaderLibraryFile::serialize() const {
    const std::size_t tablesEnd = headerSize + modules.size() * moduleEntrySize + functions.size() * functionEntrySize;
    // Modules must start on a multiple of 4 for parse to accept them. With one module of 100 bytes
    // and one function, the tables end at 16 + 8 + 28 = 52, the module starts there and the names
    // start at 152.
    std::size_t size = (tablesEnd + 3) & ~std::size_t(3);
    std::vector<std::size_t> moduleOffsets;
    for (const auto& module : modules) {
        moduleOffsets.push_back(size);
        size += module.size() * 4;
    }
    // Start of the name and of the entry point, which follows it with no separator, as the lengths
    // are stored in the table. Names come last because their odd lengths would break the alignment
    // of modules.
    std::vector<std::pair<std::size_t, std::size_t>> nameOffsets;
    for (const auto& function : functions) {
        nameOffsets.emplace_back(size, size + function.name.size());
        size += function.name.size() + function.entryPoint.size();
    }
    std::vector<std::byte> out(size);
    std::memcpy(out.data(), magic, 4);
    writeU32(out, 4, version);
    writeU32(out, 8, static_cast<uint32_t>(modules.size()));
    writeU32(out, 12, static_cast<uint32_t>(functions.size()));
    for (std::size_t m = 0; m < modules.size(); ++m) {
        writeU32(out, headerSize + m * moduleEntrySize, static_cast<uint32_t>(moduleOffsets[m]));
        writeU32(out, headerSize + m * moduleEntrySize + 4, static_cast<uint32_t>(modules[m].size() * 4));
        for (std::size_t w = 0; w < modules[m].size(); ++w) writeU32(out, moduleOffsets[m] + 4 * w, modules[m][w]);
    }
    for (std::size_t f = 0; f < functions.size(); ++f) {
        const auto& function = functions[f];
        const std::size_t entry = headerSize + modules.size() * moduleEntrySize + f * functionEntrySize;
        writeU32(out, entry, static_cast<uint32_t>(nameOffsets[f].first));
        writeU32(out, entry + 4, static_cast<uint32_t>(function.name.size()));
        writeU32(out, entry + 8, static_cast<uint32_t>(nameOffsets[f].second));
        writeU32(out, entry + 12, static_cast<uint32_t>(function.entryPoint.size()));
        writeU32(out, entry + 16, function.module);
        writeU32(out, entry + 20, static_cast<uint32_t>(function.stage));
        writeU32(out, entry + 24, function.variant);
        std::memcpy(out.data() + nameOffsets[f].first, function.name.data(), function.name.size());
        std::memcpy(out.data() + nameOffsets[f].second, function.entryPoint.data(), function.entryPoint.size());
    }
    return out;
}

}  // namespace snoozle::gpu
