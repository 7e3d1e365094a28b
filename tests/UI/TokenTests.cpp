/*
 * Pins the design tokens to their exact values and checks how Theme selects an appearance and
 * builds the application palette from them. A reference table is compared with the token list by
 * position, so both must keep the same order. The tests work on the one shared Theme instance, and
 * several of them expect it to be light when they start. A token can be read for a given
 * appearance with resolve or for the current one with color, and both ways are covered.
 */
#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "UI/BrevantoTokens.hpp"
#include "UI/Theme.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::ui {
namespace {

class TokenTest : public test::ScreenTest {};
using test::ScreenTest;
namespace C = BrevantoTokens::Colors;

// One reference row. The colours are 0xRRGGBB with no alpha byte; QColor made from a QRgb ignores
// alpha and is opaque, so 0xECEEF2 can be compared directly with a resolved token.
struct Expected {
    const char* name;
    QRgb light;
    QRgb dark;
};

// The palette as the design defines it, in declaration order.
constexpr Expected kPalette[] = {
    {"bgApp", 0xECEEF2, 0x0C0C0C},          {"bgSurface", 0xFFFFFF, 0x141414},
    {"bgSunken", 0xF4F5F8, 0x090909},       {"bgElevated", 0xFFFFFF, 0x1A1A1A},
    {"border", 0xE4E6EA, 0x242424},         {"borderStrong", 0xC3C6CD, 0x333333},
    {"fg", 0x101114, 0xEDEDED},             {"fgMuted", 0x6A6E78, 0x9A9A9A},
    {"fgSubtle", 0x969AA4, 0x666666},       {"accent", 0x101114, 0xEDEDED},
    {"accentInk", 0xFFFFFF, 0x141414},      {"accentSoft", 0xF4F5F8, 0x1A1A1A},
    {"hoverFg", 0xFFFFFF, 0xFFFFFF},        {"okBg", 0xD1F0D5, 0x1A2A1C},
    {"okFg", 0x0D4A2A, 0xB2D3A4},           {"okDot", 0x16A34A, 0x16A34A},
    {"warnBg", 0xFDE0A0, 0x2B2314},         {"warnFg", 0x6E3F08, 0xE6C884},
    {"warnDot", 0xE89611, 0xE89611},        {"dangerBg", 0xFCCFC2, 0x2A1613},
    {"dangerFg", 0x7A1D10, 0xE8A598},       {"dangerDot", 0xE63B1A, 0xE63B1A},
    {"infoBg", 0xD0E0F9, 0x15212B},         {"infoFg", 0x0F3A73, 0x9BC0DD},
    {"infoDot", 0x2563EB, 0x2563EB},        {"amberDot", 0xE89611, 0xE89611},
    {"plumDot", 0x963C69, 0x963C69},        {"avatarPurpleBg", 0xE8DCF7, 0x221534},
    {"avatarPurpleFg", 0x4A1D7A, 0xC8A8E8}, {"avatarIndigoBg", 0xD9E0FC, 0x161A36},
    {"avatarIndigoFg", 0x1E2A72, 0xA5B0E8}, {"avatarTealBg", 0xC9EEE8, 0x0E2622},
    {"avatarTealFg", 0x0A4A45, 0x88D8CC},   {"avatarCyanBg", 0xC5E8F4, 0x0D2330},
    {"avatarCyanFg", 0x0D3A52, 0x84CCE8},   {"avatarPinkBg", 0xFBD7E6, 0x2C1320},
    {"avatarPinkFg", 0x791438, 0xE69BBF},   {"avatarRoseBg", 0xFCD2D2, 0x2C1416},
    {"avatarRoseFg", 0x7A1820, 0xE89AA0},   {"avatarAmberBg", 0xFDE7AA, 0x2B2114},
    {"avatarAmberFg", 0x6B3A08, 0xE6C884},  {"avatarPlumBg", 0xE6D2DC, 0x2A1620},
    {"avatarPlumFg", 0x4A1936, 0xD49ABE},   {"tagLimeBg", 0xDCF0B0, 0x1C2410},
    {"tagLimeFg", 0x2E4D0A, 0xC4D99A},      {"tagOrangeBg", 0xFCDCB9, 0x2C1D10},
    {"tagOrangeFg", 0x7A3409, 0xE8B388},    {"tagBrownBg", 0xEAD6C0, 0x20180E},
    {"tagBrownFg", 0x4D2E16, 0xC5A070},     {"tagSlateBg", 0xD9DDE2, 0x1C2026},
    {"tagSlateFg", 0x2A323B, 0xAAB4C0},
};

TEST_F(TokenTest, EveryColourTokenResolvesInBothAppearances) {
    const auto all = C::all();
    // Fatal, because the loops index kPalette by the position in all: one token more than the
    // table has would read past its end. A new token needs a row at the same position.
    ASSERT_EQ(all.size(), std::size(kPalette));
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(kPalette[i].name);
        EXPECT_EQ(all[i].name, kPalette[i].name);
        EXPECT_EQ(all[i].token->resolve(Appearance::light), QColor(kPalette[i].light));
        EXPECT_EQ(all[i].token->resolve(Appearance::dark), QColor(kPalette[i].dark));
        EXPECT_EQ(all[i].token->resolve(Appearance::dark).alpha(), 255);
        // resolve is told the appearance, while color follows the theme's current one, which is
        // still light here.
        EXPECT_EQ(all[i].token->color(), QColor(kPalette[i].light));
    }
    // The list fetched earlier is used again on purpose: the same token objects must now answer
    // with their dark value.
    Theme::instance().setAppearance(Appearance::dark);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].token->color(), QColor(kPalette[i].dark)) << kPalette[i].name;
    }
}

TEST_F(TokenTest, TokensOfEqualValueAreSeparateTokens) {
    // Compares addresses, not colours. fg and accent have equal values in both looks, 0x101114 and
    // 0xEDEDED, but must stay two objects so that either can change without the other.
    EXPECT_NE(&C::fg, &C::accent);
    EXPECT_EQ(C::fg.rgb(Appearance::dark), C::accent.rgb(Appearance::dark));
    EXPECT_NE(&BrevantoTokens::Spacing::xxl, &BrevantoTokens::Spacing::pageGutter);
    EXPECT_EQ(BrevantoTokens::Spacing::md, BrevantoTokens::Spacing::listRowH);
    EXPECT_EQ(BrevantoTokens::Spacing::listRowV, 11);
}

TEST_F(TokenTest, CardShadowIsTranslucentBlackInBothLooks) {
    const QColor shadow = BrevantoTokens::Shadow::cardQColor();
    EXPECT_EQ(shadow.rgb() & 0xFFFFFF, 0u);
    // The tolerance allows for rounding of the alpha channel: in eight bits 0.05 x 255 is 12.75,
    // and both 12 (0.047) and 13 (0.051) pass.
    EXPECT_NEAR(shadow.alphaF(), 0.05, 0.003);
    Theme::instance().setAppearance(Appearance::dark);
    // Unlike most colour tokens, the shadow must not change with the appearance.
    EXPECT_EQ(BrevantoTokens::Shadow::cardQColor(), shadow);
}

TEST_F(TokenTest, PaletteIsBuiltFromTheTokens) {
    for (auto a : {Appearance::light, Appearance::dark}) {
        // The palette is built for the appearance passed in, so the dark one can be checked
        // without switching the application.
        const QPalette p = Theme::palette(a);
        EXPECT_EQ(p.color(QPalette::Window), C::bgApp.resolve(a));
        EXPECT_EQ(p.color(QPalette::Base), C::bgSurface.resolve(a));
        EXPECT_EQ(p.color(QPalette::WindowText), C::fg.resolve(a));
        EXPECT_EQ(p.color(QPalette::PlaceholderText), C::fgSubtle.resolve(a));
        EXPECT_EQ(p.color(QPalette::Highlight), C::accent.resolve(a));
        EXPECT_EQ(p.color(QPalette::HighlightedText), C::accentInk.resolve(a));
        // Disabled is a colour group of its own, so it has to be asked for by name; the two-step
        // lookups above read the current group.
        EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), C::fgSubtle.resolve(a));
    }
}

TEST_F(TokenTest, ChangingTheAppearanceRepaletsTheApplicationOnce) {
    QSignalSpy spy(&Theme::instance(), &Theme::appearanceChanged);
    // Setting the appearance that is already active must not emit the signal, or listeners would
    // repaint for nothing.
    Theme::instance().setAppearance(Appearance::light);  // already light
    EXPECT_EQ(spy.count(), 0);
    Theme::instance().setChoice(AppearanceChoice::dark);
    // Exactly one signal for one change. Fatal, because the next line reads the first recorded
    // emission.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<Appearance>(), Appearance::dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), C::bgApp.resolve(Appearance::dark));
    EXPECT_EQ(Theme::instance().choice(), AppearanceChoice::dark);
}

TEST_F(TokenTest, PortalColorSchemeMapsToALook) {
    EXPECT_EQ(Theme::appearanceForColorScheme(0), Appearance::light);  // no preference
    EXPECT_EQ(Theme::appearanceForColorScheme(1), Appearance::dark);
    EXPECT_EQ(Theme::appearanceForColorScheme(2), Appearance::light);
    // A value outside the known 0 to 2 falls back to light.
    EXPECT_EQ(Theme::appearanceForColorScheme(7), Appearance::light);
}

TEST_F(TokenTest, WithoutAPortalTheDesktopPalettesLightnessDecides) {
    auto& theme = Theme::instance();
    theme.setPortalBus(QStringLiteral("no-such-bus"));  // not connected: no portal to ask
    for (const Appearance desktop : {Appearance::dark, Appearance::light}) {
        // Starts from the opposite look, so the expected result can only come from a real switch
        // and not from a leftover state.
        theme.setAppearance(desktop == Appearance::dark ? Appearance::light : Appearance::dark);
        QPalette given;
        // Plays the desktop's palette: 0x202024 is a dark window, 0xF4F4F0 a light one. It is set
        // after setAppearance, which puts the theme's own palette on the application and would
        // replace this one.
        given.setColor(QPalette::Window, desktop == Appearance::dark ? QColor(0x20, 0x20, 0x24) : QColor(0xF4, 0xF4, 0xF0));
        QApplication::setPalette(given);
        // The theme is installed while the application still carries the desktop's palette, and
        // only then told to follow the system.
        theme.install(*qApp);
        theme.setChoice(AppearanceChoice::system);
        ScreenTest::settle();
        EXPECT_EQ(theme.choice(), AppearanceChoice::system);
        EXPECT_EQ(theme.appearance(), desktop);
        // The desktop's palette only decides the look. The window colour ends up as the token's,
        // 0x0C0C0C for dark, and not the 0x202024 given above.
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), C::bgApp.resolve(desktop));
    }
    // Detaches the made-up bus name and returns to light, so that nothing of this test stays in
    // the shared theme.
    theme.setPortalBus({});
    theme.setAppearance(Appearance::light);
}

}  // namespace
}  // namespace brevanto::ui
