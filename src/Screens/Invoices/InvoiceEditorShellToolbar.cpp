/*
 * Derives the invoice window's buttons from the invoice's status, its credit-note fields, its PDF
 * path and the given time. toolbarButtons() is where it comes together: a draft gets a fixed pair,
 * and an open invoice first gets the button of its next action, which nextAction() computes and
 * nextActionButton() translates into icon and command. The functions keep no state between calls,
 * so the same detail and time give the same list, which can be compared with an earlier one.
 */
#include "Screens/Invoices/InvoiceEditorShellToolbar.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "Screens/Invoices/EmailVariables.hpp"
#include "UI/BrevantoFormat.hpp"
#include "Support/Clock.hpp"

namespace brevanto::invoicewindow {

namespace {

const std::unordered_set<std::string>& draftStatuses() {
    static const std::unordered_set<std::string> set{"draft", "readyForFinalize"};
    return set;
}

// Issued invoices, settled or not. It decides on "Statistieken", so a "paid" invoice keeps that
// button although it no longer has "Stuur opnieuw".
const std::unordered_set<std::string>& sentStatuses() {
    static const std::unordered_set<std::string> set{"sent", "delivered", "viewed", "overdue",
                                                     "partiallyPaid", "paid", "credited"};
    return set;
}

// The sent group without "paid" and "credited": only these statuses get a next action and can be
// sent again. A status added here usually belongs in sentStatuses() too, as the two are kept apart
// by hand.
constexpr std::array<std::string_view, 5> openStatuses{"sent", "delivered", "viewed", "overdue", "partiallyPaid"};

// Without a detail the status is empty and falls in none of the groups, so the toolbar then holds
// "Bekijk PDF" alone.
std::string statusOf(const std::optional<InvoiceDetail>& detail) { return detail ? detail->invoice.status : std::string(); }

// The title is the label the rule gave; icon, command and level are chosen here. The three
// reminder kinds share one command and differ only in their level, which whoever runs the button
// needs to tell them apart.
std::optional<ToolbarButton> nextActionButton(const NextAction& action) {
    switch (action.kind) {
        case NextActionKind::viewPdf: return ToolbarButton{action.label, ui::BrevantoIcon::eye, ToolbarCommand::showLocalPdf, {}};
        case NextActionKind::registerPayment:
        case NextActionKind::registerRemainder:
            return ToolbarButton{action.label, ui::BrevantoIcon::euro, ToolbarCommand::registerPayment, {}};
        case NextActionKind::sendReminder1:
            return ToolbarButton{action.label, ui::BrevantoIcon::bell, ToolbarCommand::sendReminder, "reminder_1"};
        case NextActionKind::sendReminder2:
            return ToolbarButton{action.label, ui::BrevantoIcon::bellDot, ToolbarCommand::sendReminder, "reminder_2"};
        case NextActionKind::sendFinalNotice:
            return ToolbarButton{action.label, ui::BrevantoIcon::warning, ToolbarCommand::sendReminder, "reminder_final"};
        case NextActionKind::createCredit:
        case NextActionKind::viewCredit:
            return ToolbarButton{action.label, ui::BrevantoIcon::facturen, ToolbarCommand::creditNote, {}};
    }
    // Reached only for a kind the switch does not name; toolbarButtons() then adds no button for
    // it.
    return std::nullopt;
}

}  // namespace

bool isDraftStatus(const std::string& status) { return draftStatuses().contains(status); }
bool isSentStatus(const std::string& status) { return sentStatuses().contains(status); }
bool isOpenStatus(const std::string& status) {
    return std::find(openStatuses.begin(), openStatuses.end(), status) != openStatuses.end();
}

bool isCreditNote(const std::optional<InvoiceDetail>& detail) {
    return detail && (detail->invoice.creditedInvoiceId || detail->invoice.isStandaloneCreditNote.value_or(false));
}

// Narrower than the sent group: "delivered" or "overdue" gives false here, though both count as
// sent and open.
bool canCreateCreditNote(const std::optional<InvoiceDetail>& detail) {
    const auto status = statusOf(detail);
    return (status == "sent" || status == "paid") && !isCreditNote(detail);
}

std::string windowTitle(const std::optional<InvoiceDetail>& detail) {
    if (detail && detail->invoice.invoiceNumber && !detail->invoice.invoiceNumber->empty())
        return *detail->invoice.invoiceNumber;
    return "Concept";
}

std::vector<NextActionReminder> nextActionReminders(const std::optional<InvoiceDetail>& detail) {
    std::vector<NextActionReminder> reminders;
    if (!detail) return reminders;
    for (const auto& record : detail->reminders) {
        const auto sentAt = ui::BrevantoFormat::parseWireDate(record.sentAt);
        if (!sentAt) continue;
        reminders.push_back({record.level.value_or("reminder_1"), *sentAt});
    }
    return reminders;
}

// Without a detail the rule gets an empty status, no due date and no reminders. The time comes
// from the caller, so the result can change while the invoice does not.
std::optional<NextAction> nextAction(const std::optional<InvoiceDetail>& detail, TimePoint now) {
    NextActionInput input;
    input.status = statusOf(detail);
    input.dueDate = detail ? email::parseInvoiceDate(detail->invoice.dueDate) : std::nullopt;
    input.reminders = nextActionReminders(detail);
    input.hasCreditNote = false;
    input.now = now;
    try {
        return NextAction::compute(input);
    } catch (...) {
        return std::nullopt;  // dates too far apart to count: offer no next action
    }
}

// The order of the pushes is the order on screen. A "sent" invoice with a stored PDF, no credit
// note itself and a payment to register gives the payment button, "Bekijk PDF", "Download PDF",
// "Statistieken", "Stuur opnieuw" and "Maak credit factuur". A "paid" one without a stored PDF
// gives "Bekijk PDF", "Statistieken" and "Maak credit factuur".
std::vector<ToolbarButton> toolbarButtons(const std::optional<InvoiceDetail>& detail, TimePoint now) {
    const auto status = statusOf(detail);
    const bool credit = isCreditNote(detail);
    std::vector<ToolbarButton> buttons;
    // A draft leaves early: it gets no next action and no download, even when a PDF path is
    // stored. For a credit note only title and icon differ; the command is the same.
    if (isDraftStatus(status)) {
        buttons.push_back({"Bekijk PDF", ui::BrevantoIcon::eye, ToolbarCommand::showLocalPdf, {}});
        buttons.push_back(credit ? ToolbarButton{"Creditnota versturen", ui::BrevantoIcon::facturen, ToolbarCommand::sendInvoice, {}}
                                 : ToolbarButton{"Factuur verzenden", ui::BrevantoIcon::send, ToolbarCommand::sendInvoice, {}});
        return buttons;
    }
    if (isOpenStatus(status)) {
        if (const auto action = nextAction(detail, now))
            if (auto button = nextActionButton(*action)) buttons.push_back(std::move(*button));
    }
    // The PDF once: when the next action is to look at it, that button is the one.
    const bool pdfOffered = std::any_of(buttons.begin(), buttons.end(),
                                        [](const ToolbarButton& b) { return b.command == ToolbarCommand::showLocalPdf; });
    if (!pdfOffered) buttons.push_back({"Bekijk PDF", ui::BrevantoIcon::eye, ToolbarCommand::showLocalPdf, {}});
    if (detail && detail->invoice.pdfPath && !detail->invoice.pdfPath->empty())
        buttons.push_back({"Download PDF", ui::BrevantoIcon::download, ToolbarCommand::downloadPdf, {}});
    if (isSentStatus(status) && !credit) buttons.push_back({"Statistieken", ui::BrevantoIcon::chart, ToolbarCommand::statistics, {}});
    if (isOpenStatus(status) && !credit) buttons.push_back({"Stuur opnieuw", ui::BrevantoIcon::send, ToolbarCommand::resend, {}});
    if (canCreateCreditNote(detail)) buttons.push_back({"Maak credit factuur", ui::BrevantoIcon::facturen, ToolbarCommand::creditNote, {}});
    return buttons;
}

}  // namespace brevanto::invoicewindow
