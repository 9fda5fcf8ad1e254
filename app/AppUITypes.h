#pragma once

#include <optional>
#include <string_view>

#include "effects/RefinementScene.h"
#include "lid/EffectMode.h"

namespace snoozle {

// The main window's page.
enum class AppTab { effects, settings };

// What kind of status line the window shows.
enum class InterfaceStatusKind {
    normal,
    permission,  // screen-recording permission missing
    error,       // the effect was stopped by an error
};

std::string_view rawValue(AppTab tab);
std::string_view rawValue(InterfaceStatusKind kind);

// The state of the open sample player.
struct SamplePlayback {
    EffectMode mode;
    double progress = 0;  // 0 ... 1
    bool isPlaying = false;
    bool isScrubbing = false;
    std::optional<RefinementSession> refinement;  // set only during a number-sorting run

    explicit SamplePlayback(EffectMode m, double p = 0, bool playing = false, bool scrubbing = false)
        : mode(std::move(m)), progress(p), isPlaying(playing), isScrubbing(scrubbing) {}

    friend bool operator==(const SamplePlayback&, const SamplePlayback&) = default;
};

}  // namespace snoozle
