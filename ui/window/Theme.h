#pragma once

#include <QColor>

#include <cstdint>

namespace snoozle::ui {

// An opaque sRGB colour of whole 8-bit components.
struct ThemeColor {
    std::uint8_t red, green, blue;

    QColor toQColor() const { return QColor(red, green, blue); }
    friend constexpr bool operator==(const ThemeColor&, const ThemeColor&) = default;
};

// The main window's palette, for items painted in C++. Theme.qml holds the same colours for QML.
struct Theme {
    Theme() = delete;

    static constexpr ThemeColor background{12, 13, 16};
    static constexpr ThemeColor card{28, 31, 38};
    static constexpr ThemeColor chip{39, 42, 48};
    static constexpr ThemeColor primary{245, 245, 247};
    static constexpr ThemeColor onPrimary{12, 13, 16};
    static constexpr ThemeColor focus{10, 132, 255};
    static constexpr ThemeColor secondary{198, 200, 205};
    static constexpr ThemeColor tertiary{152, 155, 165};

    // The desktop's red and yellow signal colours, pinned so every machine draws the same.
    static constexpr ThemeColor systemRed{255, 69, 58};
    static constexpr ThemeColor systemYellow{255, 214, 10};

    // The family of the bundled font, the application font of the window.
    static constexpr const char* fontFamily = "Inter";
};

}  // namespace snoozle::ui
