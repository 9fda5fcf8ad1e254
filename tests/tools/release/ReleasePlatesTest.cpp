#include <gtest/gtest.h>

#include <QPainter>
#include <filesystem>

#include "effects/WeatherPlate.h"
#include "tests/tools/release/MeshPicture.h"
#include "tools/collection/release/ReleaseMeshes.h"
#include "tools/collection/release/ReleasePlates.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
using collection::release::releasePlates;

const std::map<std::string, collection::Bytes>& plates() {
    static const auto files = releasePlates();
    return files;
}

// Every plate reads and decodes frame by frame; it starts clear and (but for a glow) ends covering, within the
// width the decode window is sized for. Five frames of each, over a drawn desktop, are written into
// the build tree for review.
TEST(ReleasePlates, EveryPlateDecodesFromClearToCovered) {
    const std::set<std::string> named = {"sandstorm-v3.plate", "dust-v2.plate", "spruce.plate", "spruce-v2.plate",
                                         "garland.plate", "garland-glow.plate", "stone-gate-v2.plate"};
    const fs::path folder = SNOOZLE_RELEASE_STRIPS_DIR;
    fs::create_directories(folder);
    ASSERT_FALSE(plates().empty());
    for (const auto& [name, bytes] : plates()) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(named.count(name));
        const auto plate = WeatherPlateData::read(std::span<const uint8_t>(bytes));
        ASSERT_TRUE(plate);
        EXPECT_LE(plate->width, 1280u);
        const std::size_t count = plate->slices.size(), pixels = std::size_t(plate->width) * plate->height;
        const int w = int(plate->width), h = int(plate->height);
        QImage strip(5 * (w + 4), h, QImage::Format_RGB32);
        strip.fill(Qt::black);
        QPainter painter(&strip);
        for (std::size_t frame = 0; frame < count; ++frame) {
            const auto decoded = plate->decodePixels(std::span<const uint8_t>(bytes), frame);
            ASSERT_TRUE(decoded) << "frame " << frame;
            uint8_t least = 255, most = 0;
            for (std::size_t i = 0; i < pixels; ++i) {
                least = std::min(least, decoded[4 * i + 3]);
                most = std::max(most, decoded[4 * i + 3]);
            }
            // A photographic matte may be off by its compression's rounding.
            const int slack = plate->photographic ? 3 : 0;
            if (frame == 0) {
                EXPECT_LE(most, slack);
            } else if (frame + 1 == count && name != "garland-glow.plate") {  // light, added over the garland
                EXPECT_GE(least, 255 - slack);
            }
            // Frames at 0, ¼, ½, ¾ and 1 of the way.
            std::size_t shown = 0;
            while (shown < 4 && (shown * (count - 1) + 2) / 4 < frame) ++shown;
            if ((shown * (count - 1) + 2) / 4 != frame) continue;
            QImage image(decoded.get(), w, h, w * 4, QImage::Format_RGBA8888);
            QImage over = testing::drawnDesktop(w, h);
            QPainter layer(&over);
            layer.drawImage(0, 0, image);
            layer.end();
            painter.drawImage(int(shown) * (w + 4), 0, over);
        }
        painter.end();
        EXPECT_TRUE(strip.save(QString::fromStdString((folder / (fs::path(name).stem().string() + ".png")).string())));
    }
}

TEST(ReleasePlates, TwoRunsGiveTheSameBytes) { EXPECT_EQ(releasePlates(), plates()); }

// The generated meshes and plates leave room in the release folder's 64 MiB for the shaders and
// the textures.
TEST(ReleasePlates, MeshesAndPlatesFitTheFolderBudget) {
    std::size_t total = 0;
    for (const auto& [name, bytes] : plates()) total += bytes.size();
    for (const auto& [name, bytes] : collection::release::releaseMeshes()) total += bytes.size();
    EXPECT_LE(total, std::size_t(48) << 20);
}

}  // namespace
}  // namespace snoozle
