#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace snoozle {

// Extrusion rig: gel pressed out of 25 ports into a bank behind the glass.
struct GelRig {
    struct Port {
        double inlet;
        double opening;
        double grip;
        double contact;
    };
    static constexpr int portCount = 25;
    static constexpr int galleryPoses = 97;
    static constexpr int surfaceCount = 79;

    std::vector<Port> ports;
    double capacity = 0;
    double mobility = 0;
    double yieldSlope = 0;
    double creep = 0;
    double adhesion = 0;
    double slipRate = 0;
    std::optional<std::vector<std::vector<float>>> gallery;

    bool isValid() const;
};

// Meniscus rig: 25 points of a liquid edge pulled up by springs.
struct MeniscusRig {
    struct Point {
        double mass;
        double grip;
        double contact;
        double relief;
    };
    static constexpr int pointCount = 25;
    static constexpr int surfaceCount = 25;

    double spring = 0;
    double damping = 0;
    double tension = 0;
    double viscosity = 0;
    double peelDistance = 0;
    double gravity = 0;
    std::vector<Point> points;

    bool isValid() const;
};

struct SlimeRig {
    std::variant<GelRig, MeniscusRig> value;

    // A rig JSON object: an extrusion rig when it has "ports", else a meniscus rig. None when the
    // text is not JSON of that shape (ranges are not checked here).
    static std::optional<SlimeRig> decode(std::string_view json);
    bool isValid() const;
};

// A checked rig with 97 surface poses for progress 0 … 1, drawn when no clock runs the solver.
struct SlimePlayback {
    static constexpr int poseCount = 97;
    static constexpr std::size_t maxFileBytes = 4u << 20;

    static std::optional<SlimePlayback> fromJSON(std::string_view json);
    static std::optional<SlimePlayback> load(const std::filesystem::path& file);

    // The poses sampled at a progress.
    std::vector<float> sample(float progress) const { return sample(poses, progress); }
    static std::vector<float> sample(std::span<const std::vector<float>> poses, float progress);

    SlimeRig rig;
    std::vector<std::vector<float>> poses;
};

}  // namespace snoozle
