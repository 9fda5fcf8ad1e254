// snoozle-make-program-textures <lanterns|confetti|kaleidoscope> <folder>
// Draws the textures of one of Snoozle's own catalog programs into <folder> and writes its
// "textures.json". The same program gives the same bytes.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A paper lantern on a clear ground: a warm glowing body with ribs and dark caps.
QImage lantern() {
    // Painted from back to front: the glowing body, the ribs over it, then the caps and the drop
    // below, which cover the body's top and bottom edges.
    QImage image(128, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(14, 22, 100, 116);
    // The radius of 64 reaches past the body's half width of 50 and half height of 58. The middle
    // of a side therefore lies at 50 / 64 = 0.78 of the gradient, between the orange and the dark
    // red.
    QRadialGradient light(body.center(), 64);
    light.setColorAt(0.0, QColor(255, 236, 170));
    light.setColorAt(0.55, QColor(255, 170, 70));
    light.setColorAt(1.0, QColor(200, 70, 30));
    painter.setPen(Qt::NoPen);
    painter.setBrush(light);
    painter.drawRoundedRect(body, 46, 40);
    painter.setPen(QPen(QColor(150, 60, 25, 150), 2.2));
    for (int i = 1; i < 6; ++i) {
        const double y = body.top() + body.height() * i / 6.0;
        // Half the width of an ellipse inscribed in the body at height y, so the ribs shorten
        // towards the top and bottom. For i = 3, y is 80, half is 50 and the rib runs from x = 18
        // to 110. For i = 1 the offset is 2/3 of the half height, so half is about 37. The max
        // keeps rounding from passing a negative number to sqrt.
        const double half = std::sqrt(std::max(0.0, 1.0 - std::pow((y - body.center().y()) / (body.height() / 2), 2))) *
                            body.width() / 2;
        painter.drawLine(QPointF(body.center().x() - half + 4, y), QPointF(body.center().x() + half - 4, y));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 30, 25));
    painter.drawRoundedRect(QRectF(40, 12, 48, 14), 4, 4);
    painter.drawRoundedRect(QRectF(44, 134, 40, 12), 4, 4);
    painter.setBrush(QColor(255, 220, 140, 200));
    painter.drawEllipse(QPointF(64, 148), 5, 6);
    return image;
}

// A tile of confetti: bright paper bits, strips and dots, with clear gaps between them.
QImage confetti() {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<QColor> colours{{236, 64, 122}, {255, 193, 7}, {66, 165, 245}, {102, 187, 106},
                                      {171, 71, 188}, {255, 112, 67}, {38, 198, 218}, {250, 250, 250}};
    // The fixed seed repeats the same sequence on each run. Adding, removing or reordering a draw
    // from it changes the bits drawn after that point.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 150; ++i) {
        const double x = unit(random) * 256, y = unit(random) * 256;
        // The remainder keeps the index in range even if rounding should bring the product up to
        // the number of colours.
        QColor colour = colours[std::size_t(unit(random) * double(colours.size())) % colours.size()];
        // The factor runs from 85 to 114; below 100 lighter() darkens the colour, above 100 it
        // brightens it.
        colour = colour.lighter(85 + int(unit(random) * 30));
        painter.setBrush(colour);
        // Draw each bit at its place and wrapped, so the tile repeats without seams.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                // Without save and restore the moves and turns of one copy would add up into the
                // next.
                painter.save();
                painter.translate(x + dx * 256, y + dy * 256);
                painter.rotate(unit(random) * 180.0);
                // Both shapes are centred on the origin, so the rotation turns them in place.
                // Every fifth bit is a dot, which makes 30 dots and 120 strips.
                if (i % 5 == 0) painter.drawEllipse(QPointF(0, 0), 5, 5);
                else painter.drawRect(QRectF(-8, -3.5, 16, 7));
                painter.restore();
            }
    }
    return image;
}

// Stained glass: irregular coloured cells with dark leading between them.
QImage glass() {
    const int side = 256;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Seed {
        double x, y;
        QColor colour;
    };
    std::vector<Seed> seeds;
    // A braced list is evaluated from left to right, so the draws go to x, y and hue in a fixed
    // order.
    for (int i = 0; i < 40; ++i)
        seeds.push_back({unit(random) * side, unit(random) * side,
                         QColor::fromHsvF(float(unit(random)), 0.75f, 0.95f)});
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Distances from this pixel to the nearest and second nearest seed, counting the
            // copies of each seed one tile away.
            double best = 1e9, second = 1e9;
            const Seed* nearest = &seeds[0];
            for (const auto& s : seeds)
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy) {
                        // The copies make cells continue across the tile's borders. For x = 2 and
                        // a seed at 250, dx = -1 gives a horizontal distance of 2 - 250 + 256 = 8
                        // instead of 248.
                        const double d = std::hypot(x - s.x - dx * side, y - s.y - dy * side);
                        // The old best must move to second before d replaces it; the comma
                        // operator keeps that order.
                        if (d < best) second = best, best = d, nearest = &s;
                        else if (d < second) second = d;
                    }
            // The two distances are equal on a cell border. A difference up to 1.5 gives 0, which
            // is pure leading, 3 gives 0.5, and from 4.5 on the cell's colour is unmixed.
            const double edge = std::clamp((second - best - 1.5) / 3.0, 0.0, 1.0);
            // Brightness falls from 1.0 at the seed to 0.9 at 30 pixels and stays at 0.8 from 60
            // pixels on.
            const double shade = 0.8 + 0.2 * std::clamp(1.0 - best / 60.0, 0.0, 1.0);
            const QColor c = nearest->colour;
            image.setPixel(x, y, qRgb(int(c.red() * shade * edge + 20 * (1 - edge)),
                                      int(c.green() * shade * edge + 16 * (1 - edge)),
                                      int(c.blue() * shade * edge + 24 * (1 - edge))));
        }
    return image;
}

// Returns false when Qt cannot write the file. Wrapping "JPG" in a std::string compares the text,
// not the two pointers; -1 asks Qt for its default quality.
bool save(const QImage& image, const fs::path& file, const char* format) {
    return image.save(QString::fromStdString(file.string()), format, format == std::string("JPG") ? 90 : -1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: snoozle-make-program-textures <lanterns|confetti|kaleidoscope> <folder>\n";
        return 2;
    }
    const std::string program = argv[1];
    const fs::path folder = argv[2];
    fs::create_directories(folder);
    std::string list;
    bool saved = false;
    // The comma joins both assignments into one statement, so the list of names is set only in the
    // branch that draws that picture.
    if (program == "lanterns") saved = save(lantern(), folder / "lantern.png", "PNG"), list = R"(["lantern.png"])";
    else if (program == "confetti") saved = save(confetti(), folder / "confetti.png", "PNG"), list = R"(["confetti.png"])";
    else if (program == "kaleidoscope") saved = save(glass(), folder / "glass.jpg", "JPG"), list = R"(["glass.jpg"])";
    else {
        std::cerr << "snoozle-make-program-textures: no program " << program << "\n";
        return 2;
    }
    std::ofstream json(folder / "textures.json", std::ios::binary | std::ios::trunc);
    json << list << "\n";
    // Flushing here brings a write error out while it can still be reported; the stream's
    // destructor could not report it.
    if (!saved || !json.flush()) {
        std::cerr << "snoozle-make-program-textures: could not write " << folder << "\n";
        return 1;
    }
    return 0;
}
