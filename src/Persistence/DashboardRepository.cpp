/*
 * Computes the dashboard's key figures with SQL aggregates over invoices and their payments, and
 * lists recently changed invoices. A one-off read and a live observation share the same static
 * summary function, which runs the revenue query, the open and overdue query and the sync time
 * lookup on one connection. Both take the day and month from the clock before they touch the
 * database, so the queries get plain texts and never consult the clock. Amounts stay in whole
 * cents throughout.
 */
#include "Persistence/DashboardRepository.hpp"

#include <algorithm>

#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/RepositorySupport.hpp"
#include "Persistence/Row.hpp"
#include "Support/Calendar.hpp"

namespace brevanto {

namespace {

// An invoice without a type counts as regular. The LIKE pattern is the month plus "%", so
// "2025-03%" matches every issue date text that begins with that month.
constexpr std::string_view kRevenueSQL =
    "SELECT COALESCE(SUM(subtotal_cents), 0) FROM draft_invoice\n"
    "WHERE deleted_at IS NULL\n"
    "  AND status IN ('sent','delivered','viewed','overdue','partiallyPaid','paid','credited')\n"
    "  AND COALESCE(invoice_type, 'regular') = 'regular'\n"
    "  AND issue_date LIKE ?";

// The rest of an invoice is its total minus the sum of its payments, or the full total when it has
// none. Totals of 10000 and 5000 with 4000 and 7000 paid leave 6000 and -2000: open_cents is 4000,
// but open_aantal is 1 because only positive rests are counted. Due dates compare as text, so an
// invoice due today is not late, nor is one without a due date.
constexpr std::string_view kOpenAndOverdueSQL =
    "WITH open_facturen AS (\n"
    "  SELECT\n"
    "    i.total_cents - COALESCE((\n"
    "      SELECT SUM(p.amount_cents) FROM invoice_payment p\n"
    "      WHERE p.invoice_id = i.id\n"
    "    ), 0) AS rest,\n"
    "    i.due_date\n"
    "  FROM draft_invoice i\n"
    "  WHERE i.deleted_at IS NULL\n"
    "    AND COALESCE(i.invoice_type, 'regular') = 'regular'\n"
    "    AND i.status IN ('sent','delivered','viewed','overdue','partiallyPaid')\n"
    ")\n"
    "SELECT\n"
    "  COALESCE(SUM(CASE WHEN rest <> 0 THEN rest END), 0) AS open_cents,\n"
    "  COALESCE(SUM(CASE WHEN rest > 0 THEN 1 END), 0) AS open_aantal,\n"
    "  COALESCE(SUM(CASE WHEN rest > 0 AND due_date < ? THEN rest END), 0) AS te_laat_cents,\n"
    "  COALESCE(SUM(CASE WHEN rest > 0 AND due_date < ? THEN 1 END), 0) AS te_laat_aantal\n"
    "FROM open_facturen";

struct Today {
    std::string month;
    std::string day;
};

// Today and this month in the Amsterdam calendar, from one reading of the clock.
Today todayOf(const Clock& clock) {
    Today today;
    today.day = amsterdamToday(clock);
    // Cutting "2025-03-14" to "2025-03" keeps month and day consistent even when midnight passes
    // at the end of a month.
    today.month = today.day.substr(0, 7);
    return today;
}

}  // namespace

// Only the clock's address is kept, so the clock must outlive the repository.
DashboardRepository::DashboardRepository(AppDatabase database, const Clock& clock)
    : database_(std::move(database)), clock_(&clock) {}

std::int64_t DashboardRepository::revenueCents(DatabaseConnection& db, const std::string& month) {
    return db.fetchValue<std::int64_t>(kRevenueSQL, {month + "%"}).value_or(0);
}

std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t> DashboardRepository::openAndOverdue(
    DatabaseConnection& db, const std::string& day) {
    // The day is passed twice, once for each placeholder: the late amount and the late count.
    const auto row = db.fetchOne(kOpenAndOverdueSQL, {day, day});
    if (!row) return {0, 0, 0, 0};
    const auto openCents = row->get<std::optional<std::int64_t>>("open_cents");
    const auto lateCents = row->get<std::optional<std::int64_t>>("te_laat_cents");
    const auto openCount = row->get<std::optional<std::int64_t>>("open_aantal");
    const auto lateCount = row->get<std::optional<std::int64_t>>("te_laat_aantal");
    const std::int64_t outstanding = openCents.value_or(0);
    // An overpaid invoice lowers the outstanding sum but not the late one. With 6000 late and 4000
    // outstanding the result is 4000; with -500 outstanding it is 0. The late count is not capped
    // along with it.
    const std::int64_t overdue = lateCents ? std::min(*lateCents, std::max<std::int64_t>(outstanding, 0)) : 0;
    return {outstanding, openCount.value_or(0), overdue, lateCount.value_or(0)};
}

DashboardSummary DashboardRepository::summary(DatabaseConnection& db, const std::string& month, const std::string& day) {
    DashboardSummary result;
    result.revenueThisMonthCents = revenueCents(db, month);
    std::tie(result.outstandingCents, result.outstandingCount, result.overdueCents, result.overdueCount) =
        openAndOverdue(db, day);
    result.lastSuccessfulSyncAt =
        db.fetchValue<std::string>("SELECT last_successful_sync_at FROM sync_cursor WHERE id = 1");
    return result;
}

DashboardSummary DashboardRepository::fetchSummary() const {
    const Today today = todayOf(*clock_);
    return database_.read([&](DatabaseConnection& db) { return summary(db, today.month, today.day); });
}

DatabaseObservation<DashboardSummary> DashboardRepository::observeSummary() const {
    const Today today = todayOf(*clock_);
    // The day and month are captured by value because the query can run after this method has
    // returned.
    return database_.observe<DashboardSummary>(
        [today](DatabaseConnection& db) { return summary(db, today.month, today.day); });
}

void DashboardRepository::setLastSuccessfulSyncAt(TimePoint moment) const {
    const std::string text = formatMoment(moment);  // UTC, milliseconds, "Z"
    database_.write([&](DatabaseConnection& db) {
        // The conflict clause needs a unique or primary key on id, or SQLite rejects the
        // statement.
        db.execute(
            "INSERT INTO sync_cursor (id, device_id, last_successful_sync_at)\n"
            "VALUES (1, '', ?)\n"
            "ON CONFLICT(id) DO UPDATE SET last_successful_sync_at = excluded.last_successful_sync_at",
            {text});
    });
}

DatabaseObservation<std::vector<InvoiceListItem>> DashboardRepository::observeRecentInvoices() const {
    // The left join keeps invoices that have no matching customer; their customer_name is NULL.
    return database_.observe<std::vector<InvoiceListItem>>([](DatabaseConnection& db) {
        std::vector<InvoiceListItem> items;
        for (const Row& row : db.fetchAll("SELECT i.id, i.invoice_number, i.local_draft_number, i.status,\n"
                                          "       i.issue_date, i.due_date, i.total_cents, i.sync_state,\n"
                                          "       c.company_name AS customer_name\n"
                                          "FROM draft_invoice i\n"
                                          "LEFT JOIN customer c ON c.id = i.customer_id\n"
                                          "WHERE i.deleted_at IS NULL\n"
                                          "ORDER BY i.updated_at DESC\n"
                                          "LIMIT 10"))
            items.push_back(InvoiceListItem::fromRow(row));
        return items;
    });
}

}  // namespace brevanto
