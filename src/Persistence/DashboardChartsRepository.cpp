/*
 * Computes the dashboard's chart series from invoices and bank transactions, with amounts in whole
 * cents. Each fetch has periodRange turn the period into a first day and an exclusive end day,
 * binds both as text to its SQL and shapes the rows into points, all on one read. Monthly revenue
 * is filled up by monthSeries so that empty months show as zero, while the other series hold only
 * days, months or quarters that have rows.
 */
#include "Persistence/DashboardChartsRepository.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <tuple>

#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/Row.hpp"
#include "Support/Calendar.hpp"
#include "Support/Checked.hpp"

namespace brevanto {

namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::months;
using std::chrono::year;
using std::chrono::year_month;
using std::chrono::year_month_day;
using std::chrono::years;

// Dates are compared as text on their first ten characters, which works because year-month-day
// text sorts in time order and a time of day behind it is cut off. The first seven characters,
// such as "2024-03", form the group. An invoice without a type counts as regular.
constexpr std::string_view kMonthlyRevenueSQL =
    "SELECT SUBSTR(issue_date, 1, 7) AS month,\n"
    "       COALESCE(SUM(subtotal_cents), 0) AS total\n"
    "FROM draft_invoice\n"
    "WHERE deleted_at IS NULL\n"
    "  AND status IN ('sent','delivered','viewed','overdue','partiallyPaid','paid','credited')\n"
    "  AND COALESCE(invoice_type, 'regular') = 'regular'\n"
    "  AND issue_date IS NOT NULL\n"
    "  AND SUBSTR(issue_date, 1, 10) >= ?\n"
    "  AND SUBSTR(issue_date, 1, 10) < ?\n"
    "GROUP BY month\n"
    "ORDER BY month ASC";

// One net sum per day: direction 'in' adds the amount and anything else subtracts it. The running
// total is made in fetchCashflow, which relies on the ascending day order.
constexpr std::string_view kCashflowSQL =
    "SELECT SUBSTR(transaction_date, 1, 10) AS day,\n"
    "       SUM(\n"
    "           CASE WHEN direction = 'in'\n"
    "                THEN amount_cents\n"
    "                ELSE -amount_cents\n"
    "           END\n"
    "       ) AS netto\n"
    "FROM bank_transaction\n"
    "WHERE deleted_at IS NULL\n"
    "  AND transaction_date IS NOT NULL\n"
    "  AND SUBSTR(transaction_date, 1, 10) >= ?\n"
    "  AND SUBSTR(transaction_date, 1, 10) < ?\n"
    "GROUP BY day\n"
    "ORDER BY day ASC";

// Splits the month into two sums in place of one net figure. Outgoing amounts are added with their
// stored sign and not negated.
constexpr std::string_view kInkomstenUitgavenSQL =
    "SELECT SUBSTR(transaction_date, 1, 7) AS month,\n"
    "       COALESCE(SUM(CASE WHEN direction = 'in'  THEN amount_cents ELSE 0 END), 0) AS inkomsten,\n"
    "       COALESCE(SUM(CASE WHEN direction != 'in' THEN amount_cents ELSE 0 END), 0) AS uitgaven\n"
    "FROM bank_transaction\n"
    "WHERE deleted_at IS NULL\n"
    "  AND transaction_date IS NOT NULL\n"
    "  AND SUBSTR(transaction_date, 1, 10) >= ?\n"
    "  AND SUBSTR(transaction_date, 1, 10) < ?\n"
    "GROUP BY month\n"
    "ORDER BY month ASC";

// Selects by payment day, not issue day: an invoice issued in March and paid in April counts for
// the second quarter. It gives one row per invoice, and the grouping by quarter happens in
// fetchBtwQuarters.
constexpr std::string_view kBtwSQL =
    "SELECT SUBSTR(paid_at, 1, 10) AS paid_day,\n"
    "       COALESCE(vat_cents, 0)  AS vat\n"
    "FROM draft_invoice\n"
    "WHERE deleted_at IS NULL\n"
    "  AND status = 'paid'\n"
    "  AND paid_at IS NOT NULL\n"
    "  AND SUBSTR(paid_at, 1, 10) >= ?\n"
    "  AND SUBSTR(paid_at, 1, 10) < ?\n"
    "ORDER BY paid_day ASC";

year_month_day firstOf(const year_month& ym) { return year_month_day{ym / day{1}}; }

// Gives the same "2024-03" form as the SUBSTR in the monthly SQL; monthSeries finds its amounts
// only while the two agree.
std::string monthKeyOf(const year_month_day& date) { return formatDay(date).substr(0, 7); }

// A non-empty text column, or nothing.
std::optional<std::string> usableText(const Row& row, std::string_view column) {
    auto text = row.get<std::optional<std::string>>(column);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

}  // namespace

DashboardChartsRepository::DashboardChartsRepository(AppDatabase database, const Clock& clock)
    : database_(std::move(database)), clock_(&clock) {}

// Months count from 1, so 3 gives "mrt"; a number outside 1 to 12 gives an empty label and never
// reaches the array.
std::string DashboardChartsRepository::monthLabel(unsigned monthNumber) {
    static constexpr std::array<std::string_view, 12> labels{"jan", "feb", "mrt", "apr", "mei", "jun",
                                                             "jul", "aug", "sep", "okt", "nov", "dec"};
    if (monthNumber < 1 || monthNumber > 12) return {};
    return std::string(labels[monthNumber - 1]);
}

std::pair<std::string, std::string> DashboardChartsRepository::periodRange(ChartPeriod period,
                                                                           DatabaseConnection& db) const {
    // Today is the calendar day in Amsterdam: at 23:30 UTC on 31 March it is already 1 April
    // there, which moves the month and the quarter along.
    const year_month_day today = amsterdamDay(clock_->now());
    const year_month thisMonth = today.year() / today.month();
    switch (period) {
        case ChartPeriod::laatsteZesMaanden:
            // Five months back plus the current one makes six. In May 2024 the range runs from
            // 2023-12-01 up to but not including 2024-06-01.
            return {formatDay(firstOf(thisMonth - months{5})), formatDay(firstOf(thisMonth + months{1}))};
        case ChartPeriod::kwartaal: {
            const unsigned m = static_cast<unsigned>(today.month());
            // Integer division finds the first month of the quarter: for August, (8 - 1) / 3 * 3 +
            // 1 is 7, so the range runs from 1 July to 1 October.
            const year_month quarterStart = today.year() / month{(m - 1) / 3 * 3 + 1};
            return {formatDay(firstOf(quarterStart)), formatDay(firstOf(quarterStart + months{3}))};
        }
        case ChartPeriod::jaar:
            // Covers the whole calendar year, so the revenue series also has points for months
            // still to come.
            return {formatDay(today.year() / 1 / 1), formatDay((today.year() + years{1}) / 1 / 1)};
        case ChartPeriod::vorigJaar:
            return {formatDay((today.year() - years{1}) / 1 / 1), formatDay(today.year() / 1 / 1)};
        // Starts at the earliest paid invoice or bank transaction, whichever comes first; sorting
        // the day texts puts the oldest in front. With neither, the range is today alone. The end
        // is tomorrow because it is exclusive and today has to count.
        case ChartPeriod::alles: {
            std::vector<std::string> starts;
            if (auto paid = db.fetchValue<std::string>(
                    "SELECT MIN(SUBSTR(paid_at,1,10)) FROM draft_invoice WHERE deleted_at IS NULL AND status='paid' "
                    "AND paid_at IS NOT NULL"))
                starts.push_back(std::move(*paid));
            if (auto booked = db.fetchValue<std::string>(
                    "SELECT MIN(SUBSTR(transaction_date,1,10)) FROM bank_transaction WHERE deleted_at IS NULL AND "
                    "transaction_date IS NOT NULL"))
                starts.push_back(std::move(*booked));
            std::sort(starts.begin(), starts.end());
            return {starts.empty() ? formatDay(today) : starts.front(), formatDay(addDays(today, 1))};
        }
    }
    return {formatDay(today), formatDay(addDays(today, 1))};
}

// Gives a point for each month from the one holding `start` until a month's first day reaches
// `end`. From 2023-12-01 to 2024-03-01 that is December, January and February; with an end of
// 2024-03-02 March is included too.
std::vector<MonthlyPoint> DashboardChartsRepository::monthSeries(
    const std::string& start, const std::string& end, const std::map<std::string, std::int64_t>& centsByMonth) {
    const auto first = parseDay(start);
    const auto last = parseDay(end);
    if (!first || !last) return {};
    std::vector<MonthlyPoint> points;
    year_month cursor = first->year() / first->month();
    while (firstOf(cursor) < *last) {
        const std::string key = monthKeyOf(firstOf(cursor));
        const auto found = centsByMonth.find(key);
        points.push_back({key, monthLabel(static_cast<unsigned>(cursor.month())),
                          found == centsByMonth.end() ? 0 : found->second});
        cursor += months{1};
        // Ends the loop once the cursor leaves the range of valid months, before it is turned into
        // a date again.
        if (!cursor.ok()) break;
    }
    return points;
}

// The query returns only months with invoices. They go into a map by key so that monthSeries can
// look each month up and use 0 where none is found.
std::vector<MonthlyPoint> DashboardChartsRepository::fetchMonthlyRevenue(ChartPeriod period) const {
    return database_.read([&](DatabaseConnection& db) {
        const auto [start, end] = periodRange(period, db);
        std::map<std::string, std::int64_t> centsByMonth;
        for (const Row& row : db.fetchAll(kMonthlyRevenueSQL, {start, end})) {
            const auto key = usableText(row, "month");
            if (!key) continue;
            centsByMonth.emplace(*key, row.get<std::optional<std::int64_t>>("total").value_or(0));
        }
        return monthSeries(start, end, centsByMonth);
    });
}

std::vector<CashflowPoint> DashboardChartsRepository::fetchCashflow(ChartPeriod period) const {
    return database_.read([&](DatabaseConnection& db) {
        const auto [start, end] = periodRange(period, db);
        std::vector<CashflowPoint> points;
        // The balance starts at zero at the beginning of the period, so the line shows movement
        // within it and not an account balance. Daily sums of 500 and -200 give points of 500 and
        // 300.
        std::int64_t balance = 0;
        for (const Row& row : db.fetchAll(kCashflowSQL, {start, end})) {
            const auto dateKey = usableText(row, "day");
            if (!dateKey) continue;
            balance = checkedAdd(balance, row.get<std::optional<std::int64_t>>("netto").value_or(0));
            points.push_back({*dateKey, balance});
        }
        return points;
    });
}

std::vector<InkomstenUitgavenPoint> DashboardChartsRepository::fetchInkomstenUitgaven(ChartPeriod period) const {
    return database_.read([&](DatabaseConnection& db) {
        const auto [start, end] = periodRange(period, db);
        std::vector<InkomstenUitgavenPoint> points;
        for (const Row& row : db.fetchAll(kInkomstenUitgavenSQL, {start, end})) {
            const auto key = usableText(row, "month");
            if (!key) continue;
            // The month key is completed to a full day so that parseDay can read it: "2024-03"
            // becomes "2024-03-01" and is labelled "mrt". A key that does not parse serves as its
            // own label.
            const auto firstDay = parseDay(*key + "-01");
            points.push_back({*key, firstDay ? monthLabel(static_cast<unsigned>(firstDay->month())) : *key,
                              row.get<std::optional<std::int64_t>>("inkomsten").value_or(0),
                              row.get<std::optional<std::int64_t>>("uitgaven").value_or(0)});
        }
        return points;
    });
}

std::vector<BtwQuarterPoint> DashboardChartsRepository::fetchBtwQuarters(ChartPeriod period) const {
    return database_.read([&](DatabaseConnection& db) {
        const auto [start, end] = periodRange(period, db);
        // Keyed by (year, quarter), so that the quarters run in time order
        // also across a new year.
        std::map<std::pair<int, unsigned>, std::int64_t> centsByQuarter;
        for (const Row& row : db.fetchAll(kBtwSQL, {start, end})) {
            const auto paidDay = row.get<std::optional<std::string>>("paid_day");
            if (!paidDay) continue;
            const auto date = parseDay(*paidDay);
            if (!date) continue;
            // May gives (5 - 1) / 3 + 1 = 2, the second quarter.
            const unsigned quarter = (static_cast<unsigned>(date->month()) - 1) / 3 + 1;
            // The map creates a missing quarter with zero, so its first invoice needs no special
            // case.
            auto& cents = centsByQuarter[{static_cast<int>(date->year()), quarter}];
            cents = checkedAdd(cents, row.get<std::optional<std::int64_t>>("vat").value_or(0));
        }
        std::vector<BtwQuarterPoint> points;
        for (const auto& [key, cents] : centsByQuarter) {
            // The label reads like "Q2 2024". Only invoice VAT is added up here, so the third
            // value is fixed at zero and the last equals the second.
            points.push_back(
                {"Q" + std::to_string(key.second) + " " + std::to_string(key.first), cents, 0, cents});
        }
        return points;
    });
}

}  // namespace brevanto
