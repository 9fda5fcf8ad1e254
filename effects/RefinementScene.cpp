/*
 * Turns a scene file into GPU objects and draws it, and holds the rules for sorting the numbers by
 * hand. The bytes pass through `read`, which checks the header, decodes and validates the layout
 * JSON and cuts the rest into sections; `make` then builds buffers and textures from those
 * sections, and `draw` binds them. Failure at any of these steps gives an empty optional. The
 * layout also drives the hand-sorting session, whose progress stops at the next group's "find"
 * until that group has been handled.
 */
#include "effects/RefinementScene.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "effects/LittleEndian.h"
#include "effects/MappedFile.h"
#include "effects/RefinementBytes.h"
#include "render/EffectMotion.h"

namespace snoozle {

namespace {

using Json = nlohmann::json;

using le::load32;

// A NaN, an infinity, zero or a negative number fails. The layout's aspect and durations go
// through this check because `draw` and `advance` divide by them.
bool positiveFinite(double v) { return std::isfinite(v) && v > 0; }

// JSON numbers as the decoder takes them: a float must fit, an integer must be integral.
std::optional<double> number(const Json& object, const char* key) {
    // Integer and floating JSON numbers both pass, so a duration of 20 reads as 20.0. Finiteness
    // and sign are left to `isValid`.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}
std::optional<float> floatValue(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    // Read as a double first so the range can be tested before narrowing: 1e39 is a fine double
    // but lies beyond FLT_MAX and is refused rather than turned into an infinity.
    const double v = value.get<double>();
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return std::nullopt;
    return float(v);
}
std::optional<float> floatField(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    return floatValue(*it);
}
std::optional<int> intField(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    if (it->is_number_integer()) {
        const auto v = it->get<int64_t>();
        if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
        return int(v);
    }
    if (it->is_number_unsigned()) return std::nullopt;  // beyond int64
    const double v = it->get<double>();
    // A float is taken when it has no fractional part, so 64.0 gives 64 and 64.5 gives nothing.
    // The range test has to come before the cast, since converting an out-of-range double to int
    // is undefined.
    if (v != std::trunc(v) || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return int(v);
}
// An array of exactly `n` floats.
template <std::size_t N>
std::optional<std::array<float, N>> floats(const Json& value) {
    // The length must match exactly. A longer array is refused too, not cut short, and one bad
    // element fails the whole array.
    if (!value.is_array() || value.size() != N) return std::nullopt;
    std::array<float, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        const auto v = floatValue(value[i]);
        if (!v) return std::nullopt;
        out[i] = *v;
    }
    return out;
}
template <std::size_t N>
std::optional<std::array<float, N>> floatsField(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    return floats<N>(*it);
}

// One malformed field or cell rejects the sort, and with it the whole layout. Only shape is
// checked here; the order of the times and the bin's range are tested in `isValid`.
std::optional<RefinementLayout::Sort> decodeSort(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    RefinementLayout::Sort sort;
    const auto find = floatField(object, "find"), fenced = floatField(object, "fenced"),
               send = floatField(object, "send"), land = floatField(object, "land"),
               filed = floatField(object, "filed");
    const auto bin = intField(object, "bin");
    const auto cells = object.find("cells");
    if (!find || !fenced || !send || !land || !filed || !bin || cells == object.end() || !cells->is_array())
        return std::nullopt;
    sort.find = *find;
    sort.fenced = *fenced;
    sort.send = *send;
    sort.land = *land;
    sort.filed = *filed;
    sort.bin = *bin;
    for (const auto& cell : *cells) {
        const auto point = floats<2>(cell);
        if (!point) return std::nullopt;
        sort.cells.push_back({(*point)[0], (*point)[1]});
    }
    return sort;
}

// Written so that a NaN gives false, as both comparisons fail for it.
bool inUnit(float v) { return v >= 0 && v <= 1; }

}  // namespace

// MARK: layout

std::optional<RefinementLayout> RefinementLayout::decode(std::string_view text) {
    // With no callback and exceptions turned off, malformed text comes back as a discarded value
    // instead of throwing, and leaves by the same exit as a root that is not an object.
    const Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    RefinementLayout layout;
    const auto aspect = floatField(json, "aspect");
    const auto duration = number(json, "duration"), idle = number(json, "idleDuration");
    const auto cellSize = intField(json, "cellSize");
    const auto phosphors = floatsField<2>(json, "phosphors");
    const auto bins = json.find("bins"), sorts = json.find("sorts");
    if (!aspect || !duration || !idle || !cellSize || !phosphors || bins == json.end() || !bins->is_array() ||
        sorts == json.end() || !sorts->is_array())
        return std::nullopt;
    layout.aspect = *aspect;
    layout.duration = *duration;
    layout.idleDuration = *idle;
    layout.cellSize = *cellSize;
    layout.phosphors = *phosphors;
    for (const auto& bin : *bins) {
        const auto rect = floats<4>(bin);
        if (!rect) return std::nullopt;
        layout.bins.push_back(*rect);
    }
    for (const auto& object : *sorts) {
        auto sort = decodeSort(object);
        if (!sort) return std::nullopt;
        layout.sorts.push_back(std::move(*sort));
    }
    return layout;
}

// The rules the rest of the code leans on. The chained comparisons are written as a negated "all
// hold", so a NaN anywhere in them fails the layout instead of slipping through.
bool RefinementLayout::isValid() const {
    if (!positiveFinite(aspect) || !positiveFinite(duration) || !positiveFinite(idleDuration)) return false;
    // A power of two has a single bit set, so clearing its lowest bit leaves zero: 64 & 63 is 0
    // and passes, while 96 & 95 is 64 and fails. This makes the aperture's side halve evenly down
    // to 1, which the level sizes in `read` and `make` depend on.
    if (cellSize < 4 || cellSize > 256 || (cellSize & (cellSize - 1)) != 0) return false;
    if (!positiveFinite(phosphors[0]) || !positiveFinite(phosphors[1])) return false;
    if (bins.size() < 2 || bins.size() > 9) return false;
    for (const auto& b : bins)
        if (!(0 <= b[0] && b[0] < b[2] && b[2] <= 1 && 0 <= b[1] && b[1] < b[3] && b[3] <= 1)) return false;
    if (sorts.size() != 2) return false;
    for (const auto& s : sorts) {
        // The times must rise strictly, so no stage of a sort has zero length.
        if (!(0 < s.find && s.find < s.fenced && s.fenced < s.send && s.send < s.land && s.land < s.filed &&
              s.filed <= 1))
            return false;
        if (s.bin < 0 || std::size_t(s.bin) >= bins.size() || s.cells.empty()) return false;
        for (const auto& c : s.cells)
            if (!inUnit(c.x) || !inUnit(c.y)) return false;
    }
    // The first group must be filed by the time the second is found. `advance` relies on this
    // order, because it moves the progress forward from one group's filing to the next group's
    // "find".
    return sorts[0].filed <= sorts[1].find;
}

// Edges count on both sides, so a point on an edge shared by two bins belongs to the one listed
// first.
std::optional<int> RefinementLayout::bin(LayoutPoint p) const {
    for (std::size_t i = 0; i < bins.size(); ++i) {
        const auto& b = bins[i];
        if (b[0] <= p.x && p.x <= b[2] && b[1] <= p.y && p.y <= b[3]) return int(i);
    }
    return std::nullopt;
}

// A stroke whose bounding box has a diagonal under 0.018 is treated as a click; anything larger is
// a lasso. A click must land near one cell, while a lasso must stay close to the group and enclose
// nearly all of it.
bool RefinementLayout::Sort::containsSelection(const std::vector<LayoutPoint>& points) const {
    constexpr float clickSize = 0.018f, clickX = 0.018f, clickY = 0.031f, marginX = 0.085f, marginY = 0.12f;
    if (points.empty() || cells.empty()) return false;
    const auto box = [](const std::vector<LayoutPoint>& list) {
        std::array<float, 4> b{list[0].x, list[0].y, list[0].x, list[0].y};
        for (const auto& p : list) {
            b[0] = std::min(b[0], p.x);
            b[1] = std::min(b[1], p.y);
            b[2] = std::max(b[2], p.x);
            b[3] = std::max(b[3], p.y);
        }
        return b;
    };
    const auto stroke = box(points);
    if (std::hypot(stroke[2] - stroke[0], stroke[3] - stroke[1]) < clickSize) {
        // The first point stands for the whole click. Each axis has its own tolerance: with a cell
        // at (0.50, 0.50), a click at (0.51, 0.53) hits, but one at (0.53, 0.50) misses because
        // 0.03 is over the horizontal limit.
        const LayoutPoint click = points[0];
        return std::any_of(cells.begin(), cells.end(), [&](const LayoutPoint& c) {
            return std::fabs(c.x - click.x) < clickX && std::fabs(c.y - click.y) < clickY;
        });
    }
    // Fewer than three points enclose no area.
    if (points.size() < 3) return false;
    // The lasso may overshoot the group's bounding box by the margins and no more. Without this,
    // one loop around the entire screen would mark any group.
    const auto area = box(cells);
    if (stroke[0] < area[0] - marginX || stroke[2] > area[2] + marginX || stroke[1] < area[1] - marginY ||
        stroke[3] > area[3] + marginY)
        return false;
    std::size_t inside = 0;
    for (const auto& c : cells) {
        bool in = false;
        // Even-odd test: each polygon edge crossed to the right of the cell flips `in`, so an odd
        // number of crossings means inside. Starting `j` at the last point closes the stroke back
        // to its first. A horizontal edge fails the first comparison, so the division never sees a
        // zero height.
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const auto& a = points[i];
            const auto& b = points[j];
            if ((a.y > c.y) != (b.y > c.y) && c.x < (b.x - a.x) * (c.y - a.y) / (b.y - a.y) + a.x) in = !in;
        }
        if (in) ++inside;
    }
    // A lasso may miss one cell: with 6 cells, 5 inside are enough. A group of one needs its own
    // case, since the general rule would accept it with nothing inside.
    return cells.size() == 1 ? inside >= 1 : inside + 1 >= cells.size();
}

// MARK: session

RefinementSession RefinementSession::start(const RefinementLayout& layout) {
    RefinementSession session;
    session.progress = layout.sorts.empty() ? 0 : layout.sorts[0].find;
    return session;
}

// Does nothing outside the filing step. Reaching the target either moves on to the next group,
// back in the finding step, or completes the run after the last one.
void RefinementSession::advance(double seconds, const RefinementLayout& layout) {
    if (step != Step::filing) return;
    const bool hasNext = index + 1 >= 1 && std::size_t(index + 1) < layout.sorts.size();
    const float target = hasNext ? layout.sorts[std::size_t(index + 1)].find : 1.0f;
    // Time becomes a share of the full duration: half a second of a 20 second scene adds 0.025.
    // Negative time counts as zero, so the progress can't run backward, and the cap makes it land
    // exactly on the target, however long the step was.
    progress = std::min(progress + float(std::max(seconds, 0.0) / layout.duration), target);
    if (progress >= target) {
        if (hasNext) {
            ++index;
            step = Step::finding;
        } else {
            step = Step::complete;
        }
    }
}

// MARK: scene file

std::optional<RefinementSceneData> RefinementSceneData::read(std::span<const uint8_t> file) {
    // The size is tested first because the fixed header reads below rely on it: four bytes of
    // magic and six 32-bit little-endian numbers make up the 28 bytes.
    if (file.size() < headerBytes || std::memcmp(file.data(), "MDR1", 4) != 0) return std::nullopt;
    const uint32_t j = load32(file.data() + 4);
    RefinementSceneData data;
    data.vertexCount = load32(file.data() + 8);
    data.indexCount = load32(file.data() + 12);
    data.partCount = load32(file.data() + 16);
    data.poseCount = load32(file.data() + 20);
    data.idleFrameCount = load32(file.data() + 24);
    // These caps come before any size is computed. They keep the section products small, so the
    // 64-bit sums below can't overflow, and they make sure that there is at least one triangle and
    // two frames to move between.
    if (j < 1 || j > 65536) return std::nullopt;
    if (data.vertexCount < 3 || data.vertexCount > 1000000) return std::nullopt;
    if (data.indexCount < 3 || data.indexCount > 3000000 || data.indexCount % 3 != 0) return std::nullopt;
    if (data.partCount < 1 || data.partCount > 4096) return std::nullopt;
    if (data.poseCount < 2 || data.poseCount > 1024) return std::nullopt;
    if (data.idleFrameCount < 2 || data.idleFrameCount > 1024) return std::nullopt;
    if (file.size() < headerBytes + j) return std::nullopt;

    const auto json = file.subspan(headerBytes, j);
    auto layout = RefinementLayout::decode(std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
    // Validation has to happen before the aperture size is worked out, because the halving loops
    // take `cellSize` as a positive power of two.
    if (!layout || !layout->isValid()) return std::nullopt;
    data.layout = std::move(*layout);

    const uint64_t vertexSection = uint64_t(vertexBytes) * data.vertexCount;
    const uint64_t indexSection = 4 * uint64_t(data.indexCount);
    const uint64_t poseSection = uint64_t(poseBytes) * data.partCount * data.poseCount;
    const uint64_t offsetSection = uint64_t(offsetBytes) * data.partCount * data.idleFrameCount;
    uint64_t apertureSection = 0;
    // Adds up the mip levels at four bytes a pixel. A side of 4 gives 64 + 16 + 4 = 84 bytes; the
    // loop ends when 1 / 2 becomes 0.
    for (uint64_t side = uint64_t(data.layout.cellSize); side >= 1; side /= 2) apertureSection += side * side * 4;
    // The total must match to the byte, so a truncated file and one with trailing data are both
    // refused. It also guarantees that each `take` below stays within the file.
    if (uint64_t(file.size()) !=
        headerBytes + uint64_t(j) + vertexSection + indexSection + poseSection + offsetSection + apertureSection)
        return std::nullopt;

    std::size_t at = headerBytes + j;
    // Hands out consecutive sections, so the order of the calls is the order of the sections in
    // the file.
    const auto take = [&](uint64_t n) {
        const auto section = file.subspan(at, std::size_t(n));
        at += std::size_t(n);
        return section;
    };
    data.vertices = take(vertexSection);
    data.indices = take(indexSection);
    data.poses = take(poseSection);
    data.offsets = take(offsetSection);
    for (uint64_t side = uint64_t(data.layout.cellSize); side >= 1; side /= 2)
        data.apertureLevels.push_back(take(side * side * 4));
    // A crafted index past the vertices would make the GPU read outside the vertex buffer.
    for (std::size_t i = 0; i < data.indexCount; ++i)
        if (load32(data.indices.data() + 4 * i) >= data.vertexCount) return std::nullopt;
    return data;
}

std::optional<RefinementScene> RefinementScene::load(gpu::Device& device, const std::filesystem::path& file) {
    const auto bytes = MappedFile::open(file);
    if (!bytes) return std::nullopt;
    // The parsed data holds spans into the mapping, so `bytes` has to stay open until `make` has
    // returned.
    const auto data = RefinementSceneData::read(bytes->bytes());
    if (!data) return std::nullopt;
    return make(device, *data);
}

std::optional<RefinementScene> RefinementScene::make(gpu::Device& device, const RefinementSceneData& data) {
    RefinementScene scene;
    scene.layout = data.layout;
    scene.vertices = device.makeBuffer(data.vertices.data(), data.vertices.size());
    scene.indices = device.makeBuffer(data.indices.data(), data.indices.size());
    scene.poses = device.makeBuffer(data.poses.data(), data.poses.size());
    scene.offsets = device.makeBuffer(data.offsets.data(), data.offsets.size());
    if (!scene.vertices || !scene.indices || !scene.poses || !scene.offsets) return std::nullopt;

    const auto side = uint32_t(data.layout.cellSize);
    auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::RGBA8Unorm, side, side, true);
    descriptor.usage = gpu::TextureUsageShaderRead;
    scene.aperture = device.makeTexture(descriptor);
    // The file brings its own mip levels, one for each halving of the side, so 256 needs 9. If the
    // texture has a different number, the uploads below would miss levels or address ones that
    // don't exist.
    if (!scene.aperture || scene.aperture->mipmapLevelCount() != data.apertureLevels.size()) return std::nullopt;
    uint32_t levelSide = side;
    for (uint32_t level = 0; level < data.apertureLevels.size(); ++level, levelSide /= 2) {
        if (!scene.aperture->replaceRegion(gpu::Region::make2D(0, 0, levelSide, levelSide), level,
                                           data.apertureLevels[level].data(), std::size_t(levelSide) * 4))
            return std::nullopt;
    }
    // A flight runs from "send" to "filed", so it includes the time after the numbers land.
    for (const auto& sort : data.layout.sorts) scene.flights.push_back({sort.send, sort.filed});
    scene.counts = {data.partCount, data.poseCount, data.idleFrameCount, 0};
    scene.indexCount = data.indexCount;
    return scene;
}

// Turns the progress into fractional frame positions and issues one draw. The pose keys follow the
// progress and each sort's reach, while the idle key follows scene time and loops independently of
// them.
void RefinementScene::draw(gpu::RenderEncoder& encoder, float progress, float aspect, LiveEffectClock* clock,
                           bool handSorting) const {
    const float sceneTime = clock ? float(clock->now - clock->start()) : progress * float(layout.duration);
    const float idleDuration = float(layout.idleDuration);
    // The idle phase runs from 0 up to 1 and wraps. Without a clock, progress 0.55 of a 20 second
    // scene is 11 seconds; with a 4 second loop that leaves 3, a phase of about 0.75.
    const float idle = std::fmod(sceneTime, idleDuration) / idleDuration;
    // Without a clock both groups simply follow the progress. With one, the clock supplies a
    // separate reach for each flight, so the groups can differ from the main pose.
    float reach[2] = {progress, progress};
    if (clock)
        for (std::size_t k = 0; k < 2 && k < flights.size(); ++k) reach[k] = clock->reach(progress, flights[k], layout.duration);

    const float lastPose = float(counts[1] - 1), lastIdleFrame = float(counts[2] - 1);
    // Scaled by the last frame's index, not the frame count, so progress 1 lands on the last pose.
    // With 61 poses, progress 0.51 gives about 30.6, between poses 30 and 31.
    const RefinementKeys keys{lastPose * progress, lastPose * reach[0], lastPose * reach[1], lastIdleFrame * idle};
    const RefinementCounts sizes{counts[0], counts[1], counts[2], handSorting ? 1u : 0u};
    // Scale factors that fit the layout into the target without stretching it; at most one falls
    // below 1. A layout of aspect 1.6 on a target of 2.0 gives 0.8 across and 1 down.
    const RefinementScreen screen{std::min(layout.aspect / aspect, 1.0f), std::min(aspect / layout.aspect, 1.0f),
                                  layout.phosphors[0], layout.phosphors[1]};
    encoder.setVertexBuffer(vertices, 0, 1);
    encoder.setVertexBuffer(poses, 0, 2);
    encoder.setVertexBuffer(offsets, 0, 3);
    encoder.setVertexBytes(&keys, sizeof(keys), 4);
    encoder.setVertexBytes(&sizes, sizeof(sizes), 5);
    encoder.setVertexBytes(&screen, sizeof(screen), 6);
    encoder.setFragmentTexture(aperture, 7);
    encoder.drawIndexedPrimitives(gpu::PrimitiveType::Triangle, indexCount, gpu::IndexType::UInt32, indices, 0, 1);
    // Stored last, so nothing earlier in this call sees this draw's own feed.
    if (clock) clock->lastFeed = LiveEffectClock::Feed{progress, clock->now};
}

}  // namespace snoozle
