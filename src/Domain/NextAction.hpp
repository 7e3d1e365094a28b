#pragma once
// The one next step proposed for a sent invoice: view the PDF, register a
// payment, send a reminder or the final notice, make or view a credit note.
// Works on exact moments; "now" is always given by the caller.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Domain/RawValue.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

enum class NextActionKind {
    viewPdf,
    registerPayment,
    registerRemainder,
    sendReminder1,
    sendReminder2,
    sendFinalNotice,
    createCredit,
    viewCredit,
};

template <>
struct RawValues<NextActionKind> {
    static constexpr std::array<RawCase<NextActionKind>, 8> cases{{
        {NextActionKind::viewPdf, "view-pdf"},
        {NextActionKind::registerPayment, "register-payment"},
        {NextActionKind::registerRemainder, "register-remainder"},
        {NextActionKind::sendReminder1, "send-reminder-1"},
        {NextActionKind::sendReminder2, "send-reminder-2"},
        {NextActionKind::sendFinalNotice, "send-final-notice"},
        {NextActionKind::createCredit, "create-credit"},
        {NextActionKind::viewCredit, "view-credit"},
    }};
};

// One reminder already sent for the invoice.
struct NextActionReminder {
    std::string level;  // "reminder_1", "reminder_2", "reminder_final", ...
    TimePoint sentAt;

    bool operator==(const NextActionReminder&) const = default;
};

struct NextActionInput {
    std::string status;  // the invoice's status raw value
    std::optional<TimePoint> dueDate;
    std::vector<NextActionReminder> reminders;  // any order
    bool hasCreditNote = false;
    TimePoint now;
};

struct NextAction {
    NextActionKind kind;
    std::string label;  // Dutch

    bool operator==(const NextAction&) const = default;

    // Reminders older than this many whole days lead to the next reminder.
    static constexpr long long reminderIntervalDays = 13;

    // None for drafts, finalised-but-unsent and cancelled invoices. Throws
    // ArithmeticOverflowError when the latest reminder and now are too far
    // apart to count the days between them.
    static std::optional<NextAction> compute(const NextActionInput& input);
};

}  // namespace brevanto
