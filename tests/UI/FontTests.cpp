/*
 * Checks that the carried font faces are registered with Qt and that text styles land on them
 * instead of on a substitute. The face table of BrevantoFonts and the style table of
 * BrevantoTokens are held against QFontInfo, which reports the font Qt matched rather than the one
 * requested. A face that fails to load therefore shows up as a wrong family, weight or pitch.
 */
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

#include "UI/BrevantoFonts.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::ui {
namespace {

class FontTest : public test::ScreenTest {};
using test::ScreenTest;
namespace T = BrevantoTokens::Typography;

TEST_F(FontTest, TheSixCarriedFacesAreRegisteredOnce) {
    BrevantoFonts::registerAll();  // the harness registered them already
    const QStringList before = QFontDatabase::families();
    BrevantoFonts::registerAll();
    EXPECT_EQ(QFontDatabase::families(), before);
    const char* expected[] = {"Geist-Regular",     "Geist-Medium",     "Geist-SemiBold",
                              "GeistMono-Regular", "GeistMono-Medium", "InstrumentSerif-Regular"};
    // A fatal check, because the loop indexes faces() by position; the order of the table is
    // pinned along with its length.
    ASSERT_EQ(BrevantoFonts::faces().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(BrevantoFonts::faces()[i].postScriptName, expected[i]);
        EXPECT_TRUE(BrevantoFonts::isRegistered(expected[i])) << expected[i];
    }
    // The six faces form three families: Regular, Medium and SemiBold all belong to Geist.
    EXPECT_TRUE(before.contains("Geist"));
    EXPECT_TRUE(before.contains("Geist Mono"));
    EXPECT_TRUE(before.contains("Instrument Serif"));
}

TEST_F(FontTest, EveryTextStyleResolvesToItsCarriedFace) {
    ASSERT_EQ(T::allStyles().size(), 17u);
    for (const auto& definition : T::allStyles()) {
        SCOPED_TRACE(std::string(definition.name));
        const auto* face = BrevantoFonts::face(definition.face);
        // Fatal as well: face is dereferenced below.
        ASSERT_NE(face, nullptr);
        const QFont font = T::font(definition.style);
        const QFontInfo info(font);
        EXPECT_EQ(info.family().toStdString(), face->family);
        EXPECT_EQ(info.weight(), face->weight);
        EXPECT_EQ(info.pixelSize(), definition.pixelSize);
        EXPECT_EQ(info.fixedPitch(), face->monospaced);
    }
}

TEST_F(FontTest, StylesTable) {
    EXPECT_EQ(T::definition(T::Style::heroSerif).face, T::serifRegular);
    EXPECT_EQ(T::definition(T::Style::heroSerif).pixelSize, 36);
    for (auto mono : {T::Style::monoLg, T::Style::monoMd, T::Style::monoSm, T::Style::monoXs}) {
        EXPECT_EQ(T::definition(mono).face, T::monoRegular);
    }
    // Same size, different weight.
    EXPECT_EQ(T::definition(T::Style::tagLabel).pixelSize, T::definition(T::Style::bodySm).pixelSize);
    EXPECT_NE(QFontInfo(T::font(T::Style::tagLabel)).weight(), QFontInfo(T::font(T::Style::bodySm)).weight());
}

TEST_F(FontTest, AnUnknownFaceStillGivesAFontOfTheSize) {
    // Only the size is pinned here, not the family that stands in.
    const QFont font = T::faceFont("NoSuch-Face", 15);
    EXPECT_EQ(QFontInfo(font).pixelSize(), 15);
}

}  // namespace
}  // namespace brevanto::ui
