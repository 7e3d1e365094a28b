/*
 * Holds one invoice's statistics as plain values: counters, texts and nested records. Numbers
 * start at zero and optional members start empty, so a default-constructed InvoiceStats reads as
 * an invoice without activity. Each record carries a JSON field table and memberwise equality: a
 * new member needs its own entry in the table, while operator== picks it up by itself.
 */
#pragma once
// How a sent invoice was received: portal views, devices, daily activity,
// mail events and the payment position (GET "invoices/<id>/stats").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sync/JSONCoding.hpp"

namespace brevanto {

struct InvoiceStats {
    struct DeviceBreakdown {
        std::int64_t desktop = 0;
        std::int64_t tablet = 0;
        std::int64_t mobile = 0;
        static const CodingFields<DeviceBreakdown>& codingFields();
        bool operator==(const DeviceBreakdown&) const = default;
    };

    // Identified by its day.
    struct SessionsByDayItem {
        std::string day;
        std::int64_t sessions = 0;
        // Returns a reference into this item, so it lasts no longer than the item;
        // PaymentRow::identity() builds a new string instead.
        const std::string& identity() const { return day; }
        static const CodingFields<SessionsByDayItem>& codingFields();
        bool operator==(const SessionsByDayItem&) const = default;
    };

    struct Mail {
        std::int64_t delivered = 0;
        std::int64_t opened = 0;
        std::int64_t clicked = 0;
        std::int64_t bounced = 0;
        static const CodingFields<Mail>& codingFields();
        bool operator==(const Mail&) const = default;
    };

    struct PaymentRow {
        std::int64_t amountCents = 0;
        std::string method;
        std::string paymentDate;
        std::string createdAt;
        // "<paymentDate>-<method>-<amountCents>"
        std::string identity() const;
        static const CodingFields<PaymentRow>& codingFields();
        bool operator==(const PaymentRow&) const = default;
    };

    struct Payment {
        std::string status;
        std::int64_t paidCents = 0;
        std::int64_t outstandingCents = 0;
        // An absent method is distinct from an empty text here, whereas the method of a PaymentRow
        // is a plain string.
        std::optional<std::string> method;
        std::optional<std::string> paidAt;
        std::vector<PaymentRow> payments;
        static const CodingFields<Payment>& codingFields();
        bool operator==(const Payment&) const = default;
    };

    std::int64_t totalOpens = 0;
    std::int64_t uniqueSessions = 0;
    std::optional<std::string> lastViewedAt;
    DeviceBreakdown deviceBreakdown;
    std::vector<SessionsByDayItem> sessionsByDay;
    double bounceRate = 0;
    Mail mail;
    bool mailTrackingAvailable = false;
    Payment payment;

    static const CodingFields<InvoiceStats>& codingFields();
    // The vectors compare in order, so the same days in another order make two records unequal,
    // and bounceRate compares exactly, without a tolerance.
    bool operator==(const InvoiceStats&) const = default;
};

namespace InvoiceStatsTexts {
// "Overboeking" for "bank_transfer", ... ; any other code as it comes.
std::string_view paymentMethodLabel(std::string_view code);
}  // namespace InvoiceStatsTexts

}  // namespace brevanto
