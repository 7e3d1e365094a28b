/*
 * Chooses the proposed step by elimination: the stored status decides first, then the due moment,
 * then the latest reminder. Each test relies on the earlier ones having returned, so their order
 * matters. The chosen kind gets its Dutch label in one helper.
 */
#include "Domain/NextAction.hpp"

#include <algorithm>

#include "Support/Checked.hpp"

namespace brevanto {

namespace {

NextAction make(NextActionKind kind) {
    switch (kind) {
        case NextActionKind::viewPdf: return {kind, "Bekijk PDF"};
        case NextActionKind::registerPayment: return {kind, "Registreer betaling"};
        case NextActionKind::registerRemainder: return {kind, "Registreer resterende betaling"};
        case NextActionKind::sendReminder1: return {kind, "Stuur 1e herinnering"};
        case NextActionKind::sendReminder2: return {kind, "Stuur 2e herinnering"};
        case NextActionKind::sendFinalNotice: return {kind, "Stuur aanmaning"};
        case NextActionKind::createCredit: return {kind, "Maak credit factuur"};
        case NextActionKind::viewCredit: return {kind, "Bekijk credit factuur"};
    }
    // Reached only by a value outside the declared kinds, which gets an empty label.
    return {kind, {}};
}

// Whole days of 24 hours from `from` to `to`, rounded down (negative when `to`
// is earlier).
long long elapsedWholeDays(TimePoint from, TimePoint to) {
    using Tick = TimePoint::duration;
    const Tick elapsed{checkedSub(to.time_since_epoch().count(), from.time_since_epoch().count())};
    // Floor, not truncation: 13 days and 23 hours count as 13, and a reminder one hour in the
    // future counts as -1.
    return std::chrono::floor<std::chrono::days>(elapsed).count();
}

}  // namespace

std::optional<NextAction> NextAction::compute(const NextActionInput& input) {
    const std::string& status = input.status;
    if (status == "draft" || status == "readyForFinalize" || status == "finalizing" || status == "finalized" ||
        status == "cancelled") {
        return std::nullopt;
    }
    if (status == "credited") {
        return make(input.hasCreditNote ? NextActionKind::viewCredit : NextActionKind::createCredit);
    }
    if (status == "paid") return make(NextActionKind::createCredit);
    if (status == "partiallyPaid") return make(NextActionKind::registerRemainder);

    // Statuses not handled above arrive here, unknown texts and "overdue" included. Without a due
    // moment, or exactly on it, the invoice is not yet late.
    if (!input.dueDate || !(input.now > *input.dueDate)) return make(NextActionKind::viewPdf);
    // Must come before front() below, which needs at least one reminder.
    if (input.reminders.empty()) return make(NextActionKind::sendReminder1);

    // Newest first; of reminders sent at the same moment, the one given first.
    const NextActionReminder* latest = &input.reminders.front();
    for (const NextActionReminder& reminder : input.reminders) {
        if (reminder.sentAt > latest->sentAt) latest = &reminder;
    }
    const long long days = elapsedWholeDays(latest->sentAt, input.now);
    if (latest->level == "reminder_1") {
        // Strictly more than 13, so the next reminder is proposed once 14 full days have passed;
        // until then a payment is expected.
        return make(days > reminderIntervalDays ? NextActionKind::sendReminder2 : NextActionKind::registerPayment);
    }
    if (latest->level == "reminder_2") {
        return make(days > reminderIntervalDays ? NextActionKind::sendFinalNotice : NextActionKind::registerPayment);
    }
    // After the final notice, or a level not known here, no further reminder follows.
    return make(NextActionKind::registerPayment);
}

}  // namespace brevanto
