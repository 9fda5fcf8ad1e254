/*
 * Runs the Python release tool as a separate process and reads its output back through the
 * client's own decoding and verification. The fixture makes a new key pair for each test; a test
 * then writes input files, has the tool sign a release, and verifies the envelope with the public
 * key. The pieces are joined in index order and checked against the sizes and hashes in the
 * verified manifest, so tool and client must agree on both format and file layout.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QProcess>
#include <QStringList>

#include <fstream>
#include <sstream>
#include <string>

#include "catalog/CatalogEnvelope.h"
#include "catalog/CatalogRelease.h"
#include "catalog/CollectionPack.h"
#include "catalog/LiveCatalog.h"
#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

// A file that cannot be opened gives an empty string, so missing tool output surfaces in the
// checks that follow.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

// The temporary stream closes at the end of its statement, so the bytes are written out before the
// tool starts.
void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string sha256Hex(const std::string& bytes) {
    const auto digest = QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256);
    return LiveCatalog::hex(digest.toStdString());
}

// A failed ASSERT returns from this helper but not from its caller, so the calling test goes on
// and may report follow-up failures.
void runTool(const QStringList& arguments) {
    QProcess tool;
    tool.start(SNOOZLE_PYTHON, QStringList{SNOOZLE_RELEASE_TOOL} + arguments);
    // Waits up to two minutes. The result is also false when the interpreter could not be started.
    ASSERT_TRUE(tool.waitForFinished(120000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}

QString text(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// What the release tool writes, read the way the client reads it.
class ReleaseToolOutput : public testing::Test {
protected:
    void SetUp() override {
        // "key" is a path prefix: the tests use key.pub for verifying and key.key for signing.
        runTool({"keygen", "--out", text(dir.path() / "key")});
        publicKey = readFile(dir.path() / "key.pub");
    }

    test::TempDir dir;
    std::string publicKey;
};

TEST_F(ReleaseToolOutput, CatalogReleaseVerifiesAndItsPiecesMakeTheArchive) {
    const auto resources = dir.path() / "resources";
    writeFile(resources / "Included" / "Included.metallib", "library");
    // 9 MiB that do not compress: the archive comes in two pieces.
    std::string noise(9 * 1024 * 1024, '\0');
    // A fixed start value gives the same bytes on every run. The unsigned state wraps at 2^32, and
    // the top byte is used because the low bits of such a generator repeat quickly. From 12345 the
    // first state is 87628868, whose top byte is 5.
    uint32_t state = 12345;
    for (auto& byte : noise) byte = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
    writeFile(resources / "Gallery" / "Duo.gif", noise);
    writeFile(dir.path() / "cards.json",
              R"([{"id": "Duo", "name": "Du\u00f6 \u2728", "access": "free"},
                  {"id": "fx.aurora", "name": "Aurora", "access": "paid", "program": "aurora-two"}])");
    const auto releases = dir.path() / "releases";
    runTool({"catalog", "--key", text(dir.path() / "key.key"), "--resources", text(resources), "--cards",
             text(dir.path() / "cards.json"), "--revision", "3", "--paid-version", "12", "--releases", text(releases)});

    const auto envelope = CatalogEnvelope::decode(readFile(releases / "catalog" / "3" / "envelope.json"));
    // The envelope must carry exactly the bytes of the separate manifest file.
    EXPECT_EQ(envelope.manifest, readFile(releases / "catalog" / "3" / "manifest.json"));
    const auto release = CatalogRelease::verified(envelope, publicKey);
    EXPECT_EQ(release.revision, 3);
    EXPECT_EQ(release.paidVersion, "12");
    ASSERT_EQ(release.cards.size(), 2u);
    EXPECT_EQ(release.cards[0].name, "Du\xC3\xB6 \xE2\x9C\xA8");
    EXPECT_EQ(release.cards[1].program, "aurora-two");

    ASSERT_EQ(release.archive.chunks.size(), 2u);
    std::string archive;
    for (std::size_t i = 0; i < release.archive.chunks.size(); ++i) {
        // Pieces are named by index from 0 in a folder named after the whole archive's hash, so
        // the index ties each file to its entry in chunks.
        const auto piece = readFile(releases / "archive" / release.archive.sha256 / std::to_string(i));
        EXPECT_LE(piece.size(), static_cast<std::size_t>(CatalogRelease::pieceBytes));
        EXPECT_EQ(sha256Hex(piece), release.archive.chunks[i]) << i;
        archive += piece;
    }
    EXPECT_EQ(static_cast<int64_t>(archive.size()), release.archive.bytes);
    // Correct pieces joined in the wrong order would pass the checks in the loop and fail here.
    EXPECT_EQ(sha256Hex(archive), release.archive.sha256);
}

TEST_F(ReleaseToolOutput, PackVerifiesForItsVersionOnly) {
    const auto collection = dir.path() / "collection";
    writeFile(collection / "Collection.metallib", std::string(3000, 'c'));
    const auto releases = dir.path() / "releases";
    // The chunk size is set small so that even a tiny collection exercises splitting; the loop
    // takes the number of chunks from the manifest.
    runTool({"pack", "--key", text(dir.path() / "key.key"), "--collection", text(collection), "--version", "12",
             "--chunk-size", "1000", "--releases", text(releases)});

    const auto folder = releases / "pack" / "12";
    const auto envelope = CollectionPack::Envelope::decode(readFile(folder / "envelope.json"));
    const CommerceConfig config{QUrl("https://backend.test"), publicKey, "12"};
    const auto manifest = CollectionPack::verify(envelope, config);
    std::string archive;
    for (std::size_t i = 0; i < manifest.chunks.size(); ++i) {
        const auto chunk = readFile(folder / "chunks" / std::to_string(i));
        EXPECT_EQ(sha256Hex(chunk), manifest.chunks[i]) << i;
        archive += chunk;
    }
    EXPECT_EQ(static_cast<int64_t>(archive.size()), manifest.bytes);
    EXPECT_EQ(sha256Hex(archive), manifest.sha256);

    try {
        // "012" equals 12 as a number but not as text, so the version must be compared as a
        // string. The site and key stay the same, which leaves the version as the sole reason to
        // refuse.
        CollectionPack::verify(envelope, {config.site, publicKey, "012"});
        ADD_FAILURE() << "a pack of version 12 verified for 012";
    } catch (const CatalogError& error) {
        EXPECT_EQ(error.message(), PackError::version);
    }
}

}  // namespace
}  // namespace snoozle
