/*
 * Turns in-memory asset descriptions into the bytes or text of the collection's asset files. The
 * binary writers append to a growing buffer through put32, putFloats and append, so the order of
 * the calls is the file layout and a header is complete before the data behind it is written. The
 * plate writers first encode their frames, with lzfseEncode or photoFrame, and then hand the
 * payloads to writePlate. Scene layouts, texture lists and drapes are produced as text instead.
 */
#include "tools/collection/AssetWriters.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace snoozle::collection {

namespace {

// Shifts rather than copying memory, so the low byte comes first on a host of either byte order:
// 0x01020304 goes out as 04 03 02 01.
void put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
// Passes on the bit pattern, not a converted value, so negative zero and infinities survive and
// floats get the same byte order as the integers.
void putFloats(Bytes& out, std::span<const float> values) {
    for (float f : values) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put32(out, bits);
    }
}
void append(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

}  // namespace

// `magic` needs four characters but no terminator. The header takes 16 bytes, and the length in
// front of each payload lets a reader step over it. Payloads aren't padded, so they can start at
// odd offsets.
Bytes writePlate(const char magic[4], uint32_t width, uint32_t height, const std::vector<Bytes>& payloads) {
    Bytes out(magic, magic + 4);
    put32(out, width);
    put32(out, height);
    put32(out, uint32_t(payloads.size()));
    for (const auto& payload : payloads) {
        put32(out, uint32_t(payload.size()));
        append(out, payload);
    }
    return out;
}

Bytes writeWxp1(uint32_t width, uint32_t height, const std::vector<Bytes>& frames, LzfseBlock block) {
    std::vector<Bytes> payloads;
    // Each frame is compressed on its own, so its payload refers to no earlier frame.
    for (const auto& frame : frames) payloads.push_back(lzfseEncode(frame, block));
    return writePlate("WXP1", width, height, payloads);
}

// A picture format without transparency can still carry the alpha this way: with a width of 100,
// the pixel at column 3 leaves its colour in column 3 and its alpha in column 103. `frame` must
// hold width × height × 4 bytes.
Bytes photoFrame(uint32_t width, uint32_t height, const Bytes& frame, const char* format) {
    QImage image(int(2 * width), int(height), QImage::Format_RGBX8888);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = image.scanLine(int(y));
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* pixel = frame.data() + (std::size_t(y) * width + x) * 4;
            std::memcpy(row + 4 * x, pixel, 3);
            // Qt requires the filler byte of RGBX8888 to be 255.
            row[4 * x + 3] = 255;
            uint8_t* matte = row + 4 * (std::size_t(x) + width);
            matte[0] = matte[1] = matte[2] = pixel[3];
            matte[3] = 255;
        }
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    // Dropping the filler byte leaves three plain channels, and quality 100 keeps JPEG loss in the
    // matte, and so in the alpha, small.
    image.convertToFormat(QImage::Format_RGB888).save(&buffer, format, 100);
    return Bytes(encoded.begin(), encoded.end());
}

Bytes encodeImage(const QImage& image, const char* format, int quality) {
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality)) throw std::runtime_error(std::string("cannot encode a ") + format + " picture");
    return Bytes(encoded.begin(), encoded.end());
}

Bytes writeWxp2(uint32_t width, uint32_t height, const std::vector<Bytes>& frames, const char* format) {
    std::vector<Bytes> payloads;
    for (const auto& frame : frames) payloads.push_back(photoFrame(width, height, frame, format));
    return writePlate("WXP2", width, height, payloads);
}

Bytes writeCrystal(const CrystalFile& file) {
    Bytes out;
    // Looping over a std::string leaves out the literal's terminating zero, so the magic stays
    // four bytes long.
    for (char c : std::string(file.withPane ? "CFN3" : "CFN2")) out.push_back(uint8_t(c));
    // A given bladeCount goes out as it is, even when it disagrees with `blades`; otherwise 96
    // bytes of blades count as 3.
    put32(out, file.bladeCount.value_or(uint32_t(file.blades.size() / 32)));
    putFloats(out, file.silver);
    putFloats(out, file.optics);
    if (file.withPane) putFloats(out, file.pane);
    // No length precedes these counts, so a reader has to know how many there are.
    for (uint32_t count : file.counts) put32(out, count);
    append(out, file.blades);
    return out;
}

Bytes writeScene(const SceneFile& file) {
    Bytes out = {'M', 'D', 'R', '1'};
    put32(out, uint32_t(file.layoutJson.size()));
    put32(out, file.vertexCount);
    put32(out, uint32_t(file.indices.size()));
    put32(out, file.partCount);
    put32(out, file.poseCount);
    put32(out, file.idleFrameCount);
    // The text starts at byte 28 and isn't padded, so the offset of the vertices depends on its
    // length.
    out.insert(out.end(), file.layoutJson.begin(), file.layoutJson.end());
    // Zeros of the size the header implies keep the later sections where a reader computes them: 1
    // part with 2 poses takes 64 bytes. A filled section is written as given, so its size has to
    // agree with the header's counts.
    const auto section = [&](const Bytes& bytes, std::size_t size) {
        if (bytes.empty())
            out.insert(out.end(), size, 0);
        else
            append(out, bytes);
    };
    // Widening to size_t before multiplying keeps a large product from wrapping at 32 bits.
    section(file.vertices, std::size_t(file.vertexCount) * 20);
    for (uint32_t index : file.indices) put32(out, index);
    section(file.poses, std::size_t(file.partCount) * file.poseCount * 32);
    section(file.offsets, std::size_t(file.partCount) * file.idleFrameCount * 4);
    for (const auto& level : file.apertureLevels) append(out, level);
    return out;
}

std::string layoutJson(const RefinementLayout& layout) {
    nlohmann::json json;
    json["aspect"] = layout.aspect;
    json["duration"] = layout.duration;
    json["idleDuration"] = layout.idleDuration;
    json["cellSize"] = layout.cellSize;
    json["phosphors"] = {layout.phosphors[0], layout.phosphors[1]};
    // Without this, a layout with no bins would lack the key instead of holding [].
    json["bins"] = nlohmann::json::array();
    for (const auto& b : layout.bins) json["bins"].push_back({b[0], b[1], b[2], b[3]});
    json["sorts"] = nlohmann::json::array();
    for (const auto& s : layout.sorts) {
        nlohmann::json sort = {{"find", s.find}, {"fenced", s.fenced}, {"send", s.send},
                               {"land", s.land}, {"filed", s.filed},   {"bin", s.bin}};
        sort["cells"] = nlohmann::json::array();
        // The braces make one nested array per cell, so the list holds [x, y] pairs and not a flat
        // run of numbers.
        for (const auto& c : s.cells) sort["cells"].push_back({c.x, c.y});
        json["sorts"].push_back(sort);
    }
    return json.dump();
}

Bytes writeKtx1(const KtxFile& file) {
    static const uint8_t identifier[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    // Built before the header, which has to state its padded size.
    Bytes keyValues;
    if (file.orientation) {
        Bytes pair;
        for (char c : std::string("KTXorientation")) pair.push_back(uint8_t(c));
        pair.push_back(0);
        pair.insert(pair.end(), file.orientation->begin(), file.orientation->end());
        pair.push_back(0);
        // The length leaves out the padding. For "S=r,T=u" it is 14 + 1 + 7 + 1 = 23; with the
        // four length bytes that makes 27, padded to 28.
        put32(keyValues, uint32_t(pair.size()));
        append(keyValues, pair);
        while (keyValues.size() % 4) keyValues.push_back(0);
    }
    Bytes out(identifier, identifier + 12);
    // 0x04030201 lands as 01 02 03 04, which shows a reader the byte order. Identifier and fields
    // make 64 bytes and the key values a multiple of 4, so padding by out.size() below also aligns
    // each level.
    for (uint32_t v : {0x04030201u, file.glType, file.glTypeSize, file.glFormat, file.glInternalFormat,
                       file.glBaseInternalFormat, file.width, file.height, file.depth, file.arrayElements, file.faces,
                       uint32_t(file.levels.size()), uint32_t(keyValues.size())})
        put32(out, v);
    append(out, keyValues);
    for (const auto& level : file.levels) {
        // The size before padding; a reader rounds it up to 4 to find the next level.
        put32(out, uint32_t(level.size()));
        append(out, level);
        while (out.size() % 4) out.push_back(0);
    }
    return out;
}

Bytes writeFloats(std::span<const float> values) {
    Bytes out;
    putFloats(out, values);
    return out;
}

// The magic, three counts and six floats take 4 + 12 + 24 = 40 bytes, so the indices start at byte
// 40 and the poses follow them directly.
Bytes writeMesh(const MeshFile& file) {
    Bytes out = {'M', 'C', 'V', '1'};
    put32(out, file.vertexCount);
    put32(out, uint32_t(file.indices.size()));
    put32(out, file.poseCount);
    putFloats(out, file.material);
    putFloats(out, file.tint);
    for (uint32_t index : file.indices) put32(out, index);
    append(out, file.poses);
    return out;
}

std::string writeDrape(const DrapeFile& file) {
    const auto real = [](double v) {
        char text[64];
        // Seventeen significant digits are enough to read the same double back.
        std::snprintf(text, sizeof text, "<real>%.17g</real>", v);
        return std::string(text);
    };
    const auto mode = [&](const DrapeMode& m) {
        return "<dict><key>period</key>" + real(m.period) + "<key>dampingRatio</key>" + real(m.dampingRatio) +
               "<key>excursion</key>" + real(m.excursion) + "</dict>";
    };
    // An XML property list holds binary data as Base64, which QByteArray can produce.
    const QByteArray data(reinterpret_cast<const char*>(file.displacements.data()), qsizetype(file.displacements.size()));
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>columns</key><integer>" + std::to_string(file.columns) + "</integer>\n"
           "\t<key>rows</key><integer>" + std::to_string(file.rows) + "</integer>\n"
           "\t<key>hem</key>" + mode(file.hem) + "\n"
           "\t<key>pleats</key>" + mode(file.pleats) + "\n"
           "\t<key>displacements</key><data>" + data.toBase64().toStdString() + "</data>\n"
           "</dict>\n</plist>\n";
}

// An empty list gives [], and dump throws when a name isn't valid UTF-8.
std::string writeTexturesJson(const std::vector<std::string>& names) { return nlohmann::json(names).dump(); }

}  // namespace snoozle::collection
