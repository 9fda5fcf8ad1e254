/*
 * Builds the whole archive in memory in one pass over the entries. Each entry's header and bytes
 * go to the output while its directory record grows in a second string, which is appended behind
 * the data, followed by the end record. Names and modes are copied through unchecked, which lets a
 * test supply odd ones. The two file helpers move such byte strings to and from disk in binary
 * mode.
 */
#pragma once

// Writes small zip archives byte by byte, so a test can put in what no honest tool writes: any name
// bytes, any Unix file type in the external attributes.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace snoozle::test {

struct ZipEntry {
    std::string name;
    std::string data;
    uint32_t mode = S_IFREG | 0644;  // Unix type and permission bits
};

// Bitwise CRC-32 as zip uses it, without a table. Empty input gives 0, and "123456789" gives
// 0xCBF43926.
inline uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        // The subtraction turns the low bit into a mask: 1 becomes all ones and applies the
        // polynomial, 0 leaves the shifted value alone.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A zip of stored (uncompressed) entries.
inline std::string zipBytes(const std::vector<ZipEntry>& entries) {
    std::string out;
    std::string directory;
    const auto u16 = [](std::string& s, uint32_t v) { s.push_back(char(v & 0xFF)); s.push_back(char((v >> 8) & 0xFF)); };
    const auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF); u16(s, v >> 16); };
    for (const auto& entry : entries) {
        // Taken before the local header is appended, because the directory record must point at
        // that header's first byte.
        const uint32_t offset = uint32_t(out.size());
        const uint32_t crc = crc32(entry.data);
        u32(out, 0x04034b50); u16(out, 20); u16(out, 0); u16(out, 0); u16(out, 0); u16(out, 0x21);
        u32(out, crc); u32(out, uint32_t(entry.data.size())); u32(out, uint32_t(entry.data.size()));
        u16(out, uint32_t(entry.name.size())); u16(out, 0);
        out += entry.name;
        out += entry.data;
        // The high byte 3 of 0x0314 declares a Unix origin, which makes readers take the upper 16
        // attribute bits as the mode. The default mode 0x81A4 is stored as 0x81A40000.
        u32(directory, 0x02014b50); u16(directory, 0x0314); u16(directory, 20); u16(directory, 0); u16(directory, 0);
        u16(directory, 0); u16(directory, 0x21); u32(directory, crc); u32(directory, uint32_t(entry.data.size()));
        u32(directory, uint32_t(entry.data.size())); u16(directory, uint32_t(entry.name.size())); u16(directory, 0);
        u16(directory, 0); u16(directory, 0); u16(directory, 0); u32(directory, entry.mode << 16);
        u32(directory, offset);
        directory += entry.name;
    }
    // The end record needs the directory's offset, so it is read before the directory is appended.
    const uint32_t start = uint32_t(out.size());
    out += directory;
    u32(out, 0x06054b50); u16(out, 0); u16(out, 0); u16(out, uint32_t(entries.size()));
    u16(out, uint32_t(entries.size())); u32(out, uint32_t(directory.size())); u32(out, start); u16(out, 0);
    return out;
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A file that cannot be opened reads as an empty string.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace snoozle::test
