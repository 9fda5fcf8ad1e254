// Writes "paper-tooth.png": a tileable grey image of paper grain (fibres over fine noise), mean near 0.5.
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <vector>

namespace {

// Builds a square grey image by mixing several layers of hashed noise for each pixel and saves it
// as a PNG. Each layer spans a whole number of its periods across the image, so opposite edges
// meet without a seam; any new layer must do the same.
constexpr int size = 256;

// Integer hash noise on a torus of the given period.
float lattice(int x, int y, int period, uint32_t seed) {
    // The second modulo brings negative coordinates into range. At period 32, x = 32 becomes 0,
    // which joins the last cell to the first.
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h & 0xFFFFFF) / float(0xFFFFFF);
}

float valueNoise(float x, float y, int period, uint32_t seed) {
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - x0, fy = y - y0;
    // Flattens the blend at lattice points, so cell borders do not show as creases.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = lattice(x0, y0, period, seed), b = lattice(x0 + 1, y0, period, seed);
    float c = lattice(x0, y0 + 1, period, seed), d = lattice(x0 + 1, y0 + 1, period, seed);
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: snoozle-make-paper-tooth <output.png>\n";
        return 2;
    }
    QImage image(size, size, QImage::Format_RGBA8888);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float v = 0, weight = 0, amplitude = 1;
            for (int octave = 0; octave < 4; ++octave) {
                // Periods 32, 64, 128 and 256 give cells of 8, 4, 2 and 1 pixels.
                int period = 32 << octave;
                float scale = float(period) / size;
                v += amplitude * valueNoise(x * scale, y * scale, period, 7u + octave);
                weight += amplitude;
                amplitude *= 0.55f;
            }
            v /= weight;
            // Fibres: thin streaks stretched along x.
            float fibre = valueNoise(x * 64.0f / size, y * 4.0f * 64.0f / size, 64, 99u);
            v = 0.5f + (v - 0.5f) * 0.7f + (fibre - 0.5f) * 0.3f + (lattice(x, y, size, 5u) - 0.5f) * 0.18f;
            // The mix can reach from -0.09 to 1.09, so it needs clamping before conversion.
            auto g = uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
            image.setPixel(x, y, qRgba(g, g, g, 255));
        }
    }
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
