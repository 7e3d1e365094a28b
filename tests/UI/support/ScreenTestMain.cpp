// The main of every screen-test program: one QApplication for the whole run.
#include <QApplication>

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
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    brevanto::ui::BrevantoFonts::registerAll();
    brevanto::ui::Theme::instance().setAppearance(brevanto::ui::Appearance::light);
    brevanto::ui::Theme::instance().install(app);
    return RUN_ALL_TESTS();
}
