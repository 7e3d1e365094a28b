#pragma once
// The due date of an invoice: the issue moment plus the payment term in
// calendar days of Europe/Amsterdam.
#include <cstdint>
#include <optional>

#include "Domain/GregorianCalendar.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

struct InvoiceDueDate {
    // The term when neither the customer nor the organisation sets one.
    static constexpr std::int64_t defaultPaymentTermsDays = 30;

    // The Gregorian calendar of Europe/Amsterdam (the device's zone when the
    // time-zone database lacks it).
    static GregorianCalendar calendar();

    // The customer's override, else the organisation's term, else 30.
    static std::int64_t paymentTermsDays(std::optional<std::int64_t> customerOverride,
                                         std::optional<std::int64_t> organizationTerm);

    // The issue moment plus the term in calendar days, same local time of day.
    // A zero or negative term is used as given. The issue moment itself when
    // the calendar cannot produce the date.
    static TimePoint dueDate(TimePoint issueDate, std::optional<std::int64_t> customerOverride,
                             std::optional<std::int64_t> organizationTerm,
                             const std::optional<GregorianCalendar>& calendar = std::nullopt);

    // The explicit due date when there is one, otherwise dueDate(...).
    static TimePoint effectiveDueDate(std::optional<TimePoint> explicitDueDate, TimePoint issueDate,
                                      std::optional<std::int64_t> customerOverride,
                                      std::optional<std::int64_t> organizationTerm,
                                      const std::optional<GregorianCalendar>& calendar = std::nullopt);
};

}  // namespace brevanto
