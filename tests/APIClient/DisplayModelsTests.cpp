// The value lists and display texts that go with the feature records: raw values of
// the two enumerations, labels of codes, and the texts built from record values.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "APIClient/AuditModels.hpp"
#include "APIClient/BriefingModels.hpp"
#include "APIClient/DashboardModels.hpp"
#include "APIClient/DataPrivacyModels.hpp"
#include "APIClient/ScheduleDayOffModels.hpp"
#include "APIClient/InboxModels.hpp"
#include "APIClient/IntegrationModels.hpp"
#include "APIClient/InvoiceActionModels.hpp"
#include "APIClient/OrgSettingsModels.hpp"
#include "APIClient/TeamModels.hpp"

namespace brevanto {
namespace {

// Plain values go in and the exact text, enumeration value or icon that a user interface would
// show comes out; no server or client is involved. Most tests are tables that pair an input with
// its expected result, with the edge cases next to the ordinary ones: unknown codes, missing
// values, zero, negative numbers and limits. The expected Dutch texts are compared literally, so
// changing a label means changing its row here.
TEST(DisplayModels, DashboardPeriodRawValuesLabelsAndOrder) {
    using P = NativeDashboardPeriod;
    const std::vector<P> expected{P::kwartaal, P::jaar, P::vorigJaar, P::alles, P::aangepast};
    const auto all = allCases<P>();
    // Copying into a vector compares the order as well as the members.
    EXPECT_EQ(std::vector<P>(all.begin(), all.end()), expected);
    // The raw text differs from the enumerator's name, and it is this text that the summary call
    // sends as its period.
    EXPECT_EQ(raw(P::vorigJaar), "vorig_jaar");
    EXPECT_EQ(fromRaw<P>("vorig_jaar"), P::vorigJaar);
    // Matching is exact: the enumerator's own name, another case, an empty text and a trailing
    // space all give no value.
    for (const char* text : {"vorigJaar", "Kwartaal", "", "alles "}) {
        EXPECT_EQ(fromRaw<P>(text), std::nullopt) << text;
    }
    EXPECT_EQ(label(P::kwartaal), "Dit kwartaal");
    EXPECT_EQ(label(P::jaar), "Dit jaar");
    EXPECT_EQ(label(P::vorigJaar), "Vorig jaar");
    EXPECT_EQ(label(P::alles), "Alles");
    EXPECT_EQ(label(P::aangepast), "Aangepast");
}

TEST(DisplayModels, ActionDecisionRawValuesAreExact) {
    using D = NativeAiActionDecision;
    EXPECT_EQ(fromRaw<D>("done"), D::done);
    EXPECT_EQ(fromRaw<D>("dismissed"), D::dismissed);
    EXPECT_EQ(fromRaw<D>("snoozed"), D::snoozed);
    // Near misses in case or word form must give no value rather than the closest decision.
    for (const char* text : {"Done", "dismiss", "snooze", "SNOOZED", ""}) {
        EXPECT_EQ(fromRaw<D>(text), std::nullopt) << text;
    }
}

TEST(DisplayModels, CodeLabelsFallBackToTheCodeOrAPlainDefault) {
    struct Case {
        // A string_view owns no text, so whatever it points to must still exist when the loop
        // below reads it.
        std::string_view got;
        std::string_view expected;
    };
    // With the flag set, the rule reads "Negeren" whatever its "zakelijk" says. With the flag off,
    // the unknown code "auto" is shown as it stands.
    const NativeMiraboRule skip{"r", "*@x.nl", std::nullopt, "zakelijk", true, 1};
    const NativeMiraboRule other{"r", "*@x.nl", std::nullopt, "auto", false, 1};
    // An invite without any role shows the code "member", not the label "Medewerker".
    const NativeTeamInvite withoutRole{"i", "a@b.nl", std::nullopt, std::nullopt, "t"};
    // The fallback differs per list: an unknown role or date format returns its own code, while an
    // unknown day-off type such as "studiedag" becomes "Vrij".
    const std::vector<Case> cases{
        {InboxTexts::categoryLabel("zakelijk"), "Zakelijk"},
        {InboxTexts::categoryLabel("prive"), "Privé"},
        {InboxTexts::categoryLabel("gemengd"), "Gemengd"},
        {InboxTexts::ruleLabel(skip), "Negeren"},
        {InboxTexts::ruleLabel(other), "auto"},
        {TeamRoles::label("owner"), "Eigenaar"},
        {TeamRoles::label("admin"), "Beheerder"},
        {TeamRoles::label("finance"), "Financiën"},
        {TeamRoles::label("accountant"), "Accountant"},
        {TeamRoles::label("member"), "Medewerker"},
        {TeamRoles::label("viewer"), "Alleen lezen"},
        {TeamRoles::label("intern"), "intern"},
        {withoutRole.shownRole(), "member"},
        {NativeDayOff{.type = "vakantie"}.typeLabel(), "Vakantie"},
        {NativeDayOff{.type = "ziek"}.typeLabel(), "Ziekteverzuim"},
        {NativeDayOff{.type = "vrij"}.typeLabel(), "Vrij"},
        {NativeDayOff{.type = "studiedag"}.typeLabel(), "Vrij"},
        {PaymentMethods::label("bank_transfer"), "Bankoverschrijving"},
        {PaymentMethods::label("ideal"), "iDEAL"},
        {PaymentMethods::label("cash"), "Contant"},
        {OrgSettingsValues::labelFor(OrgSettingsValues::dateFormats, "en-gb"), "Brits (31/12/2026)"},
        {OrgSettingsValues::labelFor(OrgSettingsValues::numberFormats, "us"), "Amerikaans (1,234.56)"},
        {OrgSettingsValues::labelFor(OrgSettingsValues::dateFormats, "xx"), "xx"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);

    // Six role codes have a label above, but five can be picked, running from admin to viewer.
    const auto pickable = TeamRoles::pickable();
    ASSERT_EQ(pickable.size(), 5u);
    EXPECT_EQ(pickable.front().code, "admin");
    EXPECT_EQ(pickable.back().code, "viewer");
}

TEST(DisplayModels, CloudSyncOutcomeComparesTheFirstAndLastCounters) {
    struct Case {
        CloudSyncStatus first, last;
        std::string text;
    };
    // The second counter is what was synchronised and the third what failed. From 3 and 1 to 5 and
    // 2 gives 2 synchronised and 1 failed. When one of the differences is zero, the text names the
    // other alone.
    const std::vector<Case> cases{
        {{0, 3, 1, 0}, {0, 3, 1, 0}, "Alles is al gesynchroniseerd"},
        {{0, 3, 1, 0}, {0, 5, 2, 0}, "2 gesynchroniseerd, 1 mislukt"},
        {{0, 3, 1, 0}, {0, 3, 4, 0}, "Synchroniseren mislukt (3 fouten)"},
        {{0, 3, 1, 0}, {0, 8, 1, 0}, "5 bestanden gesynchroniseerd"},
        // Counters that went down (a reset on the server) count as nothing new.
        {{0, 9, 5, 0}, {0, 2, 0, 0}, "Alles is al gesynchroniseerd"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CloudSyncOutcome::between(c.first, c.last).text(), c.text);
    }
    // The true difference, 2^64 - 1, does not fit in a signed 64-bit integer, and plain
    // subtraction would overflow, which is undefined behaviour. The result has to stop at
    // INT64_MAX.
    const auto huge = CloudSyncOutcome::between({0, INT64_MIN, 0, 0}, {0, INT64_MAX, 0, 0});
    EXPECT_EQ(huge.synced, INT64_MAX);
}

TEST(DisplayModels, DataPaneTexts) {
    // Units step by 1024, with no decimals for B, one for KB and MB, and two for GB. The unit is
    // chosen before rounding, so 1048575 bytes, just under 1 MB, reads "1024.0 KB". A negative
    // size stays in bytes.
    const std::vector<std::pair<std::int64_t, std::string>> sizes{
        {0, "0 B"},           {1023, "1023 B"},          {1024, "1.0 KB"},          {1536, "1.5 KB"},
        {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},       {1073741824, "1.00 GB"}, {1610612736, "1.50 GB"},
        {-5, "-5 B"},         {5000000000, "4.66 GB"},
    };
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(DataTexts::formatBytes(bytes), text) << bytes;

    NativeImportResult::Outcome outcome{120, 4, {}, NativeImportResult::Versions{"1.4.0", "1.5.0", "12", "13"}};
    // With 25 warnings, the summary line counts them all but the list shown stops at the first 20.
    for (int i = 1; i <= 25; ++i) outcome.warnings.push_back("w" + std::to_string(i));
    EXPECT_EQ(DataTexts::importCountsLine(outcome), "120 rijen ingelezen, 4 bestanden hersteld.");
    EXPECT_EQ(DataTexts::importVersionsLine(*outcome.versions), "1.4.0 → 1.5.0, schema 12 → 13");
    EXPECT_EQ(DataTexts::importWarningsLine(outcome), "25 waarschuwing(en)");
    const auto shown = DataTexts::shownWarnings(outcome);
    // This must stop the test on a wrong size, because front and back on an empty vector are
    // undefined.
    ASSERT_EQ(shown.size(), 20u);
    EXPECT_EQ(shown.front(), "w1");
    EXPECT_EQ(shown.back(), "w20");
    // Below the limit, the list is returned whole.
    outcome.warnings.resize(2);
    EXPECT_EQ(DataTexts::shownWarnings(outcome).size(), 2u);
}

TEST(DisplayModels, DashboardTexts) {
    // The caller supplies the money format. This one divides whole cents by 100 and drops the
    // rest, so 1 cent reads as €0.
    const auto euros = [](std::int64_t cents) { return "€" + std::to_string(cents / 100); };
    EXPECT_EQ(DashboardTexts::vrijTeBestedenExplanation(std::nullopt, euros), "na belastingreservering");
    // The three amounts are balance, btw and ib in cents; a deduction of zero is left out of the
    // text.
    EXPECT_EQ(DashboardTexts::vrijTeBestedenExplanation(NativeVrijTeBestedenOpbouw{100000, 0, 0}, euros),
              "€1000 saldo");
    EXPECT_EQ(DashboardTexts::vrijTeBestedenExplanation(NativeVrijTeBestedenOpbouw{100000, 20000, 10000},
                                                        euros),
              "€1000 saldo \u2212 €200 btw \u2212 €100 ib");
    // Whether a part is shown depends on the cents, not on the formatted text: 1 cent is not zero,
    // so "€0 ib" appears.
    EXPECT_EQ(DashboardTexts::vrijTeBestedenExplanation(NativeVrijTeBestedenOpbouw{100000, 0, 1}, euros),
              "€1000 saldo \u2212 €0 ib");

    // Zero counts as a rise. A fall shows the down arrow and no minus sign, decimals use a comma,
    // and there is at most one: 3.14 becomes 3,1 and 5 stays 5.
    EXPECT_EQ(BriefingTexts::revenueDeltaText(5), "\u25B2 5% vs vorige maand");
    EXPECT_EQ(BriefingTexts::revenueDeltaText(0), "\u25B2 0% vs vorige maand");
    EXPECT_EQ(BriefingTexts::revenueDeltaText(-12.5), "\u25BC 12,5% vs vorige maand");
    EXPECT_EQ(BriefingTexts::revenueDeltaText(3.14), "\u25B2 3,1% vs vorige maand");

    NativeDashboardBriefing briefing;
    briefing.narrativeSource = "qwen";
    EXPECT_EQ(BriefingTexts::narrativeExplanation(briefing), BriefingTexts::languageModelExplanation);
    // The source is compared with its exact case, so other spellings get the explanation for own
    // figures, just as "template" does.
    for (const char* other : {"Qwen", "QWEN", "template"}) {
        briefing.narrativeSource = other;
        EXPECT_EQ(BriefingTexts::narrativeExplanation(briefing), BriefingTexts::ownFiguresExplanation);
    }
    // A briefing without a source does not count as written by a language model.
    briefing.narrativeSource.reset();
    EXPECT_FALSE(briefing.isWrittenByLanguageModel());
}

TEST(DisplayModels, AuditLogLabelsAndIcons) {
    // Both the dot and the underscore become spaces.
    EXPECT_EQ(AuditTexts::fallbackActionLabel("invoice.mark_paid"), "invoice mark paid");
    using I = AuditTexts::EntityIcon;
    struct Case {
        const char* entityType;
        I icon;
    };
    // Some types share an icon: schedule with day_off, and organization with user. A type without
    // an icon of its own, here "proposal", gets the general one.
    for (const auto& c : std::vector<Case>{{"invoice", I::invoice},
                                           {"customer", I::customer},
                                           {"incoming_invoice", I::incomingInvoice},
                                           {"bank_transaction", I::bankTransaction},
                                           {"schedule", I::schedule},
                                           {"day_off", I::schedule},
                                           {"organization", I::account},
                                           {"user", I::account},
                                           {"proposal", I::general}}) {
        EXPECT_EQ(AuditTexts::entityIcon(c.entityType), c.icon) << c.entityType;
    }
    EXPECT_TRUE(InvoiceActionTexts::isKnownTimelineKind("credit-created"));
    EXPECT_FALSE(InvoiceActionTexts::isKnownTimelineKind("exported"));
}

}  // namespace
}  // namespace brevanto
