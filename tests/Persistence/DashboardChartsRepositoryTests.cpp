// The dashboard's chart series: period bounds in the Amsterdam calendar, the
// monthly revenue, the bank series and the VAT per quarter.
#include <gtest/gtest.h>

#include "Persistence/DashboardChartsRepository.hpp"
#include "RepositoryTestDatabase.hpp"

namespace brevanto::testing::stores {
namespace {

// Puts invoices and bank transactions in a test database, sets the clock and compares the chart
// points that come back. A period first becomes a pair of days, start included and end excluded,
// and the series then take the rows between them. The fixture and the repository share one
// database and one clock, so moving the clock in a test moves the periods too. Unless a test moves
// it, today is 15 June 2025. Monthly revenue fills empty months with zero, while the bank and VAT
// series leave out days, months or quarters without rows.
class DashboardChartsRepositoryTest : public StoreTest {
protected:
    std::pair<std::string, std::string> range(ChartPeriod period) {
        return database.read([&](DatabaseConnection& db) { return charts.periodRange(period, db); });
    }
    // Sets the subtotal and no payment day, so a row made here counts by its issue day and cannot
    // pull the start of the alles period back.
    void insertSent(const std::string& id, const std::string& issueDate, std::int64_t subtotal,
                    const std::string& status = "sent") {
        Invoice invoice;
        invoice.id = id;
        invoice.status = status;
        invoice.issueDate = issueDate;
        invoice.subtotalCents = subtotal;
        insertInvoice(invoice);
    }
    // The issue day is fixed at 2020-01-01, before the periods tested here, so only the payment
    // day can bring such a row into a result. It also keeps these invoices out of the monthly
    // revenue.
    void insertPaid(const std::string& id, const std::string& paidAt, std::int64_t vat,
                    const std::string& status = "paid") {
        Invoice invoice;
        invoice.id = id;
        invoice.status = status;
        invoice.issueDate = "2020-01-01";
        invoice.vatCents = vat;
        invoice.paidAt = paidAt;
        insertInvoice(invoice);
    }
    static std::vector<std::string> keysOf(const std::vector<MonthlyPoint>& points) {
        std::vector<std::string> keys;
        for (const auto& p : points) keys.push_back(p.monthKey);
        return keys;
    }

    DashboardChartsRepository charts{database, clock};
};

TEST_F(DashboardChartsRepositoryTest, PeriodBounds) {
    using Range = std::pair<std::string, std::string>;
    // The six months include the current one: June counts back to January, and the end is the
    // first day after June.
    EXPECT_EQ(range(ChartPeriod::laatsteZesMaanden), Range("2025-01-01", "2025-07-01"));
    EXPECT_EQ(range(ChartPeriod::kwartaal), Range("2025-04-01", "2025-07-01"));
    EXPECT_EQ(range(ChartPeriod::jaar), Range("2025-01-01", "2026-01-01"));
    EXPECT_EQ(range(ChartPeriod::vorigJaar), Range("2024-01-01", "2025-01-01"));
    // With no paid invoice or bank transaction, alles shrinks to today alone, which as a half-open
    // range runs from the 15th to the 16th.
    EXPECT_EQ(range(ChartPeriod::alles), Range("2025-06-15", "2025-06-16"));

    // Of these four rows only two may set the start: the paid invoice and the live transaction.
    // The older 2022 and 2021 days are skipped because one invoice is partly paid and the other
    // row is deleted. The earlier of the remaining two wins, with its time cut off to give
    // 2023-11-20.
    insertPaid("paid", "2023-11-20T14:00:00.000Z", 0);
    insertPaid("unpaid", "2022-01-01", 0, "partiallyPaid");
    insertBankTransaction("t", "2024-02-01", 100, "in");
    insertBankTransaction("t-deleted", "2021-01-01", 100, "in", std::string("2025-01-01"));
    EXPECT_EQ(range(ChartPeriod::alles), Range("2023-11-20", "2025-06-16"));

    // In December the excluded end falls in the next year, for the half year as well as the
    // quarter.
    clock.set(moment("2025-12-31T12:00:00.000Z"));
    EXPECT_EQ(range(ChartPeriod::laatsteZesMaanden), Range("2025-07-01", "2026-01-01"));
    EXPECT_EQ(range(ChartPeriod::kwartaal), Range("2025-10-01", "2026-01-01"));
    // Counting back from February crosses the new year the other way: September 2024 through
    // February 2025.
    clock.set(moment("2025-02-10T12:00:00.000Z"));
    EXPECT_EQ(range(ChartPeriod::laatsteZesMaanden), Range("2024-09-01", "2025-03-01"));
}

TEST_F(DashboardChartsRepositoryTest, TodayIsTheAmsterdamDay) {
    // 00:30 on 1 July in Amsterdam (summer time) is 22:30 on 30 June in UTC.
    clock.set(moment("2025-06-30T22:30:00.000Z"));
    // A UTC day would still be in June and give 2025-01-01 to 2025-07-01.
    EXPECT_EQ(range(ChartPeriod::laatsteZesMaanden), std::make_pair(std::string("2025-02-01"), std::string("2025-08-01")));
    EXPECT_EQ(range(ChartPeriod::kwartaal), std::make_pair(std::string("2025-07-01"), std::string("2025-10-01")));
    EXPECT_EQ(range(ChartPeriod::alles), std::make_pair(std::string("2025-07-01"), std::string("2025-07-02")));
    // And at 23:30 on New Year's Eve in Amsterdam it is not yet next year.
    clock.set(moment("2025-12-31T22:30:00.000Z"));
    // Winter time is one hour ahead of UTC. With the summer offset of two hours this moment would
    // already be 00:30 on 1 January 2026, and the year would be wrong.
    EXPECT_EQ(range(ChartPeriod::jaar), std::make_pair(std::string("2025-01-01"), std::string("2026-01-01")));
}

TEST_F(DashboardChartsRepositoryTest, AnEmptyDatabaseGivesSixZeroMonths) {
    const auto points = charts.fetchMonthlyRevenue(ChartPeriod::laatsteZesMaanden);
    EXPECT_EQ(points, (std::vector<MonthlyPoint>{{"2025-01", "jan", 0},
                                                 {"2025-02", "feb", 0},
                                                 {"2025-03", "mrt", 0},
                                                 {"2025-04", "apr", 0},
                                                 {"2025-05", "mei", 0},
                                                 {"2025-06", "jun", 0}}));
    // The quarter and the year run to their own end and not to today, so months still to come are
    // present as well.
    EXPECT_EQ(charts.fetchMonthlyRevenue(ChartPeriod::kwartaal).size(), 3u);
    EXPECT_EQ(charts.fetchMonthlyRevenue(ChartPeriod::jaar).size(), 12u);
    EXPECT_EQ(charts.fetchMonthlyRevenue(ChartPeriod::vorigJaar).back().label, "dec");
}

TEST_F(DashboardChartsRepositoryTest, MonthlyRevenueCountsSentRegularInvoicesByIssueMonth) {
    insertSent("jan-a", "2025-01-05", 1000);
    insertSent("jan-b", "2025-01-31", 500, "paid");
    // The time of day does not matter for the month, and a credited invoice keeps its revenue.
    insertSent("mar", "2025-03-10T09:00:00Z", 700, "credited");
    insertSent("draft", "2025-03-10", 9, "draft");
    insertSent("cancelled", "2025-03-10", 9, "cancelled");
    Invoice credit;
    credit.id = "credit-note";
    credit.issueDate = "2025-03-10";
    credit.subtotalCents = 9;
    credit.invoiceType = "credit_note";
    insertInvoice(credit);
    // Starts as a copy of the credit note, so the type has to go back to regular; otherwise the
    // type would already keep it out and the deletion would not be tested.
    Invoice deleted = credit;
    deleted.id = "deleted";
    deleted.invoiceType = "regular";
    deleted.deletedAt = "2025-03-11T00:00:00Z";
    insertInvoice(deleted);
    // These two lie just outside the range, on the excluded end day and on the day before the
    // start.
    insertSent("end-day", "2025-07-01", 9);
    insertSent("before", "2024-12-31", 9);

    const auto points = charts.fetchMonthlyRevenue(ChartPeriod::laatsteZesMaanden);
    ASSERT_EQ(points.size(), 6u);
    // 1000 + 500 from the two January invoices. The rows that must not count carry 9 cents, so one
    // slipping into March would show as 709 instead of 700.
    EXPECT_EQ(points[0].cents, 1500);
    EXPECT_EQ(points[1].cents, 0);
    EXPECT_EQ(points[2].cents, 700);
    EXPECT_EQ(points[5].cents, 0);
}

TEST_F(DashboardChartsRepositoryTest, AllesStartsAtTheEarliestPaidOrBankDay) {
    insertSent("today", "2025-06-15", 400);
    insertSent("earlier", "2025-06-01", 99);
    // Both invoices are from June, but the range starts on the 15th, so the 99 cents of 1 June
    // stay out. The start is a day and is not widened to the whole month.
    const auto onlyToday = charts.fetchMonthlyRevenue(ChartPeriod::alles);
    EXPECT_EQ(onlyToday, (std::vector<MonthlyPoint>{{"2025-06", "jun", 400}}));

    // Moves the start to 20 November 2023. That leaves out the invoice of 5 November but takes in
    // the one of the 25th, and June now has 400 + 99 = 499.
    insertPaid("paid", "2023-11-20", 0);
    insertSent("nov-early", "2023-11-05", 50);
    insertSent("nov-late", "2023-11-25", 60);
    const auto points = charts.fetchMonthlyRevenue(ChartPeriod::alles);
    // Two months of 2023, twelve of 2024 and six of 2025. The size is asserted first because the
    // indexes below would otherwise read past the end.
    ASSERT_EQ(points.size(), 20u);  // November 2023 through June 2025
    EXPECT_EQ(points.front(), (MonthlyPoint{"2023-11", "nov", 60}));
    EXPECT_EQ(points.back(), (MonthlyPoint{"2025-06", "jun", 499}));
    EXPECT_EQ(points[1].label, "dec");
    EXPECT_EQ(points[13].label, "dec");  // labels repeat, keys do not
}

TEST_F(DashboardChartsRepositoryTest, MonthSeriesOfUnreadableBoundsIsEmpty) {
    EXPECT_TRUE(DashboardChartsRepository::monthSeries("2025-13-01", "2026-01-01", {}).empty());
    EXPECT_TRUE(DashboardChartsRepository::monthSeries("2025-01-01", "later", {}).empty());
    // Days inside a month still give that whole month a point: the end of 2 February leaves 1
    // February in range, so February appears. January has no amount in the map and becomes 0.
    EXPECT_EQ(DashboardChartsRepository::monthSeries("2025-01-20", "2025-02-02", {{"2025-02", 5}}),
              (std::vector<MonthlyPoint>{{"2025-01", "jan", 0}, {"2025-02", "feb", 5}}));
}

TEST_F(DashboardChartsRepositoryTest, CashflowIsARunningNetPerDay) {
    EXPECT_TRUE(charts.fetchCashflow(ChartPeriod::laatsteZesMaanden).empty());
    insertBankTransaction("in", "2025-06-01", 10000, "in");
    insertBankTransaction("out", "2025-06-01T10:00:00Z", 2500, "out");
    insertBankTransaction("out-3", "2025-06-03", 4000, "uit");
    // A transaction without a direction is subtracted here, just like "out" and "uit".
    insertBankTransaction("null", "2025-06-04", 1000, std::nullopt);
    insertBankTransaction("deleted", "2025-06-05", 1000, "in", std::string("2025-06-06"));
    insertBankTransaction("end-day", "2025-07-01", 1000, "in");
    // 10000 - 2500 = 7500 on the first day, then 7500 - 4000 = 3500 and 3500 - 1000 = 2500. 2 June
    // has no transactions and gets no point.
    EXPECT_EQ(charts.fetchCashflow(ChartPeriod::laatsteZesMaanden),
              (std::vector<CashflowPoint>{{"2025-06-01", 7500}, {"2025-06-03", 3500}, {"2025-06-04", 2500}}));
}

TEST_F(DashboardChartsRepositoryTest, IncomeAndExpensesPerMonthWithTransactions) {
    EXPECT_TRUE(charts.fetchInkomstenUitgaven(ChartPeriod::kwartaal).empty());
    insertBankTransaction("apr-in", "2025-04-02", 10000, "in");
    insertBankTransaction("apr-out", "2025-04-03", 2500, "out");
    // Unlike in the cashflow, a transaction without a direction lands in neither column, so April
    // stays at 10000 and 2500.
    insertBankTransaction("apr-null", "2025-04-04", 777, std::nullopt);
    insertBankTransaction("jun-out", "2025-06-30", 4000, "out");
    insertBankTransaction("jun-deleted", "2025-06-10", 4000, "in", std::string("2025-06-11"));
    // May is left out for lack of transactions, while June has expenses only and shows 0 as
    // income.
    EXPECT_EQ(charts.fetchInkomstenUitgaven(ChartPeriod::kwartaal),
              (std::vector<InkomstenUitgavenPoint>{{"2025-04", "apr", 10000, 2500}, {"2025-06", "jun", 0, 4000}}));
}

TEST_F(DashboardChartsRepositoryTest, VatPerQuarterOfThePaymentDay) {
    EXPECT_TRUE(charts.fetchBtwQuarters(ChartPeriod::jaar).empty());
    insertPaid("feb-a", "2025-02-03", 2100);
    insertPaid("feb-b", "2025-02-20T16:45:00.000Z", 900);
    insertPaid("nov", "2025-11-12", 4200);
    insertPaid("partly", "2025-05-01", 50, "partiallyPaid");
    insertPaid("credited", "2025-05-01", 50, "credited");
    // Has the right status but no payment day, so there is no quarter to put it in.
    Invoice noDate;
    noDate.id = "no-paid-at";
    noDate.status = "paid";
    noDate.vatCents = 50;
    insertInvoice(noDate);
    Invoice deleted;
    deleted.id = "deleted";
    deleted.status = "paid";
    deleted.vatCents = 50;
    deleted.paidAt = "2025-05-01";
    deleted.deletedAt = "2025-05-02";
    insertInvoice(deleted);
    // Q1 adds 2100 + 900. November still lies ahead of the clock's today but falls within the
    // year, so it counts.
    EXPECT_EQ(charts.fetchBtwQuarters(ChartPeriod::jaar),
              (std::vector<BtwQuarterPoint>{{"Q1 2025", 3000, 0, 3000}, {"Q4 2025", 4200, 0, 4200}}));

    // Issued in the first quarter and paid in the second. The 10 cents show up under Q2, and the
    // 50-cent rows of 1 May still add nothing there.
    Invoice marchIssued;
    marchIssued.id = "march-issued";
    marchIssued.status = "paid";
    marchIssued.issueDate = "2025-03-28";
    marchIssued.vatCents = 10;
    marchIssued.paidAt = "2025-04-02";
    insertInvoice(marchIssued);
    EXPECT_EQ(charts.fetchBtwQuarters(ChartPeriod::kwartaal), (std::vector<BtwQuarterPoint>{{"Q2 2025", 10, 0, 10}}));
}

TEST_F(DashboardChartsRepositoryTest, VatQuartersRunInTimeOrderAcrossANewYear) {
    clock.set(moment("2025-03-15T12:00:00.000Z"));
    const char* days[] = {"2024-10-05", "2024-11-05", "2024-12-05", "2025-01-05", "2025-02-05", "2025-03-05"};
    int n = 0;
    for (const char* paidDay : days) insertPaid("p" + std::to_string(n++), paidDay, 100);
    // From mid-March the half year runs from October 2024 to the end of March, three payments of
    // 100 in each quarter. Sorting by label would put "Q1 2025" before "Q4 2024".
    EXPECT_EQ(charts.fetchBtwQuarters(ChartPeriod::laatsteZesMaanden),
              (std::vector<BtwQuarterPoint>{{"Q4 2024", 300, 0, 300}, {"Q1 2025", 300, 0, 300}}));
}

}  // namespace
}  // namespace brevanto::testing::stores
