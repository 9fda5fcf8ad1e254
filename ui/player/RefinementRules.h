#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>
#include <vector>

namespace snoozle::ui {

// What the number-sorting player knows of a run: the scene's layout (layout space runs 0 to 1
// across the scene, x to the right, y downward) and the run's state.
struct SortingState {
    enum class Step { finding, choosing, filing, complete };

    float aspect = 1;                        // the scene's width / height
    std::vector<std::array<float, 4>> bins;  // the dials: min x, min y, max x, max y
    std::vector<int> sortBins;               // per set, the index of the dial it belongs in
    Step step = Step::finding;
    int index = 0;  // the current set
    bool missed = false;

    // {aspect, bins: [[minX, minY, maxX, maxY]…], sortBins: [n…], step: "finding"…, index, missed}
    QVariantMap toVariant() const;
    // None for anything that is not such a map.
    static std::optional<SortingState> fromVariant(const QVariant& value);
};

namespace RefinementRules {

// The line that tells the user what to do next.
QString instruction(const SortingState& state);
// The dial of the current set; none when the index names no set.
std::optional<int> currentBin(const SortingState& state);
// The first dial containing the layout point, edges included.
std::optional<int> binAt(const SortingState& state, std::array<float, 2> point);
// A point of a field `size` large, in layout space of the scene fitted into it; none for an
// empty field.
std::optional<std::array<float, 2>> toLayout(QPointF point, QSizeF size, float aspect);
// Whether a lasso records a pointer at `point`: always its first point, later only more than
// 2 pt from the last one.
bool recordsPoint(const std::vector<QPointF>& fence, QPointF point);

}  // namespace RefinementRules

}  // namespace snoozle::ui
