/*
 * Advances two gel models from a feed value and a clock, and turns their state into a flat list of
 * float heights. Each advance call either carries the state forward in short substeps from the
 * previous time and feed, or rebuilds it from the feed alone when there is no usable history. The
 * height list is refreshed from the layers or points afterwards, so readers see a finished pose
 * rather than a half-stepped one. A thin wrapper picks the model that fits the rig and forwards
 * calls to it.
 */
#include "render/SlimeMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace snoozle {

namespace {

double sign(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

double sum(const std::array<double, 25>& values) { return std::accumulate(values.begin(), values.end(), 0.0); }

}  // namespace

// MARK: Extrusion

ExtrudedGel::ExtrudedGel(GelRig rig) : rig_(std::move(rig)), surfaceY_(GelRig::surfaceCount, float(empty)) {
    // The loops index 25 ports without checking, so a short list is padded and a long one cut
    // here.
    rig_.ports.resize(GelRig::portCount, GelRig::Port{0.05, 0, 0, 0});
}

void ExtrudedGel::advance(double feed, double time) {
    feed = std::clamp(feed, 0.0, 1.0);
    // A first call, time running backwards, a gap of half a second or more, or a zero feed breaks
    // continuity, so the state is rebuilt instead of integrated.
    if (!last_ || time < last_->time || time - last_->time >= 0.5 || feed == 0) {
        restore(feed);
    } else {
        const double dt = time - last_->time;
        if (dt > 0) {
            // Substeps last at most about 1/240 s. The small subtraction keeps rounding from
            // adding one: dt = 1/60 gives 4, not 5.
            const int n = int(std::ceil(240 * dt - 0.0000001));
            const int steps = std::max(n, 1);
            const double h = dt / steps;
            const double from = last_->feed;
            // The feed is ramped over the interval and lands on the new value: 0.2 to 0.4 in four
            // steps passes 0.25, 0.30, 0.35 and 0.40.
            for (int i = 1; i <= steps; ++i) integrate(from + i * (feed - from) / steps, h);
            writeSurface();
        } else if (feed != last_->feed) {
            // With no time elapsed there is nothing to integrate, so a changed feed needs a
            // rebuild. The same time and feed leave the state alone.
            restore(feed);
        }
    }
    last_ = TimedFeed{time, feed};
}

void ExtrudedGel::restore(double x) {
    const double capacity = rig_.capacity;
    if (x > 0 && rig_.gallery) {
        surfaceY_ = SlimePlayback::sample(*rig_.gallery, float(x));
        // Padding with the empty height makes the missing cells decode to zero thickness below.
        if (surfaceY_.size() < std::size_t(GelRig::surfaceCount)) surfaceY_.resize(GelRig::surfaceCount, float(empty));
        for (int i = 0; i < 25; ++i) {
            bank_[i] = std::clamp(empty - double(surfaceY_[i]), 0.0, capacity);
            glass_[i] = std::clamp(empty - double(surfaceY_[i + 27]), 0.0, capacity);
            // The fold is bounded by the glass layer, so glass_ must be filled first.
            fold_[i] = std::clamp(empty - double(surfaceY_[i + 54]), 0.0, glass_[i]);
        }
        return;
    }
    bank_.fill(0);
    glass_.fill(0);
    fold_.fill(0);
    if (x > 0) {
        // Without a gallery the state is replayed from empty at 3.6 s per full feed: x = 0.5
        // integrates 1.8 s in 432 substeps.
        const double total = 3.6 * x;
        const int n = int(std::ceil(240 * total));
        const int steps = std::max(n, 1);
        const double h = total / steps;
        for (int i = 1; i <= steps; ++i) integrate(i * x / steps, h);
    }
    writeSurface();
}

void ExtrudedGel::integrate(double f, double h) {
    const double capacity = rig_.capacity;
    // Wanted mean fill as a fraction of capacity. It starts slowly and reaches 1 at full feed: f =
    // 0.5 gives 0.2675 / 0.57, about 0.47.
    const double target = f * f * 1.07 / (f + 0.07);
    const double need = 25 * target * capacity - sum(bank_);
    if (need > 0.000000001) {
        extrude(need, h);
    } else if (need < -0.000000001) {
        // A falling feed shrinks all cells by one ratio, which keeps the bank's shape. For f from
        // 0 to 1 the sum is positive in this branch, so the division is defined.
        const double scale = std::max(1 + need / sum(bank_), 0.0);
        for (double& b : bank_) b *= scale;
    }

    double carried = 0;
    for (int i = 0; i < 25; ++i) {
        const auto& port = rig_.ports[i];
        // The slope is read before either cell changes in this pass, and the last cell has no
        // outflow. What leaves one cell enters the next through carried, so spreading conserves
        // the total.
        const double s = i < 24 ? bank_[i] - bank_[i + 1] : 0.0;
        const double flux =
            h * (rig_.mobility * sign(s) * std::max(std::abs(s) - rig_.yieldSlope, 0.0) + rig_.creep * s);
        bank_[i] += carried - flux;
        carried = flux;

        const double g0 = glass_[i];
        const double d = bank_[i] - glass_[i];
        const double z = (glass_[i] - port.contact) / 0.17;
        // Wetting equals the grip at the contact height and falls to a fifth of it far away. More
        // wetting raises the threshold and slows the glass layer's chase of the bank.
        const double wetting = port.grip * (0.2 + 0.8 * std::exp(-z * z / 2));
        const double threshold = rig_.adhesion * wetting + 0.018;
        const double k = d >= 0 ? 2.6 : 1.4;
        glass_[i] += h * (((1 - wetting) * 14 + rig_.slipRate) * sign(d) * std::max(std::abs(d) - threshold, 0.0) +
                          k * d / (7 * wetting + 1));
        // Limits the glass layer to 1.15 times the bank when dry and 3.05 times at full wetting,
        // so an empty bank also empties the glass.
        glass_[i] = std::min(glass_[i], (1.9 * wetting + 1.15) * bank_[i]);

        if (port.contact >= glass_[i]) {
            fold_[i] = glass_[i];
        } else {
            // Grip holds the fold near the contact: grip 0.5 gives lift 3, so the fold takes a
            // quarter of the glass movement, then relaxes towards (glass + 3 * contact) / 4.
            const double lift = 12 * port.grip * port.grip;
            fold_[i] += (glass_[i] - g0) / (lift + 1);
            fold_[i] = std::clamp(fold_[i] + h * (glass_[i] - fold_[i] - lift * (fold_[i] - port.contact)) /
                                                 (port.grip + 0.23),
                                  0.0, glass_[i]);
        }
    }
}

// Trial run that leaves the bank unchanged. A port passes nothing until the pressure exceeds its
// opening plus its bank, and no more than its remaining room. With non-negative inlets the result
// cannot fall as pressure rises, which the search in extrude relies on.
double ExtrudedGel::delivered(double pressure, double h) const {
    double total = 0;
    for (int k = 0; k < 25; ++k) {
        const auto& port = rig_.ports[k];
        total += std::min(std::max(pressure - (port.opening + bank_[k]), 0.0) * port.inlet * h,
                          rig_.capacity - bank_[k]);
    }
    return total;
}

void ExtrudedGel::extrude(double amount, double h) {
    const double capacity = rig_.capacity;
    const double room = 25 * capacity - sum(bank_);
    // An amount that fills all the room is settled here, because no pressure could deliver more
    // than the room.
    if (amount >= room - 0.00000001) {
        bank_.fill(capacity);
        return;
    }
    double hi = 2 + capacity;
    int doublings = 0;
    bool bracketed = true;
    while (amount > delivered(hi, h)) {
        // Rounding (or a vanishing step) can keep the delivery just below the amount at any
        // pressure: stop doubling and deliver what the highest pressure tried gives.
        if (++doublings > bracketLimit) {
            bracketed = false;
            break;
        }
        hi *= 2;
    }
    if (bracketed) {
        double lo = 0;
        // Halving 24 times narrows the bracket about 16.8 million times. hi stays on the side that
        // delivers at least the amount.
        for (int i = 0; i < 24; ++i) {
            const double mid = (lo + hi) / 2;
            if (amount > delivered(mid, h)) lo = mid;
            else hi = mid;
        }
    }
    const double total = delivered(hi, h);
    if (!(total > 0)) return;
    // After a successful bracket the scale is at most 1, so the total matches the amount without
    // exceeding a port's room.
    const double scale = bracketed ? amount / total : 1.0;
    for (int k = 0; k < 25; ++k) {
        const auto& port = rig_.ports[k];
        // This must stay the same formula as in delivered, or the added total no longer matches
        // the scale.
        bank_[k] += std::min(std::max(hi - (port.opening + bank_[k]), 0.0) * port.inlet * h, capacity - bank_[k]) *
                    scale;
    }
}

void ExtrudedGel::writeSurface() {
    surfaceY_.assign(GelRig::surfaceCount, float(empty));
    for (int i = 0; i < 25; ++i) {
        // Heights count down from empty, so a thicker layer has a smaller value. Bank, glass and
        // fold start at 0, 27 and 54.
        surfaceY_[i] = float(empty - bank_[i]);
        surfaceY_[27 + i] = float(empty - glass_[i]);
        surfaceY_[54 + i] = float(empty - fold_[i]);
    }
    // The two spare slots between layers repeat the end of one and the start of the next.
    surfaceY_[25] = surfaceY_[24];
    surfaceY_[26] = surfaceY_[27];
    surfaceY_[52] = surfaceY_[51];
    surfaceY_[53] = surfaceY_[54];
}

// MARK: Meniscus

MeniscusMotion::MeniscusMotion(MeniscusRig rig)
    : rig_(std::move(rig)), meanRelief_(0), surfaceY_(MeniscusRig::surfaceCount, float(empty)) {
    // The mean is taken before padding, so filler points with zero relief do not dilute it.
    if (!rig_.points.empty()) {
        for (const auto& p : rig_.points) meanRelief_ += p.relief;
        meanRelief_ /= double(rig_.points.size());
    }
    rig_.points.resize(MeniscusRig::pointCount, MeniscusRig::Point{1, 0, 0, 0});

    // Explicit substeps are stable while each is short against the fastest motion: the damping of a
    // point and its neighbours (the grip acts as more of it), the springs' oscillation and the shear's
    // relaxation.
    double lightest = rig_.points.front().mass, grip = 0;
    for (const auto& p : rig_.points) {
        lightest = std::min(lightest, p.mass);
        grip = std::max(grip, p.grip);
    }
    lightest = std::max(lightest, 1e-3);
    // The factor 4 bounds the neighbour terms in the worst case, where adjacent points move in
    // opposite directions.
    const double damping = (rig_.damping + 4 * rig_.viscosity) / lightest +
                           2.8 * grip * grip * (rig_.viscosity + rig_.damping / lightest);
    const double oscillation =
        std::sqrt(std::max(rig_.spring * (1 + 2.8 * grip * grip) + 4 * rig_.tension, 0.0) / lightest);
    const double shear = rig_.spring / std::max(rig_.viscosity * lightest + rig_.damping, 1e-6);
    stiffness_ = std::max({damping, 2 * oscillation, shear, 0.0});
}

void MeniscusMotion::advance(double feed, double time) {
    if (!previous_ || time < previous_->time || time - previous_->time >= 0.5 || feed <= 0) {
        reset(feed);
    } else {
        const double dt = time - previous_->time;
        if (dt > 0) {
            const int n = int(std::ceil(240 * dt - 0.000001));
            // A stiffness of 900 over 1/60 s asks for 15 substeps where the fixed rate asks for 4.
            // The cap keeps the conversion to int in range.
            const int stable = int(std::min(std::ceil(stiffness_ * dt - 0.000001), 1e6));
            const int steps = std::max({n, stable, 1});
            const double h = dt / steps;
            const double from = previous_->feed;
            for (int i = 1; i <= steps; ++i) step(from + i * (feed - from) / steps, h);
            updateSurface(feed);
            // Explicit substeps can run away for stiff rigs; start again from the feed rather than
            // hand a non-finite surface to the shaders.
            if (diverged()) reset(feed);
        }
    }
    previous_ = TimedFeed{time, feed};
}

bool MeniscusMotion::diverged() const {
    constexpr double bound = 1e6;
    for (const auto& p : points_) {
        for (double v : {p.level, p.velocity, p.wetLevel, p.shear}) {
            // The negated comparison also catches NaN, which a plain greater-than test would let
            // through.
            if (!(std::abs(v) <= bound)) return true;
        }
    }
    for (float v : surfaceY_) {
        if (!std::isfinite(v)) return true;
    }
    return false;
}

void MeniscusMotion::reset(double f) {
    // Relief is weighted by a half sine, so it vanishes at feed 0 and 1 and peaks halfway.
    const double s = std::sin(std::numbers::pi * f);
    const double b = base(f);
    for (int i = 0; i < 25; ++i) {
        auto& p = points_[i];
        p.level = rig_.points[i].relief * s + b;
        p.velocity = 0;
        p.wetLevel = p.level;
        p.shear = 0;
    }
    updateSurface(f);
}

// Works in two passes: accelerations are computed from the old levels and velocities of all
// points, then the points move. Merging the loops would let a point see its left neighbour already
// moved.
void MeniscusMotion::step(double f, double h) {
    const double s = std::sin(std::numbers::pi * f);
    const double b = base(f);
    const double peelWidth = 1.8 * rig_.peelDistance;
    for (int i = 0; i < 25; ++i) {
        const auto& rp = rig_.points[i];
        auto& p = points_[i];
        // End points act as their own missing neighbour, so nothing pulls on them from outside.
        const int l = std::max(i - 1, 0);
        const int r = std::min(i + 1, 24);
        const double z = (p.level - rp.contact) / peelWidth;
        // The bond fades to zero at 1.8 peel distances from the contact. Halfway there z is 0.5,
        // hold 0.75, and 0.5625 of the grip remains.
        const double hold = std::max(1 - z * z, 0.0);
        const double bond = rp.grip * hold * hold;
        p.shear += (p.velocity * bond - rig_.spring / (rig_.viscosity * rp.mass + rig_.damping) * p.shear) * h;
        acceleration_[i] =
            (rig_.spring * (rp.relief * s + b - p.level) +
             rig_.tension * (points_[l].level + points_[r].level - 2 * p.level) +
             rig_.viscosity * (points_[l].velocity + points_[r].velocity - 2 * p.velocity) -
             bond * 2.8 * rig_.spring * rig_.peelDistance * std::tanh(p.shear / rig_.peelDistance) -
             rig_.damping * p.velocity) /
            rp.mass;
    }
    for (int i = 0; i < 25; ++i) {
        const auto& rp = rig_.points[i];
        auto& p = points_[i];
        // Velocity is updated first and the level then uses the new value; the order is part of
        // the integration scheme.
        p.velocity += acceleration_[i] * h;
        p.level += p.velocity * h;
        const double gap = std::max(p.wetLevel - p.level, 0.0);
        const double drain = ((rig_.tension * gap + rp.mass * rig_.gravity) /
                                  (rig_.damping * (1 + rig_.viscosity * rp.grip)) +
                              rig_.viscosity * std::max(gap - rp.grip * rig_.peelDistance, 0.0)) *
                             h;
        // The wet film drains down to the level but not below it, and a rising level lifts it at
        // once.
        p.wetLevel = std::max(p.level, p.wetLevel - drain);
    }
}

void MeniscusMotion::updateSurface(double f) {
    double meanLevel = 0;
    double meanRaw = 0;
    for (int i = 0; i < 25; ++i) {
        const auto& p = points_[i];
        meanLevel += p.level;
        // Grip blends from the bare level at 0 to the wet film at 1. The raw values wait in
        // surfaceY_ until the second loop has their mean.
        const double raw = p.level + (p.wetLevel - p.level) * rig_.points[i].grip;
        surfaceY_[i] = float(raw);
        meanRaw += raw;
    }
    meanLevel /= 25;
    meanRaw /= 25;
    const double b = base(f);
    const double offset = (meanLevel - b + std::sin(-std::numbers::pi * f) * meanRelief_) * 0.28;
    const double e = std::clamp(std::min(1 - f, f) / 0.09, 0.0, 1.0);
    // Smooth fade within 0.09 of either end: f = 0.045 gives 0.5. At feed 0 and 1 it is zero, so
    // the surface is flat there.
    const double fade = e * e * (3 - 2 * e);
    for (int i = 0; i < 25; ++i) {
        surfaceY_[i] = float(empty - b - (double(surfaceY_[i]) - meanRaw + offset) * fade);
    }
}

// MARK: Wrapper

SlimeMotion::SlimeMotion(const SlimeRig& rig) {
    // The solver receives its own copy of the rig, so the argument need not outlive this call.
    if (const auto* gel = std::get_if<GelRig>(&rig.value)) {
        solver_ = std::make_unique<ExtrudedGel>(*gel);
    } else {
        solver_ = std::make_unique<MeniscusMotion>(std::get<MeniscusRig>(rig.value));
    }
}

}  // namespace snoozle
