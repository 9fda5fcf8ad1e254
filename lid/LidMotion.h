#pragma once

namespace snoozle {

// A timed progress animation from `from` to `to`, evaluated at any media time.
struct LidMotion {
    float from = 0;
    float to = 0;
    double start = 0;     // media time at which the motion begins
    double duration = 0;  // seconds; 0 or less: already at `to`
    bool followsHingeOnReturn = false;  // a falling motion runs linearly instead of eased

    // Progress at media time t: linear when rising or following the hinge, smoothstep when falling.
    float value(double t) const;

    friend bool operator==(const LidMotion&, const LidMotion&) = default;
};

}  // namespace snoozle
