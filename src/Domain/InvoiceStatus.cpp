/*
 * Maps invoice statuses to Dutch labels and workflow stages, and works out from total and due date
 * whether a stored status counts as overdue. isOverdue builds on isSentUnpaid, and
 * shownInvoiceStatus on isOverdue; statusesIn inverts workflowStage by trying the statuses one by
 * one, so a change to that mapping carries through.
 */
#include "Domain/InvoiceStatus.hpp"

namespace brevanto {

std::string_view label(InvoiceStatus status) {
    switch (status) {
        case InvoiceStatus::draft: return "Concept";
        case InvoiceStatus::readyForFinalize: return "Gereed";
        case InvoiceStatus::finalizing: return "Verwerken";
        case InvoiceStatus::finalized: return "Definitief";
        case InvoiceStatus::sent: return "Verzonden";
        case InvoiceStatus::delivered: return "Bezorgd";
        case InvoiceStatus::viewed: return "Bekeken";
        case InvoiceStatus::partiallyPaid: return "Gedeeltelijk betaald";
        case InvoiceStatus::paid: return "Betaald";
        case InvoiceStatus::overdue: return "Verlopen";
        case InvoiceStatus::cancelled: return "Geannuleerd";
        case InvoiceStatus::credited: return "Gecrediteerd";
    }
    // The switch has no default case, so a compiler can warn about an enumerator without a label.
    return {};
}

std::optional<InvoiceWorkflowStage> workflowStage(InvoiceStatus status) {
    switch (status) {
        case InvoiceStatus::draft:
        case InvoiceStatus::readyForFinalize:
        case InvoiceStatus::finalizing:
        case InvoiceStatus::finalized: return InvoiceWorkflowStage::concept_;
        case InvoiceStatus::sent:
        case InvoiceStatus::delivered:
        case InvoiceStatus::viewed:
        case InvoiceStatus::partiallyPaid:
        // Credited shares this stage, but isSentUnpaid leaves it out, so it does not turn overdue.
        case InvoiceStatus::credited: return InvoiceWorkflowStage::verzonden;
        case InvoiceStatus::paid: return InvoiceWorkflowStage::betaald;
        case InvoiceStatus::overdue: return InvoiceWorkflowStage::achterstallig;
        case InvoiceStatus::cancelled: return std::nullopt;
    }
    return std::nullopt;
}

bool isSentUnpaid(InvoiceStatus status) {
    return status == InvoiceStatus::sent || status == InvoiceStatus::delivered ||
           status == InvoiceStatus::viewed || status == InvoiceStatus::partiallyPaid;
}

bool isPreFinalize(InvoiceStatus status) {
    return status == InvoiceStatus::draft || status == InvoiceStatus::readyForFinalize;
}

bool isOverdue(std::string_view storedStatus, std::int64_t totalCents, const std::optional<std::string>& dueDate,
               std::string_view today) {
    const auto parsed = fromRaw<InvoiceStatus>(storedStatus);
    // Text that names no status is not overdue, and shownInvoiceStatus then hands it back
    // unchanged.
    if (!parsed || !isSentUnpaid(*parsed)) return false;
    if (totalCents <= 0) return false;
    // Compared as text, which follows the calendar only when both dates are year-first and
    // zero-padded: "2026-03-09" comes before "2026-03-10". An invoice due today is not overdue
    // yet.
    return dueDate.has_value() && std::string_view(*dueDate) < today;
}

std::string shownInvoiceStatus(std::string_view storedStatus, std::int64_t totalCents,
                               const std::optional<std::string>& dueDate, std::string_view today) {
    if (isOverdue(storedStatus, totalCents, dueDate, today)) return std::string(raw(InvoiceStatus::overdue));
    return std::string(storedStatus);
}

std::vector<InvoiceStatus> statusesIn(InvoiceWorkflowStage stage) {
    std::vector<InvoiceStatus> out;
    for (InvoiceStatus status : allCases<InvoiceStatus>()) {
        // A cancelled invoice has no stage and so lands in no list.
        if (workflowStage(status) == stage) out.push_back(status);
    }
    return out;
}

}  // namespace brevanto
