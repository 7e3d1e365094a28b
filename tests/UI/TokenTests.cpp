#include <QColor>
#include <QFont>
#include <QFontInfo>

#include <gtest/gtest.h>

#include "UI/BrevantoFonts.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Theme.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::ui {
namespace {

using test::ScreenTest;
namespace C = BrevantoTokens::Colors;

TEST_F(ScreenTest, ForegroundFollowsTheAppearance) {
    EXPECT_EQ(C::fg.color(), QColor(0x10, 0x11, 0x14));
    Theme::instance().setAppearance(Appearance::dark);
    EXPECT_EQ(C::fg.color(), QColor(0xED, 0xED, 0xED));
    EXPECT_EQ(C::fg.resolve(Appearance::light), QColor(0x10, 0x11, 0x14));
}

}  // namespace
}  // namespace brevanto::ui
