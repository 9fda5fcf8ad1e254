/*
 * Turns rig JSON, from text or a file, into a checked rig with a list of surface poses. Data
 * passes through decoding, which tests shape and types, then range validation, then either a copy
 * of the stored gallery or a run of the solver over the whole feed range. A failure at one of
 * these stages yields an empty optional, with no reason given. Sampling blends neighbouring poses,
 * and the extrusion solver also uses it to restart from a gallery.
 */
#include "render/SlimeRig.h"

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "render/SlimeMotion.h"

namespace snoozle {

namespace {

using nlohmann::json;

// A missing key and a value of the wrong type give the same empty result, so callers need one test
// for both. Integers are accepted and converted.
std::optional<double> number(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }  // NaN fails

std::optional<GelRig> decodeGel(const json& object) {
    GelRig rig;
    // Indexing a const object needs the key to exist; decode has tested for it before calling.
    const auto& ports = object["ports"];
    if (!ports.is_array()) return std::nullopt;
    for (const auto& entry : ports) {
        if (!entry.is_object()) return std::nullopt;
        auto inlet = number(entry, "inlet"), opening = number(entry, "opening"), grip = number(entry, "grip"),
             contact = number(entry, "contact");
        if (!inlet || !opening || !grip || !contact) return std::nullopt;
        rig.ports.push_back({*inlet, *opening, *grip, *contact});
    }
    auto capacity = number(object, "capacity"), mobility = number(object, "mobility"),
         yieldSlope = number(object, "yieldSlope"), creep = number(object, "creep"),
         adhesion = number(object, "adhesion"), slipRate = number(object, "slipRate");
    if (!capacity || !mobility || !yieldSlope || !creep || !adhesion || !slipRate) return std::nullopt;
    rig.capacity = *capacity;
    rig.mobility = *mobility;
    rig.yieldSlope = *yieldSlope;
    rig.creep = *creep;
    rig.adhesion = *adhesion;
    rig.slipRate = *slipRate;
    auto gallery = object.find("gallery");
    // A missing or null gallery means none, but one of the wrong shape rejects the whole rig.
    if (gallery != object.end() && !gallery->is_null()) {
        if (!gallery->is_array()) return std::nullopt;
        std::vector<std::vector<float>> poses;
        for (const auto& pose : *gallery) {
            if (!pose.is_array()) return std::nullopt;
            std::vector<float> values;
            values.reserve(pose.size());
            for (const auto& v : pose) {
                if (!v.is_number()) return std::nullopt;
                values.push_back(float(v.get<double>()));
            }
            poses.push_back(std::move(values));
        }
        rig.gallery = std::move(poses);
    }
    return rig;
}

std::optional<MeniscusRig> decodeMeniscus(const json& object) {
    MeniscusRig rig;
    auto spring = number(object, "spring"), damping = number(object, "damping"), tension = number(object, "tension"),
         viscosity = number(object, "viscosity"), peel = number(object, "peelDistance"),
         gravity = number(object, "gravity");
    if (!spring || !damping || !tension || !viscosity || !peel || !gravity) return std::nullopt;
    rig.spring = *spring;
    rig.damping = *damping;
    rig.tension = *tension;
    rig.viscosity = *viscosity;
    rig.peelDistance = *peel;
    rig.gravity = *gravity;
    // Nothing has checked for this key beforehand, so it is looked up with find rather than
    // indexed.
    auto points = object.find("points");
    if (points == object.end() || !points->is_array()) return std::nullopt;
    for (const auto& entry : *points) {
        if (!entry.is_object()) return std::nullopt;
        auto mass = number(entry, "mass"), grip = number(entry, "grip"), contact = number(entry, "contact"),
             relief = number(entry, "relief");
        if (!mass || !grip || !contact || !relief) return std::nullopt;
        rig.points.push_back({*mass, *grip, *contact, *relief});
    }
    return rig;
}

}  // namespace

bool GelRig::isValid() const {
    // The exact count matters because the solver would otherwise pad or cut the list to 25 ports.
    if (ports.size() != std::size_t(portCount)) return false;
    for (const auto& p : ports) {
        if (!within(p.inlet, 0.05, 50) || !within(p.opening, 0, 1.6) || !within(p.grip, 0, 1) ||
            !within(p.contact, 0, 1.2))
            return false;
    }
    if (!within(capacity, 1.04, 1.3) || !within(mobility, 0.1, 65) || !within(yieldSlope, 0.001, 0.2) ||
        !within(creep, 0, 12) || !within(adhesion, 0.01, 0.45) || !within(slipRate, 1, 50))
        return false;
    if (gallery) {
        if (gallery->size() != std::size_t(galleryPoses)) return false;
        for (const auto& pose : *gallery) {
            if (pose.size() != std::size_t(surfaceCount)) return false;
            for (float v : pose) {
                // Written as a negation so that NaN is rejected too.
                if (!(v >= -0.4f && v <= 1.04f)) return false;
            }
        }
    }
    return true;
}

bool MeniscusRig::isValid() const {
    // The lower bounds above zero matter: the meniscus step divides by damping, peel distance and,
    // per point, mass.
    if (!within(spring, 0.1, 1000) || !within(damping, 0.1, 1000) || !within(tension, 0.1, 1000) ||
        !within(viscosity, 0.1, 1000) || !within(peelDistance, 0.001, 0.3) || !within(gravity, 0.01, 10))
        return false;
    if (points.size() != std::size_t(pointCount)) return false;
    for (const auto& p : points) {
        if (!within(p.mass, 0.3, 4) || !within(p.grip, 0, 1) || !within(p.contact, 0, 1) ||
            !within(p.relief, -0.3, 0.3))
            return false;
    }
    return true;
}

std::optional<SlimeRig> SlimeRig::decode(std::string_view text) {
    // With exceptions turned off, a syntax error comes back as a discarded value.
    const auto object = json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    // The presence of the key alone decides the type. If its content is malformed, decoding fails
    // rather than trying the other rig.
    if (object.contains("ports")) {
        auto rig = decodeGel(object);
        if (!rig) return std::nullopt;
        return SlimeRig{std::move(*rig)};
    }
    auto rig = decodeMeniscus(object);
    if (!rig) return std::nullopt;
    return SlimeRig{std::move(*rig)};
}

bool SlimeRig::isValid() const {
    return std::visit([](const auto& rig) { return rig.isValid(); }, value);
}

std::optional<SlimePlayback> SlimePlayback::fromJSON(std::string_view text) {
    auto rig = SlimeRig::decode(text);
    if (!rig || !rig->isValid()) return std::nullopt;
    SlimePlayback playback{*rig, {}};
    const auto* gel = std::get_if<GelRig>(&rig->value);
    // Validation has already ensured 97 poses of 79 values, so the gallery can be used as it is.
    if (gel && gel->gallery) {
        playback.poses = *gel->gallery;
        return playback;
    }
    SlimeMotion solver(*rig);
    playback.poses.reserve(poseCount);
    for (int i = 0; i < poseCount; ++i) {
        const double feed = double(i) / 96.0;
        // One solver runs through the poses in order, because each pose continues from the one
        // before. Steps are 0.0375 s apart, below the half second that would cause a rebuild; pose
        // 48 is feed 0.5 at 1.8 s.
        solver.advance(feed, 3.6 * feed);
        playback.poses.push_back(solver.surfaceY());
    }
    return playback;
}

std::optional<SlimePlayback> SlimePlayback::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A failed position query gives -1, which is rejected before the unsigned comparison. The
    // limit is 4 MiB and is tested before memory is allocated.
    if (size < 0 || std::uintmax_t(size) > maxFileBytes) return std::nullopt;
    in.seekg(0);
    std::string text(static_cast<std::size_t>(size), '\0');
    // A read that ends early counts as failure, so partial text is not parsed.
    if (size > 0 && !in.read(text.data(), size)) return std::nullopt;
    return fromJSON(text);
}

std::vector<float> SlimePlayback::sample(std::span<const std::vector<float>> poses, float progress) {
    if (poses.empty()) return {};
    // Maps progress onto pose indices: with 97 poses, 0.505 gives about 48.48, which is pose 48
    // blended 48 % towards pose 49.
    const float f = float(poses.size() - 1) * std::clamp(progress, 0.0f, 1.0f);
    const std::size_t i = std::min(std::size_t(f), poses.size() - 1);
    const float t = f - float(i);
    if (t > 0 && i + 1 < poses.size()) {
        const auto& a = poses[i];
        const auto& b = poses[i + 1];
        // Poses of unequal length are blended over the shorter one, so neither is read past its
        // end.
        const std::size_t n = std::min(a.size(), b.size());
        std::vector<float> out(n);
        for (std::size_t k = 0; k < n; ++k) out[k] = a[k] + (b[k] - a[k]) * t;
        return out;
    }
    return poses[i];
}

}  // namespace snoozle
