#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace snoozle::lzfse {

// Block magics, little-endian.
constexpr uint32_t endOfStreamMagic = 0x24787662;    // "bvx$"
constexpr uint32_t uncompressedMagic = 0x2d787662;   // "bvx-"
constexpr uint32_t compressedV1Magic = 0x31787662;   // "bvx1"
constexpr uint32_t compressedV2Magic = 0x32787662;   // "bvx2"
constexpr uint32_t compressedLzvnMagic = 0x6e787662; // "bvxn"

// Format constants shared by the decoder and the encoder.
constexpr uint32_t lStates = 64, mStates = 64, dStates = 256, literalStates = 1024;
constexpr uint32_t lSymbols = 20, mSymbols = 20, dSymbols = 64, literalSymbols = 256;
constexpr uint32_t maxLValue = 315, maxMValue = 2359, maxDValue = 262139;
constexpr uint32_t matchesPerBlock = 10000, literalsPerBlock = 4 * matchesPerBlock;
constexpr std::size_t v1HeaderBytes = 772;  // the fixed-size header of "bvx1", two bytes of padding at the end
constexpr std::size_t v2HeaderFixedBytes = 32;

extern const uint8_t lExtraBits[lSymbols];
extern const int32_t lBaseValue[lSymbols];
extern const uint8_t mExtraBits[mSymbols];
extern const int32_t mBaseValue[mSymbols];
extern const uint8_t dExtraBits[dSymbols];
extern const int32_t dBaseValue[dSymbols];

// Decodes a whole stream (blocks up to and including "bvx$", nothing after it) into `output`.
// Returns the number of bytes written, or none when the stream is malformed, truncated, would
// write past the end of `output`, or refers to bytes before the start of the output.
std::optional<std::size_t> decode(std::span<const uint8_t> input, std::span<uint8_t> output);

}  // namespace snoozle::lzfse
