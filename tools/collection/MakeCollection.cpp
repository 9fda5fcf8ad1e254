// snoozle-make-collection --shaders <family.metallib> [--looks <looks.metallib>] <folder>
// Writes the test collection into <folder> (made anew): "Collection.metallib" built from the test
// family's modules under every name a catalog renderer looks up (tools/collection/TestFamily.h),
// and one small file of every asset kind, each of its own colour. The same inputs give the same bytes.
// With --looks it writes the release collection: every function of the looks library replaces the
// family's function of that name (or joins the library), the other styles keep the family's look,
// and the generated meshes, plates and textures (tools/collection/release/) replace the placeholders
// of theirs.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "gpu/ShaderLibraryFile.h"
#include "tools/collection/AssetWriters.h"
#include "tools/collection/TestFamily.h"
#include "tools/collection/release/ReleaseAssets.h"
#include "tools/collection/release/ReleaseMeshes.h"
#include "tools/collection/release/ReleasePlates.h"

namespace {

namespace fs = std::filesystem;
using namespace snoozle::collection;
using snoozle::gpu::ShaderLibraryFile;
namespace family = snoozle::collection::family;

// Pixels per side of the .png, .jpg and .ktx placeholders. One colour fills the square, so the
// side changes the file size but not what a shader samples.
constexpr int kTextureSide = 4;
constexpr uint32_t kPlateSide = 4;
constexpr int kPlateFrames = 3;  // garland rows need (frames - 1) to divide 120

// Each name serves twice: as the path inside the folder and as the text whose hash gives the
// colour. Renaming an entry therefore changes its pixels too, and its extension picks the encoding
// in texture().
const std::vector<std::string> kTextures = {
    // Shared textures and the ribbon print.
    "code-glyphs.png", "lake-fracture.png", "vacuum-surface.png", "paper-tooth.png", "sea-lace.png",
    "blood-v2-light.png", "pit-door.png", "hyperspace-exposure.png", "studio-flow.png", "aura-fill.png",
    "spectral-ribbons.png",
    // Camera paint and light.
    "zipper.jpg", "venom-micro.png", "basketball-v2.jpg", "football.jpg", "lord-of-the-rings.jpg",
    "blast-doors-v2.jpg", "ghostbusters.png", "zipper-light.png", "venom-light.png", "basketball-v2-light.png",
    "football-light.png", "lord-of-the-rings-light.png", "blast-doors-v2-light.png", "ghostbusters-light.png",
    // Detail maps.
    "window-frost.png", "frozen-fractures.ktx", "bricks-v1-resin.png", "blood-v2-pool.ktx", "silk-v2-fibres.png",
    "paper-backing.png", "ghostbusters-ectoplasm.ktx", "specter-runoff.ktx", "minecraft-v2-atlas.png",
    "mercury-cast-controls.ktx", "mercury-cast-light.png", "mercury-cast-outline.png", "snowfall-field.ktx",
    "sandstorm-v3-grain.png", "sandstorm-v3-bed.png", "specter-studio.ktx", "slime-v2-veils.ktx",
    "festoon-room.ktx", "origami-light.png", "zipper-grain.png", "silk-v2-air.png", "silk-studio.png",
    "basketball-pro-grain.png", "spruce-v2.motion.png", "festoon-glass.png", "festoon-cover.png",
    "festoon-rail.png", "cathedral-studio.jpg", "cathedral-visibility.ktx", "cathedral-leaves.jpg",
    "specter-body.ktx",
};

// Stems only. make() appends ".bin" both to the path and to the name that is hashed, so the tint
// of "zipper" comes from fileColor("zipper.bin").
const std::vector<std::string> kMeshes = {
    "blood-v2", "mirror-v2", "zipper", "venom", "basketball-v2", "football", "lord-of-the-rings",
    "blast-doors-v2", "ghostbusters", "blinds-studio", "zipper-studio", "origami-studio", "bricks-v2",
    "blockfall-v2", "basketball-pro", "football-v2", "origami-v2", "cathedral-hinges", "festoon-g50",
};

// The base library's function of each module.
const std::map<family::Module, std::string> kBaseNames = {
    {family::Module::screen, "familyScreen"},         {family::Module::pose, "familyPose"},
    {family::Module::fan, "familyFan"},               {family::Module::blade, "familyBlade"},
    {family::Module::style, "familyStyle"},           {family::Module::fold, "familyFold"},
    {family::Module::composite, "familyComposite"},   {family::Module::highlights, "familyHighlights"},
    {family::Module::exposure, "familyExposure"},     {family::Module::mix, "familyMix"},
    {family::Module::columns, "familyColumns"},
};

// Creates missing parent folders first, which is what lets make() write straight into
// Programs/<stem>/. An existing file is truncated, so a later write under the same name replaces
// it. A failed open leaves the stream in a failed state, so the one check after the write covers
// both the open and the write, and the exception ends the run.
void write(const fs::path& file, const void* data, std::size_t size) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}
void write(const fs::path& file, const Bytes& bytes) { write(file, bytes.data(), bytes.size()); }
void write(const fs::path& file, const std::string& text) { write(file, text.data(), text.size()); }
void write(const fs::path& file, const std::vector<std::byte>& bytes) { write(file, bytes.data(), bytes.size()); }

// Gives tightly packed RGBA with full alpha, 4 bytes a pixel and no row padding, so 16 pixels make
// 64 bytes.
Bytes solid(std::size_t pixels, const std::array<uint8_t, 3>& color) {
    Bytes out;
    for (std::size_t i = 0; i < pixels; ++i) out.insert(out.end(), {color[0], color[1], color[2], 255});
    return out;
}

// The name must be the complete file name with its extension, because its hash is the colour and
// tests compute the same hash. The picture is encoded into memory, so it goes through the same
// write() as the other assets.
Bytes image(const std::string& name, const char* format) {
    const auto color = family::fileColor(name);
    QImage picture(kTextureSide, kTextureSide, QImage::Format_RGBA8888);
    picture.fill(QColor(color[0], color[1], color[2], 255));
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no alpha channel, so the picture is turned into RGB first. Quality 100 keeps the
    // decoded colour close to fileColor, but JPEG is lossy and an exact match is only to be
    // expected from PNG.
    const bool saved = std::string(format) == "jpg"
                           ? picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPG", 100)
                           : picture.save(&buffer, "PNG");
    if (!saved) throw std::runtime_error("cannot encode " + name);
    return Bytes(encoded.begin(), encoded.end());
}

// The comparison is case sensitive, and whatever is neither .png nor .jpg becomes a KTX file with
// a single level of 4 x 4 pixels.
Bytes texture(const std::string& name) {
    const std::string extension = fs::path(name).extension().string();
    if (extension == ".png") return image(name, "png");
    if (extension == ".jpg") return image(name, "jpg");
    KtxFile ktx;
    ktx.width = ktx.height = kTextureSide;
    ktx.levels = {solid(std::size_t(kTextureSide) * kTextureSide, family::fileColor(name))};
    return writeKtx1(ktx);
}

std::array<float, 3> unit(const std::array<uint8_t, 3>& c) { return family::unorm(c); }

// One quad: pose 0 spans ±0.5, pose 1 ±0.6, at depth 0.5.
Bytes mesh(const std::string& name) {
    MeshFile file;
    file.vertexCount = 4;
    // Vertices run top left, top right, bottom left, bottom right. The two triangles share the
    // edge 1-2 and both turn clockwise with y up, so a change to the vertex order has to keep the
    // winding of both.
    file.indices = {0, 1, 2, 2, 1, 3};
    file.poseCount = 2;
    file.tint = unit(family::fileColor(name));
    file.material = unit(family::fileColor(name + ":material"));
    // The pose is the outer loop, so the file holds all vertices of pose 0 and then all of pose 1.
    // A vertex takes 12 bytes of position and 4 of texture coordinate, which makes 64 bytes a pose
    // and 128 in all. The number of half sizes here must equal poseCount.
    for (float half : {0.5f, 0.6f}) {
        for (int v = 0; v < 4; ++v) {
            const float x = (v & 1) ? half : -half, y = (v & 2) ? -half : half;
            const float position[3] = {x, y, 0.5f};
            // Maps the position from -1 … 1 to 0 … 1 and then to 16 bits, with the second
            // coordinate running downwards. The top left corner of pose 0, (-0.5, 0.5), gives 0.25
            // for both, which is 16383.75 and rounds to 16384.
            const uint16_t u = uint16_t(std::lround((x * 0.5f + 0.5f) * 65535)),
                           w = uint16_t(std::lround((0.5f - y * 0.5f) * 65535));
            // The horizontal coordinate sits in the low half. The bytes are then pushed lowest
            // first, so the stored order does not depend on the machine.
            const uint32_t texcoord = uint32_t(u) | (uint32_t(w) << 16);
            const auto* p = reinterpret_cast<const uint8_t*>(position);
            file.poses.insert(file.poses.end(), p, p + 12);
            for (int i = 0; i < 4; ++i) file.poses.push_back(uint8_t(texcoord >> (8 * i)));
        }
    }
    return writeMesh(file);
}

// Only one of the last two parameters counts: block for a plain plate, format for a photographic
// one. Each frame hashes its own name, such as "spruce.plate:1", so a test can tell from the
// colour which frame was drawn.
Bytes plate(const std::string& name, bool photographic, LzfseBlock block, const char* format = "png") {
    std::vector<Bytes> frames;
    for (int i = 0; i < kPlateFrames; ++i)
        frames.push_back(solid(kPlateSide * kPlateSide, family::fileColor(name + ":" + std::to_string(i))));
    return photographic ? writeWxp2(kPlateSide, kPlateSide, frames, format)
                        : writeWxp1(kPlateSide, kPlateSide, frames, block);
}

// A ramp that starts again every 97 values and stays below scale. With scale 0.25, value 100 is
// 0.25 * 3 / 97, about 0.0077. Neighbouring values differ, so reading at a wrong offset shows.
Bytes floats(std::size_t count, float scale) {
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = scale * float(i % 97) / 97.0f;
    return writeFloats(values);
}

Bytes crystal() {
    CrystalFile file;
    const auto c = unit(family::fileColor("crystal-ferns.frost"));
    file.silver = {c[0], c[1], c[2], 1};
    file.optics = {0.5f, 0.25f, 0.75f, 1};
    file.pane = {0.1f, 0.2f, 0.3f, 1};
    // Four blades, the quadrants within ±0.8, appearing one by one.
    const float rects[4][4] = {{-0.8f, 0.0f, 0.0f, 0.8f}, {0.0f, 0.0f, 0.8f, 0.8f},
                               {-0.8f, -0.8f, 0.0f, 0.0f}, {0.0f, -0.8f, 0.8f, 0.0f}};
    // A blade record is eight floats, 32 bytes: min x, min y, max x, max y and four zeros. The
    // copy length must follow the size of the record.
    for (const auto& rect : rects) {
        const float record[8] = {rect[0], rect[1], rect[2], rect[3], 0, 0, 0, 0};
        const auto* p = reinterpret_cast<const uint8_t*>(record);
        file.blades.insert(file.blades.end(), p, p + 32);
    }
    // Has 257 entries, one for each step from 0 to 256 inclusive. The integer division holds the
    // count at 0 up to step 63, raises it to 1 at 64, and reaches all four blades only at 256. The
    // 4 must match the number of rectangles.
    for (uint32_t k = 0; k <= 256; ++k) file.counts.push_back(k * 4 / 256);
    return writeCrystal(file);
}

Bytes scene() {
    snoozle::RefinementLayout layout;
    layout.aspect = 1.6f;
    layout.duration = 20;
    layout.idleDuration = 4;
    layout.cellSize = 4;
    layout.phosphors = {0.5f, 2};
    layout.bins = {{0.0f, 0.8f, 0.5f, 1.0f}, {0.5f, 0.8f, 1.0f, 1.0f}};
    layout.sorts = {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 1, {{0.2f, 0.2f}, {0.3f, 0.2f}}},
                    {0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 0, {{0.6f, 0.4f}}}};
    SceneFile file;
    file.layoutJson = layoutJson(layout);
    file.vertexCount = 4;
    file.indices = {0, 1, 2, 2, 1, 3};
    file.partCount = 1;
    file.poseCount = 2;
    file.idleFrameCount = 2;
    // Halves the side down to a single pixel: cellSize 4 gives levels of 4, 2 and 1, or 16, 4 and
    // 1 pixels. The loop ends because 1 / 2 is 0 in integers.
    for (int side = layout.cellSize; side >= 1; side /= 2)
        file.apertureLevels.push_back(solid(std::size_t(side) * side, family::fileColor("severance.mdr")));
    return writeScene(file);
}

std::string drape() {
    DrapeFile file;
    file.columns = 4;
    file.rows = 2;
    file.hem = {1.2, 0.3, 0.5};
    file.pleats = {0.8, 0.4, 0.3};
    // Writes four half floats for each of the 4 x 2 grid points, 32 values or 64 bytes. They rise
    // from 0x3000, which is 0.125, to 0x37C0, which is 0.484375, so no two are equal. The low byte
    // goes first.
    for (int i = 0; i < file.columns * file.rows * 4; ++i) {
        const uint16_t half = uint16_t(0x3000 + 0x40 * i);  // small positive half floats
        file.displacements.push_back(uint8_t(half));
        file.displacements.push_back(uint8_t(half >> 8));
    }
    return writeDrape(file);
}

// "Slime": a meniscus rig; "Slime V2": an extrusion rig with its own gallery of poses.
std::string meniscusRig() {
    nlohmann::json rig = {{"spring", 40.0}, {"damping", 6.0}, {"tension", 12.0}, {"viscosity", 3.0},
                          {"peelDistance", 0.05}, {"gravity", 1.5}};
    rig["points"] = nlohmann::json::array();
    // Mass rises steadily from 1.0 to 1.96 while relief repeats every five points, so the 25
    // points are all different.
    for (int i = 0; i < 25; ++i)
        rig["points"].push_back({{"mass", 1.0 + 0.04 * i}, {"grip", 0.5}, {"contact", 0.5}, {"relief", 0.01 * (i % 5)}});
    return rig.dump();
}
std::string extrusionRig() {
    nlohmann::json rig = {{"capacity", 1.1}, {"mobility", 5.0}, {"yieldSlope", 0.05}, {"creep", 1.0},
                          {"adhesion", 0.2}, {"slipRate", 10.0}};
    rig["ports"] = nlohmann::json::array();
    for (int i = 0; i < 25; ++i)
        rig["ports"].push_back({{"inlet", 1.0 + 0.1 * i}, {"opening", 0.8}, {"grip", 0.5}, {"contact", 0.6}});
    rig["gallery"] = nlohmann::json::array();
    // Fills 97 poses of 79 values. The first pose is all zeros and the last one holds 0 to 0.9 in
    // a repeating pattern, with the poses between scaled evenly: pose 48, value 7 is 0.5 * 0.7 =
    // 0.35.
    for (int pose = 0; pose < 97; ++pose) {
        nlohmann::json values = nlohmann::json::array();
        for (int k = 0; k < 79; ++k) values.push_back(double(pose) / 96.0 * double(k % 10) / 10.0);
        rig["gallery"].push_back(values);
    }
    return rig.dump();
}

// The stream buffer iterators read raw characters, so no whitespace is skipped. They yield char,
// which does not convert to std::byte by itself, hence the copy into a second vector.
std::vector<std::byte> readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> out(bytes.size());
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

// The collection's library: every family function over the base library's modules.
std::vector<std::byte> collectionLibrary(const ShaderLibraryFile& base) {
    ShaderLibraryFile library;
    // Takes over every module, used or not, so that the module indices of the base functions stay
    // valid without renumbering.
    library.modules = base.modules;
    for (const auto& function : family::functions()) {
        const auto& baseName = kBaseNames.at(function.module);
        const auto it = std::find_if(base.functions.begin(), base.functions.end(),
                                     [&](const auto& f) { return f.name == baseName; });
        if (it == base.functions.end()) throw std::runtime_error("the family library has no " + baseName);
        // Only the name and the variant are the family's own; entry point, stage and module come
        // from the base function. "venomSatinMaterial", for instance, becomes familyStyle with
        // variant 2, so many names share one module.
        library.functions.push_back({function.name, it->entryPoint, it->stage, it->module, function.variant});
    }
    return library.serialize();
}

// The looks library's functions over a library: same-named functions are replaced.
std::vector<std::byte> withLooks(std::span<const std::byte> library, const ShaderLibraryFile& looks) {
    ShaderLibraryFile merged = ShaderLibraryFile::parse(library, "Collection.metallib");
    // The looks modules are appended after the present ones, so their indices must move up by the
    // old count: with 12 modules already there, module 2 becomes 14. The count has to be taken
    // before the insert.
    const auto first = uint32_t(merged.modules.size());
    merged.modules.insert(merged.modules.end(), looks.modules.begin(), looks.modules.end());
    for (auto function : looks.functions) {
        function.module += first;
        // The search also sees functions added earlier in this loop, so of two looks functions
        // with one name the later wins. The whole record is replaced, variant included, and keeps
        // its place in the list.
        const auto it = std::find_if(merged.functions.begin(), merged.functions.end(),
                                     [&](const auto& f) { return f.name == function.name; });
        if (it != merged.functions.end())
            *it = function;
        else
            merged.functions.push_back(function);
    }
    // Modules no function uses any more are left out.
    std::vector<int> remap(merged.modules.size(), -1);
    ShaderLibraryFile packed;
    for (auto function : merged.functions) {
        // A negative entry means the module has not been copied yet. Modules are packed in order
        // of first use and shared ones only once: functions on modules 0, 5, 0 end up on 0, 1, 0.
        if (remap[function.module] < 0) {
            remap[function.module] = int(packed.modules.size());
            packed.modules.push_back(merged.modules[function.module]);
        }
        function.module = uint32_t(remap[function.module]);
        packed.functions.push_back(function);
    }
    return packed.serialize();
}

// The result holds one module, so the function's index becomes 0 whatever it was in the base
// library.
std::vector<std::byte> programLibrary(const ShaderLibraryFile& base) {
    const auto it = std::find_if(base.functions.begin(), base.functions.end(),
                                 [](const auto& f) { return f.name == "familyProgram"; });
    if (it == base.functions.end()) throw std::runtime_error("the family library has no familyProgram");
    ShaderLibraryFile library;
    library.modules = {base.modules.at(it->module)};
    library.functions = {{"catalogProgram", it->entryPoint, it->stage, 0, 0}};
    return library.serialize();
}

void make(const fs::path& shaders, const fs::path& looks, const fs::path& folder) {
    // Only a folder this tool made (or an empty one) is replaced.
    if (fs::exists(folder) && !fs::is_empty(folder) && !fs::exists(folder / "Collection.metallib"))
        throw std::runtime_error(folder.string() + " is not a collection folder");
    // Runs only after the check above has passed. The shader libraries are read afterwards, so
    // they have to lie outside this folder.
    fs::remove_all(folder);
    fs::create_directories(folder);

    const auto baseBytes = readFile(shaders);
    const auto base = ShaderLibraryFile::parse(baseBytes, shaders.filename().string());
    // An empty looks path means the test collection. In both cases Collection.metallib is the
    // first file written: if a later step fails, the folder still carries the file that lets the
    // next run replace it. A failure before that leaves the folder empty, which is accepted as
    // well.
    if (looks.empty()) {
        write(folder / "Collection.metallib", collectionLibrary(base));
    } else {
        const auto looksBytes = readFile(looks);
        write(folder / "Collection.metallib",
              withLooks(collectionLibrary(base), ShaderLibraryFile::parse(looksBytes, looks.filename().string())));
    }

    for (const auto& name : kTextures) write(folder / name, texture(name));
    for (const auto& name : kMeshes) write(folder / (name + ".bin"), mesh(name + ".bin"));
    write(folder / "blood-v2.drops",
          std::string(R"({"duration":2,"gravity":9.8,"tracks":[{"count":3},{"count":3,"release":0.5,"exitSpeed":1}]})"));
    write(folder / "venom.motion", std::string(R"({"duration":1.5,"tracks":[{"count":3,"stops":[0.2,0.8]},{"count":3}]})"));

    // The first four plates use the four block kinds in turn, so a reader of the collection meets
    // each of them. Changing one of these arguments can drop a kind from the tests.
    write(folder / "sandstorm-v3.plate", plate("sandstorm-v3.plate", false, LzfseBlock::Uncompressed));
    write(folder / "dust-v2.plate", plate("dust-v2.plate", false, LzfseBlock::Lzvn));
    write(folder / "spruce.plate", plate("spruce.plate", false, LzfseBlock::FseV1));
    write(folder / "spruce-v2.plate", plate("spruce-v2.plate", false, LzfseBlock::FseV2));
    write(folder / "garland.plate", plate("garland.plate", false, LzfseBlock::FseV2));
    write(folder / "garland-glow.plate", plate("garland-glow.plate", true, LzfseBlock::FseV2));
    write(folder / "stone-gate-v2.plate", plate("stone-gate-v2.plate", true, LzfseBlock::FseV2, "jpg"));

    // The division turns a size in bytes into a count of floats: 33396 here and 115680 for the
    // pivots.
    write(folder / "garland-rows.f32", floats(133584 / 4, 0.25f));
    write(folder / "festoon-pivots.f32", floats(462720 / 4, 0.5f));
    write(folder / "crystal-ferns.frost", crystal());
    write(folder / "severance.mdr", scene());
    write(folder / "curtains-v3.drape", drape());
    write(folder / "slime-motion.json", meniscusRig());
    write(folder / "slime-v2-motion.json", extrusionRig());

    // Comes after the placeholders on purpose: write() truncates, so a generated file takes the
    // place of the placeholder with its name, and names without a counterpart keep theirs.
    if (!looks.empty()) {
        for (const auto& [name, bytes] : release::releaseMeshes()) write(folder / name, bytes);
        for (const auto& [name, bytes] : release::releasePlates()) write(folder / name, bytes);
        for (const auto& [name, bytes] : release::releaseAssets()) write(folder / name, bytes);
    }

    // The release collection carries its own programs (shaders/programs/), written beside it.
    if (!looks.empty()) return;
    const auto program = programLibrary(base);
    for (const auto& entry : family::programs()) {
        const auto dir = folder / "Programs" / entry.stem;
        write(dir / "effect.metallib", program);
        write(dir / "textures.json", writeTexturesJson(entry.textures));
        // A texture list may name a file twice, as "ember" does with ember-coal.png. The JSON
        // keeps the repeated entry while the file is written once; the folder was emptied at the
        // start, so a file found here comes from this run.
        for (const auto& name : entry.textures)
            if (!fs::exists(dir / name)) write(dir / name, texture(name));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The count is tested first, so argv[3] is read only when it exists. The condition below
    // relies on the same order for argv[1].
    const bool withLooksLibrary = argc == 6 && std::string(argv[3]) == "--looks";
    if ((argc != 4 && !withLooksLibrary) || std::string(argv[1]) != "--shaders") {
        std::cerr << "usage: snoozle-make-collection --shaders <family.metallib> [--looks <looks.metallib>] <folder>\n";
        return 2;
    }
    try {
        // The folder is the last argument in both forms. Errors thrown on the way, including those
        // of the filesystem library, arrive here as one message and exit code 1; wrong usage gives
        // 2.
        make(argv[2], withLooksLibrary ? fs::path(argv[4]) : fs::path(), argv[argc - 1]);
    } catch (const std::exception& e) {
        std::cerr << "snoozle-make-collection: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
