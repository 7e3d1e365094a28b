// The walk's program: a private home for everything the client writes, the
// real X display (xcb) rather than the offscreen platform, and the same
// QApplication set-up as the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "Program/ClientApplication.hpp"
#include "support/PrivateHome.hpp"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "The walk needs an X display (run it under xvfb-run).\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/brevanto-walk-XXXXXX"));
    if (!brevanto::testing::usePrivateHome(home)) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    brevanto::prepareApplication(application);
    return RUN_ALL_TESTS();
}
