// The shell tests' main: a QApplication (offscreen, Fusion) before any test.
#include <gtest/gtest.h>

#include <QApplication>

#include "UI/BrevantoFonts.hpp"
#include "UI/Theme.hpp"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    brevanto::ui::BrevantoFonts::registerAll();
    brevanto::ui::Theme::instance().install(application);
    brevanto::ui::Theme::instance().setAppearance(brevanto::ui::Appearance::light);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
