// Each test binary runs with its own config and data folders, so no test sees the user's settings
// or another test's files.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>

#include "tests/support/TempDir.h"

int main(int argc, char** argv) {
    snoozle::test::TempDir home;
    snoozle::test::usePrivateFolders(home);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
