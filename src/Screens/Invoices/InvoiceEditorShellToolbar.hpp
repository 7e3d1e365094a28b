#pragma once
// Which toolbar buttons the invoice window offers for the invoice's status,
// in order, and the next action of an issued invoice.
#include <optional>
#include <string>
#include <vector>

#include "Domain/NextAction.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Support/Clock.hpp"
#include "UI/BrevantoIcon.hpp"

namespace brevanto::invoicewindow {

// The editor's own status groups (the list's open statuses are a different set).
bool isDraftStatus(const std::string& status);
bool isSentStatus(const std::string& status);
bool isOpenStatus(const std::string& status);

// A credit note: it credits another invoice, or stands alone as one.
bool isCreditNote(const std::optional<InvoiceDetail>& detail);
// Only a sent or paid invoice that is not itself a credit note.
bool canCreateCreditNote(const std::optional<InvoiceDetail>& detail);
// The invoice number, or "Concept" without a detail or a number.
std::string windowTitle(const std::optional<InvoiceDetail>& detail);

// The reminders as the next-action rule takes them: a record whose sending
// moment does not parse is left out, a missing level counts as "reminder_1".
std::vector<NextActionReminder> nextActionReminders(const std::optional<InvoiceDetail>& detail);
std::optional<NextAction> nextAction(const std::optional<InvoiceDetail>& detail, TimePoint now);

enum class ToolbarCommand {
    showLocalPdf,
    sendInvoice,     // the send sheet: invoice, or creditnote for a credit note
    registerPayment,
    sendReminder,    // with `level`
    downloadPdf,
    statistics,
    resend,
    creditNote,
};

struct ToolbarButton {
    std::string title;
    ui::BrevantoIcon icon;
    ToolbarCommand command;
    std::string level;  // the reminder level of sendReminder

    bool operator==(const ToolbarButton&) const = default;
};

std::vector<ToolbarButton> toolbarButtons(const std::optional<InvoiceDetail>& detail, TimePoint now);

}  // namespace brevanto::invoicewindow
