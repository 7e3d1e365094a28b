#pragma once
// The dashboard's local key figures, in euro cents.
#include <cstdint>
#include <optional>
#include <string>

namespace brevanto {

struct DashboardSummary {
    // Subtotals (without VAT) of the invoices issued this month.
    std::int64_t revenueThisMonthCents = 0;
    // Non-zero remaining amounts of the open invoices; negative when overpaid
    // invoices outweigh the rest.
    std::int64_t outstandingCents = 0;
    // Open invoices with a positive remaining amount.
    std::int64_t outstandingCount = 0;
    // Positive remaining amounts past their due date, capped at the
    // outstanding amount (0 when that is not positive).
    std::int64_t overdueCents = 0;
    std::int64_t overdueCount = 0;
    // As stored by DashboardRepository::setLastSuccessfulSyncAt.
    std::optional<std::string> lastSuccessfulSyncAt;

    bool operator==(const DashboardSummary&) const = default;
};

}  // namespace brevanto
