// Draws a desktop as a 1280 × 800 PNG: wallpaper, a top panel, desktop icons, a document window,
// a terminal, a photo viewer and a bottom panel. Text uses the 5 × 7 pixel font below, so the
// picture depends on no installed font and comes out the same everywhere.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

// Paints one fixed scene, back to front, onto a single image and saves it to the path named on the
// command line. main owns the image and the painter and hands the painter to each scene function,
// so the order of those calls is the stacking order. The three windows share one routine for
// shadow, body and title bar, then draw their contents over it. Lettering is built from small
// filled rectangles looked up in a bit table. Pen and brush persist on the shared painter from one
// call to the next.
constexpr int width = 1280, height = 800;

struct Glyph {
    char c;
    std::array<uint8_t, 7> rows;  // five bits per row, the leftmost pixel in bit 4
};

// Entries may stand in any order, since lookup compares characters one by one. In 'A' the top row
// 0x0E is 01110 in binary, which fills the three middle columns. Space has no entry and comes out
// as a gap.
constexpr Glyph font[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}}, {'b', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}},
    {'c', {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E}}, {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}}, {'f', {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}},
    {'g', {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E}}, {'h', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}}, {'j', {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}},
    {'k', {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12}}, {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}}, {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}}, {'p', {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}},
    {'q', {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01}}, {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}},
    {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}}, {'t', {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}},
    {'u', {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D}}, {'v', {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'w', {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A}}, {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}},
    {'y', {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E}}, {'z', {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}}, {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}}, {';', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08}},
    {'{', {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02}}, {'}', {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08}},
    {'>', {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}}, {'<', {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}}, {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
    {'"', {0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}}, {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {'*', {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}}, {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}}, {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'\'', {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}}, {'[', {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E}},
    {']', {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E}}, {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'$', {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}},
};

// Searches from the front, so the first of two entries for the same character would win. The
// result points into the constant table and stays valid for the whole run.
const Glyph* glyph(char c) {
    for (const auto& g : font)
        if (g.c == c) return &g;
    // Space and characters without an entry end here, so callers must test for null.
    return nullptr;
}

// Text in the pixel font, `scale` device pixels per font pixel; returns the x after the text.
int text(QPainter& painter, int x, int y, std::string_view s, QColor colour, int scale = 2) {
    // Goes byte by byte: a UTF-8 character outside ASCII would leave one blank cell for each of
    // its bytes.
    for (char c : s) {
        if (const Glyph* g = glyph(c)) {
            // The mask starts at bit 4 and moves right with col. fillRect is given its colour
            // directly, so drawing text leaves the painter's pen and brush as they were.
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g->rows[row] & (0x10 >> col))
                        painter.fillRect(x + col * scale, y + row * scale, scale, scale, colour);
        }
        // Stands outside the glyph test so that gaps take up room too. Five columns and one empty
        // one make 6 font pixels, or 12 device pixels at scale 2; the centring of titles and
        // labels relies on that width.
        x += 6 * scale;
    }
    return x;
}

void wallpaper(QPainter& painter) {
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0.0, QColor(28, 52, 112));
    sky.setColorAt(0.55, QColor(120, 86, 160));
    sky.setColorAt(0.8, QColor(236, 142, 112));
    sky.setColorAt(1.0, QColor(250, 196, 128));
    // Has to cover the whole picture, because a new QImage holds undefined pixels until something
    // is painted on it.
    painter.fillRect(0, 0, width, height, sky);
    QRadialGradient sun(980, 560, 220);
    sun.setColorAt(0.0, QColor(255, 236, 180, 230));
    sun.setColorAt(0.25, QColor(255, 200, 140, 120));
    sun.setColorAt(1.0, QColor(255, 180, 120, 0));
    // Beyond its radius of 220 the gradient keeps its last colour, whose alpha is 0, so filling
    // the whole picture changes nothing outside the glow.
    painter.fillRect(0, 0, width, height, sun);
    // Three ranges of hills, darker towards the front.
    const std::array<QColor, 3> ranges{QColor(92, 70, 138), QColor(62, 48, 104), QColor(34, 28, 66)};
    for (int k = 0; k < 3; ++k) {
        QPainterPath path;
        path.moveTo(0, height);
        // The step of 8 divides 1280 evenly, so the last point lies exactly on the right edge and
        // the outline then drops straight to the bottom corner.
        for (int x = 0; x <= width; x += 8) {
            const double t = x / double(width);
            // y grows downwards, so subtracting a positive sine raises a crest. The mean heights
            // are 496, 560 and 624 for k = 0, 1 and 2, and the two waves together shift them by at
            // most 88 pixels. k also changes frequency and phase, so the ridges do not run
            // parallel.
            const double y = height * (0.62 + 0.08 * k) - 60 * std::sin(t * (5 + 2 * k) + k * 1.7) -
                             28 * std::sin(t * (13 + 3 * k) + k);
            path.lineTo(x, y);
        }
        path.lineTo(width, height);
        path.closeSubpath();
        painter.fillPath(path, ranges[k]);
    }
}

// Draws the empty window only; the caller adds the contents afterwards. It returns with the pen
// off, which the shapes in photoWindow rely on to have no outline, and with the brush on the last
// button colour, so callers must set their own brush.
void window(QPainter& painter, QRect frame, std::string_view title, QColor body, QColor bar, QColor ink) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 70));
    // The shadow must come before the body, which hides most of it. What stays visible is 4 pixels
    // at each side and 14 below the frame: 8 from the shift and 6 from the larger bottom.
    painter.drawRoundedRect(frame.translated(0, 8).adjusted(-4, -2, 4, 6), 12, 12);
    painter.setBrush(body);
    painter.drawRoundedRect(frame, 10, 10);
    QPainterPath top;
    top.addRoundedRect(QRectF(frame.x(), frame.y(), frame.width(), 44), 10, 10);
    top.addRect(QRectF(frame.x(), frame.y() + 24, frame.width(), 20));
    painter.fillPath(top.simplified(), bar);
    const std::array<QColor, 3> lights{QColor(238, 92, 84), QColor(244, 190, 64), QColor(96, 196, 88)};
    // Centres lie 22, 44 and 66 pixels from the left edge and 22 down, the middle of the 44 pixel
    // bar.
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(lights[i]);
        painter.drawEllipse(QPoint(frame.x() + 22 + 22 * i, frame.y() + 22), 7, 7);
    }
    // Half of a 12 pixel cell is 6, so this centres the title: 21 characters in the notes window
    // start at 124 + 270 - 126 = 268. The cast keeps the sum in signed integers. Nothing shortens
    // a title that is too wide.
    text(painter, frame.x() + frame.width() / 2 - int(title.size()) * 6, frame.y() + 15, title, ink);
}

void documentWindow(QPainter& painter) {
    const QRect frame(124, 120, 540, 470);
    window(painter, frame, "Notes - Evening plans", QColor(250, 249, 245), QColor(226, 224, 218), QColor(60, 60, 64));
    const QColor ink(40, 40, 46);
    // At scale 4 the heading is 28 pixels tall and ends at 98 below the frame's top, 20 above the
    // first line of the note.
    text(painter, frame.x() + 32, frame.y() + 70, "Evening plans", QColor(30, 30, 36), 4);
    const char* lines[] = {
        "The lid is closing and the day is done.",
        "Pack the laptop, water the plants, call",
        "Sam about the weekend trip to the coast.",
        "",
        "- buy bread, cheese and two lemons",
        "- return the library books (3 of them)",
        "- fix the bike light before Friday",
        "",
        "Train leaves at 18:42 from platform 7.",
        "Tickets: 2 adults, 1 bike, return fare.",
        "",
        "Ideas for the garden: tomatoes, basil,",
        "a small pond, more light by the door.",
    };
    int y = frame.y() + 118;
    // Lines are neither wrapped nor clipped. From the left margin to the frame's edge there are
    // 508 pixels, room for 42 characters of 12.
    for (const char* line : lines) {
        text(painter, frame.x() + 32, y, line, ink);
        y += 22;
    }
    // y has already moved past the last line: 238 + 13 * 22 = 524, so the bar lies at 530. It
    // moves down with each added line, and two more would still fit above the frame's bottom at
    // 590.
    painter.fillRect(frame.x() + 32, y + 6, 220, 3, QColor(52, 120, 246));
}

void terminalWindow(QPainter& painter) {
    // Overlaps both the notes and the photo window, so it must be drawn after them to appear in
    // front.
    const QRect frame(560, 300, 600, 380);
    window(painter, frame, "Terminal - build", QColor(24, 26, 34), QColor(48, 50, 60), QColor(200, 200, 210));
    struct Line {
        const char* s;
        QColor c;
    };
    // Extra spaces inside the angle lines keep the numbers in columns, which works because every
    // character has the same width.
    const Line lines[] = {
        {"$ cmake --build build -j6", QColor(120, 230, 140)},
        {"[ 12%] Building shaders", QColor(200, 200, 210)},
        {"[ 38%] Linking lid sensor", QColor(200, 200, 210)},
        {"[ 71%] Packing library", QColor(200, 200, 210)},
        {"[100%] Built target all", QColor(120, 200, 250)},
        {"$ ./run --sample 0.25", QColor(120, 230, 140)},
        {"angle = 112.5;  rate = 0.8", QColor(250, 210, 120)},
        {"angle =  64.0;  rate = 1.4", QColor(250, 210, 120)},
        {"angle =   3.5;  closed!", QColor(250, 120, 120)},
        {"$ _", QColor(120, 230, 140)},
    };
    // Ten lines, 28 apart, put the last one at 366 + 252 = 618. Its glyphs end at 632, inside the
    // frame's bottom at 680.
    int y = frame.y() + 66;
    for (const auto& line : lines) {
        text(painter, frame.x() + 24, y, line.s, line.c);
        y += 28;
    }
}

void photoWindow(QPainter& painter) {
    const QRect frame(760, 70, 380, 250);
    window(painter, frame, "Photos", QColor(236, 236, 240), QColor(214, 214, 220), QColor(60, 60, 64));
    // Leaves 16 pixels at the sides and bottom, and 12 below the 44 pixel title bar.
    const QRect photo(frame.x() + 16, frame.y() + 56, frame.width() - 32, frame.height() - 72);
    QLinearGradient sea(photo.topLeft(), photo.bottomLeft());
    sea.setColorAt(0, QColor(120, 190, 240));
    // Two stops only 0.01 apart turn the blend into a sharp horizon, about 98 pixels below the
    // photo's top. The hull starts at 104, so the boat sits just under that line.
    sea.setColorAt(0.55, QColor(200, 230, 250));
    sea.setColorAt(0.56, QColor(30, 110, 170));
    sea.setColorAt(1, QColor(20, 70, 120));
    painter.fillRect(photo, sea);
    painter.setBrush(QColor(255, 250, 220));
    painter.drawEllipse(QPoint(photo.x() + 260, photo.y() + 44), 22, 22);
    painter.setBrush(QColor(250, 250, 250));
    QPolygon sail{{photo.x() + 90, photo.y() + 104}, {photo.x() + 130, photo.y() + 30}, {photo.x() + 134, photo.y() + 104}};
    painter.drawPolygon(sail);
    painter.setBrush(QColor(160, 60, 40));
    painter.drawRect(photo.x() + 80, photo.y() + 104, 64, 10);
}

// Kind 0 is a folder and 1 a document; any other value gives a picture. The shapes fill a tile
// about 56 pixels wide whose left edge is x, and some begin slightly above y.
void icon(QPainter& painter, int x, int y, int kind, std::string_view label) {
    painter.setPen(Qt::NoPen);
    if (kind == 0) {  // folder
        painter.setBrush(QColor(90, 160, 240));
        painter.drawRoundedRect(x, y + 6, 56, 42, 5, 5);
        painter.setBrush(QColor(120, 186, 250));
        painter.drawRoundedRect(x, y, 24, 12, 3, 3);
        painter.drawRoundedRect(x, y + 12, 56, 36, 5, 5);
    } else if (kind == 1) {  // document
        painter.setBrush(QColor(250, 250, 250));
        painter.drawRect(x + 8, y - 4, 40, 54);
        for (int i = 0; i < 5; ++i) painter.fillRect(x + 14, y + 6 + 8 * i, 28, 3, QColor(150, 150, 160));
    } else {  // picture
        painter.setBrush(QColor(250, 250, 250));
        painter.drawRect(x + 2, y, 52, 46);
        painter.fillRect(x + 6, y + 4, 44, 38, QColor(90, 180, 110));
        painter.setBrush(QColor(250, 220, 90));
        painter.drawEllipse(QPoint(x + 38, y + 14), 6, 6);
    }
    // Centred on the tile's middle, x + 28. With x = 24, the eight letters of "Projects" start at
    // 52 - 48 = 4; a ninth would push the label past the picture's left edge.
    text(painter, x + 28 - int(label.size()) * 6, y + 60, label, QColor(250, 250, 250));
}

void panels(QPainter& painter) {
    // Alpha 230 lets a little of the wallpaper show through.
    painter.fillRect(0, 0, width, 30, QColor(20, 20, 26, 230));
    text(painter, 14, 8, "Activities", QColor(240, 240, 240));
    text(painter, 160, 8, "Files  Edit  View  Help", QColor(210, 210, 216));
    text(painter, 576, 8, "Fri 17:58", QColor(250, 250, 250));
    text(painter, 1120, 8, "100%  Wi-Fi", QColor(230, 230, 236));
    // The bottom panel with application icons.
    const QRect dock(360, 716, 560, 72);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(240, 240, 246, 170));
    painter.drawRoundedRect(dock, 18, 18);
    const std::array<QColor, 8> colours{QColor(240, 90, 80),  QColor(250, 170, 50), QColor(80, 200, 120),
                                        QColor(60, 150, 250), QColor(150, 90, 230), QColor(40, 40, 50),
                                        QColor(250, 250, 250), QColor(230, 70, 150)};
    // Tiles are 52 wide and 67 apart, so the eighth ends at 20 + 7 * 67 + 52 = 541, leaving 19 of
    // the dock's 560 pixels. The count must match the colour array.
    for (int i = 0; i < 8; ++i) {
        const int x = dock.x() + 20 + i * 67;
        QLinearGradient g(x, dock.y() + 10, x, dock.y() + 62);
        g.setColorAt(0, colours[i].lighter(130));
        g.setColorAt(1, colours[i].darker(110));
        painter.setBrush(g);
        painter.drawRoundedRect(x, dock.y() + 10, 52, 52, 12, 12);
        // Tile 5 is nearly black and gets a green mark; the others get translucent white. Even
        // tiles carry a disc, odd ones a rectangle.
        painter.setBrush(i == 5 ? QColor(120, 230, 140) : QColor(255, 255, 255, 200));
        if (i % 2 == 0)
            painter.drawEllipse(QPoint(x + 26, dock.y() + 36), 12, 12);
        else
            painter.drawRect(x + 14, dock.y() + 26, 24, 20);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Qt removes the options it knows, such as -platform, from argc and argv, so the count is
    // checked after this.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: snoozle-make-desktop <file.png>\n");
        return 2;
    }
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    wallpaper(painter);
    icon(painter, 24, 60, 0, "Projects");
    icon(painter, 24, 160, 1, "Report");
    icon(painter, 24, 260, 2, "Trip");
    icon(painter, 24, 360, 0, "Music");
    documentWindow(painter);
    photoWindow(painter);
    // Comes last of the windows so that it covers the corners it shares with the other two.
    terminalWindow(painter);
    panels(painter);
    // Painting has to be finished before the image is saved.
    painter.end();
    // The format is given explicitly, so the file is a PNG whatever its name ends in.
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
