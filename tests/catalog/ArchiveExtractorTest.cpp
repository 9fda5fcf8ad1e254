/*
 * Writes small zip archives into a temporary folder, runs ArchiveExtractor::extract on them and
 * checks either the unpacked tree or that Refused is thrown. A Fixture pairs one archive with a
 * staging folder that does not exist until the extraction, and each case in a table gets a fresh
 * one, so nothing carries over. Byte-exact archives come from zipBytes, while libarchive writes
 * the deflated ones whose unpacked size far exceeds their file size. Refusals of hostile paths are
 * also checked by looking around the staging folder for anything that got out.
 */
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include "catalog/ArchiveExtractor.h"
#include "tests/catalog/ZipFixture.h"
#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
using test::ZipEntry;

// Every path below `folder`, relative to it, with links reported as such.
std::vector<std::string> tree(const fs::path& folder) {
    std::vector<std::string> paths;
    // The iterator does not follow directory links by default, so a link to "/" is listed and not
    // walked.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = fs::relative(entry.path(), folder).string();
        // Asked before is_directory, which follows links and would report a link to a folder as a
        // folder.
        if (entry.is_symlink()) name += " -> link";
        else if (entry.is_directory()) name += "/";
        paths.push_back(name);
    }
    // Directory order is unspecified; sorting lets callers compare against a fixed list.
    std::sort(paths.begin(), paths.end());
    return paths;
}

struct Fixture {
    test::TempDir dir;
    fs::path zip = dir.path() / "a.zip";
    fs::path out = dir.path() / "work" / "staging";

    // Only the parent is made. The staging folder must stay absent, because extract refuses a
    // destination that exists.
    Fixture() { fs::create_directories(dir.path() / "work"); }
    void write(const std::vector<ZipEntry>& entries) { test::writeFile(zip, test::zipBytes(entries)); }
    void extract(const ArchiveExtractor::Limits& limits = ArchiveExtractor::Limits()) {
        ArchiveExtractor::extract(zip, out, limits);
    }
};

TEST(ArchiveExtractorTest, UnpacksFilesAndFoldersAndSkipsFinderLeftovers) {
    Fixture f;
    f.write({{"Included/", "", S_IFDIR | 0755},
             {"Included/Included.metallib", "library"},
             {"Included/Previews/duo.jpg", "jpeg"},
             {"__MACOSX/Included/._Included.metallib", "resource fork"},
             {"Included/._duo.jpg", "resource fork"},
             {"tool", "#!/bin/sh", S_IFREG | 04755}});
    f.extract();
    // "Included/Previews/" has no entry of its own in the archive: it appears because its file
    // needs a parent.
    EXPECT_EQ(tree(f.out), (std::vector<std::string>{"Included/", "Included/Included.metallib", "Included/Previews/",
                                                     "Included/Previews/duo.jpg", "tool"}));
    EXPECT_EQ(test::readFile(f.out / "Included/Previews/duo.jpg"), "jpeg");
    struct stat status {};
    ASSERT_EQ(::stat((f.out / "tool").c_str(), &status), 0);
    // The mask keeps the bits outside 0644. The entry's 04755 would leave 04111, the set-user-ID
    // and execute bits, and none may survive. A umask that removes more still passes.
    EXPECT_EQ(status.st_mode & 07777 & ~0644, 0u) << std::oct << status.st_mode;
    EXPECT_EQ(status.st_uid, ::getuid());
}

TEST(ArchiveExtractorTest, RefusesWhatIsNotAPlainFileOrFolderAtARelativePath) {
    // The NUL case builds its name with an explicit length, since a plain C string would end at
    // the "a" and hide the rest of the path.
    const struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
    } cases[] = {
        {"parent part", {{"../x", "escaped"}}},
        {"parent part inside", {{"a/../../x", "escaped"}}},
        {"absolute path", {{"/tmp/snoozle-extractor-absolute", "escaped"}}},
        {"dot part", {{"./a", "x"}}},
        {"empty part", {{"a//b", "x"}}},
        {"symbolic link", {{"link", "/etc", S_IFLNK | 0777}}},
        {"file through an earlier link", {{"link", "..", S_IFLNK | 0777}, {"link/x", "escaped"}}},
        {"character device", {{"tty", "", S_IFCHR | 0644}}},
        {"block device", {{"disk", "", S_IFBLK | 0644}}},
        {"socket", {{"socket", "", S_IFSOCK | 0644}}},
        {"same name twice", {{"a", "first"}, {"a", "second"}}},
        {"NUL byte in a name", {{"Included/", "", S_IFDIR | 0755}, {std::string("a\0/../../x", 11), "x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.write(c.entries);
        // What was unpacked before the refusal may remain inside staging. The rfind at position 0
        // is a prefix test, so "x" in the work folder, where "../x" would land, fails it.
        EXPECT_THROW(f.extract(), ArchiveExtractor::Refused);
        // Nothing beside the staging folder, no link anywhere.
        for (const auto& path : tree(f.dir.path() / "work")) EXPECT_EQ(path.rfind("staging", 0), 0u) << path;
        for (const auto& path : tree(f.dir.path())) EXPECT_EQ(path.find("-> link"), std::string::npos) << path;
    }
    // The one target outside the temporary folder, which the tree walks above cannot see.
    EXPECT_FALSE(fs::exists("/tmp/snoozle-extractor-absolute"));
}

// The zip reader takes a FIFO entry for a regular file: what lands on disk is a plain empty file.
TEST(ArchiveExtractorTest, AFifoEntryBecomesAPlainFile) {
    Fixture f;
    f.write({{"pipe", "", S_IFIFO | 0644}});
    f.extract();
    // symlink_status looks at the entry itself, so a link to a regular file would not pass.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f.out / "pipe")));
}

TEST(ArchiveExtractorTest, RefusesCorruptArchives) {
    const std::string good = test::zipBytes({{"a", "some bytes"}, {"b", "more bytes"}});
    std::string flippedData = good;
    // A zip local header has 30 fixed bytes; with the one-byte name and no extra field, the data
    // starts at offset 31 and this is its second byte.
    flippedData[32] ^= 0x01;  // inside the first entry's data: the CRC no longer matches
    const struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not a zip", "garbage garbage garbage"},
        {"empty file", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"flipped data byte", flippedData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        test::writeFile(f.zip, c.bytes);
        EXPECT_THROW(f.extract(), ArchiveExtractor::Refused);
    }
}

// A deflated entry of `size` zero bytes, written by libarchive.
void writeDeflatedZeros(const fs::path& zip, size_t size, int files) {
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_set_options(writer, "zip:compression=deflate");
    ASSERT_EQ(archive_write_open_filename(writer, zip.c_str()), ARCHIVE_OK);
    const std::string zeros(size, '\0');
    for (int i = 0; i < files; ++i) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, ("zeros" + std::to_string(i)).c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The size goes into the header, so it must be set before the header is written, and the
        // data has to follow the header.
        archive_entry_set_size(entry, la_int64_t(size));
        archive_write_header(writer, entry);
        archive_write_data(writer, zeros.data(), zeros.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

TEST(ArchiveExtractorTest, CapsTheUnpackedBytesAndTheEntries) {
    ArchiveExtractor::Limits limits;
    limits.totalBytes = 4 << 20;
    limits.entries = 4;
    {
        SCOPED_TRACE("within both caps");
        Fixture f;
        // Exactly at both limits: 4 files of 1 MiB make 4194304 bytes, equal to 4 << 20, and 4
        // entries. Both caps are therefore inclusive.
        writeDeflatedZeros(f.zip, 1 << 20, 4);
        EXPECT_NO_THROW(f.extract(limits));
    }
    {
        SCOPED_TRACE("bomb: 16 MiB of zeros in a few kilobytes");
        Fixture f;
        writeDeflatedZeros(f.zip, 16 << 20, 1);
        // Confirms that the archive really is tiny, so its size on disk gives no hint of what it
        // unpacks to.
        ASSERT_LT(fs::file_size(f.zip), 100000u);
        EXPECT_THROW(f.extract(limits), ArchiveExtractor::Refused);
        // The partial file is still there, and its size shows that the cap is applied while bytes
        // are written, not after the whole entry is out.
        EXPECT_LE(fs::file_size(f.out / "zeros0"), limits.totalBytes);
    }
    {
        SCOPED_TRACE("one byte over the total across files");
        Fixture f;
        // 2097152 + 2097153 = 4194305, one over the cap. Neither file exceeds it alone, so the
        // count must run on from one entry to the next.
        f.write({{"a", std::string(2 << 20, 'a')}, {"b", std::string((2 << 20) + 1, 'b')}});
        EXPECT_THROW(f.extract(limits), ArchiveExtractor::Refused);
    }
    {
        SCOPED_TRACE("one entry too many, skipped ones counted");
        Fixture f;
        // Without "._c" there are four entries, which the limit allows; the refusal shows that the
        // skipped one is counted.
        f.write({{"a", "1"}, {"b", "2"}, {"._c", "3"}, {"d", "4"}, {"e", "5"}});
        EXPECT_THROW(f.extract(limits), ArchiveExtractor::Refused);
    }
}

TEST(ArchiveExtractorTest, RefusesAnExistingDestination) {
    Fixture f;
    f.write({{"a", "1"}});
    // An empty folder is enough to be refused.
    fs::create_directories(f.out);
    EXPECT_THROW(f.extract(), ArchiveExtractor::Refused);
}

}  // namespace
}  // namespace snoozle
