/*
 * Loads a binary mesh with prebaked vertex poses and draws it by blending two neighbouring poses.
 * Bytes pass through read, which checks them, then make, which uploads indices and poses, then
 * draw, which encodes what plan returns. An optional timing file splits the index list into
 * consecutive tracks, and a clock then lets each track run at its own progress. The checks made
 * while loading are what later keep pose offsets and index ranges inside the buffers.
 */
#include "render/BlenderMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

#include "render/EffectMotion.h"
#include "render/MeshBytes.h"

namespace snoozle {

namespace {

// Assembles the value byte by byte, so host byte order and alignment do not matter: 78 56 34 12
// gives 0x12345678. The casts come before the shifts because a promoted int could overflow at 24
// bits.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float leFloat(const uint8_t* p) {
    const uint32_t u = le32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

std::optional<std::vector<uint8_t>> readFile(const std::filesystem::path& file, uint64_t limit) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // The limit is tested before the buffer is allocated. A failed tellg gives -1 and is refused
    // too, while an empty file yields an empty vector.
    if (size < 0 || uint64_t(size) > limit) return std::nullopt;
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return bytes;
}

// An optional number: absent and null both give none; anything but a number fails.
bool optionalNumber(const nlohmann::json& object, const char* key, std::optional<double>& out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_number()) return false;
    out = it->get<double>();
    return true;
}

}  // namespace

std::optional<MeshTiming> MeshTiming::decode(std::string_view text) {
    // With exceptions turned off, bad JSON comes back as a discarded value instead of a throw.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    MeshTiming timing;

    auto duration = json.find("duration");
    if (duration == json.end() || !duration->is_number()) return std::nullopt;
    timing.duration = duration->get<double>();
    std::optional<double> gravity;
    if (!optionalNumber(json, "gravity", gravity)) return std::nullopt;
    if (gravity) timing.gravity = float(*gravity);

    auto tracks = json.find("tracks");
    if (tracks == json.end() || !tracks->is_array()) return std::nullopt;
    for (const auto& entry : *tracks) {
        if (!entry.is_object()) return std::nullopt;
        Track track;
        auto count = entry.find("count");
        if (count == entry.end() || !count->is_number_integer()) return std::nullopt;
        // The parser stores non-negative integers as unsigned, so a signed one here is below zero.
        // A count written as 3.0 is a float and was already refused above.
        if (count->is_number_unsigned()) {
            const auto n = count->get<uint64_t>();
            if (n > UINT32_MAX) return std::nullopt;
            track.count = uint32_t(n);
        } else {
            return std::nullopt;  // negative
        }
        auto stops = entry.find("stops");
        if (stops != entry.end() && !stops->is_null()) {
            if (!stops->is_array()) return std::nullopt;
            std::vector<float> values;
            for (const auto& stop : *stops) {
                if (!stop.is_number()) return std::nullopt;
                values.push_back(float(stop.get<double>()));
            }
            // An empty array still sets stops, which covers then refuses for having fewer than two
            // entries.
            track.stops = std::move(values);
        }
        std::optional<double> release, exitSpeed;
        if (!optionalNumber(entry, "release", release) || !optionalNumber(entry, "exitSpeed", exitSpeed))
            return std::nullopt;
        if (release) track.release = float(*release);
        if (exitSpeed) track.exitSpeed = float(*exitSpeed);
        timing.tracks.push_back(std::move(track));
    }
    return timing;
}

// Checks that the tracks tile the index list exactly, in whole triangles, and that the first is a
// single triangle. For 12 indices, counts 3 and 9 take the remainder from 12 to 9 to 0 and pass,
// while 3 and 6 leave 3 and fail. Range tests are written as negated conditions so that NaN fails
// them.
bool MeshTiming::covers(uint64_t indexCount) const {
    if (!(std::isfinite(duration) && duration > 0)) return false;
    if (tracks.empty() || tracks.front().count != 3) return false;
    uint64_t remainder = indexCount;
    for (const auto& track : tracks) {
        if (track.count == 0 || track.count % 3 != 0 || track.count > remainder) return false;
        remainder -= track.count;
        if (track.release) {
            // Gravity is required only once some track has a release point.
            if (!gravity || !(std::isfinite(*gravity) && *gravity > 0)) return false;
            if (!(*track.release >= 0 && *track.release <= 1)) return false;
        }
        if (track.stops) {
            const auto& stops = *track.stops;
            if (stops.size() < 2) return false;
            for (std::size_t i = 0; i < stops.size(); ++i) {
                if (!(stops[i] >= 0 && stops[i] <= 1)) return false;
                // Stops must rise strictly, so a repeated value is refused as well.
                if (i > 0 && !(stops[i] > stops[i - 1])) return false;
            }
        }
    }
    return remainder == 0;
}

// The layout is a 40-byte header, the indices at 4 bytes each, then the poses. Three vertices,
// three indices and two frames need 40 + 12 + 2 × 48 = 148 bytes. All sizes are settled before
// anything is allocated, so header counts cannot ask for more memory than the input justifies.
std::optional<BlenderMeshData> BlenderMeshData::read(std::span<const uint8_t> bytes) {
    if (bytes.size() < headerBytes || std::memcmp(bytes.data(), "MCV1", 4) != 0) return std::nullopt;
    const uint8_t* p = bytes.data();
    BlenderMeshData mesh;
    mesh.vertexCount = le32(p + 4);
    mesh.indexCount = le32(p + 8);
    mesh.frameCount = le32(p + 12);
    // Two frames is the minimum because poseOf needs a pair to blend and subtracts 2 from the
    // count.
    if (mesh.vertexCount == 0 || mesh.indexCount == 0 || mesh.frameCount < 2) return std::nullopt;

    // Sizes in 64 bits; the pose product is checked against overflow before it is compared.
    const uint64_t body = uint64_t(bytes.size()) - headerBytes;
    const uint64_t indexBytes = uint64_t(mesh.indexCount) * 4;  // < 2^34
    // Strictly less, so the subtraction below cannot wrap and some bytes remain for poses.
    if (!(indexBytes < body)) return std::nullopt;
    const uint64_t poseArea = body - indexBytes;
    const uint64_t perPose = uint64_t(mesh.vertexCount) * vertexBytes;  // < 2^36
    // The division rounds down, so leftover bytes pass here and fail on the next line: a pose area
    // of 100 with 48 per pose gives 2, but 2 × 48 is 96.
    if (uint64_t(mesh.frameCount) > poseArea / perPose) return std::nullopt;
    if (uint64_t(mesh.frameCount) * perPose != poseArea) return std::nullopt;

    mesh.indices.resize(mesh.indexCount);
    for (uint32_t i = 0; i < mesh.indexCount; ++i) {
        const uint32_t index = le32(p + headerBytes + 4 * std::size_t(i));
        // The vertex shaders read poses[index]: an index past the vertex count would read out of bounds.
        if (index >= mesh.vertexCount) return std::nullopt;
        mesh.indices[i] = index;
    }
    const uint8_t* poses = p + headerBytes + indexBytes;
    mesh.poses.assign(poses, poses + poseArea);
    mesh.material = {leFloat(p + 16), leFloat(p + 20), leFloat(p + 24), 0};
    mesh.tint = {leFloat(p + 28), leFloat(p + 32), leFloat(p + 36), 1};
    return mesh;
}

std::optional<BlenderMeshData> BlenderMeshData::read(const std::filesystem::path& file,
                                                     std::optional<std::string_view> timingExtension) {
    auto bytes = readFile(file, maxFileBytes);
    if (!bytes) return std::nullopt;
    auto mesh = read(std::span<const uint8_t>(*bytes));
    if (!mesh) return std::nullopt;
    if (timingExtension) {
        std::filesystem::path timingFile = file;
        // The extension may come with or without its dot: "a.mesh" with "json" becomes "a.json".
        timingFile.replace_extension(std::string(*timingExtension));
        auto text = readFile(timingFile, MeshTiming::maxFileBytes);
        if (!text) return std::nullopt;
        auto timing = MeshTiming::decode(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
        // A missing or unsuitable timing file fails the whole load; it does not fall back to an
        // untimed mesh.
        if (!timing || !timing->covers(mesh->indexCount)) return std::nullopt;
        mesh->timing = std::move(timing);
    }
    return mesh;
}

// Spreads the progress over frameCount - 1 intervals. With 5 frames, 0.6 gives f = 2.4, so pose 2
// and fraction 0.4. At 1, f is 4 but the index is held at 3 with fraction 1, so pose index + 1
// exists for the caller. frameCount must be at least 2, or the unsigned subtraction wraps.
std::pair<uint32_t, float> BlenderMeshData::poseOf(float progress, uint32_t frameCount) {
    // NaN would make the cast below undefined and the pose offset arbitrary.
    const float q = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    const float f = float(frameCount - 1) * q;
    const uint32_t i = std::min(uint32_t(f), frameCount - 2);
    return {i, f - float(i)};
}

std::vector<MeshDraw> BlenderMeshData::plan(float p, LiveEffectClock* clock, uint32_t indexCount,
                                            uint32_t frameCount, const std::optional<MeshTiming>& timing) {
    std::vector<MeshDraw> draws;
    if (!clock || !timing) {
        const auto [pose, fraction] = poseOf(p, frameCount);
        draws.push_back({0, indexCount, pose, fraction, 0});
        return draws;
    }
    uint32_t first = 0;
    // Each track starts from the shared progress. Stops take precedence over a release point, and
    // a track with neither simply follows p.
    for (const auto& track : timing->tracks) {
        float q = p;
        float drop = 0;
        if (track.stops) {
            q = clock->reach(p, *track.stops, timing->duration);
        } else if (track.release) {
            const float r = *track.release;
            // Once the clock reports a crossing, the track runs on elapsed time instead of p. With
            // r = 0.5, a duration of 2 and 1.5 seconds elapsed, q is 0.5 + 0.75 = 1.25.
            if (auto elapsed = clock->cross(r, p, timing->duration)) q = r + float(*elapsed / timing->duration);
            if (q > 1 && timing->gravity && track.exitSpeed) {
                // Past 1 the pose stays at the last one, since poseOf clamps, and the track falls
                // instead. For q = 1.25 and duration 2, s is 0.5; exit speed 1 and gravity 8 give
                // a drop of 0.5 + 1 = 1.5. The fall time is capped at one second, after which the
                // drop stays constant.
                const double s = std::min(double(q - 1) * timing->duration, 1.0);
                drop = float(double(*track.exitSpeed) * s + 0.5 * double(*timing->gravity) * s * s);
            }
        }
        const auto [pose, fraction] = poseOf(q, frameCount);
        draws.push_back({first, track.count, pose, fraction, drop});
        first += track.count;
    }
    // Recorded after the loop, so the clock calls of every track run before this frame's feed
    // replaces the previous one.
    clock->lastFeed = LiveEffectClock::Feed{p, clock->now};
    return draws;
}

std::optional<BlenderMesh> BlenderMesh::make(gpu::Device& device, const BlenderMeshData& data,
                                             const std::string& name) {
    // Repeats the size rules because the data may not have come from read. The zero test on
    // vertexCount must stay first: it keeps poseBytes from being a zero divisor.
    if (data.vertexCount == 0 || data.indices.size() != data.indexCount || data.indexCount == 0 ||
        data.frameCount < 2 || data.poses.size() / data.poseBytes() != data.frameCount ||
        data.poses.size() % data.poseBytes() != 0)
        return std::nullopt;
    for (uint32_t index : data.indices)
        if (index >= data.vertexCount) return std::nullopt;
    BlenderMesh mesh;
    mesh.indices = device.makeBuffer(data.indices.data(), data.indices.size() * sizeof(uint32_t));
    mesh.poses = device.makeBuffer(data.poses.data(), data.poses.size());
    if (!mesh.indices || !mesh.poses) return std::nullopt;
    mesh.poses->setLabel(name + " poses");
    mesh.indices->setLabel(name + " triangles");
    mesh.poseBytes = data.poseBytes();
    mesh.frameCount = data.frameCount;
    mesh.indexCount = data.indexCount;
    mesh.material = data.material;
    mesh.tint = data.tint;
    mesh.timing = data.timing;
    return mesh;
}

std::optional<BlenderMesh> BlenderMesh::load(gpu::Device& device, const std::filesystem::path& file,
                                             std::optional<std::string_view> timingExtension) {
    auto data = BlenderMeshData::read(file, timingExtension);
    if (!data) return std::nullopt;
    return make(device, *data, file.stem().string());
}

// Vertex slot 1 holds the material and fraction, 2 and 3 the two poses, 4 the drop; fragment slots
// 1 and 2 hold the material and the tint. The shaders must use the same numbers.
void BlenderMesh::draw(gpu::RenderEncoder& encoder, float progress, LiveEffectClock* clock) const {
    const MeshTint meshTint{tint};
    encoder.setFragmentBytes(&meshTint, sizeof(meshTint), 2);
    const bool hasGravity = timing && timing->gravity;
    for (const auto& d : BlenderMeshData::plan(progress, clock, indexCount, frameCount, timing)) {
        // This depends on the timing, not the clock, so a mesh with gravity gets a drop of 0 even
        // when it is drawn whole without a clock.
        if (hasGravity) {
            const MeshDrop drop{0, d.drop};
            encoder.setVertexBytes(&drop, sizeof(drop), 4);
        }
        const MeshMaterial parameters{{material[0], material[1], material[2]}, d.fraction};
        encoder.setVertexBytes(&parameters, sizeof(parameters), 1);
        encoder.setFragmentBytes(&parameters, sizeof(parameters), 1);
        // Both slots bind the same buffer, one pose apart. With 48 bytes per pose, pose 2 binds
        // offsets 96 and 144. The index is widened first so that the product is not computed in 32
        // bits.
        encoder.setVertexBuffer(poses, std::size_t(d.poseIndex) * poseBytes, 2);
        encoder.setVertexBuffer(poses, std::size_t(d.poseIndex + 1) * poseBytes, 3);
        encoder.drawIndexedPrimitives(gpu::PrimitiveType::Triangle, d.indexCount, gpu::IndexType::UInt32, indices,
                                      std::size_t(d.firstIndex) * 4);
    }
}

}  // namespace snoozle
