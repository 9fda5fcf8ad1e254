#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "lid/FoldStyle.h"
#include "render/CurtainDrape.h"
#include "render/GarlandSway.h"

namespace snoozle {

class SlimeMotion;
struct SlimeRig;

// Between progress `start` and `end` the material moves on its own over `seconds`.
struct MotionStroke {
    float start;
    float end;
    double seconds;
    friend bool operator==(const MotionStroke&, const MotionStroke&) = default;
};

// How a style's material answers the lid.
struct MaterialResponse {
    enum class Kind : uint8_t {
        settling,      // value: time constant in seconds
        flowing,       // value: rate per second
        strokes,       // strokes
        attached,
        hangingCloth,
        developing,
        releasedDrops,
        fallingTiles,
    };

    Kind kind = Kind::attached;
    double value = 0;
    std::vector<MotionStroke> strokes;

    static MaterialResponse settling(double seconds) { return {Kind::settling, seconds, {}}; }
    static MaterialResponse flowing(double rate) { return {Kind::flowing, rate, {}}; }
    static MaterialResponse withStrokes(std::vector<MotionStroke> s) { return {Kind::strokes, 0, std::move(s)}; }
    static MaterialResponse of(Kind kind) { return {kind, 0, {}}; }

    // The response of a style, by raw value.
    static MaterialResponse forStyle(const FoldStyle& style);
    // The four piston strokes and the ten block drops.
    static const std::vector<MotionStroke>& pistonStrokes();
    static const std::vector<MotionStroke>& tetrisDrops();

    friend bool operator==(const MaterialResponse&, const MaterialResponse&) = default;
};

// Per-renderer motion clock: turns the lid progress into the material motion the shaders draw,
// and keeps the crossing history, timing vector, brick phases, sway, pendulums and gel solver.
// Main thread only.
class LiveEffectClock final {
public:
    static constexpr int historySlots = 260;
    static constexpr int brickCount = 257;
    static constexpr int lampCount = 15;

    struct ReturnOrigin {
        float demand;
        float shown;
        float weight;
    };
    struct Feed {
        float progress;
        double time;
    };

    LiveEffectClock(const FoldStyle& style, double time);
    ~LiveEffectClock();
    LiveEffectClock(const LiveEffectClock&) = delete;
    LiveEffectClock& operator=(const LiveEffectClock&) = delete;

    // Advances once per distinct `now`; returns the progress the shaders draw.
    float pose(float progress);
    // Progress of a mesh track that travels on between stops in physical time.
    float reach(float progress, const std::vector<float>& stops, double duration);
    // Seconds since the progress first crossed `value`, or none while it has not.
    std::optional<double> cross(float value, float progress, double physicalDuration);
    // Hem and pleat sway weights of a curtain rig.
    std::array<float, 2> sway(float progress, const CurtainDrape::Mode& hem, const CurtainDrape::Mode& pleats);
    std::array<float, 2> sway(float progress, const CurtainDrape& rig) { return sway(progress, rig.hem, rig.pleats); }
    // The garland pendulums, created on first use; callers advance them in place.
    GarlandSway& garlandSway();
    // 15 lamp swing angles in radians.
    std::vector<float> lampAngles(float progress);
    // Gel surface: the solver is made from the first rig given and advanced to (feed, now).
    std::vector<float> slimeSurface(float feed, const SlimeRig& rig);

    // 260 × −1, bound when no clock exists.
    static const std::array<float, historySlots>& emptyHistory();

    // Written by the renderer before each frame.
    double now;
    bool rewinding = false;
    // Written by the mesh renderers after drawing.
    std::optional<Feed> lastFeed;

    const std::array<float, historySlots>& crossings() const { return crossings_; }
    const std::array<float, 4>& timing() const { return timing_; }
    const std::vector<float>& brickPhases() const { return brickPhases_; }
    double start() const { return start_; }
    // Released mesh tracks: the progress of each release and when it happened.
    const std::map<float, double>& releases() const { return releases_; }
    const CurtainSway& curtainSway() const { return curtainSway_; }
    const MaterialResponse& response() const { return response_; }
    double relaxation() const { return relaxation_; }
    float materialRate() const { return materialRate_; }
    float demand() const { return demand_; }
    float shown() const { return shown_; }
    float settled() const { return settled_; }
    float liveWeight() const { return liveWeight_; }
    const std::optional<ReturnOrigin>& returnOrigin() const { return returnOrigin_; }
    const std::array<std::array<float, 2>, lampCount>& lampState() const { return lampState_; }
    const SlimeMotion* gel() const { return gel_.get(); }

private:
    float advanceStroke(const MotionStroke& stroke, float previous, double dt);
    void advanceBricks(float previous, float dt);

    CurtainSway curtainSway_;
    std::optional<GarlandSway> garlandSway_;
    std::unique_ptr<SlimeMotion> gel_;
    std::array<std::array<float, 2>, lampCount> lampState_{};
    struct LampSample {
        double time;
        float progress;
    };
    std::optional<LampSample> lampSample_;
    MaterialResponse response_;
    double relaxation_;
    float materialRate_;
    double start_;
    std::map<float, double> releases_;
    std::optional<double> lastFrame_;
    float demand_ = 0;
    float shown_ = 0;
    float settled_ = 0;
    std::optional<ReturnOrigin> returnOrigin_;
    float liveWeight_ = 1.0f;
    bool resumedStroke_ = false;
    int lastBin_ = -1;
    std::array<float, historySlots> crossings_;
    std::array<float, 4> timing_{0, 0, 0, 0};
    std::vector<float> brickPhases_;
    std::optional<float> strokeStart_;
    double strokeTime_ = 0;
};

}  // namespace snoozle
