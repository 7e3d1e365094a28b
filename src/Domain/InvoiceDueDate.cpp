/*
 * Settles a due date in layers: an explicit date wins, otherwise a term is chosen and added to the
 * issue moment. The day arithmetic is left to GregorianCalendar.
 */
#include "Domain/InvoiceDueDate.hpp"

namespace brevanto {

GregorianCalendar InvoiceDueDate::calendar() { return GregorianCalendar::amsterdam(); }

std::int64_t InvoiceDueDate::paymentTermsDays(std::optional<std::int64_t> customerOverride,
                                              std::optional<std::int64_t> organizationTerm) {
    // Presence decides, not the value: an override of 0 makes the invoice due at the issue moment
    // and does not fall back to the organisation's term.
    if (customerOverride) return *customerOverride;
    if (organizationTerm) return *organizationTerm;
    return defaultPaymentTermsDays;
}

TimePoint InvoiceDueDate::dueDate(TimePoint issueDate, std::optional<std::int64_t> customerOverride,
                                  std::optional<std::int64_t> organizationTerm,
                                  const std::optional<GregorianCalendar>& calendar) {
    const std::int64_t days = paymentTermsDays(customerOverride, organizationTerm);
    const GregorianCalendar cal = calendar ? *calendar : InvoiceDueDate::calendar();
    // addingDays also gives none for a term beyond 100,000 days either way, so such a term yields
    // the issue date.
    return cal.addingDays(issueDate, days).value_or(issueDate);
}

TimePoint InvoiceDueDate::effectiveDueDate(std::optional<TimePoint> explicitDueDate, TimePoint issueDate,
                                           std::optional<std::int64_t> customerOverride,
                                           std::optional<std::int64_t> organizationTerm,
                                           const std::optional<GregorianCalendar>& calendar) {
    if (explicitDueDate) return *explicitDueDate;
    return dueDate(issueDate, customerOverride, organizationTerm, calendar);
}

}  // namespace brevanto
