#pragma once

// Compares a window's picture with a reference image kept in the tests; with
// SNOOZLE_UPDATE_REFERENCES=1 set, rewrites the reference from this machine's output instead.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace snoozle::test {

// At most one pixel in 400 may differ by more than 24 in a channel.
inline void expectMatchesReference(const QImage& output, const std::filesystem::path& file) {
    const QImage picture = output.convertToFormat(QImage::Format_RGB32);
    if (std::getenv("SNOOZLE_UPDATE_REFERENCES")) {
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));
        return;
    }
    QImage reference(QString::fromStdString(file.string()));
    ASSERT_FALSE(reference.isNull()) << "missing reference " << file;
    reference = reference.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(reference.size(), picture.size());
    int outliers = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                    std::abs(qBlue(a[x]) - qBlue(b[x]))});
            if (d > 24) ++outliers;
        }
    }
    EXPECT_LE(outliers, picture.width() * picture.height() / 400);
}

}  // namespace snoozle::test
