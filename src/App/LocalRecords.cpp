/*
 * Builds all the repositories over the same database, handing the clock to those that take one and
 * the upload folder to pendingUploads alone; initialisation follows the header's member order.
 */
#include "App/LocalRecords.hpp"

namespace brevanto {

LocalRecords::LocalRecords(const AppDatabase& database, const std::filesystem::path& uploadFolder, Clock& clock)
    : customers(database, clock),
      invoices(database, clock),
      dashboard(database, clock),
      actionQueue(database, clock),
      org(database),
      notifications(database),
      schedules(database, clock),
      mirabo(database),
      proposals(database),
      bank(database),
      dashboardCharts(database, clock),
      pendingUploads(database, uploadFolder, clock),
      refusedChanges(database, clock) {}

}  // namespace brevanto
