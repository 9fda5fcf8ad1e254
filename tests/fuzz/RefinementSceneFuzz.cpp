// Scene reader and layout: any input either fails or yields a valid layout, sections of their exact
// sizes and indices below the vertex count. The input also goes to the layout decoder and its
// hit tests as JSON.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "effects/RefinementScene.h"

namespace {

void exercise(const snoozle::RefinementLayout& layout) {
    for (const auto& sort : layout.sorts) {
        (void)sort.containsSelection(sort.cells);
        if (!sort.cells.empty()) {
            (void)layout.bin(sort.cells[0]);
            (void)sort.containsSelection({sort.cells[0]});
        }
    }
    auto session = snoozle::RefinementSession::start(layout);
    session.step = snoozle::RefinementSession::Step::filing;
    for (int i = 0; i < 4 && session.step == snoozle::RefinementSession::Step::filing; ++i)
        session.advance(layout.duration, layout);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto layout = snoozle::RefinementLayout::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (layout && layout->isValid()) exercise(*layout);

    const auto scene = snoozle::RefinementSceneData::read(std::span<const uint8_t>(data, size));
    if (!scene) return 0;
    if (!scene->layout.isValid()) abort();
    if (scene->vertices.size() != std::size_t(scene->vertexCount) * 20) abort();
    if (scene->indices.size() != std::size_t(scene->indexCount) * 4 || scene->indexCount % 3) abort();
    for (std::size_t i = 0; i < scene->indexCount; ++i) {
        uint32_t index;
        std::memcpy(&index, scene->indices.data() + 4 * i, 4);
        if (index >= scene->vertexCount) abort();
    }
    std::size_t side = std::size_t(scene->layout.cellSize);
    for (const auto& level : scene->apertureLevels) {
        if (level.size() != side * side * 4) abort();
        side /= 2;
    }
    if (side != 0) abort();
    exercise(scene->layout);
    return 0;
}
