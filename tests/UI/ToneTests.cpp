/*
 * Pins the mapping from states, seeds and status texts to colour tokens: tones for states, hues
 * for avatars and tags, and styles for invoice statuses. The table tests feed each row to
 * foreground, background and dot, or to InvoiceStatusStyle, and compare what comes back. Colours
 * are compared by address, so a lookup must return a reference to the shared token itself and not
 * an equal copy. The invoice test builds on the first one, since it takes dot as the expected
 * colour of a tone.
 */
#include <QString>

#include <gtest/gtest.h>

#include "UI/SemanticTone.hpp"

namespace brevanto::ui {
namespace {

namespace C = BrevantoTokens::Colors;

TEST(SemanticToneTest, EachToneHasItsThreeColours) {
    struct Row {
        SemanticTone tone;
        const ColorToken* fg;
        const ColorToken* bg;
        const ColorToken* dot;
    };
    const Row rows[] = {
        {SemanticTone::ok, &C::okFg, &C::okBg, &C::okDot},
        {SemanticTone::warn, &C::warnFg, &C::warnBg, &C::warnDot},
        {SemanticTone::danger, &C::dangerFg, &C::dangerBg, &C::dangerDot},
        {SemanticTone::info, &C::infoFg, &C::infoBg, &C::infoDot},
        {SemanticTone::muted, &C::fgMuted, &C::bgSunken, &C::fgSubtle},
        {SemanticTone::amber, &C::avatarAmberFg, &C::avatarAmberBg, &C::amberDot},
        {SemanticTone::plum, &C::avatarPlumFg, &C::avatarPlumBg, &C::plumDot},
    };
    // Stops before the loop when the enum has gained or lost a tone without a matching row, so the
    // table stays complete.
    ASSERT_EQ(allCases<SemanticTone>().size(), std::size(rows));
    for (const auto& row : rows) {
        EXPECT_EQ(&foreground(row.tone), row.fg) << raw(row.tone);
        EXPECT_EQ(&background(row.tone), row.bg) << raw(row.tone);
        EXPECT_EQ(&dot(row.tone), row.dot) << raw(row.tone);
    }
    EXPECT_EQ(fromRaw<SemanticTone>("ok"), SemanticTone::ok);
    // Names match by exact case, and an unknown one gives nullopt instead of a default tone.
    EXPECT_EQ(fromRaw<SemanticTone>("OK"), std::nullopt);
}

TEST(SemanticToneTest, AvatarHueIsAStableHashOfTheSeed) {
    EXPECT_EQ(avatarTone(u""), AvatarTone::rose);     // 5381 % 8
    EXPECT_EQ(avatarTone(u"abc"), AvatarTone::rose);  // 193409669 % 8
    // Worked out: 5381 * 33 is 177573, xor 97 gives 177604, and 177604 % 8 is 4.
    EXPECT_EQ(avatarTone(u"a"), static_cast<AvatarTone>(((5381u * 33u) ^ 'a') % 8u));
    EXPECT_EQ(avatarTone(u"Jansen Bouw"), avatarTone(u"Jansen Bouw"));
    // Past the 32-bit range the hash wraps; a negative hash counts by its magnitude.
    const QString longSeed = QString(40, u'z');
    // Repeats the hash one UTF-16 unit at a time, multiplying before the xor. Unsigned arithmetic
    // makes the 32-bit wrap well defined.
    std::uint32_t h = 5381;
    for (QChar c : longSeed) h = h * 33u ^ c.unicode();
    const auto s = static_cast<std::int32_t>(h);
    // Negating as unsigned also covers the lowest int32_t, whose magnitude 2147483648 does not fit
    // the signed type.
    const std::uint32_t magnitude = s < 0 ? 0u - h : h;
    EXPECT_EQ(avatarTone(longSeed), static_cast<AvatarTone>(magnitude % 8u));
    EXPECT_EQ(avatarToneFromRaw(7), AvatarTone::plum);
    EXPECT_EQ(avatarToneFromRaw(8), std::nullopt);
    EXPECT_EQ(avatarToneFromRaw(-1), std::nullopt);
}

TEST(SemanticToneTest, TagsShareTheAvatarHuesAndAddFourOfTheirOwn) {
    EXPECT_EQ(&foreground(TagTone::purple), &C::avatarPurpleFg);
    EXPECT_EQ(&background(TagTone::amber), &C::avatarAmberBg);
    EXPECT_EQ(&foreground(TagTone::plum), &foreground(AvatarTone::plum));
    EXPECT_EQ(&foreground(TagTone::lime), &C::tagLimeFg);
    EXPECT_EQ(&background(TagTone::orange), &C::tagOrangeBg);
    EXPECT_EQ(&foreground(TagTone::brown), &C::tagBrownFg);
    EXPECT_EQ(&background(TagTone::slate), &C::tagSlateBg);
    // The eight avatar hues plus lime, orange, brown and slate.
    EXPECT_EQ(allCases<TagTone>().size(), 12u);
    EXPECT_EQ(fromRaw<TagTone>("slate"), TagTone::slate);
    EXPECT_EQ(fromRaw<TagTone>("Slate"), std::nullopt);
}

TEST(InvoiceStatusStyleTest, LabelAndToneOfEveryStatusText) {
    struct Row {
        const char* status;
        const char* label;
        SemanticTone tone;
    };
    // The last three rows are texts that match no status, "Paid" because of its capital. Such a
    // text is its own label and takes the muted tone.
    const Row rows[] = {
        {"draft", "Concept", SemanticTone::muted},
        {"readyForFinalize", "Gereed", SemanticTone::info},
        {"finalizing", "Verwerken", SemanticTone::info},
        {"finalized", "Definitief", SemanticTone::info},
        {"sent", "Verzonden", SemanticTone::warn},
        {"delivered", "Bezorgd", SemanticTone::warn},
        {"viewed", "Bekeken", SemanticTone::warn},
        {"partiallyPaid", "Gedeeltelijk betaald", SemanticTone::amber},
        {"paid", "Betaald", SemanticTone::ok},
        {"overdue", "Verlopen", SemanticTone::danger},
        {"cancelled", "Geannuleerd", SemanticTone::muted},
        {"credited", "Gecrediteerd", SemanticTone::plum},
        {"Paid", "Paid", SemanticTone::muted},
        {"archived", "archived", SemanticTone::muted},
        {"", "", SemanticTone::muted},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(InvoiceStatusStyle::label(row.status), QString::fromUtf8(row.label)) << row.status;
        EXPECT_EQ(InvoiceStatusStyle::tone(row.status), row.tone) << row.status;
        EXPECT_EQ(&InvoiceStatusStyle::color(row.status), &dot(row.tone)) << row.status;
    }
    EXPECT_EQ(InvoiceStatusStyle::tone(InvoiceStatus::paid), SemanticTone::ok);
    // An unknown text is muted, and the dot of muted is fgSubtle.
    EXPECT_EQ(&InvoiceStatusStyle::color("nonsense"), &C::fgSubtle);
}

}  // namespace
}  // namespace brevanto::ui
