/*
 * Builds tiny asset files in memory and saves them, so that tests can fill a folder with readable
 * files. writeAsset is the entry point: it picks the contents by file name or extension and saves
 * them. Meshes, rigs and drapes are spelled out here, while plates, crystals and KTX textures go
 * through the writers of the collection tool. Nothing is kept between calls, and the target folder
 * must already exist.
 */
#pragma once

#include <QColor>
#include <QImage>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/collection/AssetWriters.h"

namespace snoozle::test {

// The temporary stream closes at the end of the statement, so the file is complete on return.
// Truncation drops the tail of a longer earlier file.
inline void writeBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A pose-animated mesh of 4 vertices, 9 indices and 3 poses.
inline std::vector<uint8_t> meshFile() {
    // The result is 268 bytes: 4 of tag, 12 of counts, 24 of floats, 36 of indices and 4 × 3 × 4
    // floats (192 bytes) for the poses. The counts and the loops below must change together.
    std::vector<uint8_t> out{'M', 'C', 'V', '1'};
    // Lowest byte first on any host: 9 becomes 09 00 00 00.
    const auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    const auto putFloat = [&](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        put32(u);
    };
    put32(4);
    put32(9);
    put32(3);
    for (float f : {0.1f, 0.2f, 0.3f, 0.9f, 0.8f, 0.7f}) putFloat(f);
    for (uint32_t i : {0u, 1u, 2u, 2u, 3u, 0u, 1u, 2u, 3u}) put32(i);
    for (uint32_t k = 0; k < 4 * 3 * 4; ++k) putFloat(float(k));
    return out;
}

// A plate sequence of 2 × 2 frames.
inline std::vector<uint8_t> plateFile(int frames) {
    std::vector<collection::Bytes> pixels;
    // A frame is 2 × 2 × 4 = 16 bytes of one value, 10 for the first and 11 for the next, so that
    // frames can be told apart.
    for (int i = 0; i < frames; ++i) pixels.push_back(collection::Bytes(16, uint8_t(10 + i)));
    return collection::writeWxp1(2, 2, pixels);
}

inline std::vector<uint8_t> crystalFile() {
    collection::CrystalFile file;
    file.optics = {0.5f, 0.25f, 0.125f, 2};
    file.pane = {9, 8, 7, 6};
    file.counts.resize(257);
    // Entries 0 to 63 are 0, entry 64 is 1, and the last one, 256 / 64, is 4, the same 4 as in the
    // blade values below.
    for (uint32_t k = 0; k < 257; ++k) file.counts[k] = k / 64;
    file.blades.assign(4 * 32, 1);
    return collection::writeCrystal(file);
}

inline std::string slimeRigJson() {
    std::string points;
    for (int i = 0; i < 25; ++i)
        points += std::string(i ? "," : "") + R"({"mass":1.0,"grip":0.6,"contact":0.5,"relief":0.05})";
    return R"({"spring":60,"damping":8,"tension":30,"viscosity":3,"peelDistance":0.05,"gravity":1,"points":[)" +
           points + "]}";
}

inline std::string drapeXml() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>columns</key><integer>2</integer><key>rows</key><integer>2</integer>\n"
           "<key>hem</key><dict><key>period</key><real>0.9</real><key>dampingRatio</key><real>0.2</real>"
           "<key>excursion</key><real>0.05</real></dict>\n"
           "<key>pleats</key><dict><key>period</key><real>1</real><key>dampingRatio</key><real>0.35</real>"
           "<key>excursion</key><real>0.03</real></dict>\n"
           "<key>displacements</key><data>AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=</data>\n</dict>\n</plist>\n";
}

// Writes a readable file of the kind its name says: meshes (with the timing beside those that
// need one), plates, tables, rigs, images and KTX textures.
inline void writeAsset(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    // Only the last suffix counts, and case matters: spruce-v2.motion.png becomes a PNG image,
    // while a name ending in .PNG falls through to the one-letter file.
    const std::string extension = file.extension().string();
    if (extension == ".bin") {
        writeBytes(file, meshFile());
        // The track counts, 3 + 6, add up to the 9 indices of meshFile().
        const char* timing = R"({"duration":2,"tracks":[{"count":3},{"count":6}]})";
        if (name == "blood-v2.bin") std::ofstream(file.parent_path() / "blood-v2.drops") << timing;
        if (name == "venom.bin") std::ofstream(file.parent_path() / "venom.motion") << timing;
    } else if (extension == ".plate") {
        writeBytes(file, plateFile(3));
    } else if (name == "garland-rows.f32") {
        writeBytes(file, std::vector<uint8_t>(133584));
    } else if (name == "festoon-pivots.f32") {
        writeBytes(file, std::vector<uint8_t>(462720));
    } else if (extension == ".json") {
        std::ofstream(file) << slimeRigJson();
    } else if (extension == ".frost") {
        writeBytes(file, crystalFile());
    } else if (extension == ".drape") {
        std::ofstream(file) << drapeXml();
    } else if (extension == ".ktx") {
        collection::KtxFile ktx;
        ktx.levels = {collection::Bytes(4, 200)};
        writeBytes(file, collection::writeKtx1(ktx));
    } else if (extension == ".png" || extension == ".jpg") {
        QImage image(2, 2, QImage::Format_RGBA8888);
        image.fill(QColor(40, 90, 160));
        image.save(QString::fromStdString(file.string()), extension == ".png" ? "PNG" : "JPG");
    } else {
        std::ofstream(file) << "x";
    }
}

}  // namespace snoozle::test
