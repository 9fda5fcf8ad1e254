#pragma once

#include <QObject>

namespace snoozle::ui {

// The effects page's sizes and curves, shared by the layout and the keyboard.
namespace gallery {

inline constexpr double minimumColumn = 250;
inline constexpr double maximumColumn = 440;
inline constexpr double columnSpacing = 32;

// How many columns of at least 250 with 32 between them fit into `width` (0 below 250).
int columnCount(double width);
// The width of each column the grid lays out in `width`: at least one column, none wider than 440.
double columnWidth(double width);

enum class Move { up, down, left, right, none };
// The index step of one arrow press over `columns` columns: a row (at least 1) up or down, one card
// left or right.
int moveStep(Move move, int columns);
// The index one step reaches from `current` in a list of `count` (clamped, never wrapping); -1
// for an empty list.
int moveTarget(int current, int step, int count);

}  // namespace gallery

namespace hero {

// The hero's height on a page of `width` × `height`.
double stageHeight(double width, double height);
// The preview's progress `elapsed` seconds into its loop for a style sweeping in `sweep` seconds:
// flat for the first tenth of the period 2 × sweep, full at half of it, flat again from 0.9.
float progress(double elapsed, double sweep);
// The opacity of the title bar's rule after scrolling `offset`.
double ruleOpacity(double offset);

}  // namespace hero

// The functions above for QML (singleton "GalleryGeometry").
class GalleryGeometry final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE int columnCount(double width) const { return gallery::columnCount(width); }
    Q_INVOKABLE double columnWidth(double width) const { return gallery::columnWidth(width); }
    // `key` is a Qt::Key (the arrows; anything else moves by 0).
    Q_INVOKABLE int moveTarget(int current, int key, double gridWidth, int count) const;
    Q_INVOKABLE double heroHeight(double width, double height) const { return hero::stageHeight(width, height); }
    Q_INVOKABLE double ruleOpacity(double offset) const { return hero::ruleOpacity(offset); }
};

}  // namespace snoozle::ui
