// The main of every screen-test program: one QApplication for the whole run.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "UI/BrevantoFonts.hpp"
#include "UI/Theme.hpp"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_FONT_DPI");
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // A private runtime folder keeps Qt from warning about a missing one.
    QTemporaryDir runtimeDir(QDir::tempPath() + QStringLiteral("/brevanto-ui-test-XXXXXX"));
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeDir.isValid()) {
        QFile::setPermissions(runtimeDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    brevanto::ui::BrevantoFonts::registerAll();
    brevanto::ui::Theme::instance().setAppearance(brevanto::ui::Appearance::light);
    brevanto::ui::Theme::instance().install(app);
    return RUN_ALL_TESTS();
}
