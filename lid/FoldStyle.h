#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace snoozle {

// Preview pacing of a style, in seconds: one pass between progress 0 and 1, then the pauses at 1 and at 0.
struct PreviewTiming {
    double sweep;
    double topHold;
    double bottomHold;
    friend bool operator==(const PreviewTiming&, const PreviewTiming&) = default;
};

// One effect the system can draw: a built-in case or a style published by the catalog.
class FoldStyle {
public:
    // The 83 built-in cases in declaration order, then `published`.
    enum class Case : uint8_t {
        duo, spectral, mercury, flood, beer, frozen, windowFrost, crystalFerns, ghost, burn,
        hyperspace, matrix, curtains, curtainsV3, agent, minecraft, inferno, rime, mirrorV2, sandstorm,
        sandstormV2, sandstormV3, wine, slime, bloodV2, atlas, dustV2, crt, vacuum, origami,
        origamiV2, paper, paperCrane, eclipse, inkV2, pitstop, silkV2, aura, blinds, zipper,
        telemetry, severance, bricks, blockfall, venom, basketballV2, football, moria, starWars, ghostbusters,
        shade, frost, bloom, warp, credits, prism, dissolve, minecraftV2, mercuryCast, venomV2,
        starWarsV2, snowfall, spruce, garland, ghostbustersV2, stoneGateV2, spruceV2, slimeV2, bricksV2, blockfallV2,
        blindsV2, zipperV2, silkPro, winePro, bloodPro, auroraPro, floodPro, venomPro, basketballPro, footballV2,
        snowfallV2, sandPro, origamiPro,
        published
    };
    FoldStyle(Case builtIn);                       // implicit; a built-in case (not `published`)
    static FoldStyle published(std::string id);    // trusted, unchecked
    static std::optional<FoldStyle> fromRawValue(std::string_view);   // the strict parser
    static std::optional<FoldStyle> fromSavedName(std::string_view);  // stored names, with migration
    static const std::vector<FoldStyle>& allCases();                 // the 73 selectable, in order

    Case kind() const { return kind_; }
    std::string_view rawValue() const;             // constant-cost for built-ins (hot path)
    std::string cardID() const;                    // the saved name
    std::string displayName() const;
    std::optional<FoldStyle> comparisonBase() const;
    float index() const;
    std::optional<std::string_view> catalogFragment() const;
    bool usesBlurPyramid() const;
    bool isIncluded() const;
    PreviewTiming previewTiming() const;

    friend bool operator==(const FoldStyle&, const FoldStyle&);  // by raw value alone

private:
    FoldStyle(Case kind, std::string id) : kind_(kind), id_(std::move(id)) {}

    Case kind_;
    std::string id_;  // the catalog id of a published style; empty for built-ins
};

}  // namespace snoozle

template <>
struct std::hash<snoozle::FoldStyle> {
    size_t operator()(const snoozle::FoldStyle&) const noexcept;
};
