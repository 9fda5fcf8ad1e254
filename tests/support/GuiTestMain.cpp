// The main of test binaries that need widgets or Qt Quick: a QApplication on the test display,
// with the same private config and data folders as every test binary.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "tests/support/TempDir.h"

int main(int argc, char** argv) {
    snoozle::test::TempDir home;
    const auto config = home.path() / "config";
    const auto data = home.path() / "data";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(data);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 0);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
