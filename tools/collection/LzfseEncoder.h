#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace snoozle::collection {

// The block kind a stream is written with. Every stream ends with "bvx$".
enum class LzfseBlock {
    Uncompressed,  // "bvx-"
    Lzvn,          // "bvxn", one block
    FseV1,         // "bvx1", blocks of at most 10000 matches and 40000 literals
    FseV2,         // "bvx2", the same with packed headers
};

// Encodes with greedy hash matching. At least one block of the kind is written, even for no input.
std::vector<uint8_t> lzfseEncode(std::span<const uint8_t> input, LzfseBlock kind = LzfseBlock::FseV2);

}  // namespace snoozle::collection
