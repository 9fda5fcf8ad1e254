/*
 * Turns a raw progress value into drawn motion: a style's response is looked up once at
 * construction, then integrated frame by frame from the clock's now. pose() does the main step,
 * updating demand, settled progress, crossing history, bricks and the timing vector together.
 * reach() reads the return origin and live weight that pose() leaves behind, so it belongs after
 * pose() in a frame, and it dates its stops through cross(). The lamps, curtain, garland and gel
 * keep state of their own that pose() does not touch.
 */
#include "render/EffectMotion.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "render/SlimeMotion.h"

namespace snoozle {

namespace {

// Must stay an aggregate: brace initialisation ties the lifetime of each name list to the static
// table, while a constructor taking the list would leave it dangling.
struct ResponseRow {
    std::initializer_list<std::string_view> styles;
    MaterialResponse::Kind kind;
    double value;
};

// Compares whole names, case included, so every version of a style needs its own entry.
bool among(std::string_view raw, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), raw) != names.end();
}

}  // namespace

const std::vector<MotionStroke>& MaterialResponse::pistonStrokes() {
    static const std::vector<MotionStroke> strokes{
        {0.0f, 0.205f, 0.19}, {0.235f, 0.44f, 0.19}, {0.47f, 0.675f, 0.19}, {0.705f, 0.91f, 0.19}};
    return strokes;
}

const std::vector<MotionStroke>& MaterialResponse::tetrisDrops() {
    static const std::vector<MotionStroke> drops = [] {
        std::vector<MotionStroke> out;
        for (int j = 0; j < 10; ++j) {
            // The drops run end to end from 0.24 to about 1.0; drop 3, for example, covers 0.468
            // to 0.544.
            const float start = float(j) * 0.076f + 0.24f;
            out.push_back({start, start + 0.076f, 0.22});
        }
        return out;
    }();
    return drops;
}

MaterialResponse MaterialResponse::forStyle(const FoldStyle& style) {
    using K = Kind;
    static const ResponseRow rows[] = {
        {{"Pit Stop", "Zipper", "Stone Gate", "Zipper V2"}, K::settling, 0.055},
        {{"Origami", "Origami V2", "Paper", "Origami Studio"}, K::settling, 0.065},
        {{"Venom", "Venom V2", "Venom Studio"}, K::settling, 0.09},
        {{"Mercury", "Basketball V2", "Football", "Mercury V2", "Basketball Studio", "Football V2"}, K::settling, 0.095},
        {{"Curtains"}, K::settling, 0.1},
        {{"Vacuum"}, K::settling, 0.13},
        {{"Credits"}, K::settling, 0.16},
        {{"Ink V2"}, K::flowing, 0.2},
        {{"Eclipse", "Silk V2", "Silk Studio"}, K::flowing, 0.21},
        {{"Dust V2", "Dissolve"}, K::flowing, 0.24},
        {{"Flood", "Wine", "Slime", "Slime V2", "Wine Studio", "Flood Studio"}, K::flowing, 0.26},
        {{"Beer", "Sandstorm", "Sandstorm V2", "Sandstorm V3", "Sandstorm Studio"}, K::flowing, 0.34},
        {{"Burn", "Inferno", "Northern Lights V2"}, K::flowing, 0.38},
        {{"Spectral", "Hyperspace"}, K::flowing, 0.4},
        {{"Matrix", "Aura", "Telemetry", "Severance"}, K::flowing, 0.5},
        {{"Curtains V3"}, K::hangingCloth, 0},
        {{"Frozen", "Frozen V2", "Winter", "Ghost", "Rime", "Atlas", "Frost", "Bloom", "Snowfall", "Snowfall V2"},
         K::developing, 0},
        {{"007", "Blood V2", "Blood Studio"}, K::releasedDrops, 0},
        {{"Bricks", "Bricks Studio"}, K::fallingTiles, 0},
    };

    const std::string_view raw = style.rawValue();
    // Styles with strokes are matched before the table, so a row added there for one of these
    // names would have no effect.
    if (among(raw, {"Blast Doors", "Blast Doors V2"}))
        return withStrokes({{0.6f, 0.8f, 0.22}, {0.82f, 1.0f, 0.19}});
    if (among(raw, {"Specter Trap", "Specter Trap V2"})) return withStrokes({{0.88f, 1.0f, 0.18}});
    if (raw == "CRT") return withStrokes({{0.74f, 1.0f, 0.24}});
    if (raw == "Paper Crane") return withStrokes({{0.6f, 1.0f, 0.65}});
    if (raw == "Minecraft") return withStrokes(pistonStrokes());
    if (among(raw, {"Blockfall", "Blockfall Studio"})) return withStrokes(tetrisDrops());
    for (const auto& row : rows) {
        if (among(raw, row.styles)) return {row.kind, row.value, {}};
    }
    // A style listed nowhere follows the lid directly.
    return of(K::attached);
}

const std::array<float, LiveEffectClock::historySlots>& LiveEffectClock::emptyHistory() {
    static const std::array<float, historySlots> history = [] {
        std::array<float, historySlots> h;
        // Recorded times are clamped to zero or more, so -1 can only mean that a bin has not been
        // reached.
        h.fill(-1.0f);
        return h;
    }();
    return history;
}

LiveEffectClock::LiveEffectClock(const FoldStyle& style, double time)
    : now(time), response_(MaterialResponse::forStyle(style)), start_(time), crossings_(emptyHistory()) {
    // Slot 259 accumulates seconds, so it has to start at 0 rather than at the -1 marker.
    crossings_[259] = 0;
    relaxation_ = response_.kind == MaterialResponse::Kind::settling ? response_.value : 0.11;
    materialRate_ = response_.kind == MaterialResponse::Kind::flowing
                        ? float(response_.value)
                        : float(1.0 / style.previewTiming().sweep);
    // Only this style gets phases; elsewhere the vector stays empty, and pose() takes that as the
    // sign to skip the bricks.
    if (style.rawValue() == "Bricks Studio") brickPhases_.assign(brickCount, 0.0f);
}

// Defined here because the unique_ptr needs the complete SlimeMotion type, which the header only
// declares.
LiveEffectClock::~LiveEffectClock() = default;

float LiveEffectClock::pose(float progress) {
    using K = MaterialResponse::Kind;
    // Hanging cloth returns before any state changes, so its crossings and timing keep their
    // initial values.
    if (response_.kind == K::hangingCloth) return std::clamp(progress, 0.0f, 1.0f);

    // A second call at the same time returns the cached result even if progress differs, so no
    // motion is integrated twice.
    if (lastFrame_ && *lastFrame_ == now) return shown_;
    const bool first = !lastFrame_;
    double dt = first ? 0.0 : now - *lastFrame_;
    if (dt < 0) dt = 0;

    const float prev = demand_;
    demand_ = std::clamp(progress, 0.0f, 1.0f);
    const float elapsed = float(now - start_);

    // Crossing bins.
    const int bin = int(256.0f * demand_);
    // lastBin_ never goes down, so each bin keeps its first crossing. Skipped bins are
    // interpolated: going from 0.25 to 0.5 in 0.1 s, bin 96 (0.375) has a fraction of 0.5 and is
    // dated 0.05 s before this frame.
    if (bin > lastBin_) {
        for (int i = lastBin_ + 1; i <= bin; ++i) {
            float frac = 0;
            if (demand_ > prev) frac = std::clamp((demand_ - float(i) / 256.0f) / (demand_ - prev), 0.0f, 1.0f);
            crossings_[i] = std::max(elapsed - frac * float(dt), 0.0f);
        }
        lastBin_ = bin;
    }
    // Slots 257 and 258 hold the highest demand so far and when it was reached.
    if (demand_ > crossings_[257]) {
        crossings_[257] = demand_;
        crossings_[258] = elapsed;
    }

    // Settled progress.
    const float base = first ? demand_ : settled_;
    // Exponential approach that does not depend on frame rate: k is 1 - exp(-dt / relaxation), 0
    // on the first frame and near 1 after a long gap.
    const float em = float(std::expm1(-dt / relaxation_));
    settled_ = base - (demand_ - base) * em;
    const float k = -em;

    // Drops of up to 0.00001 count as holding still, so rounding noise does not start a return.
    const bool falling = rewinding || prev - 0.00001f > demand_;
    bool live = true;
    if (falling) {
        // Captured once per return, from the values before this frame. The floor on demand keeps
        // the later division away from zero.
        if (!returnOrigin_) returnOrigin_ = ReturnOrigin{std::max(0.00001f, prev), shown_, liveWeight_};
        resumedStroke_ = false;
        live = false;
    } else {
        // Adds up the time the lid is held still after the first frame.
        if (!first && demand_ <= prev) crossings_[259] += float(dt);
        if (demand_ > prev) {
            resumedStroke_ = returnOrigin_.has_value();
            if (returnOrigin_) {
                returnOrigin_.reset();
                strokeStart_.reset();
            }
        } else {
            resumedStroke_ = false;
            // Holding still in the middle of a return stays part of that return; only rising
            // progress ends it.
            live = !returnOrigin_;
        }
    }

    if (live) {
        liveWeight_ = liveWeight_ + (1 - liveWeight_) * k;
        switch (response_.kind) {
            case K::settling:
                // The maximum keeps the drawn progress from slipping back while the settled part
                // catches up.
                shown_ = std::max(shown_, 0.72f * demand_ + 0.28f * settled_);
                break;
            case K::strokes: {
                const MotionStroke* found = nullptr;
                // At zero demand no stroke may begin, or one that starts at 0, like the first
                // piston stroke, would run with the lid at rest.
                if (demand_ > 0) {
                    for (auto it = response_.strokes.rbegin(); it != response_.strokes.rend(); ++it) {
                        if (it->start <= demand_) {
                            found = &*it;
                            break;
                        }
                    }
                }
                if (found && found->end > demand_) {
                    shown_ = advanceStroke(*found, prev, dt);
                } else {
                    // Between strokes the material follows the lid, and the next stroke is timed
                    // afresh.
                    strokeStart_.reset();
                    shown_ = std::max(shown_, demand_);
                }
                break;
            }
            default:
                shown_ = demand_;
                break;
        }
    } else {
        // Scales the captured pose down to zero along with demand: from demand 0.5 and shown 0.6,
        // a demand of 0.25 draws 0.3. The cap matters when rewinding is set while demand rises
        // past the origin.
        const float ratio = std::min(demand_ / returnOrigin_->demand, 1.0f);
        liveWeight_ = returnOrigin_->weight * ratio;
        shown_ = response_.kind == K::attached ? demand_ : ratio * returnOrigin_->shown;
    }

    if (!brickPhases_.empty()) {
        shown_ = demand_;
        // Has to run before lastFrame_ is set, because the bricks use its absence to detect the
        // first frame.
        advanceBricks(prev, float(dt));
    }

    timing_ = {materialRate_ * elapsed, settled_, elapsed, liveWeight_};
    lastFrame_ = now;
    return shown_;
}

float LiveEffectClock::advanceStroke(const MotionStroke& stroke, float previous, double dt) {
    const float s = stroke.start;
    const float e = stroke.end;
    const double seconds = stroke.seconds;
    // A stroke keeps its start time while the lid holds or advances within it, so it finishes even
    // if the lid stops. Otherwise the start is backdated: after a return to match the drawn pose,
    // on a fresh crossing by interpolation, else by position. For a stroke from 0.6, moving 0.5 to
    // 0.7 in 0.1 s puts the start 0.05 s ago.
    if (!(strokeStart_ && *strokeStart_ == s && previous <= demand_)) {
        double back;
        if (resumedStroke_) {
            back = double(std::max(shown_ - s, 0.0f) / (e - s)) * seconds;
        } else if (s >= previous && demand_ > previous) {
            back = double(std::max(demand_ - s, 0.0f) / (demand_ - previous)) * dt;
        } else {
            back = double(std::max(demand_ - s, 0.0f) / (e - s)) * seconds;
        }
        strokeTime_ = now - back;
        strokeStart_ = s;
    }
    const double u = std::clamp((now - strokeTime_) / seconds, 0.0, 1.0);
    return std::max({shown_, demand_, s + (e - s) * float(u)});
}

void LiveEffectClock::advanceBricks(float previous, float dt) {
    constexpr float width = 0.137f;
    constexpr float fall = 0.32f;
    const bool first = !lastFrame_;
    for (int i = 0; i < brickCount; ++i) {
        const float t = float(i) / 256.0f;
        float& phase = brickPhases_[i];
        if (first) {
            phase = std::clamp((demand_ - t) / width, 0.0f, 1.0f);
        } else if (demand_ <= 0) {
            phase = 0;
        } else if (!returnOrigin_) {
            const float f = phase;
            if (demand_ < t && f <= 0) continue;
            // A brick whose threshold was crossed during this frame falls only for the remaining
            // part of it: from 0.5 to 0.6 with t at 0.5625, w is 0.375.
            const float w = (previous < t && f == 0) ? (demand_ - t) / (demand_ - previous) : 1.0f;
            phase = std::min(f + w * dt / fall, 1.0f);
        } else {
            const float f = phase;
            // A landed brick stays down until the lid drops below t + width, then lifts in
            // proportion. Limiting span to ref brings the phase to zero no later than progress
            // reaches zero.
            const float ref = (f >= 1 && t + width < previous) ? t + width : previous;
            const float span = std::min(f * width, ref);
            if (span <= 0) continue;
            const float drop = std::max(ref - demand_, 0.0f);
            phase = f * std::max(1 - drop / span, 0.0f);
        }
    }
}

float LiveEffectClock::reach(float progress, const std::vector<float>& stops, double duration) {
    // During a return the travel is measured from the pose where it began, and the live weight
    // fades the extra distance. The stops must be in ascending order.
    const float c = returnOrigin_ ? returnOrigin_->shown : progress;
    auto next = std::find_if(stops.begin(), stops.end(), [c](float stop) { return stop > c; });
    if (next == stops.end() || next == stops.begin()) return progress;
    const float previousStop = *(next - 1);
    const auto r = cross(previousStop, c, duration);
    if (!r) return progress;
    // With stops 0.2 and 0.5, progress 0.3 and a quarter of duration elapsed since 0.2, the track
    // is at 0.45, so x is 0.15. It never passes the next stop.
    const float x = std::min(previousStop + float(*r / duration), *next) - c;
    return std::min(progress + std::max(x, 0.0f) * timing_[3], 1.0f);
}

std::optional<double> LiveEffectClock::cross(float value, float progress, double physicalDuration) {
    // Checked before progress, so a released value keeps counting from its first crossing even
    // after progress falls below it. The key is the exact float.
    if (auto it = releases_.find(value); it != releases_.end()) return std::max(now - it->second, 0.0);
    if (progress < value) return std::nullopt;
    double elapsed;
    // Interpolates the crossing between the last feed and now; without a feed below the value, the
    // time is estimated from the distance covered.
    if (lastFeed && value > lastFeed->progress && progress > lastFeed->progress) {
        elapsed = double((progress - value) / (progress - lastFeed->progress)) * (now - lastFeed->time);
    } else {
        elapsed = physicalDuration * double(progress - value);
    }
    releases_[value] = now - elapsed;
    return elapsed;
}

std::array<float, 2> LiveEffectClock::sway(float progress, const CurtainDrape::Mode& hem,
                                           const CurtainDrape::Mode& pleats) {
    return curtainSway_.step(double(progress), now, hem, pleats);
}

GarlandSway& LiveEffectClock::garlandSway() {
    if (!garlandSway_) garlandSway_.emplace();
    return *garlandSway_;
}

std::vector<float> LiveEffectClock::lampAngles(float progress) {
    const double t0 = lampSample_ ? lampSample_->time : now;
    const float p0 = lampSample_ ? lampSample_->progress : progress;
    // The cap stops a long pause from causing a burst of swinging; the first call gets 0 and
    // leaves the lamps at rest.
    const float dt = float(std::clamp(now - t0, 0.0, 0.12));
    lampSample_ = LampSample{now, progress};

    if (dt > 0) {
        // Splits the frame into steps of about 1/180 s at most to keep the integration stable:
        // 0.02 s gives 4 steps of 0.005 s.
        const int steps = std::max(int(std::ceil(180.0f * dt)), 1);
        const float h = dt / float(steps);
        const float v = std::clamp((progress - p0) / dt, -2.0f, 2.0f);
        for (int i = 0; i < lampCount; ++i) {
            const int row = i / 5;
            const float u = std::clamp((progress - 0.125f * float(2 - row)) / 0.71f, 0.0f, 1.0f);
            const float phi = float(i) * 2.39f;
            const float drive = 29.0f * v * std::sin(phi + 1.3f + 5.0f * u) * std::sin(3.1415925f * u);
            const float stiffness = (1.1f * std::cos(phi) + 7.6f) * (1.1f * std::cos(phi) + 7.6f);
            float theta = lampState_[i][0];
            float omega = lampState_[i][1];
            for (int n = 0; n < steps; ++n) {
                // Velocity is updated before angle, and the angle uses the new velocity; swapping
                // the two would feed energy into the swing.
                omega = omega + (drive - stiffness * std::sin(theta) - 3.35f * omega) * h;
                theta = theta + h * omega;
            }
            lampState_[i] = {theta, omega};
        }
    }

    std::vector<float> angles(lampCount);
    // Limits the returned angle smoothly to within 0.23 radians without altering the simulated
    // state.
    for (int i = 0; i < lampCount; ++i) angles[i] = 0.23f * std::tanh(lampState_[i][0] / 0.23f);
    return angles;
}

std::vector<float> LiveEffectClock::slimeSurface(float feed, const SlimeRig& rig) {
    if (!gel_) gel_ = std::make_unique<SlimeMotion>(rig);
    gel_->advance(double(feed), now);
    return gel_->surfaceY();
}

}  // namespace snoozle
