// Mesh timing JSON: decode and check, then drive an accepted timing through a clock.
#include <cstdlib>

#include "render/BlenderMesh.h"
#include "render/EffectMotion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // First byte: index count in triangles; the rest: the JSON.
    const uint32_t indexCount = 3u * (1u + data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    auto timing = snoozle::MeshTiming::decode(text);
    if (!timing || !timing->covers(indexCount)) return 0;
    snoozle::LiveEffectClock clock(snoozle::FoldStyle::Case::agent, 0);
    std::optional<snoozle::MeshTiming> held = std::move(timing);
    uint32_t drawn = 0;
    for (int frame = 0; frame < 8; ++frame) {
        clock.now = frame * 0.25;
        const float p = float(frame) / 7;
        clock.pose(p);
        drawn = 0;
        for (const auto& d : snoozle::BlenderMeshData::plan(p, &clock, indexCount, 4, held)) {
            if (d.firstIndex != drawn || d.poseIndex > 2 || !(d.fraction >= 0 && d.fraction <= 1)) abort();
            drawn += d.indexCount;
        }
        if (drawn != indexCount) abort();
    }
    return 0;
}
