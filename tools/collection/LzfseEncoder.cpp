/*
 * Compresses a byte span into an LZFSE stream made of the kind of block the caller picks, closed
 * by an end-of-stream marker. findMatches splits the input into literal runs and back references.
 * lzvnPayload turns these into byte opcodes, while writeFseBlocks cuts them into entries that fit
 * a block's limits and writeFseBlock entropy-codes them. Entropy coding runs from the last symbol
 * to the first, so that a decoder, which reads the bits from the end, gets the data in order; the
 * states left over at the end of encoding go into the header as the decoder's starting states.
 */
#include "tools/collection/LzfseEncoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "effects/Lzfse.h"

namespace snoozle::collection {

using namespace snoozle::lzfse;

namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void put64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// One match: `literals` bytes copied from the input at `start`, then `length` bytes from `distance` back.
struct Sequence {
    // The match itself begins at start + literals in the input.
    std::size_t start;
    uint32_t literals;
    uint32_t length;
    uint32_t distance;
};

// Greedy matching over a bucketed hash of 4-byte prefixes; the trailing literals end the list
// with a zero-length match.
std::vector<Sequence> findMatches(std::span<const uint8_t> in, uint32_t maxDistance) {
    constexpr int ways = 8;
    // An input of 5000 bytes has bit width 13 and gets 8192 buckets; the clamp keeps the table
    // between 1024 and 131072 buckets.
    const int hashBits = std::clamp(int(std::bit_width(in.size())), 10, 17);  // small inputs, small tables
    std::vector<std::array<uint32_t, ways>> table(std::size_t(1) << hashBits);
    // UINT32_MAX marks a free slot. Positions are kept in 32 bits, so the input has to stay below
    // 4 GiB.
    for (auto& bucket : table) bucket.fill(UINT32_MAX);
    const auto hash = [&](std::size_t i) {
        uint32_t v;
        std::memcpy(&v, in.data() + i, 4);
        // The multiplication carries the influence of the low bits upwards, so the bucket number
        // is taken from the top bits.
        return (v * 2654435761u) >> (32 - hashBits);
    };
    const auto insert = [&](std::size_t i) {
        auto& bucket = table[hash(i)];
        // Puts the newest position first and drops the oldest. Free slots therefore gather at the
        // end, which lets the search stop at the first one it meets.
        std::move_backward(bucket.begin(), bucket.end() - 1, bucket.end());
        bucket[0] = uint32_t(i);
    };

    std::vector<Sequence> out;
    std::size_t literalStart = 0, i = 0;
    while (i + 4 <= in.size()) {
        std::size_t bestLength = 0, bestDistance = 0;
        for (uint32_t candidate : table[hash(i)]) {
            if (candidate == UINT32_MAX) break;
            const std::size_t distance = i - candidate;
            if (distance > maxDistance) continue;
            // The comparison may run past i, so a match can overlap its own output: in eight equal
            // bytes, position 1 matches position 0 for 7 bytes at distance 1, and a decoder
            // rebuilds them by copying byte after byte.
            std::size_t n = 0;
            while (i + n < in.size() && in[candidate + n] == in[i + n]) ++n;
            // On a tie the earlier candidate stays, which is the more recent position and so the
            // smaller distance.
            if (n > bestLength) {
                bestLength = n;
                bestDistance = distance;
            }
        }
        // Different prefixes can share a bucket, so even the best candidate may match fewer than
        // four bytes; such a position becomes a literal.
        if (bestLength < 4) {
            insert(i);
            ++i;
            continue;
        }
        out.push_back({literalStart, uint32_t(i - literalStart), uint32_t(bestLength), uint32_t(bestDistance)});
        // Positions inside the match are entered too, so that later matches can refer to them. The
        // second bound keeps the four-byte read in hash within the input.
        for (std::size_t j = i; j < i + bestLength && j + 4 <= in.size(); ++j) insert(j);
        i += bestLength;
        literalStart = i;
    }
    out.push_back({literalStart, uint32_t(in.size() - literalStart), 0, 0});
    return out;
}

// MARK: LZVN

std::vector<uint8_t> lzvnPayload(std::span<const uint8_t> in) {
    std::vector<uint8_t> out;
    // No match has distance 0, because a position is inserted after it has been searched, so the
    // first match spells out its distance.
    uint32_t previous = 0;
    const auto literals = [&](std::size_t start, uint32_t n) {
        while (n > 0) {
            // One opcode with a length byte reaches 16 + 255 = 271, so 300 literals go out as 271
            // and then 29.
            const uint32_t take = std::min<uint32_t>(n, 271);
            if (take >= 16) {
                out.push_back(0xE0);
                out.push_back(uint8_t(take - 16));
            } else {
                out.push_back(uint8_t(0xE0 | take));
            }
            out.insert(out.end(), in.begin() + std::ptrdiff_t(start), in.begin() + std::ptrdiff_t(start + take));
            start += take;
            n -= take;
        }
    };
    const auto repeat = [&](uint32_t m) {  // match with the previous distance
        while (m > 0) {
            const uint32_t take = std::min<uint32_t>(m, 271);
            if (take >= 16) {
                out.push_back(0xF0);
                out.push_back(uint8_t(take - 16));
            } else {
                out.push_back(uint8_t(0xF0 | take));
            }
            m -= take;
        }
    };
    for (const Sequence& s : findMatches(in, 65535)) {
        literals(s.start, s.literals);
        if (s.length == 0) continue;
        uint32_t m = s.length;
        if (s.distance != previous) {
            uint32_t take;
            // The opcode's low three bits hold the top of the distance. Below 1536 they stay at 0
            // to 5, leaving 7 to mark a large distance and 6 for other opcodes such as the end of
            // stream. Distance 1000 with length 20 gives 0x3B 0xE8 for ten bytes, and repeat adds
            // 0xFA for the other ten.
            if (s.distance < 1536) {  // small distance, no literal
                take = std::min<uint32_t>(m, 10);
                out.push_back(uint8_t((take - 3) << 3 | s.distance >> 8));
                out.push_back(uint8_t(s.distance));
            } else if (s.distance < 16384) {  // medium distance
                // The length less 3 takes five bits, split three and two around a 14-bit distance.
                // Distance 2000 with length 20 gives 17, so the opcode is 0xA4 and the 16-bit
                // value is 2000 × 4 + 1 = 8001.
                take = std::min<uint32_t>(m, 34);
                out.push_back(uint8_t(0xA0 | (take - 3) >> 2));
                put16(out, uint16_t(s.distance << 2 | ((take - 3) & 3)));
            } else {  // large distance
                take = std::min<uint32_t>(m, 10);
                out.push_back(uint8_t((take - 3) << 3 | 7));
                put16(out, uint16_t(s.distance));
            }
            previous = s.distance;
            m -= take;
        }
        // What one distance opcode couldn't hold follows as repeats, which can be as short as one
        // byte.
        repeat(m);
    }
    out.push_back(0x06);  // end of stream, eight bytes
    out.insert(out.end(), 7, 0);
    return out;
}

// MARK: FSE blocks

struct Entry {
    uint32_t l, m, d;  // d = 0: the previous distance
};

// Bits written from the low end; the decoder reads them back last first.
class BitWriter {
public:
    // `bits` isn't masked, so nothing may be set above its low n bits. At most 7 bits remain from
    // earlier pushes, which leaves room for 57 more in accum_.
    void push(int n, uint64_t bits) {
        accum_ |= bits << count_;
        count_ += n;
        while (count_ >= 8) {
            bytes.push_back(uint8_t(accum_));
            accum_ >>= 8;
            count_ -= 8;
        }
    }
    // Pads the last byte with zeros; returns minus the padding bits (-7 ... 0).
    int finish() {
        if (count_ == 0) return 0;
        bytes.push_back(uint8_t(accum_));
        // Three pending bits give 3 - 8 = -5, telling a decoder to skip five padding bits at the
        // end before it reads backwards.
        const int bits = count_ - 8;
        accum_ = 0;
        count_ = 0;
        return bits;
    }
    std::vector<uint8_t> bytes;

private:
    uint64_t accum_ = 0;
    int count_ = 0;
};

// Frequencies that add up to `states`, every used symbol at least 1.
std::vector<uint16_t> normalize(const std::vector<uint32_t>& counts, uint32_t states) {
    std::vector<uint16_t> freq(counts.size(), 0);
    uint64_t total = 0;
    for (uint32_t c : counts) total += c;
    // With nothing to count, symbol 0 takes the whole table, so the frequencies still add up.
    if (total == 0) {
        freq[0] = uint16_t(states);
        return freq;
    }
    int64_t sum = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == 0) continue;
        // Rounds to nearest but lifts rare symbols to 1. Counts of 1000 and 1 over 64 states give
        // 64 and 1, one too many, and the loop below brings them to 63 and 1.
        freq[i] = uint16_t(std::max<uint64_t>(1, (uint64_t(counts[i]) * states + total / 2) / total));
        sum += freq[i];
    }
    while (sum != int64_t(states)) {
        std::size_t pick = 0;
        // While there are no more used symbols than states, the largest frequency is above 1 here,
        // so taking from it leaves no used symbol without a state.
        if (sum > int64_t(states)) {
            for (std::size_t i = 0; i < freq.size(); ++i)
                if (freq[i] > freq[pick]) pick = i;
            --freq[pick];
            --sum;
        } else {
            for (std::size_t i = 0; i < counts.size(); ++i)
                if (counts[i] > counts[pick]) pick = i;
            ++freq[pick];
            ++sum;
        }
    }
    return freq;
}

// Encodes one symbol going backwards: from the state after it to the state before it.
class FseEncoder {
public:
    // Symbols own consecutive runs of states in index order, freq[i] of them from offset_[i].
    // `states` must be a power of two and equal the sum of the frequencies.
    FseEncoder(const std::vector<uint16_t>& freq, uint32_t states) : freq_(freq), states_(states) {
        offset_.resize(freq.size());
        uint32_t offset = 0;
        for (std::size_t i = 0; i < freq.size(); ++i) {
            offset_[i] = offset;
            offset += freq[i];
        }
    }
    // Pushes the state bits and moves `state` back one symbol.
    void encode(uint16_t& state, uint32_t symbol, BitWriter& out) const {
        const int f = freq_[symbol];
        // k is the larger of the two bit counts this symbol can need. With 64 states and f = 3, k
        // is 5: state 40 pushes five bits (8) and moves to the symbol's state 0, while state 10
        // pushes four bits (10) and moves to its state 1. A symbol with f = 64 has k = 0, takes
        // the first branch and pushes nothing.
        const int k = std::countl_zero(uint32_t(f)) - std::countl_zero(states_);
        const int s = state;
        int bits, j;
        if (s >= (f << k) - int(states_)) {
            bits = k;
            j = ((s + int(states_)) >> k) - f;
        } else {
            bits = k - 1;
            j = (int(2 * states_) >> k) - f + (s >> (k - 1));
        }
        out.push(bits, uint64_t(s) & ((uint64_t(1) << bits) - 1));
        state = uint16_t(offset_[symbol] + uint32_t(j));
    }

private:
    std::vector<uint16_t> freq_;
    uint32_t states_;
    std::vector<uint32_t> offset_;
};

// Finds the last symbol whose base doesn't exceed `value`, so `base` has to be ascending. The
// remainder value - base[s] is what goes out as extra bits.
uint32_t symbolOf(uint32_t value, const int32_t* base, uint32_t symbols) {
    uint32_t s = 0;
    while (s + 1 < symbols && uint32_t(base[s + 1]) <= value) ++s;
    return s;
}

// The low bits tell a reader which length follows, so the codes need no separators. The table
// holds {bits, length}: 4 goes out as 3 in five bits. Then 20 becomes 7 + 12 × 16 = 199 in eight
// bits, and 100 becomes 15 + 76 × 16 = 1231 in fourteen, a form that reaches 1047.
void pushFrequency(BitWriter& out, int value) {
    static const uint32_t small[8][2] = {{0, 2}, {2, 2}, {1, 3}, {5, 3}, {3, 5}, {11, 5}, {19, 5}, {27, 5}};
    if (value < 8)
        out.push(int(small[value][1]), small[value][0]);
    else if (value < 24)
        out.push(8, 7 + (uint32_t(value - 8) << 4));
    else
        out.push(14, 15 + (uint32_t(value - 24) << 4));
}

// `literals` is taken by value because padding extends it. The zeros added count as literals in
// the header and the statistics but not in rawBytes, and no entry consumes them.
void writeFseBlock(std::vector<uint8_t>& out, std::vector<uint8_t> literals, const std::vector<Entry>& entries,
                   uint32_t rawBytes, bool v2) {
    while (literals.size() % 4) literals.push_back(0);

    std::vector<uint32_t> literalCounts(literalSymbols), lCounts(lSymbols), mCounts(mSymbols), dCounts(dSymbols);
    for (uint8_t b : literals) ++literalCounts[b];
    for (const Entry& e : entries) {
        ++lCounts[symbolOf(e.l, lBaseValue, lSymbols)];
        ++mCounts[symbolOf(e.m, mBaseValue, mSymbols)];
        ++dCounts[symbolOf(e.d, dBaseValue, dSymbols)];
    }
    const auto literalFreq = normalize(literalCounts, literalStates);
    const auto lFreq = normalize(lCounts, lStates), mFreq = normalize(mCounts, mStates),
               dFreq = normalize(dCounts, dStates);

    BitWriter literalBits;
    // Encoding starts from state 0, which is therefore where a decoder ends up.
    uint16_t literalState[4] = {0, 0, 0, 0};
    {
        const FseEncoder encoder(literalFreq, literalStates);
        for (std::size_t i = literals.size(); i > 0;) {
            i -= 4;
            // Four interleaved states take the literals in turn. Going from 3 down to 0 within a
            // group, and from the last group to the first, makes a decoder read literal 0 first
            // with state 0.
            for (int s = 3; s >= 0; --s) encoder.encode(literalState[s], literals[i + std::size_t(s)], literalBits);
        }
    }
    const int literalTail = literalBits.finish();

    BitWriter lmdBits;
    uint16_t lState = 0, mState = 0, dState = 0;
    {
        const FseEncoder l(lFreq, lStates), m(mFreq, mStates), d(dFreq, dStates);
        const auto value = [&](const FseEncoder& encoder, uint16_t& state, uint32_t v, const int32_t* base,
                               const uint8_t* extra, uint32_t symbols) {
            const uint32_t symbol = symbolOf(v, base, symbols);
            // The extra bits go in before the state bits, so a decoder reading backwards meets the
            // state bits first.
            lmdBits.push(extra[symbol], v - uint32_t(base[symbol]));
            encoder.encode(state, symbol, lmdBits);
        };
        for (std::size_t i = entries.size(); i-- > 0;) {
            // Distance, match, literal length: the reverse of the order in which a decoder reads
            // an entry.
            value(d, dState, entries[i].d, dBaseValue, dExtraBits, dSymbols);
            value(m, mState, entries[i].m, mBaseValue, mExtraBits, mSymbols);
            value(l, lState, entries[i].l, lBaseValue, lExtraBits, lSymbols);
        }
    }
    const int lmdTail = lmdBits.finish();

    const uint32_t literalCount = uint32_t(literals.size()), matchCount = uint32_t(entries.size());
    const uint32_t literalBytes = uint32_t(literalBits.bytes.size()), lmdBytes = uint32_t(lmdBits.bytes.size());
    std::vector<uint16_t> tables;
    for (const auto* table : {&lFreq, &mFreq, &dFreq, &literalFreq}) tables.insert(tables.end(), table->begin(), table->end());

    if (v2) {
        BitWriter freqBits;
        for (uint16_t f : tables) pushFrequency(freqBits, f);
        freqBits.finish();
        // The packed tables vary in length, so the header states its own size to show where the
        // payload begins.
        const uint64_t headerBytes = v2HeaderFixedBytes + freqBits.bytes.size();
        put32(out, compressedV2Magic);
        put32(out, rawBytes);
        // Fields are combined without masks, so each must fit its slot: 20 bits for counts and
        // byte sizes and, in the next words, 10 for a state. Adding 7 turns a tail of -7 to 0 into
        // 0 to 7, which fits the bits from 60 on.
        put64(out, uint64_t(literalCount) | uint64_t(literalBytes) << 20 | uint64_t(matchCount) << 40 |
                       uint64_t(literalTail + 7) << 60);
        put64(out, uint64_t(literalState[0]) | uint64_t(literalState[1]) << 10 | uint64_t(literalState[2]) << 20 |
                       uint64_t(literalState[3]) << 30 | uint64_t(lmdBytes) << 40 | uint64_t(lmdTail + 7) << 60);
        put64(out, headerBytes | uint64_t(lState) << 32 | uint64_t(mState) << 42 | uint64_t(dState) << 52);
        out.insert(out.end(), freqBits.bytes.begin(), freqBits.bytes.end());
    } else {
        put32(out, compressedV1Magic);
        put32(out, rawBytes);
        put32(out, literalBytes + lmdBytes);
        put32(out, literalCount);
        put32(out, matchCount);
        put32(out, literalBytes);
        put32(out, lmdBytes);
        // Here the tail keeps its sign as a 32-bit two's complement value, unlike the shifted form
        // above.
        put32(out, uint32_t(literalTail));
        for (uint16_t s : literalState) put16(out, s);
        put32(out, uint32_t(lmdTail));
        put16(out, lState);
        put16(out, mState);
        put16(out, dState);
        for (uint16_t f : tables) put16(out, f);
        put16(out, 0);  // padding to 772 bytes
    }
    out.insert(out.end(), literalBits.bytes.begin(), literalBits.bytes.end());
    out.insert(out.end(), lmdBits.bytes.begin(), lmdBits.bytes.end());
}

void writeFseBlocks(std::vector<uint8_t>& out, std::span<const uint8_t> in, bool v2) {
    constexpr uint32_t literalLimit = literalsPerBlock - 3;  // room for the padding to a multiple of 4
    std::vector<uint8_t> literals;
    std::vector<Entry> entries;
    uint32_t rawBytes = 0, previous = 0;
    bool wrote = false;
    const auto flush = [&] {
        // The moved-from vector is in an unspecified state until clear() makes it reusable.
        writeFseBlock(out, std::move(literals), entries, rawBytes, v2);
        literals.clear();
        entries.clear();
        rawBytes = 0;
        // Makes the first match of the next block carry its distance, since no earlier one in that
        // block can be repeated.
        previous = 0;
        wrote = true;
    };
    const auto add = [&](const uint8_t* bytes, uint32_t l, uint32_t m, uint32_t distance) {
        // Comes before the distance check, because flush resets `previous`. An entry isn't split
        // here, so its literals and its match land in the same block.
        if (entries.size() == matchesPerBlock || literals.size() + l > literalLimit) flush();
        literals.insert(literals.end(), bytes, bytes + l);
        uint32_t d = 0;
        if (m > 0 && distance != previous) {
            d = distance;
            previous = distance;
        }
        entries.push_back({l, m, d});
        rawBytes += l + m;
    };
    for (const Sequence& s : findMatches(in, maxDValue)) {
        const uint8_t* bytes = in.data() + s.start;
        uint32_t l = s.literals, m = s.length;
        // Long literal runs are cut into entries without a match; these leave `previous` alone, so
        // a repeated distance still works after them.
        while (l > maxLValue) {
            add(bytes, maxLValue, 0, 0);
            bytes += maxLValue;
            l -= maxLValue;
        }
        // This skips the closing sequence when no literals trail the last match.
        if (l == 0 && m == 0) continue;
        const uint32_t first = std::min(m, maxMValue);
        add(bytes, l, first, s.distance);
        // The rest of a long match goes on at the same distance, stored as 0 unless a flush in
        // between requires it to be written out again.
        for (m -= first; m > 0;) {
            const uint32_t take = std::min(m, maxMValue);
            add(bytes, 0, take, s.distance);
            m -= take;
        }
    }
    // For an empty input nothing has been flushed, and this writes one block with zero raw bytes.
    if (!entries.empty() || !wrote) flush();
}

}  // namespace

// The uncompressed and LZVN kinds put the whole input into one block, with its size in 32 bits;
// the FSE kinds use as many blocks as they need.
std::vector<uint8_t> lzfseEncode(std::span<const uint8_t> input, LzfseBlock kind) {
    std::vector<uint8_t> out;
    switch (kind) {
        case LzfseBlock::Uncompressed:
            put32(out, uncompressedMagic);
            put32(out, uint32_t(input.size()));
            out.insert(out.end(), input.begin(), input.end());
            break;
        case LzfseBlock::Lzvn: {
            const auto payload = lzvnPayload(input);
            put32(out, compressedLzvnMagic);
            put32(out, uint32_t(input.size()));
            put32(out, uint32_t(payload.size()));
            out.insert(out.end(), payload.begin(), payload.end());
            break;
        }
        case LzfseBlock::FseV1:
        case LzfseBlock::FseV2:
            writeFseBlocks(out, input, kind == LzfseBlock::FseV2);
            break;
    }
    // Ends the block list for each kind, including when the input is empty.
    put32(out, endOfStreamMagic);
    return out;
}

}  // namespace snoozle::collection
