/*
 * Checks the rule that picks the one next action for an invoice, or none, from its status, due
 * date, reminders and credit note. The status is looked at first and may settle the matter alone,
 * as for draft, paid or cancelled. For the others the due date has to have passed, and then the
 * level and age of the latest reminder decide. The current time is part of the input, so the
 * limits can be tested to the second.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>

#include "Domain/NextAction.hpp"
#include "Support/Checked.hpp"

namespace brevanto {
namespace {

using namespace std::chrono_literals;
using K = NextActionKind;

// 01:00 UTC on 29 March 2026 is the moment Amsterdam clocks jump from 02:00 to 03:00. The waiting
// time is counted in days of exactly 24 hours and must not shift with it.
const TimePoint kNow = TimePoint(std::chrono::sys_days(std::chrono::year(2026) / 3 / 29)) + 1h;  // DST change day
constexpr auto kDay = std::chrono::hours(24);

// By default the due date was a day ago and no reminder or credit note exists, so input("sent") is
// an invoice ready for its first reminder.
NextActionInput input(std::string status, std::optional<TimePoint> due = kNow - kDay,
                      std::vector<NextActionReminder> reminders = {}, bool credit = false) {
    return NextActionInput{std::move(status), due, std::move(reminders), credit, kNow};
}

TEST(NextAction, Table) {
    struct Case {
        const char* name;
        NextActionInput in;
        std::optional<K> expected;
    };
    // A due date equal to now has not passed yet, but a reminder of exactly 14 days is old enough;
    // one second less still means waiting for payment. The status "overdue" without a due date
    // gives viewPdf, so it is the date that counts. A reminder level that isn't known leads to
    // registerPayment.
    const Case cases[] = {
        {"draft", input("draft"), std::nullopt},
        {"readyForFinalize", input("readyForFinalize"), std::nullopt},
        {"finalizing", input("finalizing"), std::nullopt},
        {"finalized", input("finalized"), std::nullopt},
        {"cancelled, even overdue with reminders", input("cancelled", kNow - 90 * kDay, {{"reminder_1", kNow - 60 * kDay}}, true), std::nullopt},
        {"credited without credit note", input("credited", kNow - kDay, {}, false), K::createCredit},
        {"credited with credit note", input("credited", kNow - kDay, {}, true), K::viewCredit},
        {"paid with credit note still creates", input("paid", kNow - kDay, {}, true), K::createCredit},
        {"partially paid", input("partiallyPaid"), K::registerRemainder},
        {"sent, due a second ago", input("sent", kNow - 1s), K::sendReminder1},
        {"sent, due exactly now", input("sent", kNow), K::viewPdf},
        {"sent, due in the future", input("sent", kNow + kDay), K::viewPdf},
        {"overdue without due date", input("overdue", std::nullopt), K::viewPdf},
        {"unknown status acts as sent", input("Sent"), K::sendReminder1},
        {"delivered, past due", input("delivered"), K::sendReminder1},
        {"reminder_1 13d23h ago", input("viewed", kNow - 30 * kDay, {{"reminder_1", kNow - 13 * kDay - 23h}}), K::registerPayment},
        {"reminder_1 exactly 14d ago", input("viewed", kNow - 30 * kDay, {{"reminder_1", kNow - 14 * kDay}}), K::sendReminder2},
        {"reminder_2 exactly 14d ago", input("sent", kNow - 30 * kDay, {{"reminder_2", kNow - 14 * kDay}}), K::sendFinalNotice},
        {"reminder_2 a second short of 14d", input("sent", kNow - 30 * kDay, {{"reminder_2", kNow - 14 * kDay + 1s}}), K::registerPayment},
        {"final notice long ago", input("overdue", kNow - 90 * kDay, {{"reminder_final", kNow - 60 * kDay}}), K::registerPayment},
        {"reminder in the future", input("sent", kNow - 30 * kDay, {{"reminder_1", kNow + 20 * kDay}}), K::registerPayment},
        {"level is case-sensitive", input("sent", kNow - 30 * kDay, {{"Reminder_1", kNow - 20 * kDay}}), K::registerPayment},
    };
    for (const Case& c : cases) {
        const auto action = NextAction::compute(c.in);
        ASSERT_EQ(action.has_value(), c.expected.has_value()) << c.name;
        if (action) {
            EXPECT_EQ(action->kind, *c.expected) << c.name;
        }
    }
}

TEST(NextAction, LatestReminderDecidesWhateverTheOrder) {
    const NextActionReminder second{"reminder_2", kNow - 10 * kDay};
    const NextActionReminder first{"reminder_1", kNow - 30 * kDay};
    for (const auto& reminders : {std::vector{second, first}, std::vector{first, second}}) {
        // reminder_2 is 10 days old and still within its 14 days. Had reminder_1 of 30 days ago
        // been taken, the answer would be sendReminder2.
        const auto action = NextAction::compute(input("sent", kNow - 40 * kDay, reminders));
        ASSERT_TRUE(action);
        EXPECT_EQ(*action, (NextAction{K::registerPayment, "Registreer betaling"}));
    }
    // Sent at the same moment: the one given first counts as the latest.
    const TimePoint same = kNow - 20 * kDay;
    // Both are 20 days old, past the wait, so the answer shows which level was used.
    EXPECT_EQ(NextAction::compute(input("sent", kNow - 40 * kDay, {{"reminder_1", same}, {"reminder_2", same}}))->kind,
              K::sendReminder2);
    EXPECT_EQ(NextAction::compute(input("sent", kNow - 40 * kDay, {{"reminder_2", same}, {"reminder_1", same}}))->kind,
              K::sendFinalNotice);
}

TEST(NextAction, LabelsAreDutch) {
    const std::pair<NextActionInput, const char*> cases[] = {
        {input("sent", kNow + kDay), "Bekijk PDF"},
        {input("sent"), "Stuur 1e herinnering"},
        {input("sent", kNow - 30 * kDay, {{"reminder_1", kNow - 20 * kDay}}), "Stuur 2e herinnering"},
        {input("sent", kNow - 30 * kDay, {{"reminder_2", kNow - 20 * kDay}}), "Stuur aanmaning"},
        {input("sent", kNow - 30 * kDay, {{"reminder_2", kNow - kDay}}), "Registreer betaling"},
        {input("partiallyPaid"), "Registreer resterende betaling"},
        {input("paid"), "Maak credit factuur"},
        {input("credited", kNow, {}, true), "Bekijk credit factuur"},
    };
    for (const auto& [in, label] : cases) {
        // Read without a check, so only inputs that have an action belong in this list.
        EXPECT_EQ(NextAction::compute(in)->label, label);
    }
}

TEST(NextAction, DaysThatCannotBeCountedThrow) {
    // From the lowest possible moment to now the distance is larger than the signed counter can
    // hold. That has to throw, as a wrapped number would pass for an age.
    const TimePoint ancient{TimePoint::duration(std::numeric_limits<TimePoint::rep>::min())};
    NextActionInput in = input("sent", kNow - 30 * kDay, {{"reminder_1", ancient}});
    EXPECT_THROW(NextAction::compute(in), ArithmeticOverflowError);
}

}  // namespace
}  // namespace brevanto
