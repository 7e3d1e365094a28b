#pragma once
// The dashboard's chart series, computed from the local database alone: the
// revenue per month, the daily cash flow and the income and expenses per month
// from bank transactions, and the VAT per quarter. Each call does all of its
// work in one read and writes nothing. "Today" and the period bounds are days
// of the Europe/Amsterdam calendar, whatever the zone of the machine.
//
// Every call blocks on the database; run it off the main thread.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Persistence/AppDatabase.hpp"
#include "Persistence/ChartSeries.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

class DashboardChartsRepository {
public:
    explicit DashboardChartsRepository(AppDatabase database, const Clock& clock = SystemClock::shared());

    // One point per month of the period, oldest first, months without revenue
    // at 0: the subtotals of the sent (and later) regular invoices by issue month.
    std::vector<MonthlyPoint> fetchMonthlyRevenue(ChartPeriod period) const;
    // One point per day with transactions, oldest first, with the running net.
    std::vector<CashflowPoint> fetchCashflow(ChartPeriod period) const;
    // One point per month with transactions, oldest first.
    std::vector<InkomstenUitgavenPoint> fetchInkomstenUitgaven(ChartPeriod period) const;
    // One point per quarter with paid invoices, by year and then quarter.
    std::vector<BtwQuarterPoint> fetchBtwQuarters(ChartPeriod period) const;

    // (start inclusive, end exclusive) as day texts, inside an open read; only
    // `alles` queries the database, for its start.
    std::pair<std::string, std::string> periodRange(ChartPeriod period, DatabaseConnection& db) const;
    // A point for every month from start's month to the last month that begins
    // before end; empty when either bound is no day text.
    static std::vector<MonthlyPoint> monthSeries(const std::string& start, const std::string& end,
                                                 const std::map<std::string, std::int64_t>& centsByMonth);
    // "jan" ... "dec" for months 1 to 12.
    static std::string monthLabel(unsigned month);

private:
    AppDatabase database_;
    const Clock* clock_;
};

}  // namespace brevanto
