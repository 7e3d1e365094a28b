#pragma once
// The repositories over one open database: every screen reads its records
// through these. All thirteen hold the same database; they are small values and
// are replaced together when the local database is rebuilt.
#include <filesystem>
#include <memory>

#include "Persistence/ActionQueueRepository.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/BankRepository.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/DashboardChartsRepository.hpp"
#include "Persistence/DashboardRepository.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Persistence/MiraboRepository.hpp"
#include "Persistence/NotificationsRepository.hpp"
#include "Persistence/OrgRepository.hpp"
#include "Persistence/PendingUploadRepository.hpp"
#include "Persistence/ProposalRepository.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
#include "Persistence/ScheduleRepository.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

struct LocalRecords {
    // `uploadFolder`: where staged receipts lie ("PendingUploads" of the staging root).
    LocalRecords(const AppDatabase& database, const std::filesystem::path& uploadFolder, Clock& clock);

    CustomerRepository customers;
    InvoiceRepository invoices;
    DashboardRepository dashboard;
    ActionQueueRepository actionQueue;
    OrgRepository org;
    NotificationsRepository notifications;
    ScheduleRepository schedules;
    MiraboRepository mirabo;
    ProposalRepository proposals;
    BankRepository bank;
    DashboardChartsRepository dashboardCharts;
    PendingUploadRepository pendingUploads;
    RefusedChangeRepository refusedChanges;
};

}  // namespace brevanto
