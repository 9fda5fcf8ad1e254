/*
 * Interpolates strand rows from a baked table and swings such rows with one damped pendulum each.
 * Angles, angular velocities, smoothed support speeds and the last heights persist between calls
 * to advance, which rotates the rows in place, so each call needs freshly posed rows or the turns
 * add up.
 */
#include "render/GarlandSway.h"

#include <algorithm>
#include <cmath>

namespace snoozle {

std::vector<Float4> GarlandSway::sample(std::span<const Float4> table, float progress) {
    std::vector<Float4> out(rowCount, Float4{0, 0, 0, 0});
    if (table.size() < tableEntries) return out;
    const float f = std::clamp(progress, 0.0f, 1.0f) * 120.0f;
    // Capping at 119 keeps the next frame inside the table: progress 1 gives frame 119 with t = 1.
    const int frame = std::min(int(f), 119);
    const float t = f - float(frame);
    for (int i = 0; i < rowCount; ++i) {
        const int strand = i / 6;
        const int k = i % 6;
        const std::size_t index = std::size_t(frame) * entriesPerFrame + strand * 23 + 17 + k;
        const Float4& a = table[index];
        const Float4& b = table[index + entriesPerFrame];
        for (int c = 0; c < 4; ++c) out[i][c] = a[c] + (b[c] - a[c]) * t;
    }
    return out;
}

void GarlandSway::advance(std::span<Float4> rows, double time) {
    const std::size_t count = std::min<std::size_t>(rows.size(), rowCount);
    if (count < 13) return;
    const std::array<float, 3> h0{rows[0][1], rows[6][1], rows[12][1]};
    const float dt = last ? float(time - last->time) : 0.0f;

    // A gap over a quarter second puts the pendulums at rest and leaves the rows as given, instead
    // of integrating across a stall.
    if (dt > 0.25f) {
        speed = {0, 0, 0};
        for (auto& s : state) s = {0, 0};
        last = Last{time, h0};
        return;
    }

    // Steps last at most about 1/240 s: dt = 0.02 gives 5 steps of 0.004 s.
    const int steps = std::max(int(std::ceil(240.0f * dt)), 1);
    const float h = std::max(dt, 0.0f) / float(steps);

    std::array<float, 3> kick{0, 0, 0};
    if (last && dt > 0) {
        // The exponential makes the smoothing independent of the call rate; only the change in
        // smoothed speed kicks the pendulums.
        const float blend = 1.0f - std::exp(-21.0f * dt);
        for (int s = 0; s < 3; ++s) {
            const float v = std::clamp((h0[s] - last->heights[s]) / (1600.0f * dt), -2.0f, 2.0f);
            const float delta = (v - speed[s]) * blend;
            speed[s] += delta;
            kick[s] = delta;
        }
    }

    for (std::size_t i = 0; i < count; ++i) {
        const int strand = int(i) / 6;
        const float c = std::cos(float(i) * 1.73f);
        const float s = std::sin(float(i) * 1.73f);
        const float stiffness = (0.65f * c + 8.65f) * (0.65f * c + 8.65f);
        float gain = 0.49f * s + 0.93f;
        if (i >= 6 && i <= 11) gain = -gain;
        const float impulse = gain * kick[strand] / float(steps);

        float theta = state[i][0];
        float omega = state[i][1];
        for (int n = 0; n < steps; ++n) {
            // Theta uses the omega just updated, which keeps the oscillation from gaining energy
            // at these small steps.
            omega = omega + impulse - (3.2f * omega + stiffness * std::sin(theta)) * h;
            theta = theta + h * omega;
        }
        state[i] = {theta, omega};

        // The tanh bounds the drawn angle to 0.038 radians either way, while the state itself is
        // not limited.
        const float a = 0.038f * std::tanh(theta / 0.038f);
        const float ca = std::cos(a);
        const float sa = std::sin(a);
        Float4& row = rows[i];
        const float px = row[0], py = row[1];
        const float dx = row[2] - px, dy = row[3] - py;
        row[2] = px + ca * dx + sa * dy;
        row[3] = py + ca * dy - sa * dx;
    }
    last = Last{time, h0};
}

}  // namespace snoozle
