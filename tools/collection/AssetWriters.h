#pragma once

#include <QImage>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "effects/RefinementScene.h"
#include "tools/collection/LzfseEncoder.h"

namespace snoozle::collection {

using Bytes = std::vector<uint8_t>;

// Plate sequences. Frames are width × height × 4 bytes, red, green, blue, alpha, rows top first.
// Any payloads, for files made by hand ("WXP1" or "WXP2" magic).
Bytes writePlate(const char magic[4], uint32_t width, uint32_t height, const std::vector<Bytes>& payloads);
Bytes writeWxp1(uint32_t width, uint32_t height, const std::vector<Bytes>& frames,
                LzfseBlock block = LzfseBlock::FseV2);
// Each frame as an image of twice the width: colour on the left, alpha as a grey matte on the right.
// `image` encoded as `format` ("PNG", "JPG", ...) at `quality` (-1: Qt's default); throws
// std::runtime_error when Qt cannot write it.
Bytes encodeImage(const QImage& image, const char* format, int quality = -1);

// `format` is an image format Qt writes ("png", "jpg").
Bytes photoFrame(uint32_t width, uint32_t height, const Bytes& frame, const char* format = "png");
Bytes writeWxp2(uint32_t width, uint32_t height, const std::vector<Bytes>& frames, const char* format = "png");

// Crystal files: "CFN3" with a pane, "CFN2" without. `blades` holds 32 bytes per blade.
struct CrystalFile {
    bool withPane = true;
    std::array<float, 4> silver{};
    std::array<float, 4> optics{};
    std::array<float, 4> pane{0, 0, 0, 1};
    std::vector<uint32_t> counts;  // 257 entries
    Bytes blades;
    std::optional<uint32_t> bladeCount;  // the header's count; blades.size() / 32 when not given
};
Bytes writeCrystal(const CrystalFile& file);

// Number-sorting scenes ("MDR1").
struct SceneFile {
    std::string layoutJson;
    uint32_t vertexCount = 3;
    std::vector<uint32_t> indices;
    uint32_t partCount = 1, poseCount = 2, idleFrameCount = 2;
    Bytes vertices;  // 20 bytes per vertex; zeros of the right size when empty
    Bytes poses;     // 32 bytes per part and pose; zeros when empty
    Bytes offsets;   // 4 bytes per part and idle frame; zeros when empty
    std::vector<Bytes> apertureLevels;  // cellSize², (cellSize/2)², … 1 pixels of 4 bytes
};
Bytes writeScene(const SceneFile& file);
std::string layoutJson(const RefinementLayout& layout);

// KTX 1.1 textures, little-endian, 2D.
struct KtxFile {
    uint32_t glType = 0x1401;            // UNSIGNED_BYTE; HALF_FLOAT 0x140B; 0 for compressed
    uint32_t glTypeSize = 1;
    uint32_t glFormat = 0x1908;          // RGBA
    uint32_t glInternalFormat = 0x8058;  // RGBA8; SRGB8_ALPHA8 0x8C43; RGBA16F 0x881A
    uint32_t glBaseInternalFormat = 0x1908;
    uint32_t width = 1, height = 1, depth = 0;
    uint32_t arrayElements = 0, faces = 1;
    std::optional<std::string> orientation;  // "KTXorientation" value, such as "S=r,T=u"
    std::vector<Bytes> levels;               // level 0 first, rows as stored
};
Bytes writeKtx1(const KtxFile& file);

// Raw little-endian 32-bit floats.
Bytes writeFloats(std::span<const float> values);

// Pose-animated meshes ("MCV1"): `poses` holds 16 bytes per vertex and pose.
struct MeshFile {
    uint32_t vertexCount = 0;
    std::vector<uint32_t> indices;
    uint32_t poseCount = 2;
    std::array<float, 3> material{};
    std::array<float, 3> tint{};
    Bytes poses;
};
Bytes writeMesh(const MeshFile& file);

// Curtain drapes as an XML property list; `displacements` holds 8 bytes per texel.
struct DrapeMode {
    double period = 1, dampingRatio = 0.5, excursion = 1;
};
struct DrapeFile {
    int columns = 2, rows = 2;
    DrapeMode hem, pleats;
    Bytes displacements;
};
std::string writeDrape(const DrapeFile& file);

// A catalog program's texture list.
std::string writeTexturesJson(const std::vector<std::string>& names);

}  // namespace snoozle::collection
