#pragma once
// The twelve invoice statuses, their Dutch labels and the four workflow stages
// by which invoice lists are divided. Raw values are stored and exchanged.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Domain/RawValue.hpp"

namespace brevanto {

enum class InvoiceStatus {
    draft,
    readyForFinalize,
    finalizing,
    finalized,
    sent,
    delivered,
    viewed,
    partiallyPaid,
    paid,
    overdue,
    cancelled,
    credited,
};

template <>
struct RawValues<InvoiceStatus> {
    static constexpr std::array<RawCase<InvoiceStatus>, 12> cases{{
        {InvoiceStatus::draft, "draft"},
        {InvoiceStatus::readyForFinalize, "readyForFinalize"},
        {InvoiceStatus::finalizing, "finalizing"},
        {InvoiceStatus::finalized, "finalized"},
        {InvoiceStatus::sent, "sent"},
        {InvoiceStatus::delivered, "delivered"},
        {InvoiceStatus::viewed, "viewed"},
        {InvoiceStatus::partiallyPaid, "partiallyPaid"},
        {InvoiceStatus::paid, "paid"},
        {InvoiceStatus::overdue, "overdue"},
        {InvoiceStatus::cancelled, "cancelled"},
        {InvoiceStatus::credited, "credited"},
    }};
};

enum class InvoiceWorkflowStage {
    concept_,  // raw "concept"; the bare word is a C++ keyword
    verzonden,
    betaald,
    achterstallig,
};

template <>
struct RawValues<InvoiceWorkflowStage> {
    static constexpr std::array<RawCase<InvoiceWorkflowStage>, 4> cases{{
        {InvoiceWorkflowStage::concept_, "concept"},
        {InvoiceWorkflowStage::verzonden, "verzonden"},
        {InvoiceWorkflowStage::betaald, "betaald"},
        {InvoiceWorkflowStage::achterstallig, "achterstallig"},
    }};
};

// The Dutch label the status chips and lists show (static storage).
std::string_view label(InvoiceStatus status);
// The stage a status belongs to; cancelled belongs to none.
std::optional<InvoiceWorkflowStage> workflowStage(InvoiceStatus status);
// Sent and not (fully) paid: sent, delivered, viewed, partiallyPaid. Not overdue.
bool isSentUnpaid(InvoiceStatus status);
// Still before finalising: draft, readyForFinalize.
bool isPreFinalize(InvoiceStatus status);
// Late on `today` (a "yyyy-MM-dd" day): the stored status is sent, delivered,
// viewed or partiallyPaid, something is owed (a credit note or an invoice of
// nothing is never late) and the due day sorts before today. The one rule by
// which every place that shows an invoice's status decides it is overdue.
bool isOverdue(std::string_view storedStatus, std::int64_t totalCents, const std::optional<std::string>& dueDate,
               std::string_view today);
// The status an invoice shows on `today`: "overdue" when late, else the stored
// status text as it stands (also one that names no status). Nothing stored
// changes by it.
std::string shownInvoiceStatus(std::string_view storedStatus, std::int64_t totalCents,
                               const std::optional<std::string>& dueDate, std::string_view today);
// The statuses of one stage, in declaration order.
std::vector<InvoiceStatus> statusesIn(InvoiceWorkflowStage stage);

}  // namespace brevanto
