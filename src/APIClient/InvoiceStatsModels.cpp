/*
 * Ties the invoice statistics records to their JSON, turns payment method codes into display
 * labels and fetches the statistics of one invoice. Each codingFields() pairs JSON keys with
 * members, and the table of InvoiceStats takes in nested records that have tables of their own.
 * fetchInvoiceStats() names InvoiceStats as the result type of a GET on the client.
 */
#include "APIClient/InvoiceStatsModels.hpp"

#include <array>
#include <utility>

#include "APIClient/InvoiceStatsAPI.hpp"
#include "APIClient/PathSegment.hpp"

namespace brevanto {

const CodingFields<InvoiceStats::DeviceBreakdown>& InvoiceStats::DeviceBreakdown::codingFields() {
    // Built on the first call, with initialisation that the language makes thread-safe, and kept
    // afterwards, which is why a reference can be returned. The other tables work likewise.
    static const CodingFields<DeviceBreakdown> fields{
        field::required<&DeviceBreakdown::desktop>("desktop"),
        field::required<&DeviceBreakdown::tablet>("tablet"),
        field::required<&DeviceBreakdown::mobile>("mobile"),
    };
    return fields;
}

const CodingFields<InvoiceStats::SessionsByDayItem>& InvoiceStats::SessionsByDayItem::codingFields() {
    static const CodingFields<SessionsByDayItem> fields{
        field::required<&SessionsByDayItem::day>("day"),
        field::required<&SessionsByDayItem::sessions>("sessions"),
    };
    return fields;
}

const CodingFields<InvoiceStats::Mail>& InvoiceStats::Mail::codingFields() {
    static const CodingFields<Mail> fields{
        field::required<&Mail::delivered>("delivered"),
        field::required<&Mail::opened>("opened"),
        field::required<&Mail::clicked>("clicked"),
        field::required<&Mail::bounced>("bounced"),
    };
    return fields;
}

// The amount goes in as a plain decimal number: "2024-05-01", "ideal" and 1250 give
// "2024-05-01-ideal-1250". createdAt stays out, so rows that differ only there share an identity.
std::string InvoiceStats::PaymentRow::identity() const {
    return paymentDate + "-" + method + "-" + std::to_string(amountCents);
}

const CodingFields<InvoiceStats::PaymentRow>& InvoiceStats::PaymentRow::codingFields() {
    static const CodingFields<PaymentRow> fields{
        field::required<&PaymentRow::amountCents>("amountCents"),
        field::required<&PaymentRow::method>("method"),
        field::required<&PaymentRow::paymentDate>("paymentDate"),
        field::required<&PaymentRow::createdAt>("createdAt"),
    };
    return fields;
}

const CodingFields<InvoiceStats::Payment>& InvoiceStats::Payment::codingFields() {
    // field::optional goes with the std::optional members, here method and paidAt; a member that
    // changes kind needs its entry changed too.
    static const CodingFields<Payment> fields{
        field::required<&Payment::status>("status"),
        field::required<&Payment::paidCents>("paidCents"),
        field::required<&Payment::outstandingCents>("outstandingCents"),
        field::optional<&Payment::method>("method"),
        field::optional<&Payment::paidAt>("paidAt"),
        field::required<&Payment::payments>("payments"),
    };
    return fields;
}

const CodingFields<InvoiceStats>& InvoiceStats::codingFields() {
    static const CodingFields<InvoiceStats> fields{
        field::required<&InvoiceStats::totalOpens>("totalOpens"),
        field::required<&InvoiceStats::uniqueSessions>("uniqueSessions"),
        field::optional<&InvoiceStats::lastViewedAt>("lastViewedAt"),
        field::required<&InvoiceStats::deviceBreakdown>("deviceBreakdown"),
        field::required<&InvoiceStats::sessionsByDay>("sessionsByDay"),
        field::required<&InvoiceStats::bounceRate>("bounceRate"),
        field::required<&InvoiceStats::mail>("mail"),
        field::required<&InvoiceStats::mailTrackingAvailable>("mailTrackingAvailable"),
        field::required<&InvoiceStats::payment>("payment"),
    };
    return fields;
}

namespace InvoiceStatsTexts {
std::string_view paymentMethodLabel(std::string_view code) {
    // The size is spelled out, so a tenth row does not compile until it is raised.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> labels{{
        {"bank_transfer", "Overboeking"},
        {"cash", "Contant"},
        {"ideal", "iDEAL"},
        {"stripe", "Stripe"},
        {"creditcard", "Creditcard"},
        {"paypal", "PayPal"},
        {"bancontact", "Bancontact"},
        {"wero", "Wero"},
        {"applepay", "Apple Pay"},
    }};
    // The match is exact and case-sensitive: "ideal" gives "iDEAL", while "IDEAL" falls through.
    for (const auto& [known, label] : labels) {
        if (known == code) return label;
    }
    // This view points at the caller's text, whereas a label found above points at a literal, so
    // the caller must keep the code alive as long as the result.
    return code;
}
}  // namespace InvoiceStatsTexts

}  // namespace brevanto

namespace brevanto {

// MARK: The statistics call

InvoiceStats InvoiceStatsAPI::fetchInvoiceStats(const std::string& id, std::stop_token stop) const {
    // Only the id is encoded, before it is joined to the path, so the route's own slashes stay as
    // they are.
    return client_->get<InvoiceStats>(
        client_->makeRequest("GET", "api/native/v1/invoices/" + PathSegment::encode(id) + "/stats"), true, stop);
}

}  // namespace brevanto
