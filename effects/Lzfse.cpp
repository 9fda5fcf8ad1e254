/*
 * Decodes a stream of blocks into one output span: plain bytes, LZVN opcodes, or entropy-coded
 * literals and matches. `decode` walks the blocks by magic and hands compressed ones to
 * `decodeLzvnBlock` or, once a header reader has filled a `BlockHeader`, to `decodeFseBlock`. That
 * one checks the header, builds state tables from the frequencies and reads two bit streams
 * backwards, literals before matches. One `Output` lives across the blocks, so a match may copy
 * bytes an earlier block wrote. `Output` checks neither room nor distance; its callers must do so
 * first. A failed decode may leave part of the output written.
 */
#include "effects/Lzfse.h"

#include "effects/LittleEndian.h"

#include <bit>
#include <cstring>
#include <vector>

namespace snoozle::lzfse {

// A symbol stands for a range starting at its base value, and its extra bits pick the value
// inside. Length symbol 17 has base 20 and 3 extra bits, so it covers 20 to 27, and symbol 18 goes
// on at 28. The last symbol reaches 60 + 255 = 315, which is `maxLValue`.
const uint8_t lExtraBits[lSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
const int32_t lBaseValue[lSymbols] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
// The last symbol reaches 312 + 2047 = 2359, which is `maxMValue`.
const uint8_t mExtraBits[mSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
const int32_t mBaseValue[mSymbols] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24, 56, 312};
// Ranges double in width every four symbols: symbols 4 to 7 cover 4-5, 6-7, 8-9 and 10-11. Symbol
// 0 yields exactly 0, which `decodeFseBlock` takes as a repeat of the previous distance.
const uint8_t dExtraBits[dSymbols] = {0,  0,  0,  0,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  3,
                                      4,  4,  4,  4,  5,  5,  5,  5,  6,  6,  6,  6,  7,  7,  7,  7,
                                      8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10, 11, 11, 11, 11,
                                      12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15};
const int32_t dBaseValue[dSymbols] = {
    0,     1,     2,     3,     4,     6,     8,     10,     12,     16,     20,     24,     28,
    36,    44,    52,    60,    76,    92,    108,   124,    156,    188,    220,    252,    316,
    380,   444,   508,   636,   764,   892,   1020,  1276,   1532,   1788,   2044,   2556,   3068,
    3580,  4092,  5116,  6140,  7164,  8188,  10236, 12284,  14332,  16380,  20476,  24572,  28668,
    32764, 40956, 49148, 57340, 65532, 81916, 98300, 114684, 131068, 163836, 196604, 229372};

namespace {

using le::load16;
using le::load32;
using le::load64;
// `bits` must stay below 64, since the mask comes from a shift by it; the widest field read here
// is 32.
uint64_t field(uint64_t value, int offset, int bits) { return (value >> offset) & ((uint64_t(1) << bits) - 1); }

// A compressed block's header in one shape for both header versions.
struct BlockHeader {
    uint32_t rawBytes = 0;
    uint32_t literalCount = 0;
    uint32_t matchCount = 0;
    uint32_t literalPayloadBytes = 0;
    uint32_t lmdPayloadBytes = 0;
    int32_t literalBits = 0;
    int32_t lmdBits = 0;
    // The states index the decoding tables directly, so they may be used only after `headerValid`
    // has bounded them.
    uint16_t literalState[4] = {};
    uint16_t lState = 0, mState = 0, dState = 0;
    // l, m, d and literal frequencies, back to back.
    uint16_t freq[lSymbols + mSymbols + dSymbols + literalSymbols] = {};
    const uint16_t* lFreq() const { return freq; }
    const uint16_t* mFreq() const { return freq + lSymbols; }
    const uint16_t* dFreq() const { return freq + lSymbols + mSymbols; }
    const uint16_t* literalFreq() const { return freq + lSymbols + mSymbols + dSymbols; }
};

// One value of the frequency tables' fixed prefix code, bits read from the low end.
int decodeFrequency(uint32_t bits, int& nbits) {
    // Shorter codes repeat for every value of the bits above them: the 2-bit code 10 sits at
    // indices 2, 6, 10 and so on, each time with value 1.
    static const int8_t nbitsTable[32] = {2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14,
                                          2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14};
    // The -1 entries belong to the 8-bit and 14-bit codes, which return before this table is read.
    static const int8_t valueTable[32] = {0, 2, 1, 4, 0, 3, 1, -1, 0, 2, 1, 5, 0, 3, 1, -1,
                                          0, 2, 1, 6, 0, 3, 1, -1, 0, 2, 1, 7, 0, 3, 1, -1};
    const uint32_t low = bits & 31;
    nbits = nbitsTable[low];
    // Low bits 0111 are followed by 4 value bits, giving 8 to 23; low bits 1111 are followed by
    // 10, giving 24 to 1047.
    if (nbits == 8) return 8 + int((bits >> 4) & 0xf);
    if (nbits == 14) return 24 + int((bits >> 4) & 0x3ff);
    return valueTable[low];
}

bool readV2Header(const uint8_t* p, std::size_t available, BlockHeader& h, std::size_t& headerBytes) {
    if (available < v2HeaderFixedBytes) return false;
    h.rawBytes = load32(p + 4);
    const uint64_t v0 = load64(p + 8), v1 = load64(p + 16), v2 = load64(p + 24);
    if ((v0 >> 63) || (v1 >> 63) || (v2 >> 62)) return false;  // unused bits
    h.literalCount = uint32_t(field(v0, 0, 20));
    h.literalPayloadBytes = uint32_t(field(v0, 20, 20));
    h.matchCount = uint32_t(field(v0, 40, 20));
    // The 3-bit field holds 0 to 7, which becomes the -7 to 0 that `BackwardBits::init` expects.
    h.literalBits = int32_t(field(v0, 60, 3)) - 7;
    for (int i = 0; i < 4; ++i) h.literalState[i] = uint16_t(field(v1, 10 * i, 10));
    h.lmdPayloadBytes = uint32_t(field(v1, 40, 20));
    h.lmdBits = int32_t(field(v1, 60, 3)) - 7;
    headerBytes = std::size_t(field(v2, 0, 32));
    h.lState = uint16_t(field(v2, 32, 10));
    h.mState = uint16_t(field(v2, 42, 10));
    h.dState = uint16_t(field(v2, 52, 10));
    // The upper bound keeps the table reads inside the input and lets `decode` subtract the header
    // size from the available bytes without wrapping.
    if (headerBytes < v2HeaderFixedBytes || headerBytes > available) return false;

    const uint8_t* src = p + v2HeaderFixedBytes;
    const uint8_t* end = p + headerBytes;
    // `headerValid` later accepts such zero tables only for a block with no literals and no
    // matches.
    if (src == end) return true;  // tables left out: all frequencies zero
    uint32_t accum = 0;
    int accumBits = 0;
    for (uint16_t& value : h.freq) {
        // Tops up to at least 25 bits while bytes remain, enough for the longest code of 14, and
        // never shifts a byte past bit 31.
        while (src < end && accumBits + 8 <= 32) {
            accum |= uint32_t(*src++) << accumBits;
            accumBits += 8;
        }
        int nbits = 0;
        value = uint16_t(decodeFrequency(accum, nbits));
        // Near the end the missing high bits read as zeros, so a code can look complete without
        // being so; its length reveals that.
        if (nbits > accumBits) return false;
        accum >>= nbits;
        accumBits -= nbits;
    }
    // The tables end exactly at the end of the header, less than a byte left over.
    return accumBits < 8 && src == end;
}

bool readV1Header(const uint8_t* p, std::size_t available, BlockHeader& h) {
    if (available < v1HeaderBytes) return false;
    h.rawBytes = load32(p + 4);
    const uint32_t payloadBytes = load32(p + 8);
    h.literalCount = load32(p + 12);
    h.matchCount = load32(p + 16);
    h.literalPayloadBytes = load32(p + 20);
    h.lmdPayloadBytes = load32(p + 24);
    h.literalBits = int32_t(load32(p + 28));
    for (int i = 0; i < 4; ++i) h.literalState[i] = load16(p + 32 + 2 * i);
    h.lmdBits = int32_t(load32(p + 40));
    h.lState = load16(p + 44);
    h.mState = load16(p + 46);
    h.dState = load16(p + 48);
    // The 360 frequencies take 720 bytes from offset 50 and end at 770, inside the 772 bytes
    // checked above.
    for (std::size_t i = 0; i < std::size(h.freq); ++i) h.freq[i] = load16(p + 50 + 2 * i);
    // The sum is taken in 64 bits because two 32-bit sizes could wrap round to a matching total.
    if (uint64_t(h.literalPayloadBytes) + h.lmdPayloadBytes != payloadBytes) return false;
    return h.literalBits >= -7 && h.literalBits <= 0 && h.lmdBits >= -7 && h.lmdBits <= 0;
}

// A table is usable when its frequencies fill every state; an all-zero table only when unused.
bool frequenciesValid(const uint16_t* freq, uint32_t symbols, uint32_t states, bool used) {
    // At most 256 values of 16 bits are added, so the sum cannot overflow.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < symbols; ++i) sum += freq[i];
    return sum == states || (sum == 0 && !used);
}

// Runs before any table or literal buffer is made. It caps the literal buffer at 40000 bytes and
// keeps the starting states within their tables. Full tables then keep later states in range too,
// because each symbol's transitions lead only to states below the table size.
bool headerValid(const BlockHeader& h) {
    if (h.literalCount > literalsPerBlock || h.matchCount > matchesPerBlock) return false;
    for (uint16_t state : h.literalState)
        if (state >= literalStates) return false;
    if (h.lState >= lStates || h.mState >= mStates || h.dState >= dStates) return false;
    const bool matches = h.matchCount > 0;
    return frequenciesValid(h.lFreq(), lSymbols, lStates, matches) &&
           frequenciesValid(h.mFreq(), mSymbols, mStates, matches) &&
           frequenciesValid(h.dFreq(), dSymbols, dStates, matches) &&
           frequenciesValid(h.literalFreq(), literalSymbols, literalStates, h.literalCount > 0);
}

// One decoding step for a state: emit `symbol`, read `bits` bits, and go to state `delta` plus the
// number read.
struct LiteralEntry {
    uint8_t bits;
    uint8_t symbol;
    int16_t delta;
};
// Like `LiteralEntry`, but a single read of `totalBits` covers both the state bits (high) and the
// `valueBits` extra bits (low) that are added to `base`.
struct ValueEntry {
    uint8_t totalBits;
    uint8_t valueBits;
    int16_t delta;
    int32_t base;
};

// States are handed to symbols in order: symbol i owns `freq[i]` consecutive states.
template <typename Visit>
void forEachState(const uint16_t* freq, uint32_t symbols, uint32_t states, Visit visit) {
    // The shift `k` scales a frequency up to the table size, and the symbol's states split into
    // `j0` that read k bits and the rest that read k - 1. With 1024 states and f = 3, k is 9 and
    // j0 is 4 - 3 = 1. The first state reads 9 bits with delta 1536 - 1024 = 512, and the other
    // two read 8 bits with deltas 0 and 256. Their targets 512-1023, 0-255 and 256-511 cover every
    // state exactly once.
    const int statesClz = std::countl_zero(states);
    for (uint32_t i = 0; i < symbols; ++i) {
        const int f = freq[i];
        if (f == 0) continue;
        const int k = std::countl_zero(uint32_t(f)) - statesClz;  // states <= f << k < 2 states
        // When one symbol owns all the states, k is 0 and j0 equals f, so the k - 1 branch is not
        // reached with a negative shift.
        const int j0 = int((2 * states) >> k) - f;
        for (int j = 0; j < f; ++j) {
            if (j < j0)
                visit(i, k, int(((f + j) << k) - int(states)));
            else
                visit(i, k - 1, (j - j0) << (k - 1));
        }
    }
}

std::vector<LiteralEntry> literalTable(const uint16_t* freq) {
    std::vector<LiteralEntry> table;
    table.reserve(literalStates);
    forEachState(freq, literalSymbols, literalStates, [&](uint32_t symbol, int bits, int delta) {
        table.push_back({uint8_t(bits), uint8_t(symbol), int16_t(delta)});
    });
    // Valid frequencies have already filled the table; this gives an unused, all-zero one its full
    // size as well.
    table.resize(literalStates, LiteralEntry{0, 0, 0});
    return table;
}

std::vector<ValueEntry> valueTable(const uint16_t* freq, uint32_t symbols, uint32_t states, const uint8_t* extra,
                                   const int32_t* base) {
    std::vector<ValueEntry> table;
    table.reserve(states);
    forEachState(freq, symbols, states, [&](uint32_t symbol, int bits, int delta) {
        // The state bits and extra bits are added up here so that `decodeValue` needs only one
        // pull per value.
        table.push_back({uint8_t(bits + extra[symbol]), extra[symbol], int16_t(delta), base[symbol]});
    });
    table.resize(states, ValueEntry{0, 0, 0, 0});
    return table;
}

// Bits read from the end of a stream towards its start, the last bits written coming out first.
// Refills may load bytes from before the stream (never before the input): a well-formed stream
// never pulls them, which `withinStream` checks. Encoders may leave unused bytes at the start.
class BackwardBits {
public:
    BackwardBits(const uint8_t* inputStart, const uint8_t* streamStart, const uint8_t* streamEnd)
        : start_(inputStart), pos_(streamEnd), end_(streamEnd),
          streamBytes_(std::size_t(streamEnd - streamStart)) {}

    // `bits` (-7 ... 0) is the count of unused bits at the top of the last byte, negated.
    bool init(int bits) {
        padding_ = -bits;
        // With no padding only 7 bytes are loaded, because a count of 64 would make the shifts by
        // `count_` undefined. Otherwise 8 bytes less 1 to 7 padding bits leave 57 to 63.
        const std::size_t bytes = bits == 0 ? 7 : 8;
        if (std::size_t(pos_ - start_) < bytes) return false;
        pos_ -= bytes;
        accum_ = 0;
        for (std::size_t i = 0; i < bytes; ++i) accum_ |= uint64_t(pos_[i]) << (8 * i);
        count_ = bits == 0 ? 56 : 64 + bits;
        // Bits above `count_` must be zero from here on, since `pull` returns everything from
        // `count_` upwards. Nonzero padding is therefore rejected.
        return (accum_ >> count_) == 0;
    }

    // Refills to 56 ... 63 bits.
    bool refill() {
        // Takes as many whole bytes as fit without passing 63 bits: with 40 held, 23 rounds down
        // to 16, so two bytes bring it to 56.
        const int bits = (63 - count_) & -8;
        const std::size_t bytes = std::size_t(bits) >> 3;
        if (std::size_t(pos_ - start_) < bytes) return false;
        pos_ -= bytes;
        uint64_t incoming = 0;
        for (std::size_t i = 0; i < bytes; ++i) incoming |= uint64_t(pos_[i]) << (8 * i);
        // Older bits move up and the new bytes go in below them, because bytes nearer the start of
        // the stream are due later.
        accum_ = bits ? (accum_ << bits) | incoming : accum_;
        count_ += bits;
        return true;
    }

    // Takes the top `bits` of those held; the caller must have refilled so that at least that many
    // are there. Zero bits give 0, which states with no bits to read rely on.
    uint64_t pull(int bits) {
        count_ -= bits;
        const uint64_t result = accum_ >> count_;
        accum_ &= (uint64_t(1) << count_) - 1;
        return result;
    }

    // No bit from before the stream has been pulled.
    bool withinStream() const {
        // Bits pulled are those loaded, less the padding and those still held. After `init` on a
        // 10-byte stream with 3 padding bits this is 64 - 3 - 61 = 0, against a limit of 77.
        const int64_t pulled = int64_t(end_ - pos_) * 8 - padding_ - count_;
        return pulled <= int64_t(streamBytes_) * 8 - padding_;
    }

private:
    const uint8_t* start_;
    const uint8_t* pos_;
    const uint8_t* end_;
    std::size_t streamBytes_;
    int padding_ = 0;
    uint64_t accum_ = 0;
    int count_ = 0;
};

int32_t decodeValue(uint16_t& state, const std::vector<ValueEntry>& table, BackwardBits& in) {
    const ValueEntry e = table[state];
    const uint64_t bits = in.pull(e.totalBits);
    // With 3 extra bits, base 20 and pulled bits 010101, the high part adds 2 to `delta` for the
    // next state and the low part 5 gives the value 25.
    state = uint16_t(e.delta + int(bits >> e.valueBits));
    return e.base + int32_t(bits & ((uint64_t(1) << e.valueBits) - 1));
}

class Output {
public:
    explicit Output(std::span<uint8_t> out) : out_(out) {}
    std::size_t written() const { return written_; }
    std::size_t room() const { return out_.size() - written_; }
    void append(const uint8_t* bytes, std::size_t n) {
        // An empty span may have a null data pointer, which `memcpy` must not be given even for
        // zero bytes.
        if (n) std::memcpy(out_.data() + written_, bytes, n);
        written_ += n;
    }
    // Copies n bytes from `distance` back; the ranges may overlap. Checked by the caller.
    void copyMatch(std::size_t distance, std::size_t n) {
        uint8_t* dst = out_.data() + written_;
        const uint8_t* src = dst - distance;
        // Copying forwards a byte at a time lets a match read what it has just written: distance 1
        // repeats the last byte n times. `memcpy` or `memmove` would not do this.
        for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
        written_ += n;
    }

private:
    std::span<uint8_t> out_;
    std::size_t written_ = 0;
};

bool decodeFseBlock(const BlockHeader& h, const uint8_t* input, const uint8_t* payload, Output& out) {
    if (!headerValid(h)) return false;
    if (h.rawBytes > out.room()) return false;
    const std::size_t blockEnd = out.written() + h.rawBytes;

    // Literals: four interleaved states, four at a time.
    std::vector<uint8_t> literals((h.literalCount + 3) & ~3u);
    {
        // The count was rounded up to a multiple of four, so 5 literals decode as 8. The spare
        // ones are never copied, because the match loop stops at `literalCount`.
        const auto table = literalTable(h.literalFreq());
        BackwardBits in(input, payload, payload + h.literalPayloadBytes);
        if (!in.init(h.literalBits)) return false;
        uint16_t state[4] = {h.literalState[0], h.literalState[1], h.literalState[2], h.literalState[3]};
        for (std::size_t i = 0; i < literals.size(); i += 4) {
            // Four literals need at most 4 × 10 = 40 bits, so one refill of 56 or more serves the
            // whole group.
            if (!in.refill()) return false;
            for (int s = 0; s < 4; ++s) {
                const LiteralEntry e = table[state[s]];
                literals[i + s] = e.symbol;
                state[s] = uint16_t(e.delta + int(in.pull(e.bits)));
            }
        }
        // Checked once after the loop: overrunning the stream yields wrong bytes but still reads
        // inside the input.
        if (!in.withinStream()) return false;
    }

    // Matches: literal length, match length, distance (0: the previous distance).
    const auto lTable = valueTable(h.lFreq(), lSymbols, lStates, lExtraBits, lBaseValue);
    const auto mTable = valueTable(h.mFreq(), mSymbols, mStates, mExtraBits, mBaseValue);
    const auto dTable = valueTable(h.dFreq(), dSymbols, dStates, dExtraBits, dBaseValue);
    const uint8_t* lmd = payload + h.literalPayloadBytes;
    BackwardBits in(input, lmd, lmd + h.lmdPayloadBytes);
    if (!in.init(h.lmdBits)) return false;
    uint16_t lState = h.lState, mState = h.mState, dState = h.dState;
    std::size_t literal = 0;
    int32_t distance = 0;
    for (uint32_t i = 0; i < h.matchCount; ++i) {
        // A length, match and distance take at most 14 + 17 + 23 = 54 bits with their state bits,
        // so one refill is enough for all three.
        if (!in.refill()) return false;
        // The three values share one bit stream, so they must be decoded in this order.
        const std::size_t l = std::size_t(decodeValue(lState, lTable, in));
        const std::size_t m = std::size_t(decodeValue(mState, mTable, in));
        const int32_t d = decodeValue(dState, dTable, in);
        if (d != 0) distance = d;
        if (l > h.literalCount - literal) return false;
        // Tested before either copy, so the block cannot write beyond its declared size, which was
        // itself checked against the room left.
        if (l + m > blockEnd - out.written()) return false;
        out.append(literals.data() + literal, l);
        literal += l;
        if (m) {
            // `distance` starts at 0 in each block, so a match cannot repeat a distance from an
            // earlier block. The comparison comes after the literals are appended, as the match
            // may start within them.
            if (distance <= 0 || std::size_t(distance) > out.written()) return false;
            out.copyMatch(std::size_t(distance), m);
        }
    }
    // The block must produce exactly its declared size as well as stay within its bit stream.
    return in.withinStream() && out.written() == blockEnd;
}

bool decodeLzvnBlock(const uint8_t* src, std::size_t size, uint32_t rawBytes, Output& out) {
    if (rawBytes > out.room()) return false;
    const std::size_t blockEnd = out.written() + rawBytes;
    std::size_t pos = 0, distance = 0;
    while (pos < size) {
        const uint8_t op = src[pos];
        const std::size_t left = size - pos;  // bytes from the opcode on
        std::size_t opLength = 0, l = 0, m = 0;
        bool newDistance = false;
        std::size_t d = 0;
        // The high opcode ranges must be tested before the low three bits: 0xA7 is a medium
        // distance, although its low bits 111 would otherwise select a large one.
        if (op >= 0xF0) {          // match only, previous distance
            // 0xF0 takes its length from the next byte, 16 to 271; the other opcodes hold 1 to 15
            // in their low four bits.
            opLength = op == 0xF0 ? 2 : 1;
            if (left <= opLength) return false;
            m = op == 0xF0 ? std::size_t(src[pos + 1]) + 16 : std::size_t(op & 0xF);
        } else if (op >= 0xE0) {   // literal only
            opLength = op == 0xE0 ? 2 : 1;
            if (left <= opLength) return false;
            l = op == 0xE0 ? std::size_t(src[pos + 1]) + 16 : std::size_t(op & 0xF);
        } else if (op >= 0xD0 || (op >= 0x70 && op < 0x80)) {
            return false;          // undefined
        } else if (op >= 0xA0 && op < 0xC0) {  // medium distance: 101LLMMM DDDDDDMM DDDDDDDD
            opLength = 3;
            l = (op >> 3) & 3;
            // Comes before the operand is loaded, so `load16` cannot read past the payload.
            if (left <= opLength + l) return false;
            const uint16_t rest = load16(src + pos + 1);
            // The match length is split between the opcode and the low two operand bits. Opcode
            // 0xAD with operand 0x1234 gives one literal, a match of (5 << 2 | 0) + 3 = 23 and
            // distance 0x1234 >> 2 = 1165.
            m = ((std::size_t(op & 7) << 2) | (rest & 3)) + 3;
            d = rest >> 2;
            newDistance = true;
        } else if ((op & 7) == 7) {  // large distance: LLMMM111 DDDDDDDD DDDDDDDD
            opLength = 3;
            l = op >> 6;
            m = ((op >> 3) & 7) + 3;
            if (left <= opLength + l) return false;
            d = load16(src + pos + 1);
            newDistance = true;
        } else if ((op & 7) == 6) {
            if (op == 0x06) {  // end of stream: the opcode and seven more bytes, ending the block
                if (left != 8) return false;
                return out.written() == blockEnd;
            }
            if (op == 0x0E || op == 0x16) {  // no operation
                // Another opcode must follow, since only the end opcode may finish the block.
                if (left <= 1) return false;
                ++pos;
                continue;
            }
            if (op < 0x40) return false;
            opLength = 1;  // previous distance: LLMMM110
            l = op >> 6;
            m = ((op >> 3) & 7) + 3;
            if (left <= opLength + l) return false;
        } else {  // small distance: LLMMMDDD DDDDDDDD
            opLength = 2;
            l = op >> 6;
            m = ((op >> 3) & 7) + 3;
            if (left <= opLength + l) return false;
            // The opcode supplies the high three bits: 0x4A followed by 0x10 means one literal, a
            // match of 4 and distance 2 × 256 + 16 = 528.
            d = std::size_t(op & 7) << 8 | src[pos + 1];
            newDistance = true;
        }
        if (left <= opLength + l) return false;  // a literal-only run must leave a byte for the next opcode
        if (l + m > blockEnd - out.written()) return false;
        // Literals sit right after the opcode and its operands, and go out before the match so
        // that it can refer to them.
        out.append(src + pos + opLength, l);
        pos += opLength + l;
        // Opcodes without a distance leave the last one in place; it starts at 0, so such a match
        // fails until one has been set.
        if (newDistance) distance = d;
        if (m) {
            if (distance == 0 || distance > out.written()) return false;
            out.copyMatch(distance, m);
        }
    }
    return false;  // no end-of-stream opcode
}

}  // namespace

std::optional<std::size_t> decode(std::span<const uint8_t> input, std::span<uint8_t> output) {
    Output out(output);
    std::size_t pos = 0;
    const uint8_t* base = input.data();
    while (true) {
        // Each case proves that its block fits before advancing, so `pos` never passes the input
        // size and this cannot wrap.
        const std::size_t available = input.size() - pos;
        if (available < 4) return std::nullopt;
        const uint8_t* p = base + pos;
        switch (load32(p)) {
            case endOfStreamMagic:
                if (available != 4) return std::nullopt;  // nothing may follow the stream
                return out.written();
            case uncompressedMagic: {
                if (available < 8) return std::nullopt;
                const uint32_t n = load32(p + 4);
                // The 8 header bytes are known to be present, so the subtraction is in range;
                // comparing this way avoids overflow from adding to `n`.
                if (n > available - 8 || n > out.room()) return std::nullopt;
                out.append(p + 8, n);
                pos += 8 + std::size_t(n);
                break;
            }
            case compressedLzvnMagic: {
                if (available < 12) return std::nullopt;
                const uint32_t rawBytes = load32(p + 4), payloadBytes = load32(p + 8);
                if (payloadBytes > available - 12) return std::nullopt;
                if (!decodeLzvnBlock(p + 12, payloadBytes, rawBytes, out)) return std::nullopt;
                pos += 12 + std::size_t(payloadBytes);
                break;
            }
            case compressedV1Magic:
            case compressedV2Magic: {
                BlockHeader header;
                // Stays as it is for the fixed-size header; `readV2Header` replaces it with the
                // size stored in the block.
                std::size_t headerBytes = v1HeaderBytes;
                const bool ok = load32(p) == compressedV1Magic ? readV1Header(p, available, header)
                                                               : readV2Header(p, available, header, headerBytes);
                if (!ok) return std::nullopt;
                const uint64_t payloadBytes = uint64_t(header.literalPayloadBytes) + header.lmdPayloadBytes;
                if (payloadBytes > available - headerBytes) return std::nullopt;
                // `base` is passed as the limit for backward reads, so a short bit stream can fill
                // its first load from the header bytes before it.
                if (!decodeFseBlock(header, base, p + headerBytes, out)) return std::nullopt;
                pos += headerBytes + std::size_t(payloadBytes);
                break;
            }
            default:
                return std::nullopt;
        }
    }
}

}  // namespace snoozle::lzfse
