// "MCV1" mesh reader: any input either fails or yields indices below the vertex count and an
// exact pose area.
#include <cstdlib>

#include "render/BlenderMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto mesh = snoozle::BlenderMeshData::read(std::span<const uint8_t>(data, size));
    if (!mesh) return 0;
    if (mesh->indices.size() != mesh->indexCount) abort();
    for (uint32_t index : mesh->indices)
        if (index >= mesh->vertexCount) abort();
    if (mesh->poses.size() != mesh->poseBytes() * mesh->frameCount) abort();
    if (40 + 4 * uint64_t(mesh->indexCount) + mesh->poses.size() != size) abort();
    const auto draws = mesh->plan(0.7f, nullptr);
    if (draws.size() != 1 || draws[0].poseIndex + 1 >= mesh->frameCount) abort();
    return 0;
}
