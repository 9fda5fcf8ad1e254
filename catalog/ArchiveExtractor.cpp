/*
 * Unpacks a zip archive into a folder it creates, and throws Refused at the first thing it doesn't
 * accept. The raw central directory is scanned for NUL bytes in names before the folder exists;
 * then the entries pass one by one from a libarchive reader to a disk writer. Each entry's name,
 * link fields and type are checked before its header is written, and each data block is held
 * against the limits before it reaches the disk. Whatever was written before a refusal stays in
 * the folder, so removing it is up to the caller.
 */
#include "catalog/ArchiveExtractor.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace snoozle {
namespace {

using Refused = ArchiveExtractor::Refused;

// Both handles share the type archive, but libarchive has a free function for each kind. Through
// unique_ptr they are released also when refuse() throws.
struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

// The parts of a relative entry name; empty when the name is refused. A trailing "/" is allowed.
std::vector<std::string_view> nameParts(std::string_view name) {
    // The parts are views into the caller's string, which has to outlive them.
    std::vector<std::string_view> parts;
    if (name.empty() || name.front() == '/') return {};
    // Only one slash is dropped: "a/" gives the part "a", while "a//" leaves an empty last part
    // and is refused, as is "a/../b".
    if (name.back() == '/') name.remove_suffix(1);
    while (true) {
        const size_t slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        if (part.empty() || part == "." || part == "..") return {};
        parts.push_back(part);
        if (slash == std::string_view::npos) break;
        name.remove_prefix(slash + 1);
    }
    return parts;
}

// Picks out the metadata macOS adds to zips: all below a top-level __MACOSX, and files such as
// "docs/._a.png". The parts must not be empty, which extract() makes sure of first.
bool skipped(const std::vector<std::string_view>& parts) {
    return parts.front() == "__MACOSX" || parts.back().substr(0, 2) == "._";
}

[[noreturn]] void refuse(const std::string& why) { throw Refused(why); }

// Reads up to 8 bytes, least significant first: 50 4b 05 06 becomes 0x06054b50. The caller checks
// that the bytes exist.
uint64_t little(const unsigned char* p, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

// The zip reader ends a name at a NUL byte, so the names are looked at in the central directory first:
// false when one holds a NUL byte. Archives whose directory cannot be found are left to the reader.
bool namesWithoutNul(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return true;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);
    if (std::fseek(file, 0, SEEK_END) != 0) return true;
    const long length = std::ftell(file);
    // Enough of the end for the 22-byte end record, the longest comment it can carry, and the
    // 20-byte zip64 locator in front of it.
    const long tail = std::min<long>(length, 22 + 65535 + 20);
    std::vector<unsigned char> end(static_cast<size_t>(tail));
    if (std::fseek(file, length - tail, SEEK_SET) != 0 || std::fread(end.data(), 1, end.size(), file) != end.size()) {
        return true;
    }
    // The search runs backwards from the last place where a whole record fits. In a file shorter
    // than 22 bytes the start is negative and nothing is read.
    long at = tail - 22;
    while (at >= 0 && little(&end[size_t(at)], 4) != 0x06054b50) --at;
    if (at < 0) return true;
    uint64_t count = little(&end[size_t(at) + 10], 2);
    uint64_t size = little(&end[size_t(at) + 12], 4);
    uint64_t offset = little(&end[size_t(at) + 16], 4);
    // A field with all bits set means that the real value is in the zip64 record, which the
    // locator just before the end record points to. Requiring at >= 20 keeps the locator inside
    // the buffer.
    if ((count == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) && at >= 20 &&
        little(&end[size_t(at) - 20], 4) == 0x07064b50) {
        unsigned char record[56];
        const uint64_t recordAt = little(&end[size_t(at) - 12], 8);
        if (std::fseek(file, long(recordAt), SEEK_SET) != 0 || std::fread(record, 1, 56, file) != 56 ||
            little(record, 4) != 0x06064b50) {
            return true;
        }
        count = little(record + 32, 8);
        size = little(record + 40, 8);
        offset = little(record + 48, 8);
    }
    // Subtracting avoids a sum that could wrap around, and also bounds the allocation below by the
    // file's length. With length 1000, offset 900 and size 200, 200 exceeds the remaining 100.
    if (offset > uint64_t(length) || size > uint64_t(length) - offset) return true;
    std::vector<unsigned char> directory(size);
    if (std::fseek(file, long(offset), SEEK_SET) != 0 || std::fread(directory.data(), 1, size, file) != size) return true;
    size_t p = 0;
    // The count comes from the archive, so the end of the directory stops the loop as well. Extra
    // field and comment are merely stepped over; if they lead past the end, this condition catches
    // it.
    for (uint64_t i = 0; i < count && p + 46 <= directory.size(); ++i) {
        if (little(&directory[p], 4) != 0x02014b50) return true;
        const size_t name = little(&directory[p + 28], 2);
        const size_t extra = little(&directory[p + 30], 2);
        const size_t comment = little(&directory[p + 32], 2);
        if (p + 46 + name > directory.size()) return true;
        for (size_t k = 0; k < name; ++k) {
            if (directory[p + 46 + k] == 0) return false;
        }
        p += 46 + name + extra + comment;
    }
    return true;
}

}  // namespace

// The destination must not exist yet, but its parent must.
void ArchiveExtractor::extract(const std::filesystem::path& archivePath, const std::filesystem::path& destination,
                               const Limits& limits) {
    std::unique_ptr<archive, ReaderDeleter> reader(archive_read_new());
    std::unique_ptr<archive, WriterDeleter> writer(archive_write_disk_new());
    if (!reader || !writer) refuse("out of memory");
    // Only through the central directory, as a truncated archive has none.
    archive_read_support_format_zip_seekable(reader.get());
    // No owners, modes, times of special meaning, attributes or flags from the archive; never through a
    // link, never "..", never over an existing file.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK) {
        refuse(std::string("cannot open the archive: ") + archive_error_string(reader.get()));
    }

    // This comes before the folder is created, so an archive refused here leaves nothing behind.
    if (!namesWithoutNul(archivePath)) refuse("a name with a NUL byte");

    std::error_code ec;
    // create_directory returns false without an error for a folder that is already there, so that
    // is refused too and unpacking starts in a new one.
    if (!std::filesystem::create_directory(destination, ec) || ec) refuse("cannot create " + destination.string());
    // The link checks look at every part of the path, so the folder is named without links.
    const auto folder = std::filesystem::canonical(destination, ec);
    if (ec) refuse("cannot resolve " + destination.string());

    uint64_t entries = 0;
    uint64_t total = 0;
    while (true) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        // Warnings from libarchive end up here as well: anything but success or the end counts as
        // corrupt.
        if (status != ARCHIVE_OK) refuse(std::string("corrupt archive: ") + archive_error_string(reader.get()));
        // Skipped entries count too. With a limit of 100, the 101st header is refused.
        if (++entries > limits.entries) refuse("too many entries");

        const char* rawName = archive_entry_pathname(entry);
        if (!rawName) refuse("an entry without a name");
        const std::string name = rawName;
        const auto parts = nameParts(name);
        if (parts.empty()) refuse("refused path: " + name);
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)) refuse("link: " + name);
        const auto type = archive_entry_filetype(entry);
        if (type != AE_IFREG && type != AE_IFDIR) refuse("not a file or folder: " + name);
        // nameParts() tolerates the trailing slash for folders, so a regular file with one has to
        // be caught here.
        if (type == AE_IFREG && name.back() == '/') refuse("refused path: " + name);
        // Skipping comes after the checks, so a bad path or link inside __MACOSX still refuses the
        // whole archive. The next header call passes over the unread data.
        if (skipped(parts)) continue;

        // The writer gets the full path below the resolved folder, so libarchive's option against
        // absolute paths can't be combined with this. Messages keep using the archive's own name.
        archive_entry_set_pathname(entry, (folder / name).c_str());
        archive_entry_set_perm(entry, type == AE_IFDIR ? 0755 : 0644);
        // The file is as long as the bytes written, never what the header claims.
        archive_entry_unset_size(entry);
        archive_entry_set_uid(entry, 0);
        archive_entry_set_gid(entry, 0);
        archive_entry_set_uname(entry, nullptr);
        archive_entry_set_gname(entry, nullptr);
        archive_entry_set_fflags(entry, 0, 0);
        archive_entry_xattr_clear(entry);
        archive_entry_acl_clear(entry);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            refuse(std::string("cannot write ") + name + ": " + archive_error_string(writer.get()));
        }
        if (type == AE_IFREG) {
            while (true) {
                const void* block = nullptr;
                size_t size = 0;
                la_int64_t offset = 0;
                const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF) break;
                if (read != ARCHIVE_OK) refuse(std::string("corrupt archive: ") + archive_error_string(reader.get()));
                // The first test bounds where a block ends, which also covers gaps left by a jump
                // in the offset; the second adds up the bytes of all entries. With a limit of 1000
                // and 900 written, a block of 200 makes 1100 and is refused before it is written.
                if (offset < 0 || uint64_t(offset) + size > limits.totalBytes ||
                    (total += size) > limits.totalBytes) {
                    refuse("the archive unpacks to more than allowed");
                }
                if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
                    refuse(std::string("cannot write ") + name + ": " + archive_error_string(writer.get()));
                }
            }
        }
        // Finishing each entry by hand lets a late write error be reported with the entry's name.
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            refuse(std::string("cannot finish ") + name + ": " + archive_error_string(writer.get()));
        }
    }
    // Closing does the work the writer put off, such as final folder attributes. The deleter would
    // close it too, but would drop the error.
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        refuse(std::string("cannot finish writing: ") + archive_error_string(writer.get()));
    }
}

}  // namespace snoozle
