#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace snoozle {

// Unpacks a zip archive of plain files and folders into a new folder. Every entry must be a regular
// file or a folder at a relative path without ".." parts; links, devices, FIFOs, absolute paths and
// duplicate names are refused. "__MACOSX/" and "._*" entries are skipped. Files are written 0644 and
// folders 0755, owned by the caller, whatever the archive says.
struct ArchiveExtractor {
    struct Limits {
        uint64_t totalBytes = uint64_t(4) << 30;  // unpacked bytes of all files together
        uint64_t entries = 50000;
    };

    // Thrown for anything refused and for an archive that cannot be read.
    class Refused : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // `destination` must not exist yet; it is created, and on a refusal it may hold a part of the
    // archive (the caller removes it). Throws Refused.
    static void extract(const std::filesystem::path& archive, const std::filesystem::path& destination,
                        const Limits& limits);
    static void extract(const std::filesystem::path& archive, const std::filesystem::path& destination) {
        extract(archive, destination, Limits());
    }
};

}  // namespace snoozle
