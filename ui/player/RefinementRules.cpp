/*
 * Converts a sorting run to and from the map that QML carries, and holds the rules the field
 * applies to it: the instruction text, hit tests on bins, the mapping from item to layout
 * coordinates and the thinning of lasso points. fromVariant() reads the keys that toVariant()
 * writes, so both must change together. The rules read the state and never alter it.
 */
#include "ui/player/RefinementRules.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace snoozle::ui {

namespace {

// Indexed by the numeric value of Step when writing and turned back into a Step by position when
// reading, so the order must match the enumerators.
constexpr std::array<const char*, 4> stepNames{"finding", "choosing", "filing", "complete"};

}  // namespace

QVariantMap SortingState::toVariant() const {
    QVariantList binList;
    // Each bin is written as minimum x, minimum y, maximum x, maximum y, the order binAt()
    // compares in.
    for (const auto& b : bins) binList.append(QVariant(QVariantList{b[0], b[1], b[2], b[3]}));
    QVariantList sortList;
    for (const int bin : sortBins) sortList.append(bin);
    return {{QStringLiteral("aspect"), aspect},
            {QStringLiteral("bins"), binList},
            {QStringLiteral("sortBins"), sortList},
            {QStringLiteral("step"), QString::fromLatin1(stepNames[std::size_t(step)])},
            {QStringLiteral("index"), index},
            {QStringLiteral("missed"), missed}};
}

std::optional<SortingState> SortingState::fromVariant(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    const QVariantMap map = value.toMap();
    // A value that is not a map converts to an empty one and so counts as no state.
    if (map.isEmpty()) return std::nullopt;
    SortingState state;
    state.aspect = map.value(QStringLiteral("aspect"), 1.0).toFloat();
    for (const QVariant& entry : map.value(QStringLiteral("bins")).toList()) {
        const QVariantList b = entry.toList();
        // One malformed bin rejects the whole state, since dropping it would shift the indices of
        // the bins after it.
        if (b.size() != 4) return std::nullopt;
        state.bins.push_back({b[0].toFloat(), b[1].toFloat(), b[2].toFloat(), b[3].toFloat()});
    }
    for (const QVariant& bin : map.value(QStringLiteral("sortBins")).toList()) state.sortBins.push_back(bin.toInt());
    const QString step = map.value(QStringLiteral("step")).toString();
    const auto found = std::find_if(stepNames.begin(), stepNames.end(), [&](const char* n) { return step == QLatin1String(n); });
    // A missing or unknown step also rejects the state, whereas a missing index reads as 0 and a
    // missing missed flag as false.
    if (found == stepNames.end()) return std::nullopt;
    state.step = Step(found - stepNames.begin());
    state.index = map.value(QStringLiteral("index")).toInt();
    state.missed = map.value(QStringLiteral("missed")).toBool();
    return state;
}

namespace RefinementRules {

std::optional<int> currentBin(const SortingState& state) {
    // An index past the last set gives no bin rather than reading beyond the list.
    if (state.index < 0 || state.index >= int(state.sortBins.size())) return std::nullopt;
    return state.sortBins[std::size_t(state.index)];
}

QString instruction(const SortingState& state) {
    using Step = SortingState::Step;
    switch (state.step) {
    case Step::finding:
        return state.missed ? QStringLiteral("Draw a closer loop around the enlarged numbers.")
                            : QStringLiteral("Circle the enlarged numbers or click one to select the set.");
    case Step::choosing: {
        // Dials are numbered from 1 with two digits: bin 0 reads "01", bin 11 reads "12", and no
        // current bin reads "00".
        const QString dial = QString::asprintf("%02d", currentBin(state).value_or(-1) + 1);
        return state.missed ? QStringLiteral("That set belongs on dial %1. Try again.").arg(dial)
                            : QStringLiteral("Click dial %1 to file this set.").arg(dial);
    }
    case Step::filing:
        return QStringLiteral("Filing numbers…");
    case Step::complete:
        return QStringLiteral("Both sets filed.");
    }
    return {};
}

std::optional<int> binAt(const SortingState& state, std::array<float, 2> point) {
    for (std::size_t i = 0; i < state.bins.size(); ++i) {
        const auto& b = state.bins[i];
        // Edges count as inside, and the first match wins, so a point on a border shared by two
        // bins goes to the lower index.
        if (point[0] >= b[0] && point[0] <= b[2] && point[1] >= b[1] && point[1] <= b[3]) return int(i);
    }
    return std::nullopt;
}

std::optional<std::array<float, 2>> toLayout(QPointF point, QSizeF size, float aspect) {
    if (size.width() <= 0 || size.height() <= 0) return std::nullopt;
    // The scene spans the field's width when it is the wider, else its height.
    const float viewAspect = float(size.width() / size.height());
    // At most one of the two factors is below 1. With aspect 1 in a 200 × 100 field, sx is 0.5 and
    // sy is 1, so the layout covers the middle 100 units of the width.
    const float sx = std::min(aspect / viewAspect, 1.0f);
    const float sy = std::min(viewAspect / aspect, 1.0f);
    const float u = float(point.x() / size.width());
    const float v = float(point.y() / size.height());
    // Scaling about the centre undoes the fit: in that 200 × 100 field x = 50 gives 0 and x = 150
    // gives 1. Nothing is clamped, so x = 0 gives -0.5, outside the layout.
    return std::array<float, 2>{(u - 0.5f) / sx + 0.5f, (v - 0.5f) / sy + 0.5f};
}

bool recordsPoint(const std::vector<QPointF>& fence, QPointF point) {
    if (fence.empty()) return true;
    const QPointF d = point - fence.back();
    // Measured from the last recorded point, not the last mouse position, so a slow drag still
    // adds points. After (10, 10), the point (11, 11) is skipped at 1.41 and (12, 11) is kept at
    // 2.24.
    return std::hypot(d.x(), d.y()) > 2;
}

}  // namespace RefinementRules

}  // namespace snoozle::ui
