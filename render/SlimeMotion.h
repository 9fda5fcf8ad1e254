#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "render/SlimeRig.h"

namespace snoozle {

// A one-dimensional gel surface advanced by feed (0 … 1) in physical time.
class GelSolver {
public:
    virtual ~GelSolver() = default;
    virtual void advance(double feed, double time) = 0;
    virtual const std::vector<float>& surfaceY() const = 0;
};

struct TimedFeed {
    double time;
    double feed;
};

// Gel pressed out of 25 ports into a bank, wetting a glass layer with a fold near each contact.
class ExtrudedGel final : public GelSolver {
public:
    static constexpr double empty = 1.035;
    static constexpr int bracketLimit = 64;

    explicit ExtrudedGel(GelRig rig);
    void advance(double feed, double time) override;
    const std::vector<float>& surfaceY() const override { return surfaceY_; }

    const std::array<double, 25>& bank() const { return bank_; }
    const std::array<double, 25>& glass() const { return glass_; }
    const std::array<double, 25>& fold() const { return fold_; }

    // One substep at fill f (exposed for tests of the layer bounds).
    void integrate(double f, double h);
    // Adds `amount` through the ports.
    void extrude(double amount, double h);

private:
    void restore(double x);
    void writeSurface();
    double delivered(double pressure, double h) const;

    GelRig rig_;
    std::array<double, 25> bank_{};
    std::array<double, 25> glass_{};
    std::array<double, 25> fold_{};
    std::optional<TimedFeed> last_;
    std::vector<float> surfaceY_;
};

// 25 points of a liquid edge with springs, tension and viscosity, peeling off the glass.
class MeniscusMotion final : public GelSolver {
public:
    struct Point {
        double level = 0;
        double velocity = 0;
        double wetLevel = 0;
        double shear = 0;
    };
    static constexpr double empty = 1.029;

    explicit MeniscusMotion(MeniscusRig rig);
    void advance(double feed, double time) override;
    const std::vector<float>& surfaceY() const override { return surfaceY_; }
    const std::array<Point, 25>& points() const { return points_; }

    static double base(double f) { return 1.085 * (f - 0.27 * f * (1 - f)); }

private:
    void reset(double f);
    void step(double f, double h);
    void updateSurface(double f);
    bool diverged() const;

    MeniscusRig rig_;
    double meanRelief_;
    double stiffness_;  // the fastest rate of the rig's motion, per second: substeps stay shorter
    std::array<Point, 25> points_{};
    std::array<double, 25> acceleration_{};
    std::optional<TimedFeed> previous_;
    std::vector<float> surfaceY_;
};

// One gel solver made from a rig.
class SlimeMotion {
public:
    explicit SlimeMotion(const SlimeRig& rig);
    void advance(double feed, double time) { solver_->advance(feed, time); }
    const std::vector<float>& surfaceY() const { return solver_->surfaceY(); }
    const GelSolver& solver() const { return *solver_; }

private:
    std::unique_ptr<GelSolver> solver_;
};

}  // namespace snoozle
