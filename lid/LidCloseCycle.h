#pragma once

#include <optional>

namespace snoozle {

// Tells when one physical close of the lid begins: a cycle opens at a confirmed gesture start and
// stays open until the lid is back within a degree of that angle or has risen 12 degrees from the
// lowest angle of the cycle.
class LidCloseCycle {
public:
    // True when a new close cycle begins with this sample; `confirmedFrom` is the gesture start
    // angle when this sample started a gesture, else absent.
    bool observe(std::optional<double> angle, std::optional<double> confirmedFrom);

    std::optional<double> origin() const { return origin_; }
    double lowest() const { return lowest_; }

private:
    std::optional<double> origin_;
    double lowest_ = 0;
};

}  // namespace snoozle
