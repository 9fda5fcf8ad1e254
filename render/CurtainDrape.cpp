/*
 * Loads a curtain's rig, two spring modes and a texture of displacements, and computes how
 * strongly each mode shows per frame. Loading goes from property list to checked Data to GPU
 * texture. CurtainSway is separate running state: step turns the change in track into a carrier
 * speed, feeds it to both oscillators and keeps the weights, and isMoving tells whether they have
 * settled.
 */
#include "render/CurtainDrape.h"

#include <cmath>
#include <fstream>
#include <numbers>

#include "render/PropertyList.h"

namespace snoozle {

namespace {

std::optional<CurtainDrape::Mode> readMode(const PropertyList* node) {
    if (!node || !node->dictionary()) return std::nullopt;
    const auto* period = node->find("period");
    const auto* damping = node->find("dampingRatio");
    const auto* excursion = node->find("excursion");
    if (!period || !damping || !excursion) return std::nullopt;
    auto p = period->real(), d = damping->real(), e = excursion->real();
    if (!p || !d || !e) return std::nullopt;
    return CurtainDrape::Mode{*p, *d, *e};
}

// These limits protect the divisions in advance: by the period, by the square root of 1 -
// dampingRatio², and by the excursion. A ratio of 1 would make the damped frequency zero.
bool validMode(const CurtainDrape::Mode& m) {
    if (!(std::isfinite(m.period) && m.period > 0)) return false;
    if (!(m.dampingRatio > 0 && m.dampingRatio < 1)) return false;
    return std::isfinite(m.excursion) && m.excursion > 0;
}

}  // namespace

std::optional<CurtainDrape::Data> CurtainDrape::read(std::span<const uint8_t> bytes) {
    if (bytes.size() > maxFileBytes) return std::nullopt;
    auto plist = PropertyList::decode(bytes);
    if (!plist || !plist->dictionary()) return std::nullopt;

    const auto* columnsNode = plist->find("columns");
    const auto* rowsNode = plist->find("rows");
    const auto* displacementsNode = plist->find("displacements");
    auto hem = readMode(plist->find("hem"));
    auto pleats = readMode(plist->find("pleats"));
    if (!columnsNode || !rowsNode || !displacementsNode || !hem || !pleats) return std::nullopt;
    auto columns = columnsNode->integer();
    auto rows = rowsNode->integer();
    const auto* displacements = displacementsNode->data();
    if (!columns || !rows || !displacements) return std::nullopt;

    if (!validMode(*hem) || !validMode(*pleats)) return std::nullopt;
    // Checked on the decoded integers, before the casts to int and the size product, so negative
    // or huge values cannot reach either.
    if (*columns < minSide || *columns > maxSide || *rows < minSide || *rows > maxSide) return std::nullopt;
    // A texel takes 8 bytes, so 4 columns by 3 rows need exactly 96.
    if (displacements->size() != std::size_t(*columns) * 8 * std::size_t(*rows)) return std::nullopt;

    return Data{*hem, *pleats, int(*columns), int(*rows), *displacements};
}

std::optional<CurtainDrape::Data> CurtainDrape::read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || std::uintmax_t(size) > maxFileBytes) return std::nullopt;
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return read(std::span<const uint8_t>(bytes));
}

std::optional<CurtainDrape> CurtainDrape::make(gpu::Device& device, const Data& data) {
    // Data can also be built by hand, so the size is checked again before the upload reads rows ×
    // columns × 8 bytes.
    if (data.columns < minSide || data.columns > maxSide || data.rows < minSide || data.rows > maxSide ||
        data.displacements.size() != std::size_t(data.columns) * 8 * std::size_t(data.rows))
        return std::nullopt;
    gpu::TextureDescriptor descriptor;
    descriptor.pixelFormat = gpu::PixelFormat::RGBA16Float;
    descriptor.width = uint32_t(data.columns);
    descriptor.height = uint32_t(data.rows);
    descriptor.mipmapLevelCount = 1;
    descriptor.usage = gpu::TextureUsageShaderRead;
    auto texture = device.makeTexture(descriptor);
    if (!texture) return std::nullopt;
    const auto region = gpu::Region::make2D(0, 0, descriptor.width, descriptor.height);
    if (!texture->replaceRegion(region, 0, data.displacements.data(), std::size_t(data.columns) * 8))
        return std::nullopt;
    texture->setLabel("Weighted hem and pleat flex");
    return CurtainDrape{data.hem, data.pleats, std::move(texture)};
}

std::optional<CurtainDrape> CurtainDrape::load(gpu::Device& device, const std::filesystem::path& file) {
    auto data = read(file);
    if (!data) return std::nullopt;
    return make(device, *data);
}

// Solves the damped spring in closed form, taking c as constant over dt, so a long frame does not
// make it unstable. The offset is measured against the moving carrier, while the stored velocity
// includes c.
float CurtainSway::Oscillator::advance(const CurtainDrape::Mode& mode, double c, double dt) {
    const double omega = 2 * std::numbers::pi / mode.period;
    const double zeta = mode.dampingRatio;
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    const double x = offset;
    // At rest with c = 0.5 this is -0.5, so the offset first goes negative and lags behind the
    // travel. In steady travel it decays to 0 and the stored velocity approaches c; when c drops
    // to 0, that leftover speed swings the curtain on.
    const double v = velocity - c;
    const double decay = std::exp(-zeta * omega * dt);
    const double s = std::sin(omegaD * dt);
    const double k = std::cos(omegaD * dt);
    double X = decay * (x * k + (v + zeta * omega * x) * s / omegaD);
    const double V = decay * (v * k - (omega * omega * x + zeta * omega * v) * s / omegaD);
    offset = X;
    velocity = V + c;
    // Snaps to exact zero once the curtain has stopped and the swing is tiny. Velocity over omega
    // has the unit of an offset, so passing quickly through the centre does not count as rest.
    if (c == 0 && std::sqrt(X * X + (velocity / omega) * (velocity / omega)) < 0.00002) {
        offset = 0;
        velocity = 0;
        X = 0;
    }
    // Keeps the weight within -1 and 1; an offset equal to the excursion gives about 0.76.
    return float(std::tanh(X / mode.excursion));
}

std::array<float, 2> CurtainSway::step(double track, double now, const CurtainDrape::Mode& hem,
                                       const CurtainDrape::Mode& pleats) {
    // The first call has no speed to measure, so it only records the sample.
    if (!previous) {
        previous = Previous{track, now};
        return {0, 0};
    }
    const double dt = now - previous->time;
    // A repeated or earlier time keeps the last weights and the old sample, which also avoids
    // dividing by zero.
    if (dt <= 0) return weights;
    // Half the track speed: moving from 0.25 to 0.35 in 0.1 seconds gives 0.5.
    const double carrier = (track - previous->track) * 0.5 / dt;
    previous = Previous{track, now};
    const float h = hemState.advance(hem, carrier, dt);
    const float p = pleatState.advance(pleats, carrier, dt);
    weights = {h, p};
    return weights;
}

// Comparing with exact zero works because advance snaps to it, which needs a step with an
// unchanged track. The caller therefore has to keep stepping after the curtain stops until this
// turns false.
bool CurtainSway::isMoving() const {
    return weights[0] != 0 || weights[1] != 0 || hemState.velocity != 0 || pleatState.velocity != 0;
}

}  // namespace snoozle
