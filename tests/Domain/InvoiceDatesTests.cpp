/*
 * Checks how an invoice's due date follows from its issue moment and a payment term in days. The
 * term is picked first, from the customer, the organisation or a default, and is then added as
 * calendar days in a zone, Amsterdam unless another calendar is passed. The cases sit around the
 * changes of summer and winter time, where a calendar day is not 24 hours. A result that cannot be
 * represented gives the issue date back, and an explicit due date passes by the whole calculation.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "Domain/InvoiceDueDate.hpp"
#include "Support/Calendar.hpp"

namespace brevanto {
namespace {

using namespace std::chrono_literals;
using Days = std::optional<std::int64_t>;

// The day text is dereferenced unchecked and must be valid. The result is the UTC moment at which
// that day begins in Amsterdam, whatever zone the process runs in.
TimePoint amsterdamMidnight(const char* day) { return startOfAmsterdamDay(*parseDay(day)); }
TimePoint utc(const char* moment) { return *parseMoment(moment); }

// The customer's term goes before the organisation's, and 30 applies only when both are absent.
// Zero is a term of its own and not "nothing set", so 0 beats 60; a negative term is passed on as
// it is.
TEST(InvoiceDueDate, PaymentTermsCascade) {
    EXPECT_EQ(InvoiceDueDate::paymentTermsDays(std::nullopt, std::nullopt), 30);
    EXPECT_EQ(InvoiceDueDate::paymentTermsDays(14, 60), 14);
    EXPECT_EQ(InvoiceDueDate::paymentTermsDays(std::nullopt, 60), 60);
    EXPECT_EQ(InvoiceDueDate::paymentTermsDays(0, 60), 0);
    EXPECT_EQ(InvoiceDueDate::paymentTermsDays(-5, std::nullopt), -5);
}

TEST(InvoiceDueDate, AddsAmsterdamCalendarDaysKeepingTheTimeOfDay) {
    // The test process runs in America/New_York; every case is about Amsterdam.
    struct Case {
        const char* name;
        TimePoint issue;
        Days customer, organization;
        TimePoint expected;
    };
    // The clock time in Amsterdam is kept and the UTC time shifts with it. 15:45 UTC on 28 March
    // is 16:45 there; a day later summer time holds and 16:45 is 14:45 UTC. On 29 March 02:30 does
    // not exist, so it becomes 03:30, which is 01:30 UTC. On 25 October 02:30 comes twice, and the
    // first, still in summer time, is 00:30 UTC.
    const Case cases[] = {
        {"default 30 days", amsterdamMidnight("2026-03-01"), std::nullopt, std::nullopt, amsterdamMidnight("2026-03-31")},
        {"customer override wins", amsterdamMidnight("2026-03-01"), 14, 60, amsterdamMidnight("2026-03-15")},
        {"organisation term 0", amsterdamMidnight("2026-03-01"), std::nullopt, 0, amsterdamMidnight("2026-03-01")},
        {"across summer time", amsterdamMidnight("2026-03-20"), 14, std::nullopt, amsterdamMidnight("2026-04-03")},
        {"across winter time", amsterdamMidnight("2026-10-20"), 14, std::nullopt, amsterdamMidnight("2026-11-03")},
        {"negative term", amsterdamMidnight("2026-04-03"), -14, std::nullopt, amsterdamMidnight("2026-03-20")},
        {"afternoon kept", utc("2026-03-28T15:45:30.250Z"), 1, std::nullopt, utc("2026-03-29T14:45:30.250Z")},
        // New York is already on summer time (8 March) while Amsterdam is not.
        {"New York midnight", utc("2026-03-10T04:00:00Z"), 1, std::nullopt, utc("2026-03-11T04:00:00Z")},
        {"skipped 02:30 moves on by the gap", utc("2026-03-28T01:30:00Z"), 1, std::nullopt, utc("2026-03-29T01:30:00Z")},
        {"repeated 02:30 takes the first", utc("2026-10-24T00:30:00Z"), 1, std::nullopt, utc("2026-10-25T00:30:00Z")},
    };
    for (const Case& c : cases) {
        // Compared as text, so a failure shows two readable moments.
        EXPECT_EQ(formatMoment(InvoiceDueDate::dueDate(c.issue, c.customer, c.organization)), formatMoment(c.expected))
            << c.name;
    }
    const auto spring = InvoiceDueDate::dueDate(amsterdamMidnight("2026-03-20"), 14, std::nullopt);
    // The clock goes forward on 29 March, so these 14 calendar days last 335 hours and not 336.
    EXPECT_EQ(spring - amsterdamMidnight("2026-03-20"), 14 * 24h - 1h);
}

TEST(InvoiceDueDate, CalendarIsAmsterdamAndCanBeReplaced) {
    EXPECT_EQ(InvoiceDueDate::calendar().zoneName(), "Europe/Amsterdam");
    // An unknown zone gives no calendar at all, and does not quietly turn into UTC or the device's
    // zone.
    EXPECT_EQ(GregorianCalendar::inZone("Europe/Nowhere"), std::nullopt);

    const auto newYork = GregorianCalendar::inZone("America/New_York");
    ASSERT_TRUE(newYork);
    // 1 March 00:00 in New York plus 14 days is 15 March 00:00 there, after its own change.
    EXPECT_EQ(formatMoment(InvoiceDueDate::dueDate(utc("2026-03-01T05:00:00Z"), 14, std::nullopt, newYork)),
              "2026-03-15T04:00:00.000Z");
    // One second before midnight in New York, which is five hours behind UTC in winter, so the day
    // is still 28 February.
    EXPECT_EQ(newYork->day(utc("2026-03-01T04:59:59Z")), *parseDay("2026-02-28"));
}

// Covers both ways to leave the range: a term too large by itself, and an ordinary term added to a
// moment near the end.
TEST(InvoiceDueDate, UnrepresentableResultFallsBackToIssueDate) {
    const TimePoint issue = amsterdamMidnight("2026-03-01");
    EXPECT_EQ(InvoiceDueDate::dueDate(issue, std::numeric_limits<std::int64_t>::max(), std::nullopt), issue);
    EXPECT_EQ(InvoiceDueDate::dueDate(issue, std::numeric_limits<std::int64_t>::min(), std::nullopt), issue);
    // One tick below the last moment the type can hold, so even 30 days would overflow.
    const TimePoint late{TimePoint::duration(std::numeric_limits<TimePoint::rep>::max() - 1)};
    EXPECT_EQ(InvoiceDueDate::dueDate(late, 30, std::nullopt), late);
}

TEST(InvoiceDueDate, ExplicitDueDateWins) {
    const TimePoint issue = amsterdamMidnight("2026-03-01");
    // Lies two months before the issue date on purpose: an explicit date is taken as given,
    // without being compared with the issue date or the terms.
    const TimePoint explicitDue = amsterdamMidnight("2026-01-01");
    EXPECT_EQ(InvoiceDueDate::effectiveDueDate(explicitDue, issue, 14, 60), explicitDue);
    // Without an explicit date the cascade applies again: the customer's 14 days go before the 60,
    // so 1 March becomes 15 March.
    EXPECT_EQ(InvoiceDueDate::effectiveDueDate(std::nullopt, issue, 14, 60), amsterdamMidnight("2026-03-15"));
}

}  // namespace
}  // namespace brevanto
