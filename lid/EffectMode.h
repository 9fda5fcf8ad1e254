#pragma once

#include "lid/EffectCategory.h"
#include "lid/FoldStyle.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace snoozle {

// What the user selects: a style, or off.
class EffectMode {
public:
    std::optional<FoldStyle> foldStyle;  // absent: the effect is off

    explicit EffectMode(std::optional<FoldStyle> style) : foldStyle(std::move(style)) {}
    static EffectMode off() { return EffectMode(std::nullopt); }

    // "Off", or the strict style parser's result.
    static std::optional<EffectMode> fromRawValue(std::string_view raw);

    std::string rawValue() const;  // "Off" or the style's raw value
    QString tagline() const;       // translated
    QString detail() const;        // translated
    EffectCategory category() const;

    static const std::vector<EffectMode>& allCases();      // "Off", then one mode per selectable style
    static const std::vector<EffectMode>& galleryOrder();  // the 73 style modes, featured first

    friend bool operator==(const EffectMode& a, const EffectMode& b) { return a.rawValue() == b.rawValue(); }
};

}  // namespace snoozle

template <>
struct std::hash<snoozle::EffectMode> {
    size_t operator()(const snoozle::EffectMode&) const noexcept;
};
