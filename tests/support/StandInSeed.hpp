#pragma once
// Organisations for the stand-in server, generated from a fixed seed: the
// same seed gives the same organisation on every machine (the generator and
// its draws are our own, not the standard library's distributions, whose
// results differ between implementations).
//
// The realistic organisation has the size and variety of a freelancer's
// books after three years: customers with contact persons, invoices in every
// status with their lines, payments and credit notes, bank transactions of
// which the incoming ones pay invoices, receipts in the inbox, quotes,
// schedules, templates and notifications. Every amount adds up: a line's
// total is its quantity times its price, an invoice's subtotal is the sum of
// its lines, its VAT is the rate of its treatment over the subtotal, a paid
// invoice has payments to its total and a bank transaction of that amount.
#include <cstdint>
#include <string>
#include <vector>

#include "support/Days.hpp"

namespace brevanto::testing {

class StandInServer;

struct StandInSeedSize {
    int customers = 2000;
    int invoices = 10000;
    int bankTransactions = 3000;
    int receipts = 200;
    int quotes = 150;
    int schedules = 40;
    int notifications = 60;
    // How far back the invoices go.
    int historyDays = 3 * 365;
    // Every invoice status a few times, in the order an invoice's life takes
    // (the oldest paid, the newest drafts), rather than drawn by age.
    bool everyStatus = false;

    // A small organisation of the same variety, for tests that need every
    // kind of entity but not the volume.
    static StandInSeedSize small() { return {40, 200, 60, 12, 8, 4, 10}; }
    // The demo organisation: a handful of each, every status, half a year.
    static StandInSeedSize demo() { return {8, 24, 14, 5, 4, 2, 8, 180, true}; }
};

// What was put on the server, by entity type, and a few entities a walk
// through the client can look for.
struct StandInSeedSummary {
    std::string organizationId;
    std::vector<std::pair<std::string, int>> counts;  // entity type, count, in order of first use
    int entities = 0;
    std::string firstCustomerId;
    std::string firstCustomerName;
    std::string openInvoiceId;     // the newest sent invoice that is not paid
    std::string openInvoiceNumber;
    std::int64_t openInvoiceTotalCents = 0;
    std::string draftInvoiceId;    // the newest draft
    std::vector<std::string> quoteTitles;
    std::vector<std::string> receiptSenders;
    std::string latestNotificationTitle;  // unread
    // Added for the walk through the other records:
    std::string draftQuoteId;  // the last draft quote seeded (it has a recipient)
    std::string draftQuoteTitle;
    std::string unmatchedTransactionId;  // the newest incoming transaction without a linked invoice
    std::string unmatchedTransactionCounterparty;
    // The newest invoice paid in part: its toolbar offers the rest of the payment.
    std::string partlyPaidInvoiceId;
    std::string partlyPaidInvoiceNumber;
    std::int64_t partlyPaidOutstandingCents = 0;

    int count(const std::string& entityType) const;
};

// A valid Dutch IBAN (mod-97 check digits) of a bank code ("ABNA", "INGB",
// ...) and a ten-digit account number.
std::string dutchIban(const std::string& bankCode, std::uint64_t account);
// True when the text is an IBAN whose check digits are right.
bool ibanChecks(const std::string& iban);

// Puts the organisation on the server under `organizationId` (which must be
// one of the server's organisations), laid out around `today` (the tests'
// seed day unless given): the invoices run over the years before it, a few
// are due after it. One seed and one day give one organisation.
StandInSeedSummary seedRealisticOrganization(StandInServer& server, const std::string& organizationId = "org-1",
                                             std::uint64_t seed = 20261216, StandInSeedSize size = {},
                                             CalendarDay today = seedDay());

// The demo organisation of `brevanto-standin --demo` (and of `bash
// scripts/run`): the realistic organisation at StandInSeedSize::demo(), and
// what the service keeps beside the synced records: the quotes' PDFs, the
// receipts' documents, match suggestions and an ignore rule of the bank, the
// schedules' days off and an open invitation to the team.
StandInSeedSummary seedDemoOrganization(StandInServer& server, const std::string& organizationId = "org-1",
                                        CalendarDay today = seedDay());

// A one-page A4 PDF with these lines of text, as the service's documents are
// for the stand-in.
std::string textPdf(const std::vector<std::string>& lines);

}  // namespace brevanto::testing
