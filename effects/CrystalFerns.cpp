/*
 * Reads a file of frost blades, checks it, uploads it and draws as many blades as the progress
 * calls for. The reader turns bytes into CrystalFernsData, make copies that into GPU buffers, and
 * draw looks up the growth step in the cumulative counts to get the number of instances. Draw does
 * no bounds checks of its own: it relies on what the reader has established about the counts.
 */
#include "effects/CrystalFerns.h"

#include <cmath>
#include <cstring>

#include "effects/CrystalBytes.h"
#include "effects/LittleEndian.h"
#include "effects/MappedFile.h"
#include "render/EffectMotion.h"

namespace snoozle {

namespace {

using le::load32;

// Reads four little-endian floats. The bits go through memcpy because the file gives no alignment
// and a pointer cast would break aliasing rules.
std::array<float, 4> loadFloats(const uint8_t* p) {
    std::array<float, 4> out;
    for (int i = 0; i < 4; ++i) {
        const uint32_t bits = load32(p + 4 * i);
        std::memcpy(&out[std::size_t(i)], &bits, 4);
    }
    return out;
}

}  // namespace

std::optional<CrystalFernsData> CrystalFernsData::read(std::span<const uint8_t> file) {
    if (file.size() < 4) return std::nullopt;
    bool v3;
    if (std::memcmp(file.data(), "CFN3", 4) == 0)
        v3 = true;
    else if (std::memcmp(file.data(), "CFN2", 4) == 0)
        v3 = false;
    else
        return std::nullopt;
    // Both versions hold the tag, the blade count, silver at 8 and optics at 24, which ends at 40.
    // CFN3 adds the pane's 16 bytes, hence 56.
    const std::size_t header = v3 ? 56 : 40;
    const std::size_t countsEnd = header + 4 * countEntries;
    if (file.size() < countsEnd) return std::nullopt;

    CrystalFernsData data;
    data.bladeCount = load32(file.data() + 4);
    if (data.bladeCount == 0) return std::nullopt;
    // The size must match exactly, so a short file and one with trailing bytes both fail. The sum
    // is done in 64 bits so that a huge blade count cannot wrap around.
    if (uint64_t(file.size()) != uint64_t(countsEnd) + uint64_t(bladeBytes) * data.bladeCount) return std::nullopt;
    data.counts.resize(countEntries);
    for (std::size_t k = 0; k < countEntries; ++k) {
        data.counts[k] = load32(file.data() + header + 4 * k);
        if (k > 0 && data.counts[k] < data.counts[k - 1]) return std::nullopt;
    }
    // As the counts never fall and the last equals the blade count, no step can ask for more
    // blades than the buffer holds.
    if (data.counts.back() != data.bladeCount) return std::nullopt;
    data.blades.assign(file.begin() + std::ptrdiff_t(countsEnd), file.end());
    data.silver = loadFloats(file.data() + 8);
    data.optics = loadFloats(file.data() + 24);
    if (v3) data.pane = loadFloats(file.data() + 40);
    return data;
}

uint32_t CrystalFernsData::growthStep(float progress) {
    // Written as a negated comparison so that NaN also gives 0. Rounding up makes the slightest
    // progress reach step 1, 0.5 gives 128, and anything from 1 up gives 256, so counts needs an
    // entry at 256.
    if (!(progress >= 0)) return 0;
    return uint32_t(std::ceil(std::min(progress, 1.0f) * 256.0f));
}

const std::array<uint16_t, 36>& CrystalFerns::faceIndices() {
    static const std::array<uint16_t, 36> indices = [] {
        std::array<uint16_t, 36> out{};
        std::size_t i = 0;
        // Each row joins four vertices to the next four with two separate quads. Row 0 gives 0 4
        // 1, 1 4 5 and 2 6 3, 3 6 7; three rows of 12 indices make 36 over vertices 0 to 15.
        for (uint16_t row = 0; row < 3; ++row) {
            const uint16_t b = uint16_t(4 * row);
            for (uint16_t v : {b, uint16_t(b + 4), uint16_t(b + 1), uint16_t(b + 1), uint16_t(b + 4), uint16_t(b + 5),
                               uint16_t(b + 2), uint16_t(b + 6), uint16_t(b + 3), uint16_t(b + 3), uint16_t(b + 6),
                               uint16_t(b + 7)})
                out[i++] = v;
        }
        return out;
    }();
    return indices;
}

std::optional<CrystalFerns> CrystalFerns::load(gpu::Device& device, const std::filesystem::path& file) {
    const auto bytes = MappedFile::open(file);
    if (!bytes) return std::nullopt;
    const auto data = CrystalFernsData::read(bytes->bytes());
    if (!data) return std::nullopt;
    return make(device, *data);
}

std::optional<CrystalFerns> CrystalFerns::make(gpu::Device& device, const CrystalFernsData& data) {
    CrystalFerns ferns;
    ferns.blades = device.makeBuffer(data.blades.data(), data.blades.size());
    ferns.faces = device.makeBuffer(faceIndices().data(), sizeof(uint16_t) * faceIndices().size());
    if (!ferns.blades || !ferns.faces) return std::nullopt;
    ferns.blades->setLabel("Blender frost blades");
    ferns.faces->setLabel("Crystal face strips");
    ferns.counts = data.counts;
    ferns.silver = data.silver;
    ferns.optics = data.optics;
    ferns.pane = data.pane;
    return ferns;
}

void CrystalFerns::draw(gpu::RenderEncoder& encoder, const FrameParameters& uniforms, const EffectTiming& timing,
                        const LiveEffectClock* clock, uint32_t width, uint32_t height) const {
    const uint32_t visible = counts[CrystalFernsData::growthStep(uniforms.progress)];
    // Before the first blade appears nothing is bound or drawn, and the pass keeps its cleared
    // pixels.
    if (visible == 0) return;
    const CrystalTarget size{float(width), float(height)};
    const auto& history = clock ? clock->crossings() : LiveEffectClock::emptyHistory();
    encoder.setVertexBytes(&uniforms, sizeof(uniforms), 0);
    encoder.setVertexBuffer(blades, 0, 1);
    encoder.setVertexBytes(&size, sizeof(size), 2);
    encoder.setVertexBytes(optics.data(), sizeof(optics), 3);
    encoder.setVertexBytes(&timing, sizeof(timing), 4);
    encoder.setVertexBytes(history.data(), sizeof(float) * history.size(), 5);
    encoder.setFragmentBytes(silver.data(), sizeof(silver), 1);
    encoder.setFragmentBytes(optics.data(), sizeof(optics), 3);
    // One instance of the 36 indices is drawn per visible blade, so the blades shown are always
    // the first ones in the buffer. The pane is not bound here; the composite pass uses it.
    encoder.drawIndexedPrimitives(gpu::PrimitiveType::Triangle, uint32_t(faceIndices().size()), gpu::IndexType::UInt16,
                                  faces, 0, visible);
}

}  // namespace snoozle
