// The dashboard's rules on plain values: the attention rows and where they
// lead, which figures the tiles take, the tiles' texts, the chart's points,
// labels and average, and the change text whatever the process locale.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Screens/Dashboard/DashboardScreenModel.hpp"
#include "UI/BrevantoFormat.hpp"

namespace brevanto::testing {
namespace {

using Model = DashboardScreenModel;
using Row = Model::AttentionRow;
namespace Colors = ui::BrevantoTokens::Colors;

// The number and the customer name are derived from the id, so "a" gives "F-a" and "Klant a" and a
// failed check shows which invoice it is about.
NativeOverdueInvoice overdue(std::string id, std::int64_t days = 3) {
    NativeOverdueInvoice invoice;
    invoice.invoiceId = std::move(id);
    invoice.invoiceNumber = "F-" + invoice.invoiceId;
    invoice.customerName = "Klant " + invoice.invoiceId;
    invoice.outstandingCents = 12100;
    invoice.daysOverdue = days;
    return invoice;
}

// The total is passed apart from the list, because the server may list fewer invoices than it
// counts, or give no total at all.
NativeDashboardBriefing briefingWith(std::vector<NativeOverdueInvoice> invoices, std::optional<std::int64_t> count) {
    NativeDashboardBriefing briefing;
    briefing.enabled = true;
    briefing.overdueInvoices = std::move(invoices);
    briefing.overdueCount = count;
    return briefing;
}

// Sets only the three counts that can make an attention row; nullopt means that the server did not
// send the figure.
NativeDashboardSummary remoteWith(std::optional<std::int64_t> bank, std::optional<std::int64_t> mirabo,
                                  std::optional<std::int64_t> missing) {
    NativeDashboardSummary summary;
    summary.unmatchedTransactionCount = bank;
    summary.miraboNewCount = mirabo;
    summary.missingInvoiceCount = missing;
    return summary;
}

std::vector<std::string> ids(const std::vector<Row>& rows) {
    std::vector<std::string> result;
    for (const Row& row : rows) result.push_back(row.id());
    return result;
}

TEST(DashboardRules, AttentionRowsComeInOrderWithTheirIds) {
    const auto three = std::vector{overdue("a"), overdue("b"), overdue("c")};
    struct Case {
        const char* name;
        std::optional<NativeDashboardBriefing> briefing;
        std::optional<NativeDashboardSummary> remote;
        std::vector<std::string> expected;
    };
    // The overdue invoices come first, then "overdue-more" if the total is higher than the number
    // listed, then bank, mirabo and missing, each only for a count above zero. With 3 listed, a
    // total of 7 adds the extra row, while a total of 3 or none does not. With nothing listed,
    // even a total of 5 gives no row.
    const std::vector<Case> cases = {
        {"nothing", std::nullopt, std::nullopt, {}},
        {"three of seven", briefingWith(three, 7), std::nullopt,
         {"overdue-a", "overdue-b", "overdue-c", "overdue-more"}},
        {"three of three", briefingWith(three, 3), std::nullopt, {"overdue-a", "overdue-b", "overdue-c"}},
        {"three, no total", briefingWith(three, std::nullopt), std::nullopt, {"overdue-a", "overdue-b", "overdue-c"}},
        {"none listed of five", briefingWith({}, 5), std::nullopt, {}},
        {"counts", std::nullopt, remoteWith(4, 2, 1), {"bank", "mirabo", "missing"}},
        {"bank and missing", std::nullopt, remoteWith(1, std::nullopt, 2), {"bank", "missing"}},
        {"zero, negative, absent", std::nullopt, remoteWith(0, -3, std::nullopt), {}},
        {"both sources", briefingWith({overdue("x")}, 2), remoteWith(1, 0, 0), {"overdue-x", "overdue-more", "bank"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(Model::attentionRows(c.briefing, c.remote)), c.expected) << c.name;

    // The "more" row carries the whole number of overdue invoices, not the rest.
    const auto rows = Model::attentionRows(briefingWith(three, 7), remoteWith(1, std::nullopt, std::nullopt));
    EXPECT_EQ(rows[3].kind, Row::Case::overdueMore);
    // 7, not the 4 that are left over after the three listed ones.
    EXPECT_EQ(rows[3].count, 7);
    EXPECT_EQ(rows[4].count, 1);
}

TEST(DashboardRules, EachRowLeadsToItsScreen) {
    using Link = Model::DashboardDeepLink;
    // One invoice listed out of four adds the "more" row, so together with the three counts there
    // are five rows. The size is asserted first because the checks below index into them.
    const auto rows = Model::attentionRows(briefingWith({overdue("inv-9")}, 4), remoteWith(2, 3, 5));
    ASSERT_EQ(rows.size(), 5u);
    // std::get throws when the destination holds another type, so this checks the kind of
    // destination as well as its value.
    EXPECT_EQ(std::get<InvoiceRoute>(rows[0].destination()), InvoiceRoute{"inv-9"});
    EXPECT_EQ(std::get<InvoiceSegment>(rows[1].destination()), InvoiceSegment::achterstallig);
    EXPECT_EQ(std::get<Link>(rows[2].destination()), Link::bank(BankRepository::TransactionFilter::onbekend));
    EXPECT_EQ(std::get<Link>(rows[3].destination()), Link::mirabo(MiraboRepository::InboxFilter::alle));
    // Missing invoices lead to the same unfiltered inbox as the new items do.
    EXPECT_EQ(std::get<Link>(rows[4].destination()), Link::mirabo(MiraboRepository::InboxFilter::alle));
}

TEST(DashboardRules, TheServerFiguresCountOnlyWhenCurrentAndOnline) {
    // An empty summary is enough: the rule looks at whether there is one, not at its figures.
    const NativeDashboardSummary remote;
    EXPECT_FALSE(Model::usesRemoteSummary(std::nullopt, SyncDisplayStatus::synced(), false));
    EXPECT_TRUE(Model::usesRemoteSummary(remote, SyncDisplayStatus::synced(), false));
    EXPECT_TRUE(Model::usesRemoteSummary(remote, SyncDisplayStatus::syncing(), false));
    // Conflicts do not make the server's figures old, so they still count.
    EXPECT_TRUE(Model::usesRemoteSummary(remote, SyncDisplayStatus::conflicts(2), false));
    // Being offline rules them out whatever number comes with it, 0 as well as 4.
    EXPECT_FALSE(Model::usesRemoteSummary(remote, SyncDisplayStatus::offline(0), false));
    EXPECT_FALSE(Model::usesRemoteSummary(remote, SyncDisplayStatus::offline(4), false));
    // The last fetch failed: the summary held is no longer current.
    EXPECT_FALSE(Model::usesRemoteSummary(remote, SyncDisplayStatus::synced(), true));
}

// The change text is built by hand, not by printf: a locale with a decimal
// comma must not change it.
class DashboardLocale : public ::testing::Test {
protected:
    // Runs once for the suite. It tries to build the Dutch locale in a temporary folder, so that
    // the tests do not depend on what the machine has installed. If localedef fails, nothing is
    // reported here: SetUp then finds an installed locale or skips the test.
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        const std::string target = folder->path().toStdString() + "/nl_NL.UTF-8";
        const std::string command = "localedef -i nl_NL -f UTF-8 '" + target + "' >/dev/null 2>&1";
        // LOCPATH tells glibc where to look for compiled locales. It has to be set before SetUp
        // calls setlocale.
        if (std::system(command.c_str()) == 0) setenv("LOCPATH", folder->path().toUtf8().constData(), 1);
    }
    static void TearDownTestSuite() {
        // Deleting the object also removes the folder from disk.
        delete folder;
        folder = nullptr;
    }
    void SetUp() override {
        // A null second argument only asks for the current locale. The answer is copied into a
        // string because a later setlocale call may overwrite the buffer it points to, and it is
        // taken first because TearDown also runs for a skipped test.
        previous = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, "nl_NL.UTF-8")) GTEST_SKIP() << "no nl_NL.UTF-8 locale here";
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        ASSERT_STREQ(probe, "1,5");  // the locale really writes a comma
    }
    // The locale belongs to the whole process, so without this the tests that run later would
    // print a decimal comma as well.
    void TearDown() override { std::setlocale(LC_ALL, previous.c_str()); }

    // Static because the suite's setup and teardown have no test object to keep it in.
    static inline QTemporaryDir* folder = nullptr;
    std::string previous;
};

TEST_F(DashboardLocale, MonthDeltaText) {
    // A whole number has no decimals, any other value has one: 12.5 gives 12,5 and 2.96 rounds to
    // 3,0, which keeps its zero. The arrow follows the sign before rounding, so -0.04 is "▼ 0,0%",
    // and the number itself carries no minus.
    const std::vector<std::pair<double, const char*>> cases = {
        {12.5, "▲ 12,5% vs vorige maand"}, {-3, "▼ 3% vs vorige maand"},    {0, "▲ 0% vs vorige maand"},
        {2.96, "▲ 3,0% vs vorige maand"},  {-0.04, "▼ 0,0% vs vorige maand"}, {100, "▲ 100% vs vorige maand"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(Model::monthDeltaText(value), QString::fromUtf8(expected)) << value;
    EXPECT_EQ(Model::monthDeltaText(std::nullopt), std::nullopt);
    // Infinity and NaN cannot be written as a percentage, so they give no text, just like an
    // absent value.
    EXPECT_EQ(Model::monthDeltaText(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(Model::monthDeltaText(std::nan("")), std::nullopt);
    // Far beyond any 64-bit whole number: still a text, never a crash.
    for (double huge : {1e19, -1e300, std::numeric_limits<double>::max()}) {
        // Converting a double to an integer type it does not fit in is undefined in C++, so the
        // whole-number case may not rest on a bare cast. The digits are not pinned here, only the
        // ending and the absence of a decimal point.
        const auto text = Model::monthDeltaText(huge);
        ASSERT_TRUE(text.has_value()) << huge;
        EXPECT_TRUE(text->endsWith(QStringLiteral("% vs vorige maand"))) << text->toStdString();
        EXPECT_FALSE(text->contains(u'.')) << text->toStdString();
    }
}

TEST_F(DashboardLocale, EuroAxisLabel) {
    // The values are euros, not cents. Below 1000 the fraction is cut off, so 999.99 stays "€ 999"
    // and -0.4 becomes "€ 0" without a minus. From 1000 on it counts in thousands, with one
    // decimal only where needed: 1500 is "€ 1,5k" and 2000 is "€ 2k". The negative amounts stay
    // written out, so -1500 does not become -1,5k.
    const std::vector<std::pair<double, const char*>> cases = {
        {0, "€ 0"},         {500, "€ 500"},   {999.99, "€ 999"},  {1000, "€ 1k"},      {1500, "€ 1,5k"},
        {12300, "€ 12,3k"}, {-250, "€ -250"}, {-1500, "€ -1500"}, {-0.4, "€ 0"},       {2000, "€ 2k"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(Model::euroAxisLabel(value), QString::fromUtf8(expected)) << value;
}

TEST(DashboardRules, TheAverageTruncatesTowardZero) {
    // All points share one month, because only the amounts matter to the average.
    auto points = [](std::vector<std::int64_t> cents) {
        std::vector<Model::SixMonthPoint> result;
        for (auto c : cents) result.push_back({"2025-01", "jan", c});
        return result;
    };
    // 301 / 2 = 150.5 becomes 150, and -150.5 becomes -150 where rounding down would give -151. In
    // the same way -1 / 2 gives 0 and 3 / 2 gives 1.
    EXPECT_EQ(Model::averageCents(points({100, 201})), 150);
    EXPECT_EQ(Model::averageCents(points({-100, -201})), -150);
    EXPECT_EQ(Model::averageCents(points({-3, 2})), 0);
    EXPECT_EQ(Model::averageCents(points({5, -2})), 1);
    // Without points the average is 0, so there is no division by zero.
    EXPECT_EQ(Model::averageCents({}), 0);
    // Six months at the top of the range do not overflow the sum.
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    // Two of these values already exceed 64 bits, and overflow of a signed sum is undefined. The
    // result still has to be exact, equal to each of the six amounts.
    EXPECT_EQ(Model::averageCents(points({top, top, top, top, top, top})), top);
}

TEST(DashboardRules, SixMonthPointsShowSixMonthsFromTheServerOrLocalWithTheServersMonthsOver) {
    std::vector<MonthlyPoint> local;
    // The labels m1 to m6 are no real month names, so a check can see whether a label came from
    // the local data or was made from the server's key.
    for (int m = 1; m <= 6; ++m) local.push_back({"2025-0" + std::to_string(m), "m" + std::to_string(m), m * 100});

    NativeDashboardSummary eight;
    eight.revenueByMonth.emplace();
    for (int m = 1; m <= 8; ++m) eight.revenueByMonth->push_back({"2025-0" + std::to_string(m), m * 1000});
    const auto fromServer = Model::sixMonthPoints(eight, local);
    // The newest six of the eight months remain, March to August.
    ASSERT_EQ(fromServer.size(), 6u);
    // The server sends no labels; "mrt" is made from the month in the key.
    EXPECT_EQ(fromServer.front(), (Model::SixMonthPoint{"2025-03", "mrt", 3000}));
    EXPECT_EQ(fromServer.back(), (Model::SixMonthPoint{"2025-08", "aug", 8000}));

    // A summary of fewer months (a quarter) lays its months over the local six.
    NativeDashboardSummary one;
    one.revenueByMonth = std::vector<NativeRevenueMonth>{{"2025-05", 700}};
    const auto overLocal = Model::sixMonthPoints(one, local);
    ASSERT_EQ(overLocal.size(), 6u);
    // The server's 700 replaces the local 500, while the local label m5 stays. The months the
    // server does not mention keep their own amounts.
    EXPECT_EQ(overLocal[4], (Model::SixMonthPoint{"2025-05", "m5", 700}));
    EXPECT_EQ(overLocal[0], (Model::SixMonthPoint{"2025-01", "m1", 100}));
    // A server month after the local ones joins at the end; the oldest goes.
    NativeDashboardSummary later;
    later.revenueByMonth = std::vector<NativeRevenueMonth>{{"2025-06", 600}, {"2025-07", 777}};
    const auto shifted = Model::sixMonthPoints(later, local);
    // Six local months plus July make seven, so January falls off at the front to keep the chart
    // at six.
    ASSERT_EQ(shifted.size(), 6u);
    EXPECT_EQ(shifted.front().id, "2025-02");
    EXPECT_EQ(shifted.back(), (Model::SixMonthPoint{"2025-07", "jul", 777}));
    // Without local months the server's are all there is.
    EXPECT_EQ(Model::sixMonthPoints(one, {}), (std::vector<Model::SixMonthPoint>{{"2025-05", "mei", 700}}));

    NativeDashboardSummary empty;
    empty.revenueByMonth = std::vector<NativeRevenueMonth>{};
    // Three ways of having no server months: an empty list, a summary without a list, and no
    // summary at all. Each must give the local figures unchanged.
    for (const auto& remote : {std::optional<NativeDashboardSummary>(empty), std::optional(NativeDashboardSummary{}),
                               std::optional<NativeDashboardSummary>()}) {
        const auto points = Model::sixMonthPoints(remote, local);
        ASSERT_EQ(points.size(), 6u);
        EXPECT_EQ(points.front(), (Model::SixMonthPoint{"2025-01", "m1", 100}));
        EXPECT_EQ(Model::revenueSparkValues(remote, local), (std::vector<double>{100, 200, 300, 400, 500, 600}));
    }
    // The sparkline does not lay months over each other as the chart does: once the server has any
    // months, it takes those alone, here a single value.
    EXPECT_EQ(Model::revenueSparkValues(one, local), std::vector<double>{700});

    // A key that is no month stays as it came, and is read out as the amount alone.
    NativeDashboardSummary odd;
    // "2025-13" has the shape of a month key but no thirteenth month exists. The points also keep
    // the order they came in, with 13 before 12.
    odd.revenueByMonth = std::vector<NativeRevenueMonth>{{"2025-13", 1}, {"Q3", 2}, {"2025-12", 3}};
    const auto oddPoints = Model::sixMonthPoints(odd, {});
    EXPECT_EQ(oddPoints[0].label, "2025-13");
    EXPECT_EQ(oddPoints[1].label, "Q3");
    EXPECT_EQ(oddPoints[2].label, "dec");
    // Read aloud, the month gets its full name, "maart", where the chart shows "mrt".
    EXPECT_EQ(Model::revenuePointAccessibilityLabel("2025-03", 123456),
              QStringLiteral("maart: ") + ui::BrevantoFormat::euro(123456));
    EXPECT_EQ(Model::revenuePointAccessibilityLabel("Q3", 200), ui::BrevantoFormat::euro(200));
}

TEST(DashboardRules, TileTexts) {
    DashboardSummary local;
    local.revenueThisMonthCents = 150000;
    local.outstandingCents = 50000;
    local.outstandingCount = 1;

    // Before any server summary: local figures and both placeholders.
    auto tiles = Model::financeTiles(local, std::nullopt, false, std::nullopt, {});
    // The order is fixed: revenue, open amount, free to spend, margin. The checks below rely on
    // these positions.
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(tiles[0].value, ui::BrevantoFormat::euroCompact(150000));
    // The change line needs a briefing and the sparkline needs values; this call passes neither.
    EXPECT_FALSE(tiles[0].deltaLine.has_value());
    EXPECT_FALSE(tiles[0].spark.has_value());
    EXPECT_EQ(tiles[1].detail, QStringLiteral("1 factuur"));
    // Colours are compared by address: the tile points to the shared token, so an equal colour
    // from elsewhere would not match.
    EXPECT_EQ(tiles[1].detailColor, &Colors::fgSubtle);
    EXPECT_EQ(tiles[1].link, InvoiceSegment::verzonden);
    EXPECT_EQ(tiles[2].value, QStringLiteral("—"));
    EXPECT_EQ(tiles[2].detail, QStringLiteral("Koppel je bank voor dit cijfer"));
    EXPECT_EQ(tiles[3].value, QStringLiteral("—"));
    EXPECT_EQ(tiles[3].detail, QStringLiteral("Koppel je bank voor je kosten"));

    local.outstandingCount = 3;
    EXPECT_EQ(Model::financeTiles(local, std::nullopt, false, std::nullopt, {})[1].detail, QStringLiteral("3 facturen"));
    local.outstandingCount = 0;
    EXPECT_EQ(Model::financeTiles(local, std::nullopt, false, std::nullopt, {})[1].detail,
              QStringLiteral("Geen openstaand"));

    // The server's figures, with the change line and the sparkline.
    NativeDashboardSummary remote;
    // The server's figures differ from the local ones, so each check shows which source a tile
    // used.
    remote.revenueThisMonthCents = 990000;
    remote.outstandingCents = 40000;
    remote.outstandingCount = 5;
    remote.overdueCount = 2;
    remote.overdueCents = 12345;
    remote.vrijTeBestedenBeschikbaar = true;
    remote.vrijTeBestedenCents = 300000;
    // The parts fit the total above: 500000 balance - 150000 VAT - 50000 income tax = 300000 free
    // to spend.
    remote.vrijTeBestedenOpbouw = NativeVrijTeBestedenOpbouw{500000, 150000, 50000};
    remote.margePercent = 31.25;
    remote.winstDezeMaandCents = 80000;
    NativeDashboardBriefing briefing;
    briefing.revenueDeltaPercent = -4.5;
    tiles = Model::financeTiles(local, remote, true, briefing, {1, 2});
    EXPECT_EQ(tiles[0].value, ui::BrevantoFormat::euroCompact(990000));
    EXPECT_EQ(tiles[0].deltaLine, QStringLiteral("▼ 4,5% vs vorige maand"));
    EXPECT_EQ(tiles[0].deltaColor, &Colors::dangerFg);
    EXPECT_EQ(tiles[0].spark, (std::vector<double>{1, 2}));
    // Overdue invoices take over the detail line, so the count of 5 open ones is not mentioned,
    // and the line turns to the danger colour.
    EXPECT_EQ(tiles[1].detail, QStringLiteral("2 achterstallig — waarvan ") + ui::BrevantoFormat::euro(12345) +
                                   QStringLiteral(" te laat"));
    EXPECT_EQ(tiles[1].detailColor, &Colors::dangerFg);
    EXPECT_EQ(tiles[2].value, ui::BrevantoFormat::euroCompact(300000));
    EXPECT_EQ(tiles[2].detail, ui::BrevantoFormat::euroCompact(500000) + QStringLiteral(" saldo \u2212 ") +
                                   ui::BrevantoFormat::euroCompact(150000) + QStringLiteral(" btw \u2212 ") +
                                   ui::BrevantoFormat::euroCompact(50000) + QStringLiteral(" ib"));
    EXPECT_EQ(tiles[3].value, ui::BrevantoFormat::percentage(31.25));
    EXPECT_EQ(tiles[3].detail, ui::BrevantoFormat::euroCompact(80000) + QStringLiteral(" winst deze maand"));

    // Offline: revenue and open amount are local again; the server-only tiles stay.
    tiles = Model::financeTiles(local, remote, false, briefing, {1, 2});
    EXPECT_EQ(tiles[0].value, ui::BrevantoFormat::euroCompact(150000));
    // The local count was set to 0 further up, which is why the local text now says that nothing
    // is open.
    EXPECT_EQ(tiles[1].detail, QStringLiteral("Geen openstaand"));
    EXPECT_EQ(tiles[2].value, ui::BrevantoFormat::euroCompact(300000));

    // A zero change is up, in the ok colour; a single value draws no sparkline.
    briefing.revenueDeltaPercent = 0;
    tiles = Model::financeTiles(local, remote, true, briefing, {5});
    EXPECT_EQ(tiles[0].deltaLine, QStringLiteral("▲ 0% vs vorige maand"));
    EXPECT_EQ(tiles[0].deltaColor, &Colors::okFg);
    EXPECT_FALSE(tiles[0].spark.has_value());

    // Not available, or only partly there.
    remote.vrijTeBestedenBeschikbaar = false;
    remote.margePercent.reset();
    remote.margeReden = "geen-omzet";
    // The amount of 300000 is still in the summary, but the availability flag decides: without it
    // the tile asks to connect the bank. With the percentage gone, the margin tile explains itself
    // from the reason code.
    tiles = Model::financeTiles(local, remote, true, briefing, {});
    EXPECT_EQ(tiles[2].detail, QStringLiteral("Koppel je bank voor dit cijfer"));
    EXPECT_EQ(tiles[3].detail, QStringLiteral("Nog geen omzet deze maand"));
    // The reason is compared with case. An unknown code falls back to the hint about connecting
    // the bank.
    remote.margeReden = "Geen-omzet";
    EXPECT_EQ(Model::financeTiles(local, remote, true, briefing, {})[3].detail,
              QStringLiteral("Koppel je bank voor je kosten"));

    // The breakdown leaves out VAT and reserve of 0 or less.
    EXPECT_EQ(Model::vrijTeBestedenBreakdown(NativeVrijTeBestedenOpbouw{100000, 0, -500}),
              ui::BrevantoFormat::euroCompact(100000) + QStringLiteral(" saldo"));
    // Without the parts there is nothing to add up in words, so a fixed text takes their place.
    EXPECT_EQ(Model::vrijTeBestedenBreakdown(std::nullopt), QStringLiteral("na belastingreservering"));
}

TEST(DashboardRules, OverdueTexts) {
    // Only 1 takes the singular; 0 has the plural, as is usual in Dutch.
    EXPECT_EQ(Model::overdueDaysText(1), QStringLiteral("1 dag te laat"));
    EXPECT_EQ(Model::overdueDaysText(0), QStringLiteral("0 dagen te laat"));
    EXPECT_EQ(Model::overdueDaysText(12), QStringLiteral("12 dagen te laat"));
    NativeOverdueInvoice invoice = overdue("a", 1);
    EXPECT_EQ(Model::overdueSubtitle(invoice), QStringLiteral("F-a · 1 dag te laat"));
    invoice.invoiceNumber.reset();
    // A missing number is shown as a dash. An empty one counts as present and is left empty, as
    // the next check shows.
    EXPECT_EQ(Model::overdueSubtitle(invoice), QStringLiteral("— · 1 dag te laat"));
    invoice.invoiceNumber = "";
    EXPECT_EQ(Model::overdueSubtitle(invoice), QStringLiteral(" · 1 dag te laat"));
}

TEST(DashboardRules, BriefingAndSectionsShowByTheBriefing) {
    NativeDashboardBriefing briefing;
    briefing.enabled = true;
    briefing.kickerLine = "Week 12";
    briefing.hasAnyInvoice = false;
    // The kicker line alone is not enough: the briefing needs to be enabled and to have an insight
    // that is not empty. The checks up to the switch below try these conditions one by one.
    EXPECT_FALSE(Model::showsBriefing(briefing));  // no insight
    briefing.insight = "";
    EXPECT_FALSE(Model::showsBriefing(briefing));
    briefing.insight = "Alles loopt.";
    EXPECT_TRUE(Model::showsBriefing(briefing));
    briefing.enabled = false;
    EXPECT_FALSE(Model::showsBriefing(briefing));

    // Before any briefing has arrived the sections are shown.
    EXPECT_TRUE(Model::showsFinancialSections(std::nullopt));
    // Only an explicit false for hasAnyInvoice hides them. The briefing stays disabled in the
    // checks that follow and the sections come back all the same, so enabled plays no part here.
    EXPECT_FALSE(Model::showsFinancialSections(briefing));
    briefing.hasAnyInvoice = true;
    EXPECT_TRUE(Model::showsFinancialSections(briefing));
    briefing.hasAnyInvoice.reset();
    // A briefing that does not say whether there are invoices is treated like one that says there
    // are.
    EXPECT_TRUE(Model::showsFinancialSections(briefing));
}

TEST(DashboardRules, LastSyncTimeIsTheClockTimeOnly) {
    DashboardSummary summary;
    EXPECT_EQ(Model::lastSyncTimeText(summary), std::nullopt);
    summary.lastSuccessfulSyncAt = "gisteren";
    // Text that cannot be read as a moment gives no time at all instead of being shown as it is.
    EXPECT_EQ(Model::lastSyncTimeText(summary), std::nullopt);
    summary.lastSuccessfulSyncAt = "2025-02-03";  // a day is no moment
    EXPECT_EQ(Model::lastSyncTimeText(summary), std::nullopt);
    // 08:05 UTC in winter is 09:05 in Amsterdam, whatever day it was.
    summary.lastSuccessfulSyncAt = "2024-01-10T08:05:00.000Z";
    // Amsterdam is one hour ahead of UTC in January. The date is left out, so a sync from long ago
    // looks the same as one from today.
    EXPECT_EQ(Model::lastSyncTimeText(summary), QStringLiteral("09:05"));
}

}  // namespace
}  // namespace brevanto::testing
