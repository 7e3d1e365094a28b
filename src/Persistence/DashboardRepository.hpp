#pragma once
// The dashboard's local key figures: this month's revenue, what is still open
// and overdue, and the time of the last successful sync (kept in the single
// sync_cursor row). "This month" and "today" are days of the Europe/Amsterdam
// calendar. Writes nothing but that one sync_cursor column, and no outbox entry.
//
// Every call blocks on the database; run it off the main thread.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "Persistence/AppDatabase.hpp"
#include "Persistence/DashboardSummary.hpp"
#include "Persistence/InvoiceListItem.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

class DashboardRepository {
public:
    explicit DashboardRepository(AppDatabase database, const Clock& clock = SystemClock::shared());

    // The summary now, from one consistent read.
    DashboardSummary fetchSummary() const;
    // A live summary. Its day and month are fixed when this is called: a
    // subscription that outlives the day keeps counting with the old day.
    DatabaseObservation<DashboardSummary> observeSummary() const;

    // Stores `moment` (UTC, milliseconds, "Z") as the last successful sync,
    // creating the sync_cursor row (empty device id) when there is none;
    // nothing else of the row changes.
    void setLastSuccessfulSyncAt(TimePoint moment) const;

    // The ten most recently changed invoices that are not deleted, of every
    // status and type, with their customer's name.
    DatabaseObservation<std::vector<InvoiceListItem>> observeRecentInvoices() const;

    // Inside an open read. `month` is "yyyy-MM", `day` "yyyy-MM-dd".
    static DashboardSummary summary(DatabaseConnection& db, const std::string& month, const std::string& day);
    static std::int64_t revenueCents(DatabaseConnection& db, const std::string& month);
    // (outstanding cents, outstanding count, overdue cents, overdue count).
    static std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t> openAndOverdue(DatabaseConnection& db,
                                                                                              const std::string& day);

private:
    AppDatabase database_;
    const Clock* clock_;
};

}  // namespace brevanto
