/*
 * Tests the LZFSE decoder against three sources: stored streams with known hashes, streams made by
 * the project's own encoder, and streams damaged on purpose. The decode() helper gives the decoder
 * a buffer of chosen capacity and returns either the exact output or nothing. The stored streams
 * come from an independent encoder, so an error shared by the project's encoder and decoder cannot
 * hide there. The encoder then reaches block kinds and match distances of the tests' choosing, and
 * the malformed cases edit header fields and opcodes at known offsets.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "effects/Lzfse.h"
#include "tools/collection/LzfseEncoder.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
using collection::LzfseBlock;
using Bytes = std::vector<uint8_t>;

const fs::path fixtures = fs::path(SNOOZLE_EFFECTS_TEST_DATA) / "lzfse";

// A file that cannot be opened yields an empty vector and no error, which is why the tests assert
// that the stream is not empty.
Bytes readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The capacity is the room offered to the decoder, not the expected size. On success the buffer
// shrinks to the number of bytes written, so comparing the result also compares its length.
std::optional<Bytes> decode(const Bytes& stream, std::size_t capacity) {
    Bytes out(capacity);
    const auto n = lzfse::decode(stream, out);
    if (!n) return std::nullopt;
    out.resize(*n);
    return out;
}

// A fixed seed gives the same bytes on each run, because the standard defines the output of
// mt19937. The low eight bits of each draw are kept.
Bytes randomBytes(std::size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = uint8_t(rng());
    return out;
}

// The length and the hash describe the decoded bytes, not the compressed file. The hash is
// compared as lowercase hex.
struct Fixture {
    std::string file;
    std::size_t length;
    std::string sha256;
};

// Reads one fixture per line as file name, length and hash separated by white space, skipping
// blank lines and those that start with '#'. A missing manifest gives an empty list, so callers
// check the size first.
std::vector<Fixture> manifest() {
    std::ifstream in(fixtures / "MANIFEST");
    std::vector<Fixture> out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Fixture f;
        fields >> f.file >> f.length >> f.sha256;
        out.push_back(f);
    }
    return out;
}

// Streams from an independent encoder: every block kind it writes decodes to the listed bytes.
TEST(LzfseTest, DecodesTheKnownAnswerStreams) {
    const auto entries = manifest();
    // The exact number guards against a manifest that is missing or cut short, which would
    // otherwise make the loop pass with less work.
    ASSERT_EQ(entries.size(), 13u);
    for (const auto& f : entries) {
        SCOPED_TRACE(f.file);
        const Bytes stream = readFile(fixtures / f.file);
        ASSERT_FALSE(stream.empty());
        const auto out = decode(stream, f.length);
        ASSERT_TRUE(out.has_value());
        ASSERT_EQ(out->size(), f.length);
        const auto hash = QCryptographicHash::hash(QByteArrayView(out->data(), qsizetype(out->size())),
                                                   QCryptographicHash::Sha256);
        EXPECT_EQ(hash.toHex().toStdString(), f.sha256);
        // One byte less room than the stream makes is refused, not cut short.
        if (f.length > 0) {
            // The surrounding check for a length above zero matters because the length is
            // unsigned: 0 - 1 would wrap to a huge capacity.
            EXPECT_FALSE(decode(stream, f.length - 1).has_value());
        }
    }
}

TEST(LzfseTest, EveryTruncationOfTheKnownAnswerStreamsIsRefused) {
    const auto entries = manifest();
    ASSERT_FALSE(entries.empty());
    for (const auto& f : entries) {
        SCOPED_TRACE(f.file);
        const Bytes stream = readFile(fixtures / f.file);
        // The buffer has room for the whole output, so a refusal comes from the cut and not from
        // lack of space.
        Bytes out(f.length);
        // Every byte; in the middle of the long multi-block streams (where each cut decodes all the
        // blocks before it) every 31st.
        const bool longStream = stream.size() > 16 * 1024;
        // The cut n runs from 0, an empty stream, to one byte short of the whole. In a stream of
        // 20000 bytes it moves by 1 up to 513, then by 31 until fewer than 513 bytes remain, then
        // by 1 again, so both ends are covered byte by byte.
        for (std::size_t n = 0; n < stream.size(); n += (longStream && n > 512 && n + 512 < stream.size()) ? 31 : 1)
            ASSERT_FALSE(lzfse::decode(std::span(stream.data(), n), out).has_value()) << "cut at " << n;
    }
}

struct RoundTrip {
    const char* name;
    Bytes input;
};

std::vector<RoundTrip> roundTrips() {
    std::vector<RoundTrip> out;
    out.push_back({"empty", {}});
    out.push_back({"one byte", {0x5a}});
    out.push_back({"1 MiB random", randomBytes(1 << 20, 1)});
    Bytes runs;
    // Run i is 97 + 31 × i bytes long, from 97 up to 6266, and neighbouring runs differ in value.
    // That asks for match lengths far beyond what one short opcode can carry.
    for (int i = 0; i < 200; ++i) runs.insert(runs.end(), std::size_t(97 + 31 * i), uint8_t(i));
    out.push_back({"long runs", runs});
    Bytes text;
    const std::string line = "Crystal ferns grow across the pane as the lid closes. ";
    for (int i = 0; i < 3000; ++i) {
        text.insert(text.end(), line.begin(), line.end());
        // The changing digit ends each repeat after 54 bytes, so matches stay short and literals
        // keep appearing; the whole text repeats every ten lines.
        text.push_back(uint8_t('0' + i % 10));
    }
    out.push_back({"text", text});
    // A random segment repeated at the largest distance each block kind can express.
    for (std::size_t distance : {std::size_t(65535), std::size_t(lzfse::maxDValue)}) {
        Bytes far = randomBytes(distance, 2);
        far.insert(far.end(), far.begin(), far.begin() + 16384);
        out.push_back({distance == 65535 ? "match at 65535" : "match at the largest distance", far});
    }
    return out;
}

TEST(LzfseTest, EncoderRoundTripsEveryBlockKind) {
    const std::pair<LzfseBlock, uint32_t> kinds[] = {{LzfseBlock::Uncompressed, lzfse::uncompressedMagic},
                                                     {LzfseBlock::Lzvn, lzfse::compressedLzvnMagic},
                                                     {LzfseBlock::FseV1, lzfse::compressedV1Magic},
                                                     {LzfseBlock::FseV2, lzfse::compressedV2Magic}};
    for (const auto& [kind, magic] : kinds) {
        for (const auto& c : roundTrips()) {
            SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(int(kind)));
            const Bytes stream = collection::lzfseEncode(c.input, kind);
            // The two copies below read four bytes from the start and four from the end, so the
            // stream must hold at least both magics. This applies to the empty input too, which
            // still gets a block of the requested kind.
            ASSERT_GE(stream.size(), 8u);
            uint32_t first = 0, last = 0;
            std::memcpy(&first, stream.data(), 4);
            std::memcpy(&last, stream.data() + stream.size() - 4, 4);
            EXPECT_EQ(first, magic);
            EXPECT_EQ(last, lzfse::endOfStreamMagic);
            // The capacity is exactly the input size, so a decoder that needed spare room at the
            // end would fail here.
            const auto out = decode(stream, c.input.size());
            ASSERT_TRUE(out.has_value());
            EXPECT_TRUE(*out == c.input);
            // The far segment is found: the stream is smaller than the random bytes it holds.
            if (kind != LzfseBlock::Uncompressed && std::string(c.name).starts_with("match at") &&
                (kind != LzfseBlock::Lzvn || c.input.size() < 70000)) {
                EXPECT_LT(stream.size(), c.input.size());
            }
        }
    }
}

TEST(LzfseTest, LargeInputsSplitIntoSeveralCompressedBlocks) {
    // 200000 bytes at no more than 40000 literals a block need at least five blocks, as random
    // bytes offer next to nothing to match.
    const Bytes input = randomBytes(200000, 3);
    for (auto kind : {LzfseBlock::FseV1, LzfseBlock::FseV2}) {
        const Bytes stream = collection::lzfseEncode(input, kind);
        int blocks = 0;
        // Compressed blocks have no fixed size or alignment, so the scan looks for the magic at
        // every byte offset.
        for (std::size_t i = 0; i + 4 <= stream.size(); ++i) {
            uint32_t magic;
            std::memcpy(&magic, stream.data() + i, 4);
            if (magic == (kind == LzfseBlock::FseV1 ? lzfse::compressedV1Magic : lzfse::compressedV2Magic)) ++blocks;
        }
        EXPECT_GE(blocks, 5);  // at most 40000 literals a block
        EXPECT_EQ(decode(stream, input.size()), input);
    }
}

// Overwrites four bytes in the host's byte order without a bounds check; the caller keeps at + 4
// within the buffer.
void put32(Bytes& b, std::size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

TEST(LzfseTest, MalformedStreamsAreRefused) {
    const Bytes hello = {'h', 'e', 'l', 'l', 'o'};
    const Bytes raw = collection::lzfseEncode(hello, LzfseBlock::Uncompressed);
    // The undamaged stream has to decode first, or the refusals below would prove nothing. It is
    // 17 bytes: magic 4, length 4, text 5 and end marker 4.
    ASSERT_EQ(decode(raw, 5), hello);

    struct Case {
        const char* name;
        Bytes stream;
        std::size_t capacity;
    };
    std::vector<Case> cases;
    cases.push_back({"empty input", {}, 16});
    cases.push_back({"bad magic", raw, 16});
    cases.back().stream[3] = 'X';
    // Drops the four-byte end marker and leaves the data block whole.
    cases.push_back({"no end of stream", Bytes(raw.begin(), raw.end() - 4), 16});
    cases.push_back({"bytes after the end", raw, 16});
    cases.back().stream.push_back(0);
    cases.push_back({"raw length past the input", raw, 16});
    // With a length of 6 the block also takes the first byte of the end marker. Three bytes remain
    // where a four-byte magic is needed.
    put32(cases.back().stream, 4, 6);
    cases.push_back({"raw length past the capacity", raw, 4});

    // LZVN: a match whose distance reaches before the start of the output.
    Bytes lzvn = {'b', 'v', 'x', 'n', 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes ops = {0xE2, 'a', 'b', 0x08, 0x03, 0x06, 0, 0, 0, 0, 0, 0, 0};  // 2 literals, M=4 at D=3
    lzvn.insert(lzvn.end(), ops.begin(), ops.end());
    // The raw length is the two literals plus the match of four.
    put32(lzvn, 4, 6);
    put32(lzvn, 8, uint32_t(ops.size()));
    for (char c : std::string("bvx$")) lzvn.push_back(uint8_t(c));
    Bytes valid = lzvn;
    // Offset 16 is the low byte of the match distance. At distance 2 the match overlaps its own
    // output: after "ab" it copies a, b and then the a, b it has just written, giving "ababab".
    // This proves the hand-made stream right apart from its distance.
    valid[12 + 4] = 0x02;
    ASSERT_EQ(decode(valid, 16), (Bytes{'a', 'b', 'a', 'b', 'a', 'b'}));
    cases.push_back({"lzvn distance before the start", lzvn, 16});
    Bytes zeroDistance = lzvn;
    zeroDistance[12 + 4] = 0x00;  // D = 0
    cases.push_back({"lzvn distance zero", zeroDistance, 16});
    Bytes undefined = lzvn;
    undefined[12 + 3] = 0x70;
    cases.push_back({"lzvn undefined opcode", undefined, 16});
    Bytes previousWithoutDistance = lzvn;
    // 0xF4 asks for four bytes at the last distance used. Only literals came before it, so no
    // distance exists yet.
    previousWithoutDistance[12 + 3] = 0xF4;  // match with the previous distance, none yet
    previousWithoutDistance[12 + 4] = 0x0E;  // no operation
    cases.push_back({"lzvn previous distance before any", previousWithoutDistance, 16});
    Bytes shortRaw = lzvn;
    put32(shortRaw, 4, 5);
    cases.push_back({"lzvn makes more than it says", shortRaw, 16});

    // FSE: header fields out of range.
    Bytes v2 = collection::lzfseEncode(randomBytes(100, 4), LzfseBlock::FseV2);
    ASSERT_TRUE(decode(v2, 100).has_value());
    cases.push_back({"fse unused header bit", v2, 100});
    // Byte 15 holds the top bit of the first packed 64-bit field, whose values take up the lower
    // 63 bits.
    cases.back().stream[15] |= 0x80;
    Bytes shortHeader = v2;
    // The fixed part is 32 bytes: magic, raw length and three packed fields of eight bytes. A
    // header size of 16 would end inside it.
    put32(shortHeader, 24, 16);  // header shorter than its fixed part
    cases.push_back({"fse header size too small", shortHeader, 100});
    Bytes rawBytes = v2;
    put32(rawBytes, 4, 101);
    // The capacity of 200 leaves plenty of room, so the refusal comes from the 100 bytes made not
    // matching the 101 declared.
    cases.push_back({"fse raw bytes differ from the output", rawBytes, 200});
    cases.push_back({"fse output past the capacity", v2, 99});
    Bytes tables = v2;
    tables[32] ^= 0x01;  // first frequency code changed: the tables no longer fill the states
    cases.push_back({"fse frequency tables", tables, 100});

    Bytes v1 = collection::lzfseEncode(randomBytes(100, 5), LzfseBlock::FseV1);
    ASSERT_TRUE(decode(v1, 100).has_value());
    Bytes v1Payload = v1;
    put32(v1Payload, 8, v1Payload[8] + 1);
    cases.push_back({"v1 payload total", v1Payload, 100});
    Bytes v1Bits = v1;
    // Offset 28 is the signed count of literal bits, which may run from -7 to 0, so 1 is the first
    // value past the range.
    put32(v1Bits, 28, 1);
    cases.push_back({"v1 literal bits out of range", v1Bits, 100});
    Bytes v1State = v1;
    // The state is a 16-bit value at offset 44 with the low byte first. The table has 64 states,
    // numbered 0 to 63.
    v1State[44] = 64;  // l state past 63
    v1State[45] = 0;
    cases.push_back({"v1 state out of range", v1State, 100});
    Bytes v1Count = v1;
    // Adding 4 keeps the count a multiple of four, as the format wants it, so it is the block
    // limit that is broken.
    put32(v1Count, 12, lzfse::literalsPerBlock + 4);
    cases.push_back({"v1 literal count over the block limit", v1Count, 100});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decode(c.stream, c.capacity).has_value());
    }
}

}  // namespace
}  // namespace snoozle
