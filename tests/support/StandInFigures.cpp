/*
 * Works out the dashboard summary, the dashboard briefing and a VAT quarter as JSON from an
 * organisation's stored records. Books::of first turns the raw records into invoices, transactions
 * and receipts, joined with their payments, lines and customer names; the figures are then
 * computed from those Books alone. Periods are compared as text: a month or year is a prefix of a
 * "yyyy-MM-dd" date, and a quarter runs from its first day up to, but not including, the first day
 * of the next. Amounts are whole cents. OpenPosition points into the Books it was made from, so
 * the Books must outlive it.
 */
#include "support/StandInFigures.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <vector>

#include "Domain/Money.hpp"
#include "Support/Checked.hpp"

namespace brevanto::testing {

namespace {

using nlohmann::json;

// MARK: Reading the stored records

// A text member; nothing when it is absent, null or not a text.
std::optional<std::string> textOf(const json& payload, const char* key) {
    const auto found = payload.find(key);
    if (found == payload.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// A whole-number member; 0 when it is absent or not a whole number.
std::int64_t wholeOf(const json& payload, const char* key) {
    const auto found = payload.find(key);
    return found != payload.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
}

// Deleted means either the entity's own flag or a deletedAt text in the payload; a deletedAt of
// null leaves the record live. The object check lets the readers look up members without testing
// the payload again.
bool isLive(const StandInEntity& entity) {
    return !entity.deleted && entity.payload.is_object() && !textOf(entity.payload, "deletedAt");
}

// Calls each(id, payload) for every record of a type that is not deleted.
template <typename Each>
void forEach(const StandInEntities& entities, const std::string& type, Each each) {
    // The keys are ordered by type and then id, and an empty id sorts before any other, so this
    // starts at the first record of the type and stops as soon as the type changes.
    for (auto it = entities.lower_bound({type, std::string()}); it != entities.end() && it->first.first == type; ++it) {
        if (isLive(it->second)) each(it->first.second, it->second.payload);
    }
}

// The "yyyy-MM-dd" a stored date starts with ("" for none).
std::string dayPart(const std::optional<std::string>& text) { return text ? text->substr(0, 10) : std::string(); }

// The Amsterdam day of a stored moment, or of a stored day as it stands.
std::string amsterdamDayOf(const std::optional<std::string>& text) {
    if (!text) return {};
    // The day can differ from the one in the text: 2026-12-31T23:30:00Z is already 2027-01-01 in
    // Amsterdam, which is another quarter.
    if (const auto moment = parseMoment(*text)) return amsterdamDayString(*moment);
    return dayPart(text);
}

// The first seven characters, such as "2026-12"; the dates of that month start with it, which is
// what revenueOf and costsOf test.
std::string monthKey(const CalendarDay& day) { return formatDay(day).substr(0, 7); }

// Statuses of an invoice that was sent, or got further: it counts as revenue.
const std::set<std::string> kSentOrLater{"sent", "delivered", "viewed", "overdue", "partiallyPaid", "paid", "credited"};
// Statuses of a sent invoice that still waits for (the rest of) its payment.
const std::set<std::string> kAwaitingPayment{"sent", "delivered", "viewed", "overdue", "partiallyPaid"};

// An invoice with what other records say about it already joined in, so the figures need no
// further lookups.
struct Invoice {
    std::string id;
    std::optional<std::string> number;
    std::optional<std::string> customerName;
    std::string status;
    std::string issueDate;  // as stored
    std::optional<std::string> dueDate;
    std::string vatTreatment;
    std::string updatedAt;
    // The amounts as stored on the invoice itself; they are not recalculated from the lines.
    std::int64_t subtotalCents = 0;
    std::int64_t vatCents = 0;
    std::int64_t totalCents = 0;
    std::int64_t paidCents = 0;
    bool regular = true;  // no credit note or other kind
    // Excl and VAT by the treatment each line takes (its own or the
    // invoice's), when the invoice has lines; the VAT rounded per line.
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> shares;

    // Credit notes and other kinds fall outside the revenue altogether: they neither add to it nor
    // lower it.
    bool countsAsRevenue() const { return regular && kSentOrLater.contains(status); }
    bool awaitsPayment() const { return regular && kAwaitingPayment.contains(status); }
    // The prefix is a year or a month. An invoice without an issue date has an empty text here and
    // so falls in no period.
    bool issuedIn(const std::string& prefix) const { return issueDate.starts_with(prefix); }
};

// A bank transaction. The direction is in `incoming`, not in the sign of the amount: bankBalance
// adds or subtracts accordingly.
struct Transaction {
    std::string id;
    bool incoming = false;
    std::int64_t amountCents = 0;
    std::string date;  // "yyyy-MM-dd"
    std::optional<std::string> category;
    // No rate is not the same as a rate of 0: without one, addInputVat lists the payment as
    // missing its invoice; with 0 it is listed with 0 cents of VAT.
    std::optional<std::int64_t> vatRatePercent;
    std::optional<std::string> counterpartyName;
    std::optional<std::string> description;
    bool linkedToInvoice = false;
    bool linkedToReceipt = false;

    // A transaction without a category compares unequal to the text, so an uncategorised payment
    // is no business cost.
    bool isBusinessCost() const { return !incoming && category == "zakelijk"; }
};

// An incoming invoice, cut down to what the input VAT and the attention counts need.
struct Receipt {
    std::string status;
    std::optional<std::string> category;
    std::optional<std::string> emailType;
    std::string date;  // the invoice date, else the day it came in
    std::int64_t vatCents = 0;

    // Both conditions must hold: a categorised or archived receipt with another category gives no
    // input VAT.
    bool isBookedBusinessCost() const {
        return (status == "gecategoriseerd" || status == "gearchiveerd") && category == "zakelijk";
    }
};

// The VAT of a receipt's breakdown ([{"rate", "baseCents", "vatCents"}],
// stored as JSON text or as an array).
std::int64_t breakdownVat(const json& payload) {
    const auto found = payload.find("extractedVatBreakdown");
    if (found == payload.end()) return 0;
    // Parsed with exceptions off: text that is not JSON gives a discarded value, which is no array
    // and so counts as 0 instead of ending the whole calculation.
    const json rows = found->is_string() ? json::parse(found->get<std::string>(), nullptr, false) : *found;
    if (!rows.is_array()) return 0;
    std::int64_t vat = 0;
    for (const auto& row : rows) {
        if (row.is_object()) vat = checkedAdd(vat, wholeOf(row, "vatCents"));
    }
    return vat;
}

// What the figures are made of: the organisation's invoices with their
// payments, its bank transactions and its receipts.
struct Books {
    // Filled in one go by of(); adding to it later could move the invoices that an OpenPosition
    // points at.
    std::vector<Invoice> invoices;
    std::vector<Transaction> transactions;
    std::vector<Receipt> receipts;
    bool hasBankAccount = false;

    static Books of(const StandInEntities& entities);
};

// Names, payments and lines are gathered by id before the invoices are read, because each invoice
// picks its share from those maps. The texts are copied, so the Books do not change when the
// entities do.
Books Books::of(const StandInEntities& entities) {
    Books books;
    std::map<std::string, std::string> customerNames;
    forEach(entities, "customer", [&](const std::string& id, const json& p) {
        if (auto name = textOf(p, "companyName")) customerNames[id] = std::move(*name);
    });
    std::map<std::string, std::int64_t> paid;
    forEach(entities, "invoicePayment", [&](const std::string&, const json& p) {
        // An invoice may be paid in parts, so the payments add up; a payment that names no invoice
        // is left out.
        if (const auto invoice = textOf(p, "invoiceId")) paid[*invoice] = checkedAdd(paid[*invoice], wholeOf(p, "amountCents"));
    });
    // An invoice line as far as the VAT split needs it: its own treatment, if it has one, and its
    // total without VAT.
    struct Line {
        std::optional<std::string> treatment;
        std::int64_t exclCents = 0;
    };
    std::map<std::string, std::vector<Line>> lines;
    forEach(entities, "invoiceLine", [&](const std::string&, const json& p) {
        if (const auto invoice = textOf(p, "invoiceId"))
            lines[*invoice].push_back({textOf(p, "vatTreatmentOverride"), wholeOf(p, "lineTotalCents")});
    });
    forEach(entities, "draftInvoice", [&](const std::string& id, const json& p) {
        Invoice invoice;
        invoice.id = id;
        invoice.number = textOf(p, "invoiceNumber");
        // A customer that is deleted or has no company name is not in the map, and the invoice
        // then goes without a name.
        if (const auto customer = textOf(p, "customerId"); customer && customerNames.contains(*customer))
            invoice.customerName = customerNames[*customer];
        invoice.status = textOf(p, "status").value_or("draft");
        invoice.issueDate = textOf(p, "issueDate").value_or("");
        invoice.dueDate = textOf(p, "dueDate");
        invoice.vatTreatment = textOf(p, "vatTreatment").value_or("");
        // An invoice without a change time is placed by its creation time in the recent activity;
        // without either it has an empty text and sorts last there.
        invoice.updatedAt = textOf(p, "updatedAt").value_or(textOf(p, "createdAt").value_or(""));
        invoice.subtotalCents = wholeOf(p, "subtotalCents");
        invoice.vatCents = wholeOf(p, "vatCents");
        invoice.totalCents = wholeOf(p, "totalCents");
        invoice.paidCents = paid.contains(id) ? paid[id] : 0;
        // An invoice that does not state its type is an ordinary one.
        invoice.regular = textOf(p, "invoiceType").value_or("regular") == "regular";
        // For an invoice without lines the lookup gives an empty list, so shares stays empty and
        // addTurnover falls back on the invoice's own totals.
        for (const Line& line : lines[id]) {
            // The line's own treatment wins over the invoice's; lines that end up with the same
            // treatment share one entry.
            const std::string treatment = line.treatment.value_or(invoice.vatTreatment);
            // Any treatment other than these two carries no VAT here, though its turnover is still
            // kept under its own name.
            const int rate = treatment == "nl_21" ? 21 : treatment == "nl_9" ? 9 : 0;
            // Half away from zero, as the client rounds.
            const std::int64_t scaled = line.exclCents * rate;
            // Integer division cuts towards zero, so the sign is taken off before the half is
            // added. 50 cents at 21 % is 1050, which gives 1100 / 100 = 11; -50 cents gives -11,
            // where adding 50 to -1050 directly would give -10.
            const std::int64_t vat = scaled >= 0 ? (scaled + 50) / 100 : -((-scaled + 50) / 100);
            auto& share = invoice.shares[treatment];
            share = {checkedAdd(share.first, line.exclCents), checkedAdd(share.second, vat)};
        }
        books.invoices.push_back(std::move(invoice));
    });
    // One live account is enough; without any, the free-to-spend amount and the margin are left
    // out.
    forEach(entities, "bankAccount", [&](const std::string&, const json&) { books.hasBankAccount = true; });
    forEach(entities, "bankTransaction", [&](const std::string& id, const json& p) {
        Transaction transaction;
        transaction.id = id;
        // Only "in" is incoming; a missing or different direction counts as money going out.
        transaction.incoming = textOf(p, "direction") == "in";
        transaction.amountCents = wholeOf(p, "amountCents");
        transaction.date = dayPart(textOf(p, "transactionDate"));
        transaction.category = textOf(p, "category");
        // Presence is tested first because a const json must not be indexed with a key it lacks. A
        // rate of null or in another type leaves the field empty.
        if (p.contains("vatRatePercent") && p["vatRatePercent"].is_number_integer())
            transaction.vatRatePercent = p["vatRatePercent"].get<std::int64_t>();
        transaction.counterpartyName = textOf(p, "counterpartyName");
        transaction.description = textOf(p, "description");
        transaction.linkedToInvoice = textOf(p, "matchedInvoiceId").has_value();
        transaction.linkedToReceipt = textOf(p, "matchedIncomingInvoiceId").has_value();
        books.transactions.push_back(std::move(transaction));
    });
    forEach(entities, "incomingInvoice", [&](const std::string&, const json& p) {
        Receipt receipt;
        receipt.status = textOf(p, "status").value_or("nieuw");
        receipt.category = textOf(p, "category");
        receipt.emailType = textOf(p, "emailType");
        const auto invoiceDate = textOf(p, "extractedInvoiceDate");
        // The date on the invoice decides the quarter. The moment of receipt steps in only when
        // that is absent, turned into a Dutch day first.
        receipt.date = invoiceDate ? dayPart(invoiceDate) : amsterdamDayOf(textOf(p, "receivedAt"));
        receipt.vatCents = breakdownVat(p);
        books.receipts.push_back(std::move(receipt));
    });
    return books;
}

// MARK: Revenue, costs and what is open

// The revenue of the invoices issued in a month ("yyyy-MM") or year ("yyyy").
std::int64_t revenueOf(const Books& books, const std::string& period) {
    std::int64_t cents = 0;
    for (const auto& invoice : books.invoices) {
        // Takes the amount without VAT, and places it by issue date, whether or not it has been
        // paid.
        if (invoice.countsAsRevenue() && invoice.issuedIn(period)) cents = checkedAdd(cents, invoice.subtotalCents);
    }
    return cents;
}

// The VAT part of an amount that includes VAT at a rate, as the client estimates it.
std::int64_t estimatedVat(std::int64_t amountCents, std::int64_t rate) {
    // The amount already includes the VAT, hence the division by 100 + rate: 12100 cents at 21 %
    // holds 12100 * 21 / 121 = 2100 cents. A rate of 0 gives 0.
    return roundHalfUp(static_cast<double>(checkedMul(amountCents, rate)) / static_cast<double>(100 + rate));
}

// The business costs paid in a month or year, without their VAT.
std::int64_t costsOf(const Books& books, const std::string& period) {
    std::int64_t cents = 0;
    for (const auto& transaction : books.transactions) {
        if (!transaction.isBusinessCost() || !transaction.date.starts_with(period)) continue;
        // Without a rate no VAT is taken off and the whole amount is cost. With 21 %, a payment of
        // 12100 cents counts for 10000.
        const std::int64_t vat = estimatedVat(transaction.amountCents, transaction.vatRatePercent.value_or(0));
        cents = checkedAdd(cents, checkedSub(transaction.amountCents, vat));
    }
    return cents;
}

// Starts from zero and runs over all live transactions, whatever their category or account, so it
// is the sum of the stored movements.
std::int64_t bankBalance(const Books& books) {
    std::int64_t cents = 0;
    for (const auto& transaction : books.transactions) {
        cents = transaction.incoming ? checkedAdd(cents, transaction.amountCents)
                                     : checkedSub(cents, transaction.amountCents);
    }
    return cents;
}

// An invoice with something left to pay. The pointer borrows from Books::invoices.
struct OpenInvoice {
    const Invoice* invoice = nullptr;
    std::int64_t restCents = 0;
    bool overdue = false;
    // Stays 0 for an invoice that is not overdue, and when the due date cannot be read as a day.
    std::int64_t daysOverdue = 0;
};

// The cents and the counts can differ in what they cover, because overpaid invoices weigh in the
// outstanding amount only.
struct OpenPosition {
    std::int64_t outstandingCents = 0;
    std::int64_t outstandingCount = 0;
    std::int64_t overdueCents = 0;
    std::int64_t overdueCount = 0;
    std::vector<OpenInvoice> awaiting;  // with something left to pay, by due date
    std::vector<OpenInvoice> overdue;   // of those the overdue ones, the largest rest first
};

// What is open on `today` ("yyyy-MM-dd"). An overpaid invoice lowers the
// outstanding amount but is not counted; the overdue amount never exceeds
// what is outstanding.
OpenPosition openPosition(const Books& books, const std::string& today) {
    OpenPosition open;
    std::int64_t lateCents = 0;
    const auto day = parseDay(today);
    for (const auto& invoice : books.invoices) {
        if (!invoice.awaitsPayment()) continue;
        const std::int64_t rest = checkedSub(invoice.totalCents, invoice.paidCents);
        // Before the check on the rest, so that an overpayment is deducted: rests of 10000 and
        // -2000 make 8000 outstanding, with one invoice counted.
        open.outstandingCents = checkedAdd(open.outstandingCents, rest);
        if (rest <= 0) continue;
        ++open.outstandingCount;
        // ISO dates sort as text. An invoice due today is not overdue yet, and one without a due
        // date never becomes so.
        OpenInvoice item{&invoice, rest, invoice.dueDate && *invoice.dueDate < today, 0};
        if (item.overdue) {
            ++open.overdueCount;
            lateCents = checkedAdd(lateCents, rest);
            if (const auto due = parseDay(dayPart(invoice.dueDate)); due && day) item.daysOverdue = daysBetween(*due, *day);
            // Copied after daysOverdue is filled in, so both lists carry the same number.
            open.overdue.push_back(item);
        }
        open.awaiting.push_back(item);
    }
    // With an overdue rest of 10000 and another invoice overpaid by 4000, 6000 is outstanding and
    // the overdue amount is brought down to 6000. If overpayments outweigh the rests it is 0.
    open.overdueCents = std::min(lateCents, std::max<std::int64_t>(open.outstandingCents, 0));
    std::stable_sort(open.awaiting.begin(), open.awaiting.end(), [](const OpenInvoice& a, const OpenInvoice& b) {
        // "~" sorts after the digits, so invoices without a due date come last; equal dates keep
        // the order of the books.
        return a.invoice->dueDate.value_or("~") < b.invoice->dueDate.value_or("~");
    });
    // The order matters to the callers: the front is reported as the primary overdue invoice and
    // the briefing shows the first three.
    std::stable_sort(open.overdue.begin(), open.overdue.end(),
                     [](const OpenInvoice& a, const OpenInvoice& b) { return a.restCents > b.restCents; });
    return open;
}

// MARK: The VAT quarter

const char* const kLabel1a = "1a Leveringen/diensten belast met hoog tarief";
const char* const kLabel1b = "1b Leveringen/diensten belast met laag tarief";
const char* const kLabel1e = "1e Leveringen/diensten belast met 0% of niet bij u belast";
// Used straight in btwQuarterJSON: input VAT has no turnover or invoice count, so it gets no Box.
const char* const kLabel5b = "5b Voorbelasting";

// One line of the return on the turnover side, filled by addTurnover through add().
struct Box {
    std::string label;
    std::int64_t turnoverCents = 0;
    std::int64_t vatCents = 0;
    std::int64_t invoiceCount = 0;

    void add(std::int64_t turnover, std::int64_t vat) {
        turnoverCents = checkedAdd(turnoverCents, turnover);
        vatCents = checkedAdd(vatCents, vat);
        ++invoiceCount;
    }
    json toJSON() const {
        return {{"label", label}, {"omzetCents", turnoverCents}, {"btwCents", vatCents}, {"invoiceCount", invoiceCount}};
    }
};

// A quarter being added up: addTurnover fills the boxes, addInputVat the input VAT and the two
// lists, and both may add warnings. The totals below are computed on demand, so they are right
// only once both have run.
struct VatQuarter {
    int year = 0;
    int quarter = 0;
    Box high{kLabel1a};
    Box low{kLabel1b};
    Box zero{kLabel1e};
    std::int64_t receiptVatCents = 0;
    std::int64_t otherCostsVatCents = 0;
    json otherCosts = json::array();
    json missingInvoices = json::array();
    std::vector<std::string> warnings;

    std::int64_t turnover() const {
        return checkedAdd(checkedAdd(high.turnoverCents, low.turnoverCents), zero.turnoverCents);
    }
    std::int64_t vatDue() const { return checkedAdd(checkedAdd(high.vatCents, low.vatCents), zero.vatCents); }
    std::int64_t inputVat() const { return checkedAdd(receiptVatCents, otherCostsVatCents); }
    // Positive is VAT to pay, negative is VAT to get back: 21000 due with 5000 input VAT gives
    // 16000.
    std::int64_t perSaldo() const { return checkedSub(vatDue(), inputVat()); }
};

// "3 facturen", "1 factuur".
std::string counted(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// `from` is the first day that counts and `to` the first that no longer does.
void addTurnover(VatQuarter& vat, const Books& books, const std::string& from, const std::string& to) {
    std::int64_t unsent = 0;
    for (const auto& invoice : books.invoices) {
        const std::string issued = invoice.issueDate.substr(0, 10);
        // An undated invoice has an empty text, which sorts before `from`, so it is skipped here
        // and gives no warning either.
        if (!invoice.regular || issued < from || issued >= to) continue;
        if (!invoice.countsAsRevenue()) {
            // Only drafts and finalized invoices are still to be sent; other statuses outside the
            // revenue drop out without a warning.
            if (invoice.status == "draft" || invoice.status == "finalized") ++unsent;
            continue;
        }
        // An invoice with lines at two rates counts in both boxes.
        auto shares = invoice.shares;
        // Without lines the whole invoice goes under its own treatment, with the VAT stored on it.
        if (shares.empty()) shares[invoice.vatTreatment] = {invoice.subtotalCents, invoice.vatCents};
        // A treatment that matches none of the branches lands in no box and is missing from the
        // turnover total.
        for (const auto& [treatment, share] : shares) {
            if (treatment == "nl_21") vat.high.add(share.first, share.second);
            else if (treatment == "nl_9") vat.low.add(share.first, share.second);
            else if (treatment == "nl_0" || treatment == "verlegd") vat.zero.add(share.first, share.second);
        }
    }
    // The noun and both verbs follow the number: one gives "1 factuur ... is ... telt", three give
    // "3 facturen ... zijn ... tellen".
    if (unsent > 0) {
        vat.warnings.push_back(counted(unsent, "factuur", "facturen") + " van dit kwartaal " +
                               (unsent == 1 ? "is" : "zijn") + " nog niet verzonden en " +
                               (unsent == 1 ? "telt" : "tellen") + " nog niet mee.");
    }
}

// Input VAT has two sources: booked receipts, with the VAT they state, and business payments
// without a receipt, with an estimate.
void addInputVat(VatQuarter& vat, const Books& books, const std::string& from, const std::string& to) {
    std::int64_t unbooked = 0;
    for (const auto& receipt : books.receipts) {
        if (receipt.date < from || receipt.date >= to) continue;
        // Unprocessed receipts lead to a warning; processed ones that are no business cost are
        // passed over silently.
        if (receipt.isBookedBusinessCost()) vat.receiptVatCents = checkedAdd(vat.receiptVatCents, receipt.vatCents);
        else if (receipt.status == "nieuw" || receipt.status == "verwerken") ++unbooked;
    }
    if (unbooked > 0) {
        vat.warnings.push_back(counted(unbooked, "inkomende factuur", "inkomende facturen") + " van dit kwartaal " +
                               (unbooked == 1 ? "is" : "zijn") +
                               " nog niet verwerkt in Mirabo; de btw ervan telt nog niet mee als voorbelasting.");
    }
    // Business payments without a receipt: with a rate their VAT is
    // estimated, without one the invoice is missing.
    std::vector<const Transaction*> costs;
    for (const auto& transaction : books.transactions) {
        // A payment linked to a receipt is left out because the VAT is taken from the receipt;
        // counting it here as well would deduct it twice.
        if (transaction.isBusinessCost() && !transaction.linkedToReceipt && transaction.date >= from && transaction.date < to)
            costs.push_back(&transaction);
    }
    // Sorts pointers by date, so both lists come out oldest first, with payments of one day in the
    // order of the books.
    std::stable_sort(costs.begin(), costs.end(), [](const Transaction* a, const Transaction* b) { return a->date < b->date; });
    for (const Transaction* cost : costs) {
        if (cost->vatRatePercent) {
            // At 9 %, a payment of 10900 cents gives 10900 * 9 / 109 = 900 cents.
            const std::int64_t btw = estimatedVat(cost->amountCents, *cost->vatRatePercent);
            json item{{"transactionId", cost->id}, {"amountCents", cost->amountCents},
                      {"vatRatePercent", *cost->vatRatePercent}, {"btwCents", btw}, {"transactionDate", cost->date}};
            // An unknown name leaves the key out instead of writing null.
            if (cost->counterpartyName) item["counterpartyName"] = *cost->counterpartyName;
            vat.otherCosts.push_back(std::move(item));
            vat.otherCostsVatCents = checkedAdd(vat.otherCostsVatCents, btw);
        } else {
            // The description stands in for an absent name, and "Onbekend" for both, so this entry
            // has a name in any case.
            vat.missingInvoices.push_back(
                {{"counterpartyName", cost->counterpartyName.value_or(cost->description.value_or("Onbekend"))},
                 {"amountCents", cost->amountCents},
                 {"transactionDate", cost->date}});
        }
    }
}

VatQuarter vatQuarter(const Books& books, int year, int quarter) {
    using namespace std::chrono;
    VatQuarter vat;
    vat.year = year;
    vat.quarter = quarter;
    // Quarter must be 1 to 4 to give an existing month. Quarter 4 of 2026 starts in month (4 - 1)
    // * 3 + 1 = 10, so from is 2026-10-01 and to is 2027-01-01.
    const CalendarDay first{std::chrono::year{year}, month{static_cast<unsigned>((quarter - 1) * 3 + 1)}, day{1}};
    const std::string from = formatDay(first);
    const std::string to = formatDay(addMonthsClamped(first, 3));
    addTurnover(vat, books, from, to);
    addInputVat(vat, books, from, to);
    return vat;
}

// Integer division groups the months by three: March gives 2 / 3 + 1 = 1, December 11 / 3 + 1 = 4.
int quarterOf(const CalendarDay& day) { return (static_cast<int>(static_cast<unsigned>(day.month())) - 1) / 3 + 1; }

// MARK: The dashboard

json upcomingDueDates(const OpenPosition& open) {
    json items = json::array();
    // The list is sorted by due date, so overdue invoices take the first of the five places.
    for (std::size_t i = 0; i < open.awaiting.size() && i < 5; ++i) {
        const OpenInvoice& item = open.awaiting[i];
        // totalCents is the full invoice amount, not what is left to pay.
        json entry{{"id", item.invoice->id}, {"totalCents", item.invoice->totalCents}, {"isOverdue", item.overdue}};
        if (item.invoice->number) entry["invoiceNumber"] = *item.invoice->number;
        if (item.invoice->customerName) entry["customerName"] = *item.invoice->customerName;
        if (item.invoice->dueDate) entry["dueDate"] = *item.invoice->dueDate;
        items.push_back(std::move(entry));
    }
    return items;
}

// The ten most recently changed invoices, of every status and kind.
json recentActivity(const Books& books) {
    // Sorts pointers, so the books stay in their own order and no invoice is copied. The times are
    // compared as text, newest first.
    std::vector<const Invoice*> invoices;
    for (const auto& invoice : books.invoices) invoices.push_back(&invoice);
    std::stable_sort(invoices.begin(), invoices.end(),
                     [](const Invoice* a, const Invoice* b) { return a->updatedAt > b->updatedAt; });
    json items = json::array();
    for (std::size_t i = 0; i < invoices.size() && i < 10; ++i) {
        const Invoice& invoice = *invoices[i];
        json entry{{"id", invoice.id}, {"status", invoice.status}, {"totalCents", invoice.totalCents},
                   {"updatedAt", invoice.updatedAt}};
        if (invoice.number) entry["invoiceNumber"] = *invoice.number;
        if (invoice.customerName) entry["customerName"] = *invoice.customerName;
        items.push_back(std::move(entry));
    }
    return items;
}

// This month and the five before it, oldest first, as the client's chart has them.
json revenueByMonth(const Books& books, const CalendarDay& today) {
    // Counting back from the first of the month keeps the day valid in any month, so nothing is
    // clamped. For December 2026 the keys run from 2026-07 to 2026-12, and months without revenue
    // are present with 0.
    const CalendarDay first{today.year(), today.month(), std::chrono::day{1}};
    json months = json::array();
    for (int back = 5; back >= 0; --back) {
        const std::string key = monthKey(addMonthsClamped(first, -back));
        months.push_back({{"month", key}, {"totalCents", revenueOf(books, key)}});
    }
    return months;
}

// The bank balance less the VAT owed for this quarter and a reserve for
// income tax of 30 % of this year's profit so far.
void addFreeToSpend(json& summary, const Books& books, const CalendarDay& today, const VatQuarter& current) {
    // Written in both cases, so the reader can tell "no bank account" from a balance of zero; the
    // amounts follow only when there is an account.
    summary["vrijTeBestedenBeschikbaar"] = books.hasBankAccount;
    if (!books.hasBankAccount) return;
    const std::string year = formatDay(today).substr(0, 4);
    const std::int64_t balance = bankBalance(books);
    // VAT to get back is not counted as money to spend.
    const std::int64_t vatOwed = std::max<std::int64_t>(current.perSaldo(), 0);
    const std::int64_t profit = checkedSub(revenueOf(books, year), costsOf(books, year));
    // Multiplies before dividing to keep whole cents: a profit of 105 gives 315 / 10 = 31. A loss
    // reserves nothing. With a balance of 500000, VAT of 100000 and a profit of 200000, the
    // reserve is 60000 and 340000 is free.
    const std::int64_t reserve = checkedMul(std::max<std::int64_t>(profit, 0), 3) / 10;
    summary["bankBalanceCents"] = balance;
    summary["vrijTeBestedenCents"] = checkedSub(checkedSub(balance, vatOwed), reserve);
    summary["vrijTeBestedenOpbouw"] = {{"banksaldoCents", balance}, {"btwSchuldCents", vatOwed}, {"ibReserveCents", reserve}};
}

// Scales by ten, rounds and scales back: 33.333 becomes 33.3.
double oneDecimal(double value) { return std::round(value * 10.0) / 10.0; }

// This month's profit (revenue less business costs) and its share of the revenue.
void addMargin(json& summary, const Books& books, const std::string& month) {
    const std::int64_t revenue = revenueOf(books, month);
    // Also keeps the division below from dividing by zero. The summary gets either margeReden or
    // the two figures, never both.
    if (revenue <= 0) {
        summary["margeReden"] = "geen-omzet";
        return;
    }
    // Costs come from bank transactions, so without an account the profit would look equal to the
    // revenue.
    if (!books.hasBankAccount) {
        summary["margeReden"] = "geen-bank";
        return;
    }
    const std::int64_t profit = checkedSub(revenue, costsOf(books, month));
    summary["winstDezeMaandCents"] = profit;
    // Revenue of 10000 with costs of 4000 gives a profit of 6000 and 60.0 percent; costs above the
    // revenue give a negative share.
    summary["margePercent"] = oneDecimal(static_cast<double>(profit) * 100.0 / static_cast<double>(revenue));
}

// Counts over all the books, not just this month or quarter.
void addAttentionCounts(json& summary, const Books& books) {
    const auto newReceipts = std::count_if(books.receipts.begin(), books.receipts.end(),
                                           [](const Receipt& r) { return r.status == "nieuw"; });
    // Order confirmations still in the inbox wait for the invoice they announce.
    const auto confirmations = std::count_if(books.receipts.begin(), books.receipts.end(), [](const Receipt& r) {
        return r.emailType == "order_confirmation" && r.status != "gearchiveerd";
    });
    const auto unmatched = std::count_if(books.transactions.begin(), books.transactions.end(), [](const Transaction& t) {
        // A category alone is enough to count as dealt with, even without a linked invoice or
        // receipt.
        return !t.linkedToInvoice && !t.linkedToReceipt && !t.category;
    });
    summary["miraboNewCount"] = newReceipts;
    summary["missingInvoiceCount"] = confirmations;
    summary["unmatchedTransactionCount"] = unmatched;
}

// MARK: The briefing

constexpr std::array<const char*, 7> kWeekdays{"zondag",    "maandag", "dinsdag", "woensdag",
                                               "donderdag", "vrijdag", "zaterdag"};
constexpr std::array<const char*, 12> kMonths{"januari", "februari", "maart",     "april",   "mei",      "juni",
                                              "juli",    "augustus", "september", "oktober", "november", "december"};

// Months count from 1 and the array from 0. The day must hold a valid month.
const char* monthName(const CalendarDay& day) { return kMonths[static_cast<unsigned>(day.month()) - 1]; }

// The ISO 8601 week of a day: weeks start on Monday, and week 1 is the one
// with the year's first Thursday. (year, week)
std::pair<int, int> isoWeek(const CalendarDay& day) {
    using namespace std::chrono;
    const sys_days date{day};
    // iso_encoding runs from 1 for Monday to 7 for Sunday, so this goes back to the Monday and on
    // to the Thursday of the same week. That Thursday decides the year.
    const sys_days thursday = date - days{weekday{date}.iso_encoding() - 1} + days{3};
    const year_month_day ofThursday{thursday};
    const sys_days newYear{ofThursday.year() / January / 1};
    // For Friday 2027-01-01 the Thursday is 2026-12-31, 364 days after 1 January 2026: 364 / 7 + 1
    // = 53, so the result is (2026, 53).
    return {static_cast<int>(ofThursday.year()), static_cast<int>((thursday - newYear).count() / 7 + 1)};
}

std::string greeting(TimePoint now) {
    // The hour on the Amsterdam clock, not UTC; a limit belongs to the later part of the day, so
    // 12:00 is already "Goedemiddag".
    const auto hour = amsterdamTimeOfDay(now).hours().count();
    if (hour < 6) return "Goedenacht";
    if (hour < 12) return "Goedemorgen";
    if (hour < 18) return "Goedemiddag";
    return "Goedenavond";
}

// "Donderdag 17 december"
std::string kicker(const CalendarDay& day) {
    // c_encoding counts from 0 for Sunday, which is why kWeekdays starts with "zondag".
    std::string weekday = kWeekdays[std::chrono::weekday{std::chrono::sys_days{day}}.c_encoding()];
    // Plain ASCII arithmetic is enough, as the weekday names all start with a lower-case ASCII
    // letter.
    weekday[0] = static_cast<char>(weekday[0] - 'a' + 'A');
    return weekday + " " + std::to_string(static_cast<unsigned>(day.day())) + " " + monthName(day);
}

// The first case that applies wins, from most to least pressing: no invoices, something overdue,
// something open, all paid.
std::string insight(const OpenPosition& open, std::int64_t revenue, bool hasAnyInvoice) {
    if (!hasAnyInvoice) return "Nog geen facturen: zodra je factureert, zie je hier je omzet en wat er openstaat.";
    if (open.overdueCount > 0) {
        return counted(open.overdueCount, "factuur staat", "facturen staan") + " open over de vervaldatum, samen " +
               euroText(open.overdueCents) + ".";
    }
    if (open.outstandingCount > 0) {
        return counted(open.outstandingCount, "factuur staat", "facturen staan") + " open, samen " +
               euroText(open.outstandingCents) + "; geen ervan is te laat.";
    }
    return "Alles is betaald. Deze maand is " + euroText(revenue) + " gefactureerd.";
}

// At most three, taken from the front of a list sorted by largest rest; overdueCount in the
// briefing still covers all of them.
json overdueInvoices(const OpenPosition& open) {
    json items = json::array();
    for (std::size_t i = 0; i < open.overdue.size() && i < 3; ++i) {
        const OpenInvoice& item = open.overdue[i];
        json entry{{"invoiceId", item.invoice->id}, {"outstandingCents", item.restCents},
                   {"daysOverdue", item.daysOverdue}};
        if (item.invoice->number) entry["invoiceNumber"] = *item.invoice->number;
        if (item.invoice->customerName) entry["customerName"] = *item.invoice->customerName;
        items.push_back(std::move(entry));
    }
    return items;
}

}  // namespace

std::string euroText(std::int64_t cents) {
    // Whole euros without the sign, which is put in front at the end; -5 cents has 0 euros and
    // would otherwise lose its minus.
    std::string euros = std::to_string(std::llabs(cents / 100));
    // Puts a dot before each group of three digits, from the right. The position is signed because
    // a short number goes below zero: "12345" gets a dot at 2 and stops at -1, while "123" starts
    // at 0 and gets none.
    for (auto at = static_cast<std::ptrdiff_t>(euros.size()) - 3; at > 0; at -= 3) {
        euros.insert(static_cast<std::size_t>(at), ".");
    }
    char hundredths[4];
    // Two digits with a leading zero, which with the terminator fits the buffer. 1234567 cents
    // ends up as 12.345 euros and 67 hundredths.
    std::snprintf(hundredths, sizeof hundredths, "%02lld", static_cast<long long>(std::llabs(cents % 100)));
    return std::string(cents < 0 ? "-\u20AC " : "\u20AC ") + euros + "," + hundredths;
}

// Gives the Books, which are local to these sources, a type that can be named outside them.
struct StandInBooks {
    Books books;
};

// Reading goes through all the records, so a caller that wants several figures can read once and
// pass the result to the overloads below. It is a snapshot: later changes to the entities do not
// show in it.
std::shared_ptr<const StandInBooks> readBooks(const StandInEntities& entities) {
    return std::make_shared<const StandInBooks>(StandInBooks{Books::of(entities)});
}

json dashboardSummaryJSON(const StandInEntities& entities, TimePoint now) {
    // The temporary books last until the full expression ends, and the JSON holds copies, so
    // nothing refers to them afterwards.
    return dashboardSummaryJSON(*readBooks(entities), now);
}

json dashboardBriefingJSON(const StandInEntities& entities, TimePoint now) {
    return dashboardBriefingJSON(*readBooks(entities), now);
}

json btwQuarterJSON(const StandInEntities& entities, int year, int quarter) {
    return btwQuarterJSON(*readBooks(entities), year, quarter);
}

json dashboardSummaryJSON(const StandInBooks& read, TimePoint now) {
    const Books& books = read.books;
    // Today, this month and the current quarter are all taken from this one Amsterdam day, so they
    // agree with each other around midnight.
    const CalendarDay today = amsterdamDay(now);
    const std::string month = monthKey(today);
    const OpenPosition open = openPosition(books, formatDay(today));
    const VatQuarter current = vatQuarter(books, static_cast<int>(today.year()), quarterOf(today));
    json summary{{"serverTime", formatMoment(now)},
                 {"revenueThisMonthCents", revenueOf(books, month)},
                 {"outstandingCents", open.outstandingCents},
                 {"outstandingCount", open.outstandingCount},
                 {"overdueCents", open.overdueCents},
                 {"overdueCount", open.overdueCount},
                 {"recentActivity", recentActivity(books)},
                 {"upcomingDueDates", upcomingDueDates(open)},
                 {"revenueByMonth", revenueByMonth(books, today)},
                 {"btwSaldoCents", current.perSaldo()},
                 {"btwLabel", "Q" + std::to_string(current.quarter) + " " + std::to_string(current.year)}};
    // The overdue list is sorted by rest, so the front is the invoice with the most left to pay.
    // The key is absent when nothing is overdue.
    if (!open.overdue.empty()) summary["overduePrimaryInvoiceId"] = open.overdue.front().invoice->id;
    addFreeToSpend(summary, books, today, current);
    addMargin(summary, books, month);
    addAttentionCounts(summary, books);
    return summary;
}

json dashboardBriefingJSON(const StandInBooks& read, TimePoint now) {
    const Books& books = read.books;
    const CalendarDay today = amsterdamDay(now);
    const OpenPosition open = openPosition(books, formatDay(today));
    // Clamped, so 31 March goes to the last day of February and not back into March; only its
    // month is used.
    const CalendarDay lastMonth = addMonthsClamped(today, -1);
    const std::int64_t revenue = revenueOf(books, monthKey(today));
    const std::int64_t before = revenueOf(books, monthKey(lastMonth));
    // The year belongs to the week and can differ from the calendar year in the days around 1
    // January.
    const auto [weekYear, week] = isoWeek(today);
    // Counts drafts and credit notes too, so the "no invoices yet" text disappears with the first
    // invoice of whatever kind.
    const bool hasAnyInvoice = !books.invoices.empty();
    json briefing{{"enabled", true},
                  {"greetingTitle", greeting(now)},
                  {"kickerLine", kicker(today)},
                  {"contextLine", "Week " + std::to_string(week) + " van " + std::to_string(weekYear)},
                  {"weekNumber", week},
                  {"insight", insight(open, revenue, hasAnyInvoice)},
                  {"narrative", "Deze maand is tot nu toe " + euroText(revenue) + " gefactureerd, in " +
                                    monthName(lastMonth) + " " + euroText(before) + "."},
                  {"narrativeSource", "regels"},
                  {"overdueInvoices", overdueInvoices(open)},
                  {"overdueCount", open.overdueCount},
                  {"overdueTotalCents", open.overdueCents},
                  {"revenueThisMonthCents", revenue},
                  {"hasAnyInvoice", hasAnyInvoice}};
    // A change from zero has no percentage, so the key is left out then. From 120000 to 150000
    // gives 25.0.
    if (before > 0) {
        briefing["revenueDeltaPercent"] =
            oneDecimal(static_cast<double>(revenue - before) * 100.0 / static_cast<double>(before));
    }
    return briefing;
}

json btwQuarterJSON(const StandInBooks& read, int year, int quarter) {
    const VatQuarter vat = vatQuarter(read.books, year, quarter);
    // The totals are computed here, after vatQuarter has finished adding; perSaldo is therefore
    // totalBtwAf less totalVoorbelasting.
    return {{"year", vat.year},
            {"quarter", vat.quarter},
            {"rubriek1a", vat.high.toJSON()},
            {"rubriek1b", vat.low.toJSON()},
            {"rubriek1e", vat.zero.toJSON()},
            {"rubriek5b", {{"label", kLabel5b}, {"btwCents", vat.inputVat()}}},
            {"totalOmzet", vat.turnover()},
            {"totalBtwAf", vat.vatDue()},
            {"totalVoorbelasting", vat.inputVat()},
            {"perSaldo", vat.perSaldo()},
            {"warnings", vat.warnings},
            {"overigeKosten", vat.otherCosts},
            {"missingInvoices", vat.missingInvoices}};
}

}  // namespace brevanto::testing
