// The main of test binaries that need widgets or Qt Quick: a QApplication on the test display,
// with the same private config and data folders as every test binary.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "tests/support/TempDir.h"

int main(int argc, char** argv) {
    snoozle::test::TempDir home;
    snoozle::test::usePrivateFolders(home);
    setenv("QT_QPA_PLATFORM", "xcb", 0);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
