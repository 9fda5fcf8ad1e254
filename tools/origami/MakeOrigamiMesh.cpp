// Writes "origami-v2.bin": the origami sheet (tools/origami/OrigamiSheet.h) baked as the poses of an
// "MCV1" mesh.
//
// Vertex (16 bytes): x, y, z as floats (x across -1.6 … 1.6, y up -1 … 1, z towards the eye) and the
// desktop coordinate of the point as two 16-bit unorm values (u right, v down).
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

#include "tools/origami/OrigamiSheet.h"

namespace {

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void putF32(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    putU32(out, v);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace snoozle::origami;
    if (argc != 2) {
        std::cerr << "usage: snoozle-make-origami-mesh <output.bin>\n";
        return 2;
    }
    const Sheet s = sheet();
    std::vector<uint8_t> out;
    out.insert(out.end(), {'M', 'C', 'V', '1'});
    putU32(out, uint32_t(s.rest.size()));
    putU32(out, uint32_t(s.indices.size()));
    putU32(out, sheetPoseCount);
    for (float m : sheetMaterial) putF32(out, m);
    for (float t : sheetBack) putF32(out, t);
    for (uint32_t index : s.indices) putU32(out, index);
    for (int f = 0; f < sheetPoseCount; ++f) {
        const float progress = float(f) / (sheetPoseCount - 1);
        for (std::size_t v = 0; v < s.rest.size(); ++v) {
            const SheetPoint p = sheetPose(s, v, progress);
            putF32(out, p.x);
            putF32(out, p.y);
            putF32(out, p.z);
            putU32(out, s.texcoords[v]);
        }
    }

    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    if (!file) {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
