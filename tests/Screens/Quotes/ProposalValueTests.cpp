// The pure rules of the quote screens: badges and segments by status, the
// list's row date, the dates block, recipient status, the timeline's time
// text and dot colours. Days are Amsterdam days whatever zone the test runs in.
#include <gtest/gtest.h>

#include "Screens/Quotes/ProposalStatus.hpp"
#include "Screens/Quotes/ProposalTexts.hpp"
#include "Screens/Quotes/ProposalTimelineRow.hpp"
#include "Support/Calendar.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/support/ScreenTest.hpp"
#include "QuotesFixture.hpp"

namespace brevanto {
namespace {

using ui::SemanticTone;
using testing::quote;

// Calls the text, status and colour functions directly with records built in memory, without a
// server or a signed-in environment. Most tests change one record field by field, so an
// expectation depends on what the lines above it left set, and moving lines changes the case being
// tested. Moments go in as UTC text and come out as Dutch dates or hours, which is why several
// cases lie close to midnight.
TEST(ProposalStatusTest, OneTableGivesBadgeAndSegments) {
    struct Case {
        std::string status;
        QString label;
        SemanticTone tone;
        // The expected membership of three segments; "alle" has no column because every status
        // must be in it.
        bool drafts, verstuurd, ondertekend;
    };
    // Declined and expired quotes still count as sent. An archived quote has its own badge yet,
    // like an unrecognised status, appears in "alle" alone. Matching is case-sensitive:
    // "Verstuurd" is not "verstuurd".
    const std::vector<Case> cases{
        {"draft", "concept", SemanticTone::muted, true, false, false},
        {"verstuurd", "verstuurd", SemanticTone::warn, false, true, false},
        {"bekeken", "bekeken", SemanticTone::info, false, true, false},
        {"afgewezen", "afgewezen", SemanticTone::danger, false, true, false},
        {"verlopen", "verlopen", SemanticTone::danger, false, true, false},
        {"ondertekend", "ondertekend", SemanticTone::ok, false, false, true},
        {"gearchiveerd", "gearchiveerd", SemanticTone::muted, false, false, false},
        // Unrecognised statuses: a concept badge, but only in "Alle".
        {"Verstuurd", "concept", SemanticTone::muted, false, false, false},
        {"sent", "concept", SemanticTone::muted, false, false, false},
        {"", "concept", SemanticTone::muted, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const auto badge = ProposalStatusStyle::style(c.status);
        EXPECT_EQ(badge.label, c.label);
        EXPECT_EQ(badge.tone, c.tone);
        EXPECT_TRUE(ProposalSegments::includes(ProposalSegment::alle, c.status));
        EXPECT_EQ(ProposalSegments::includes(ProposalSegment::concepten, c.status), c.drafts);
        EXPECT_EQ(ProposalSegments::includes(ProposalSegment::verstuurd, c.status), c.verstuurd);
        EXPECT_EQ(ProposalSegments::includes(ProposalSegment::ondertekend, c.status), c.ondertekend);
    }
    // The raw value of this segment is the status "draft"; the badge text "concept" is not
    // accepted in its place.
    EXPECT_EQ(ProposalSegments::fromRaw("draft"), ProposalSegment::concepten);
    EXPECT_EQ(ProposalSegments::fromRaw("concept"), std::nullopt);
    EXPECT_EQ(ProposalSegments::label(ProposalSegment::verstuurd), QStringLiteral("Verstuurd"));
}

TEST(ProposalTextsTest, RowDateFollowsTheStatusAndNeverFallsBackPastAnUnreadableText) {
    // A signed quote without signedAt takes publishedAt, and without that updatedAt, here 2 March.
    auto signedNoDate = quote("a", "A", "ondertekend", "2026-03-02T10:00:00Z");
    signedNoDate.publishedAt = "2026-02-10T10:00:00Z";
    EXPECT_EQ(ProposalTexts::rowDate(signedNoDate), QStringLiteral("10 feb 2026"));
    signedNoDate.publishedAt.reset();
    EXPECT_EQ(ProposalTexts::rowDate(signedNoDate), QStringLiteral("2 mrt 2026"));
    // A signedAt that is present but unreadable ends the search: no date, although updatedAt could
    // be read.
    signedNoDate.signedAt = "gisteren";
    EXPECT_EQ(ProposalTexts::rowDate(signedNoDate), std::nullopt);

    auto sent = quote("b", "B", "bekeken", "2026-03-02T10:00:00Z");
    sent.publishedAt = "2026-01-31T23:30:00Z";  // already 1 February in Amsterdam
    EXPECT_EQ(ProposalTexts::rowDate(sent), QStringLiteral("1 feb 2026"));
    // A draft shows updatedAt even when publishedAt is set, and fractions of a second do not
    // hinder the reading.
    auto draft = quote("c", "C", "draft", "2026-03-02T10:00:00.123Z");
    draft.publishedAt = "2026-01-01T10:00:00Z";
    EXPECT_EQ(ProposalTexts::rowDate(draft), QStringLiteral("2 mrt 2026"));
}

TEST(ProposalTextsTest, DatesBlockReadsPlainDaysForTheExpiryButNeverFallsBackPastAnUnreadableExpiresAt) {
    auto record = quote("a", "A", "verstuurd");
    // createdAt and updatedAt are filled in by quote(), but neither earns a row here.
    EXPECT_TRUE(ProposalTexts::dateRows(record).empty());
    record.publishedAt = "2026-11-02T08:00:00Z";
    record.expiresAt = "2026-12-31";
    const auto rows = ProposalTexts::dateRows(record);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (ProposalTexts::DateRow{"Verstuurd", "2 nov 2026"}));
    EXPECT_EQ(rows[1], (ProposalTexts::DateRow{"Vervalt", "31 dec 2026"}));
    // The unreadable expiresAt hides the valid expiryDate, so just the "Verstuurd" row remains.
    record.expiresAt = "binnenkort";
    record.expiryDate = "2027-01-15";
    EXPECT_EQ(ProposalTexts::dateRows(record).size(), 1u);
    // With expiresAt absent, expiryDate is used and the expiry row is back as the last one.
    record.expiresAt.reset();
    EXPECT_EQ(ProposalTexts::dateRows(record).back().value, QStringLiteral("15 jan 2027"));
}

TEST(ProposalTextsTest, RecipientStatusPrecedenceAndReinvite) {
    auto r = testing::recipient("r", "q", std::nullopt, std::nullopt);
    // Neither name nor email is set, so the general word stands in.
    EXPECT_EQ(ProposalTexts::recipientName(r), QStringLiteral("Ontvanger"));
    EXPECT_EQ(ProposalTexts::recipientStatus(r, "draft"), (ProposalTexts::RecipientStatus{"Nog niet uitgenodigd", true}));
    r.invitedAt = "";  // a present field counts, even empty
    EXPECT_EQ(ProposalTexts::recipientStatus(r, "verstuurd").text, QStringLiteral("Uitgenodigd"));
    // From here each moment is added while the earlier ones stay set, so every check shows the
    // newer field winning: viewed over invited, declined over viewed, signed over declined.
    r.lastViewedAt = "2026-11-03T10:00:00Z";
    EXPECT_EQ(ProposalTexts::recipientStatus(r, "ondertekend"), (ProposalTexts::RecipientStatus{"Bekeken", false}));
    r.declinedAt = "2026-11-04T10:00:00Z";
    EXPECT_EQ(ProposalTexts::recipientStatus(r, "afgewezen"), (ProposalTexts::RecipientStatus{"Afgewezen", false}));
    // Signed wins even though declinedAt is set and the quote itself is "afgewezen".
    r.signedAt = "2026-11-05T10:00:00Z";
    EXPECT_EQ(ProposalTexts::recipientStatus(r, "afgewezen"), (ProposalTexts::RecipientStatus{"Ondertekend", false}));
    r.email = "inge@bakkerij.nl";
    EXPECT_EQ(ProposalTexts::recipientName(r), QStringLiteral("inge@bakkerij.nl"));
    EXPECT_EQ(ProposalTexts::sendConfirmMessage(1), QStringLiteral("De offerte wordt verstuurd naar de ontvanger."));
    EXPECT_EQ(ProposalTexts::sendConfirmMessage(3), QStringLiteral("De offerte wordt verstuurd naar 3 ontvangers."));
    // Zero takes the plural with its number, like 3; only 1 has a wording without a number.
    EXPECT_EQ(ProposalTexts::sendConfirmMessage(0), QStringLiteral("De offerte wordt verstuurd naar 0 ontvangers."));
    EXPECT_EQ(ProposalTexts::quotedTitle("", "is gearchiveerd."), QStringLiteral("\"\" is gearchiveerd."));
}

TEST(ProposalTextsTest, TimelineTimeIsTheHourTodayInAmsterdamAndTheDateOtherwise) {
    // 23:30 in Amsterdam on 17 December; New York is still on the 17th too, but
    // 00:30 on the 18th in Amsterdam is another day there.
    const TimePoint now = *parseMoment("2026-12-17T22:30:00Z");
    // Amsterdam is one hour ahead of UTC in December, so 08:05 becomes 09:05; the seconds are
    // dropped.
    EXPECT_EQ(ProposalTexts::timelineTime("2026-12-17T08:05:00.250Z", now), QStringLiteral("09:05"));
    // The same UTC date as now, but 00:30 on the 18th in Amsterdam, so the date is shown and not
    // the hour.
    EXPECT_EQ(ProposalTexts::timelineTime("2026-12-17T23:30:00Z", now), QStringLiteral("18 dec 2026"));
    EXPECT_EQ(ProposalTexts::timelineTime("2026-12-16T12:00:00Z", now), QStringLiteral("16 dec 2026"));
    // A plain day has no time of day and comes back unchanged, just like text that is no date.
    EXPECT_EQ(ProposalTexts::timelineTime("2026-12-17", now), QStringLiteral("2026-12-17"));
    EXPECT_EQ(ProposalTexts::timelineTime("morgen", now), QStringLiteral("morgen"));
    namespace Colors = ui::BrevantoTokens::Colors;
    // Compares addresses, so the function must return the token itself and not a copy with an
    // equal colour.
    EXPECT_EQ(&ProposalTimelineRow::dotColor("lifecycle"), &Colors::infoDot);
    EXPECT_EQ(&ProposalTimelineRow::dotColor("email"), &Colors::warnDot);
    EXPECT_EQ(&ProposalTimelineRow::dotColor("interaction"), &Colors::okDot);
    for (const char* other : {"edit", "Lifecycle", "iets"}) EXPECT_EQ(&ProposalTimelineRow::dotColor(other), &Colors::fgSubtle);
}

}  // namespace
}  // namespace brevanto
