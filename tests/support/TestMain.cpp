// Each test binary runs with its own config and data folders, so no test sees the user's settings
// or another test's files.
#include <gtest/gtest.h>

#include <QCoreApplication>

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
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
