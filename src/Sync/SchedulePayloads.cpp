/*
 * Binds the members of the recurring invoice schedule records to their JSON keys and states which
 * of them must be present. Each function hands out one table, built on its first call and shared
 * by every later one, and the same table serves decoding and encoding. The key is a string of its
 * own beside the member pointer, so renaming a member leaves the JSON unchanged, while changing a
 * string changes the format.
 */
#include "Sync/SchedulePayloads.hpp"

namespace brevanto {

const CodingFields<WorkdayConfig>& WorkdayConfig::codingFields() {
    using R = WorkdayConfig;
    // A function-local static is initialised once even when threads race to the first call, and
    // the returned reference stays valid after it. A day off must be sent as 0: {"ma":800} alone
    // fails for want of the other six keys.
    static const CodingFields<R> fields{
        field::required<&R::ma>("ma"),
        field::required<&R::di>("di"),
        field::required<&R::wo>("wo"),
        field::required<&R::do_>("do"),
        field::required<&R::vr>("vr"),
        field::required<&R::za>("za"),
        field::required<&R::zo>("zo"),
    };
    return fields;
}

const CodingFields<ScheduleLinePayload>& ScheduleLinePayload::codingFields() {
    using R = ScheduleLinePayload;
    // These keys also shape the text kept in the lines column, so a new required field would make
    // lines stored without it undecodable.
    static const CodingFields<R> fields{
        field::required<&R::id>("id"),
        field::required<&R::description>("description"),
        field::required<&R::amountCents>("amountCents"),
        field::required<&R::vatTreatment>("vatTreatment"),
        field::required<&R::sortOrder>("sortOrder"),
    };
    return fields;
}

const CodingFields<InvoiceSchedulePayload>& InvoiceSchedulePayload::codingFields() {
    using R = InvoiceSchedulePayload;
    // The optional entries let a schedule without those keys decode. One lacking scheduleType
    // comes out with no value, not "hourly", and absent lines stay distinct from an empty list.
    static const CodingFields<R> fields{
        field::required<&R::id>("id"),
        field::required<&R::organizationId>("organizationId"),
        field::required<&R::customerId>("customerId"),
        field::required<&R::billingMode>("billingMode"),
        field::required<&R::unitsPerWeek>("unitsPerWeek"),
        field::required<&R::rateCents>("rateCents"),
        field::required<&R::workdays>("workdays"),
        field::required<&R::billingFrequency>("billingFrequency"),
        field::required<&R::billingDay>("billingDay"),
        field::required<&R::billingTime>("billingTime"),
        field::required<&R::invoiceDescriptionTemplate>("invoiceDescriptionTemplate"),
        field::required<&R::descriptionTemplate>("descriptionTemplate"),
        field::optional<&R::startDate>("startDate"),
        field::required<&R::active>("active"),
        field::required<&R::createdAt>("createdAt"),
        field::required<&R::updatedAt>("updatedAt"),
        field::required<&R::revision>("revision"),
        field::optional<&R::serverModifiedAt>("serverModifiedAt"),
        field::optional<&R::deletedAt>("deletedAt"),
        field::optional<&R::scheduleType>("scheduleType"),
        field::optional<&R::billingMoment>("billingMoment"),
        field::optional<&R::lines>("lines"),
        field::optional<&R::autoSend>("autoSend"),
        field::optional<&R::reviewWindowHours>("reviewWindowHours"),
        field::optional<&R::indexationMode>("indexationMode"),
        field::optional<&R::indexationPercentBps>("indexationPercentBps"),
        field::optional<&R::indexationAnchor>("indexationAnchor"),
        field::optional<&R::lastIndexedAt>("lastIndexedAt"),
    };
    return fields;
}

}  // namespace brevanto
