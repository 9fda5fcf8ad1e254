/*
 * Paints a synthetic desktop pixel by pixel, so tests get a detailed picture without an image
 * file. Shapes are given as fractions of the picture and painted back to front, later ones
 * replacing earlier ones. The result depends on the size alone. The image form copies the same
 * bytes into a QImage.
 */
#pragma once

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace snoozle::test {

// A desktop-like picture in BGRA: wallpaper, a menu bar, two windows and a dock.
inline std::vector<uint8_t> desktopPicture(uint32_t width, uint32_t height) {
    // Widened before multiplying, so large sizes don't overflow 32 bits.
    std::vector<uint8_t> bgra(std::size_t(width) * height * 4);
    // The bounds are fractions of the picture; the left and top edges are inside, the right and
    // bottom ones outside.
    auto inside = [&](double x, double y, double x0, double y0, double x1, double y1) {
        return x >= x0 * width && x < x1 * width && y >= y0 * height && y < y1 * height;
    };
    for (uint32_t j = 0; j < height; ++j) {
        for (uint32_t i = 0; i < width; ++i) {
            // Samples at pixel centres, so u and v stay strictly between 0 and 1.
            const double x = i + 0.5, y = j + 0.5, u = x / width, v = y / height;
            double r = 40 + 120 * u, g = 90 + 60 * v, b = 170 - 60 * u + 50 * v;
            const double d = std::hypot(u - 0.75, (v - 0.35) * 0.6);
            // A round glow that fades from full strength at its centre to nothing at distance
            // 0.22.
            if (d < 0.22) r += 60 * (1 - d / 0.22), g += 30 * (1 - d / 0.22);
            if (v < 0.035) r = g = b = 232;  // menu bar
            if (inside(x, y, 0.10, 0.16, 0.58, 0.78)) {  // a light window
                r = g = b = 246;
                if (v < 0.16 + 0.06) r = g = b = 214;  // title bar
                // Every third band of rows carries text: at height 1000 a band is 20 rows. The
                // minimum of 1 avoids dividing by zero below height 50.
                const bool text = inside(x, y, 0.14, 0.28, 0.52, 0.74) && (j / std::max(1u, height / 50)) % 3 == 0 &&
                                  std::fmod(u * 37.0, 1.0) < 0.8;
                if (text) r = g = b = 60;
                if (inside(x, y, 0.115, 0.175, 0.13, 0.205)) r = 236, g = 96, b = 90;
            }
            if (inside(x, y, 0.46, 0.40, 0.90, 0.88)) {  // a dark editor
                r = 34, g = 36, b = 44;
                if (v < 0.40 + 0.05) r = g = b = 58;
                const bool code = inside(x, y, 0.49, 0.48, 0.86, 0.85) && (j / std::max(1u, height / 60)) % 2 == 0 &&
                                  std::fmod(u * 23.0 + v * 3.0, 1.0) < 0.6;
                if (code) r = 120 + 100 * u, g = 200 - 80 * v, b = 150;
            }
            if (inside(x, y, 0.30, 0.90, 0.70, 0.985)) {  // the dock
                r = g = b = 200;
                // Splits the dock into eight slots. At u = 0.53 the position is 4.6, so slot is
                // 0.6 and k is 4, giving red 160, green 128 and blue 150.
                const double slot = std::fmod((u - 0.30) / 0.40 * 8, 1.0);
                if (slot > 0.15 && slot < 0.85 && v > 0.91 && v < 0.975) {
                    const int k = int((u - 0.30) / 0.40 * 8);
                    r = 60 + 25 * k, g = 200 - 18 * k, b = 90 + 20 * (k % 3) * 3;
                }
            }
            uint8_t* p = &bgra[(std::size_t(j) * width + i) * 4];
            // Clamped first, because converting an out-of-range double to a byte is undefined.
            p[0] = uint8_t(std::clamp(b, 0.0, 255.0));
            p[1] = uint8_t(std::clamp(g, 0.0, 255.0));
            p[2] = uint8_t(std::clamp(r, 0.0, 255.0));
            p[3] = 255;
        }
    }
    return bgra;
}

// The same picture as an image.
inline QImage desktopImage(int width, int height) {
    const auto bgra = desktopPicture(uint32_t(width), uint32_t(height));
    // On a little-endian machine this format's bytes lie in memory as blue, green, red, alpha, the
    // order of the picture.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        std::copy_n(bgra.data() + std::size_t(y) * width * 4, std::size_t(width) * 4, image.scanLine(y));
    return image;
}

}  // namespace snoozle::test
