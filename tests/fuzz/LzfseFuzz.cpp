// LZFSE decoder: any input either fails or fills at most the capacity; what it produces encodes
// and decodes back to itself with every block kind.
#include <cstdlib>
#include <vector>

#include "effects/Lzfse.h"
#include "tools/collection/LzfseEncoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(1 << 16);
    const auto n = snoozle::lzfse::decode(std::span<const uint8_t>(data, size), out);
    if (!n) return 0;
    if (*n > out.size()) abort();
    out.resize(*n);
    for (auto kind : {snoozle::collection::LzfseBlock::Lzvn, snoozle::collection::LzfseBlock::FseV2}) {
        const auto again = snoozle::collection::lzfseEncode(out, kind);
        std::vector<uint8_t> back(out.size());
        const auto m = snoozle::lzfse::decode(again, back);
        if (!m || *m != out.size() || back != out) abort();
    }
    return 0;
}
