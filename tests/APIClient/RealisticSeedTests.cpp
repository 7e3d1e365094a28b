// The realistic stand-in organisation as the client receives it: pulled page
// by page over loopback, every amount adds up and every reference points at
// something that exists; the same seed gives the same organisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "APIClient/BriefingModels.hpp"
#include "APIClient/DashboardAPI.hpp"
#include "APIClient/DashboardModels.hpp"
#include "APIClient/ScheduleDayOffAPI.hpp"
#include "APIClient/ScheduleDayOffModels.hpp"
#include "APIClient/VatAPI.hpp"
#include "APIClient/VatModels.hpp"
#include "ClientFixture.hpp"
#include "Domain/Money.hpp"
#include "Support/Calendar.hpp"
#include "support/StandInSeed.hpp"

namespace brevanto::testing {
namespace {

using nlohmann::json;

// Gives the tests below one way to see the seeded organisation: signed in and pulled through the
// client, not read from the server's own store. The result is a map by entity type and then id,
// holding plain JSON. Tests recompute sums from these records and compare them with the seed's
// totals or, in the derived fixture, with the figures the server reports.
class RealisticSeedTest : public ClientTest {
protected:
    // Every entity of the organisation, by type and id, as the pull delivers it.
    std::map<std::string, std::map<std::string, json>> pullEverything() {
        signIn();
        auto c = client();
        std::map<std::string, std::map<std::string, json>> byType;
        std::optional<std::string> cursor;
        // The bound keeps a server that goes on reporting more pages from hanging the test: 1000
        // pages of 500 changes are the limit.
        for (int page = 0; page < 1000; ++page) {
            const auto response = c.pull(cursor, {}, 500, {});
            for (const auto& change : response.changes) {
                // A later change to the same entity replaces the earlier one, so the map ends with
                // the latest state. A deleted entity stays in the map with a null payload, which
                // live() filters out further down.
                byType[std::string(raw(change.entityType))][change.entityId] = json::parse(change.payload.serialize());
            }
            // The cursor of the page just read is the start of the next one; the first request
            // goes out without a cursor and so begins at the start.
            cursor = response.nextCursor;
            if (!response.hasMore) break;
        }
        return byType;
    }
};

TEST(StandInIban, CheckDigitsAreValidAndDetectTypos) {
    // The account has nine digits and is padded to ten, giving 0417164300, before the check digits
    // 91 are put in front.
    EXPECT_EQ(dutchIban("ABNA", 417164300), "NL91ABNA0417164300");  // the well-known example account
    EXPECT_TRUE(ibanChecks(dutchIban("RABO", 1234567890)));
    // A one-digit account needs nine leading zeros, the far end of the padding.
    EXPECT_TRUE(ibanChecks(dutchIban("INGB", 7)));
    // The first string changes the last digit of the valid number, the second swaps its check
    // digits from 91 to 19. Both have the right shape, so only the checksum can refuse them.
    EXPECT_FALSE(ibanChecks("NL91ABNA0417164301"));
    EXPECT_FALSE(ibanChecks("NL19ABNA0417164300"));
}

TEST_F(RealisticSeedTest, PulledOrganisationAddsUpAndHangsTogether) {
    const StandInSeedSummary summary = seedRealisticOrganization(server, "org-1", 7, StandInSeedSize::small());
    auto all = pullEverything();

    // Looking up a type that was not pulled yields an empty map, so a missing type shows up as a
    // wrong count and not as an exception.
    for (const auto& [type, count] : summary.counts) EXPECT_EQ(all[type].size(), static_cast<std::size_t>(count)) << type;
    // Needed beside the counts: a type seeded with zero records would agree with its count and
    // leave the checks below with nothing to loop over.
    for (const char* type : {"customer", "contact", "draftInvoice", "invoiceLine", "invoicePayment", "creditNote",
                             "bankAccount", "bankTransaction", "incomingInvoice", "proposal", "proposalRecipient",
                             "invoiceSchedule", "invoiceTemplate", "emailTemplate", "appNotification", "orgSettings"}) {
        EXPECT_FALSE(all[type].empty()) << type;
    }

    for (const auto& [id, customer] : all["customer"]) {
        EXPECT_TRUE(ibanChecks(customer["knownIban"].get<std::string>())) << id;
    }
    // Despite its name, contactId holds the id of the customer the contact belongs to.
    for (const auto& [id, contact] : all["contact"]) EXPECT_TRUE(all["customer"].contains(contact["contactId"])) << id;

    // Every amount adds up as the client computes it: the line's total from
    // its quantity and price, its VAT rounded on the line, the invoice's sums.
    std::map<std::string, std::int64_t> lineSums;
    // Filled line by line and compared per invoice further down. Rounding comes before adding: two
    // lines of 12 cents at 21 % give 2.52 each, rounded to 3, so 6 in total, where rounding their
    // sum of 24 would give 5.
    std::map<std::string, std::int64_t> vatSums;
    for (const auto& [id, line] : all["invoiceLine"]) {
        const auto mode = fromRaw<LineMode>(line["lineMode"].get<std::string>());
        // Stops on an unknown mode, since the calculation below dereferences it.
        ASSERT_TRUE(mode) << id;
        // A line at another rate than its invoice's carries its own treatment.
        std::optional<VatTreatment> lineTreatment;
        if (line.contains("vatTreatmentOverride")) {
            lineTreatment = fromRaw<VatTreatment>(line["vatTreatmentOverride"].get<std::string>());
            ASSERT_TRUE(lineTreatment) << id;
        }
        // The line's own treatment is passed along when there is one; otherwise it stays empty and
        // the invoice's treatment, given to totals() below, applies.
        const CalcLine calc{*mode, line["quantityHundredths"].get<std::int64_t>(), line["unitPriceCents"].get<std::int64_t>(),
                            line["amountCents"].get<std::int64_t>(), lineTreatment};
        EXPECT_EQ(line["lineTotalCents"].get<std::int64_t>(), calc.exclCents()) << id;
        const auto& invoice = all["draftInvoice"][line["invoiceId"].get<std::string>()];
        const auto treatment = fromRaw<VatTreatment>(invoice["vatTreatment"].get<std::string>());
        ASSERT_TRUE(treatment) << id;
        lineSums[line["invoiceId"]] += line["lineTotalCents"].get<std::int64_t>();
        vatSums[line["invoiceId"]] += calc.totals(*treatment).vatCents;
    }
    std::map<std::string, std::int64_t> paidSums;
    for (const auto& [id, payment] : all["invoicePayment"]) paidSums[payment["invoiceId"]] += payment["amountCents"].get<std::int64_t>();

    std::set<std::string> statuses;
    std::set<std::string> numbers;
    for (const auto& [id, invoice] : all["draftInvoice"]) {
        const auto subtotal = invoice["subtotalCents"].get<std::int64_t>();
        const auto vat = invoice["vatCents"].get<std::int64_t>();
        // An invoice without lines looks up a sum of 0, so its subtotal would have to be 0 as
        // well.
        EXPECT_EQ(subtotal, lineSums[id]) << id;
        EXPECT_EQ(vat, vatSums[id]) << id;
        EXPECT_EQ(invoice["totalCents"].get<std::int64_t>(), subtotal + vat) << id;
        EXPECT_TRUE(all["customer"].contains(invoice["customerId"])) << id;
        const std::string status = invoice["status"];
        statuses.insert(status);
        // Only a paid invoice must have payments that match its total exactly; for the other
        // statuses the payments are not compared here.
        if (status == "paid") {
            EXPECT_EQ(paidSums[id], invoice["totalCents"].get<std::int64_t>()) << id;
        }
        if (status == "draft") {
            EXPECT_FALSE(invoice.contains("invoiceNumber")) << id;
        } else {
            // insert reports false in its second part when the number was there already, so this
            // one line both collects the numbers and finds duplicates. Drafts have none and stay
            // out of the set.
            EXPECT_TRUE(numbers.insert(invoice["invoiceNumber"].get<std::string>()).second) << "number used twice";
        }
    }
    // The seed must contain each of these statuses at least once, or the checks that depend on a
    // status would pass without having looked at anything.
    for (const char* status : {"draft", "sent", "paid", "overdue", "partiallyPaid", "credited"}) {
        EXPECT_TRUE(statuses.contains(status)) << status;
    }
    for (const auto& [id, note] : all["creditNote"]) {
        const auto& credited = all["draftInvoice"][note["creditedInvoiceId"].get<std::string>()];
        // An unknown id does not fail at the lookup above but yields a null record, so that is
        // what has to be tested before its fields are read.
        ASSERT_FALSE(credited.is_null()) << id;
        // A credit note carries the credited total with its sign turned: 12100 on the invoice is
        // -12100 on the note.
        EXPECT_EQ(note["totalCents"].get<std::int64_t>(), -credited["totalCents"].get<std::int64_t>()) << id;
        EXPECT_EQ(credited["status"], "credited");
    }
    for (const auto& [id, transaction] : all["bankTransaction"]) {
        EXPECT_TRUE(ibanChecks(transaction["counterpartyIban"].get<std::string>())) << id;
        // Unmatched transactions need a valid IBAN but have no invoice to compare with.
        if (!transaction.contains("matchedInvoiceId")) continue;
        EXPECT_EQ(transaction["direction"], "in");
        // The matched transaction has to equal all payments of its invoice together, so an invoice
        // paid in parts cannot be matched to one of the parts.
        EXPECT_EQ(transaction["amountCents"].get<std::int64_t>(),
                  paidSums[transaction["matchedInvoiceId"].get<std::string>()]) << id;
    }
    // Checked before the total is read, because looking up a missing id would quietly add an empty
    // record.
    ASSERT_TRUE(all["draftInvoice"].contains(summary.openInvoiceId));
    EXPECT_EQ(all["draftInvoice"][summary.openInvoiceId]["totalCents"].get<std::int64_t>(), summary.openInvoiceTotalCents);
}

// The demo organisation lives in the day it is started on: whatever the
// day, the dates the README promises are there around it (New Year's day,
// a leap day, a spring day years ahead).
TEST_F(RealisticSeedTest, TheDemoIsLaidOutAroundTheDayItStarts) {
    for (const char* dayText : {"2026-12-16", "2027-01-01", "2028-02-29", "2030-03-15"}) {
        SCOPED_TRACE(dayText);
        // A server of its own for each date, so that records laid out around one day cannot
        // satisfy the checks for another.
        StandInServer demo;
        const CalendarDay day = *parseDay(dayText);
        // Dates are compared as text from here on. That works because year, month and day stand in
        // that order with leading zeros.
        const std::string today = formatDay(day);
        (void)seedDemoOrganization(demo, "org-1", day);
        bool draft = false, notYetDue = false, overdue = false, thisQuarter = false;
        std::set<std::string> monthsIssued;
        // Adding 2 before dividing by 3 maps months to quarters: 12 gives 14 / 3 = 4, and 1 gives
        // 3 / 3 = 1. The year is part of the result, so the same quarter of last year does not
        // count as this one.
        const auto quarterOf = [](const std::string& date) { return date.substr(0, 4) + "Q" + std::to_string((std::stoi(date.substr(5, 2)) + 2) / 3); };
        for (const StandInEntity& entity : demo.entities("org-1")) {
            if (entity.entityType != "draftInvoice") continue;
            const json& invoice = entity.payload;
            const std::string status = invoice.value("status", "");
            const std::string issued = invoice.value("issueDate", "");
            EXPECT_LE(issued, today) << entity.entityId << " is issued after today";
            draft = draft || status == "draft";
            // A draft has not been sent, so it may not stand in for an issued month, a quarter
            // with VAT or an unpaid invoice.
            if (status == "draft") continue;
            monthsIssued.insert(issued.substr(0, 7));
            thisQuarter = thisQuarter || quarterOf(issued) == quarterOf(today);
            if (status == "sent" || status == "viewed" || status == "partiallyPaid" || status == "overdue") {
                const std::string due = invoice.value("dueDate", "");
                // An invoice due today still counts as in time. One already marked overdue does
                // not, whatever its date.
                notYetDue = notYetDue || (status != "overdue" && due >= today);
                // Goes by the date and not the status, so a sent invoice past its due date counts
                // too.
                overdue = overdue || due < today;
            }
        }
        EXPECT_TRUE(draft);
        EXPECT_TRUE(notYetDue) << "no sent invoice is still to be paid in time";
        EXPECT_TRUE(overdue);
        EXPECT_TRUE(thisQuarter) << "nothing for this quarter's VAT";
        // The current month and the five before it need an issued invoice. From 2027-01-01 that
        // runs back over the year's end to 2026-08.
        for (int back = 0; back < 6; ++back)
            EXPECT_TRUE(monthsIssued.contains(formatDay(addMonthsClamped(day, -back)).substr(0, 7))) << back << " months back";

        // Days off lie ahead of the day, through the client's own call.
        std::string scheduleId;
        for (const StandInEntity& entity : demo.entities("org-1"))
            if (entity.entityType == "invoiceSchedule") scheduleId = entity.entityId;
        // The loop above keeps the last schedule it meets; without one the call below would have
        // no id to ask for.
        ASSERT_FALSE(scheduleId.empty());
        // The fixture's own client is tied to the fixture's server, so this one gets tokens, a
        // store and a client of its own. Only the transport is shared.
        const auto pair = demo.issueTokens("org-1", kDeviceId);
        auto store = std::make_shared<InMemoryTokenStore>(TokenPair{pair.accessToken, pair.refreshToken, pair.expiresIn});
        const SyncAPIClient caller(demo.baseURL(), store, kDeviceId, transport);
        const auto daysOff = caller.scheduleDaysOff().fetchScheduleDaysOff(scheduleId);
        EXPECT_TRUE(std::any_of(daysOff.begin(), daysOff.end(), [&](const NativeDayOff& off) { return off.date > today; }));
    }
}

TEST(RealisticSeed, SameSeedSameOrganisationOtherSeedAnother) {
    // Three servers, so that equal organisations come from equal seeds and not from one store
    // being read twice.
    StandInServer first;
    StandInServer second;
    StandInServer third;
    const auto a = seedRealisticOrganization(first, "org-1", 11, StandInSeedSize::small());
    const auto b = seedRealisticOrganization(second, "org-1", 11, StandInSeedSize::small());
    const auto c = seedRealisticOrganization(third, "org-1", 12, StandInSeedSize::small());
    // These two checks come before the comparison because that dereferences the invoice they look
    // up.
    ASSERT_FALSE(a.openInvoiceId.empty());
    ASSERT_TRUE(first.entity("org-1", "draftInvoice", a.openInvoiceId));
    EXPECT_EQ(a.counts, b.counts);
    EXPECT_EQ(a.firstCustomerName, b.firstCustomerName);
    // Equal counts and names could still hide differing amounts or dates, so one whole invoice is
    // compared as well.
    EXPECT_EQ(first.entity("org-1", "draftInvoice", a.openInvoiceId)->payload,
              second.entity("org-1", "draftInvoice", b.openInvoiceId)->payload);
    // Seeds 11 and 12 have to differ in their first customer; otherwise the seed would have no
    // effect there.
    EXPECT_NE(first.entity("org-1", "customer", a.firstCustomerId)->payload,
              third.entity("org-1", "customer", c.firstCustomerId)->payload);
}

// The figures the stand-in works out for the dashboard and the VAT return,
// read through the client and checked against the records the client pulls.
// The clock stands at half past midnight on 1 October in Amsterdam, while it
// is still 30 September in UTC and in New York (where the tests run): the
// month, the quarter and the overdue days must be Amsterdam's.
class StandInFiguresTest : public RealisticSeedTest {
protected:
    static constexpr const char* kToday = "2026-10-01";
    // Amsterdam is two hours ahead of UTC on this date, so 22:30 on 30 September is 00:30 on 1
    // October there.
    ManualClock clock{*parseMoment("2026-09-30T22:30:00Z")};
    std::map<std::string, std::map<std::string, json>> all;
    std::map<std::string, std::int64_t> paid;  // by invoice

    void SetUp() override {
        server.setClock(clock);
        const auto seed = seedRealisticOrganization(server, "org-1", 7, {40, 300, 90, 30, 4, 2, 4});
        // Neither a credit invoice nor a deleted one counts, though both were sent this month.
        const std::string customer = seed.firstCustomerId;
        // Apart from their ids and type the two invoices are alike: 70000 at 21 % is 14700 VAT,
        // 84700 in total, issued today and due a month ago. Counting one of them by mistake would
        // raise October's revenue by 70000 and the overdue amount by 84700, so the tests below
        // would notice.
        for (const char* id : {"credit-1", "deleted-1"}) {
            server.putEntity("org-1", "draftInvoice", id,
                             {{"id", id}, {"customerId", customer}, {"status", "sent"}, {"issueDate", kToday},
                              {"dueDate", "2026-09-01"}, {"vatTreatment", "nl_21"}, {"subtotalCents", 70000},
                              {"vatCents", 14700}, {"totalCents", 84700},
                              {"invoiceType", std::string(id) == "credit-1" ? "credit" : "regular"}});
        }
        // Deleted only after it was stored, so the pull brings it back with a null payload instead
        // of leaving it out.
        server.deleteEntity("org-1", "draftInvoice", "deleted-1");
        // Comes after the last change to the server, because the tests compare its figures with
        // this one snapshot. It also signs in, which bearer() relies on.
        all = pullEverything();
        for (const auto& [id, payment] : live("invoicePayment")) paid[payment["invoiceId"].get<std::string>()] += payment["amountCents"].get<std::int64_t>();
    }
    // Gives the server the seed-day clock again, so that this fixture's moment does not stay in
    // force after the test.
    void TearDown() override { server.setClock(seedDayClock()); }

    // The pulled records of a type that were not deleted.
    std::vector<std::pair<std::string, json>> live(const std::string& type) {
        std::vector<std::pair<std::string, json>> records;
        for (const auto& [id, payload] : all[type]) {
            if (!payload.is_null()) records.emplace_back(id, payload);
        }
        return records;
    }

    // Regular invoices that were sent or got further.
    static bool countsAsRevenue(const json& invoice) {
        // Credited invoices still count as revenue here, while awaitsPayment leaves them out
        // together with the paid ones. Drafts are in neither list. An invoice that names no type
        // is taken as regular.
        static const std::set<std::string> statuses{"sent", "delivered", "viewed", "overdue", "partiallyPaid", "paid", "credited"};
        return invoice.value("invoiceType", "regular") == "regular" && statuses.contains(invoice["status"].get<std::string>());
    }
    static bool awaitsPayment(const json& invoice) {
        static const std::set<std::string> statuses{"sent", "delivered", "viewed", "overdue", "partiallyPaid"};
        return invoice.value("invoiceType", "regular") == "regular" && statuses.contains(invoice["status"].get<std::string>());
    }

    std::int64_t rest(const std::string& id, const json& invoice) {
        // An invoice without payments looks up 0 and keeps its full total. The result falls below
        // zero when more was paid than asked.
        return invoice["totalCents"].get<std::int64_t>() - paid[id];
    }

    std::string bearer() { return "Bearer " + store->load()->accessToken; }
};

TEST_F(StandInFiguresTest, TheSummaryCountsTheStoredInvoicesOnTheAmsterdamDay) {
    std::map<std::string, std::int64_t> revenue;  // by month of issue
    std::int64_t outstanding = 0, openCount = 0, overdue = 0, overdueCount = 0;
    for (const auto& [id, invoice] : live("draftInvoice")) {
        // Revenue is taken without VAT and goes to the month of issue, the first seven characters
        // of the date: "2026-10-01" becomes "2026-10".
        if (countsAsRevenue(invoice)) revenue[invoice["issueDate"].get<std::string>().substr(0, 7)] += invoice["subtotalCents"].get<std::int64_t>();
        if (!awaitsPayment(invoice)) continue;
        const std::int64_t left = rest(id, invoice);
        // Added before the check on what is left, so an overpaid invoice lowers the outstanding
        // amount although it does not count as open.
        outstanding += left;
        if (left <= 0) continue;
        ++openCount;
        // An invoice due on 30 September is overdue on the Amsterdam day but would not be yet on
        // the UTC day. One due on 1 October is not overdue.
        if (invoice["dueDate"].get<std::string>() < kToday) {
            ++overdueCount;
            overdue += left;
        }
    }
    // The day matters: September and October differ, and so do what is overdue on either day.
    ASSERT_GT(revenue["2026-10"], 0);
    // If both months had the same revenue, a server that worked in UTC would give the right figure
    // by accident.
    ASSERT_NE(revenue["2026-10"], revenue["2026-09"]);
    ASSERT_GT(overdueCount, 0);

    const NativeDashboardSummary summary = client().dashboard().fetchDashboardSummary(NativeDashboardPeriod::kwartaal);
    EXPECT_EQ(summary.revenueThisMonthCents, revenue["2026-10"]);
    EXPECT_EQ(summary.outstandingCents, outstanding);
    EXPECT_EQ(summary.outstandingCount, openCount);
    // Overpaid invoices lower the outstanding amount but not the overdue one, so the overdue
    // amount is capped. With 500 overdue and another invoice overpaid by 100, 400 is outstanding
    // and 400 is expected.
    EXPECT_EQ(summary.overdueCents, std::min(overdue, outstanding));
    EXPECT_EQ(summary.overdueCount, overdueCount);
    std::vector<NativeRevenueMonth> months;
    // Oldest month first and the current month last. A month without invoices still has its place
    // in the list, with 0.
    for (const char* month : {"2026-05", "2026-06", "2026-07", "2026-08", "2026-09", "2026-10"})
        months.push_back({month, revenue[month]});
    EXPECT_EQ(summary.revenueByMonth, months);
    // October belongs to the fourth quarter; a label worked out from the UTC date would still say
    // Q3.
    EXPECT_EQ(summary.btwLabel, "Q4 2026");

    // The bank balance and what is free to spend of it.
    std::int64_t balance = 0;
    std::int64_t unmatched = 0;
    for (const auto& [id, transaction] : live("bankTransaction")) {
        const auto amount = transaction["amountCents"].get<std::int64_t>();
        // Amounts are stored without direction, so money going out is subtracted here.
        balance += transaction["direction"] == "in" ? amount : -amount;
        // A transaction counts as unmatched only while it has neither an invoice nor a category;
        // one of the two is enough to settle it.
        if (!transaction.contains("matchedInvoiceId") && !transaction.contains("category")) ++unmatched;
    }
    ASSERT_TRUE(summary.vrijTeBestedenOpbouw);
    const auto& opbouw = *summary.vrijTeBestedenOpbouw;
    EXPECT_EQ(summary.bankBalanceCents, balance);
    EXPECT_EQ(opbouw.banksaldoCents, balance);
    // The two deductions are read from the summary's own breakdown. This checks that the parts and
    // the result agree, not how the deductions were worked out.
    EXPECT_EQ(summary.vrijTeBestedenCents, balance - opbouw.btwSchuldCents - opbouw.ibReserveCents);
    EXPECT_EQ(summary.vrijTeBestedenBeschikbaar, true);
    EXPECT_EQ(summary.unmatchedTransactionCount, unmatched);
    const auto receipts = live("incomingInvoice");
    const auto newReceipts = std::count_if(receipts.begin(), receipts.end(),
                                           [](const auto& receipt) { return receipt.second["status"] == "nieuw"; });
    EXPECT_EQ(summary.miraboNewCount, newReceipts);
}

TEST_F(StandInFiguresTest, TheBriefingListsOverdueInvoicesOfItsOwnCount) {
    const auto c = client();
    const NativeDashboardBriefing briefing = c.dashboard().fetchDashboardBriefing();
    const NativeDashboardSummary summary = c.dashboard().fetchDashboardSummary(NativeDashboardPeriod::kwartaal);
    EXPECT_TRUE(briefing.enabled);
    EXPECT_FALSE(briefing.isWrittenByLanguageModel());
    // The date line and the week both follow the Amsterdam day. 1 January 2026 is a Thursday in
    // week 1, and 1 October is 273 days or 39 weeks later, so a Thursday in week 40.
    EXPECT_EQ(briefing.kickerLine, "Donderdag 1 oktober");
    EXPECT_EQ(briefing.weekNumber, 40);
    EXPECT_EQ(briefing.hasAnyInvoice, true);
    ASSERT_TRUE(briefing.insight);
    EXPECT_FALSE(briefing.insight->empty());
    // Both replies are worked out by the server, so this compares one route with the other. The
    // summary test above ties the same figures to the pulled records.
    EXPECT_EQ(briefing.revenueThisMonthCents, summary.revenueThisMonthCents);
    EXPECT_EQ(briefing.overdueCount, summary.overdueCount);
    EXPECT_EQ(briefing.overdueTotalCents, summary.overdueCents);

    ASSERT_TRUE(briefing.overdueInvoices);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(briefing.overdueInvoices->empty());
    for (const NativeOverdueInvoice& listed : *briefing.overdueInvoices) {
        SCOPED_TRACE(listed.invoiceId);
        const json& invoice = all["draftInvoice"][listed.invoiceId];
        // An id that was not pulled, or that belongs to a deleted invoice, gives null here and
        // stops the test before its fields are read.
        ASSERT_TRUE(invoice.is_object());
        EXPECT_TRUE(awaitsPayment(invoice));
        EXPECT_EQ(listed.invoiceNumber, invoice["invoiceNumber"].get<std::string>());
        EXPECT_EQ(listed.outstandingCents, rest(listed.invoiceId, invoice));
        // Counted from the due date to the Amsterdam day: an invoice due on 30 September is 1 day
        // overdue, the smallest value a listed invoice may have.
        EXPECT_EQ(listed.daysOverdue, daysBetween(*parseDay(invoice["dueDate"].get<std::string>()), *parseDay(kToday)));
        EXPECT_GE(listed.daysOverdue, 1);
    }
}

TEST_F(StandInFiguresTest, TheVatQuarterAddsUpItsSentInvoicesAndBookedCosts) {
    struct Box {
        std::int64_t omzet = 0, btw = 0, count = 0;
    };
    // Each line in the box of its own rate (a line at 9 % on an invoice at
    // 21 %), its VAT rounded on the line; an invoice counts in every box it has a line in.
    std::map<std::string, std::vector<json>> linesOf;
    for (const auto& [id, line] : live("invoiceLine")) linesOf[line["invoiceId"].get<std::string>()].push_back(line);
    std::map<std::string, Box> byTreatment;
    for (const auto& [id, invoice] : live("draftInvoice")) {
        const std::string issued = invoice["issueDate"];
        // The start of the quarter is included and the first day of the next is not. Invoices
        // issued on 1 October, today in this test, therefore stay out.
        if (!countsAsRevenue(invoice) || issued < "2026-07-01" || issued >= "2026-10-01") continue;
        const std::string own = invoice["vatTreatment"].get<std::string>();
        // Collected per invoice first, so that the invoice adds 1 to a box however many lines it
        // has there. Two lines at 21 % and one at 9 % raise each of the two boxes by 1, not by 2
        // and 1.
        std::map<std::string, Box> shares;
        for (const json& line : linesOf[id]) {
            const std::string treatment = line.value("vatTreatmentOverride", own);
            const auto excl = line["lineTotalCents"].get<std::int64_t>();
            Box& share = shares[treatment];
            share.omzet += excl;
            share.btw += vatCentsOf(excl, ratePercent(*fromRaw<VatTreatment>(treatment)));
        }
        for (const auto& [treatment, share] : shares) {
            Box& box = byTreatment[treatment];
            box.omzet += share.omzet;
            box.btw += share.btw;
            ++box.count;
        }
    }
    // Both rates must occur in the quarter, or comparing the boxes would only compare zeros.
    ASSERT_GT(byTreatment["nl_21"].count, 0);
    ASSERT_GT(byTreatment["nl_9"].count, 0);

    // Input VAT: the booked business receipts of the quarter, and an estimate
    // for each business payment of the quarter.
    std::int64_t receiptVat = 0;
    for (const auto& [id, receipt] : live("incomingInvoice")) {
        const std::string day = receipt["extractedInvoiceDate"];
        // Either status counts as booked: a receipt that has been categorised, or one archived
        // after that or directly.
        const bool booked = receipt["status"] == "gecategoriseerd" || receipt["status"] == "gearchiveerd";
        if (!booked || receipt.value("category", "") != "zakelijk" || day < "2026-07-01" || day >= "2026-10-01") continue;
        // The breakdown is stored as JSON text inside the record, so it is parsed a second time to
        // reach its rows.
        for (const auto& row : json::parse(receipt["extractedVatBreakdown"].get<std::string>())) receiptVat += row["vatCents"].get<std::int64_t>();
    }
    // Only the ids are kept: they are compared as a set with what the server lists, while the
    // amounts are checked per listed cost.
    std::set<std::string> costs;
    for (const auto& [id, transaction] : live("bankTransaction")) {
        const std::string day = transaction["transactionDate"];
        if (transaction["direction"] == "out" && transaction.value("category", "") == "zakelijk" && day >= "2026-07-01" &&
            day < "2026-10-01")
            costs.insert(id);
    }
    ASSERT_GT(receiptVat, 0);
    ASSERT_FALSE(costs.empty());

    const BtwQuarterSummary vat = client().vat().fetchBtwSummary(2026, 3);
    EXPECT_EQ(vat.year, 2026);
    EXPECT_EQ(vat.quarter, 3);
    const auto expectBox = [](const BtwRubriek& rubriek, const Box& box) {
        EXPECT_EQ(rubriek.omzetCents, box.omzet) << rubriek.label;
        EXPECT_EQ(rubriek.btwCents, box.btw) << rubriek.label;
        EXPECT_EQ(rubriek.invoiceCount, box.count) << rubriek.label;
    };
    expectBox(vat.rubriek1a, byTreatment["nl_21"]);
    expectBox(vat.rubriek1b, byTreatment["nl_9"]);
    // This box takes the sales at zero and those with the VAT shifted together, so its own VAT is
    // expected to be 0.
    expectBox(vat.rubriek1e, {byTreatment["nl_0"].omzet + byTreatment["verlegd"].omzet, 0,
                              byTreatment["nl_0"].count + byTreatment["verlegd"].count});

    std::set<std::string> listed;
    std::int64_t estimated = 0;
    for (const BtwOverigeKosten& cost : vat.overigeKosten) {
        listed.insert(cost.transactionId);
        const auto& transaction = all["bankTransaction"][cost.transactionId];
        EXPECT_EQ(cost.amountCents, transaction["amountCents"].get<std::int64_t>());
        // The paid amount includes VAT, so the share is rate / (100 + rate): 12100 at 21 % gives
        // 12100 * 21 / 121 = 2100. The decimal 100.0 keeps the division from cutting off cents
        // before the rounding.
        EXPECT_EQ(cost.btwCents, roundHalfUp(cost.amountCents * cost.vatRatePercent / (100.0 + cost.vatRatePercent)));
        estimated += cost.btwCents;
    }
    // Comparing sets catches both a payment the server left out and one it should not have listed.
    EXPECT_EQ(listed, costs);
    EXPECT_TRUE(vat.missingInvoices.empty()) << "every seeded business payment has a VAT rate";
    // Deductible VAT has two sources: the exact amounts on the booked receipts and the estimates
    // on the payments.
    EXPECT_EQ(vat.rubriek5b.btwCents, receiptVat + estimated);
    EXPECT_EQ(vat.totalOmzet, vat.rubriek1a.omzetCents + vat.rubriek1b.omzetCents + vat.rubriek1e.omzetCents);
    EXPECT_EQ(vat.totalBtwAf, vat.rubriek1a.btwCents + vat.rubriek1b.btwCents);
    EXPECT_EQ(vat.totalVoorbelasting, vat.rubriek5b.btwCents);
    // Positive when more VAT was charged than can be deducted, negative the other way round.
    EXPECT_EQ(vat.perSaldo, vat.totalBtwAf - vat.totalVoorbelasting);
}

TEST_F(StandInFiguresTest, TheRoutesAnswerOnlyASignedInRequestForARealPeriod) {
    const std::string invalid = R"({"error":"Ongeldige periode."})";
    // Targets are written out as text because the client's call takes a year and a quarter, and so
    // could not produce a missing year or "20x6". Where body is empty, the reply's text is not
    // compared.
    struct Case {
        const char* name;
        std::string target;
        bool signedIn;
        int status;
        std::optional<std::string> body;
    };
    // The requests without a token ask for valid periods, so their 401 can only come from the
    // missing sign-in. The bad periods are sent signed in for the same reason. A year without
    // records is still a real period and gets a 200.
    const std::vector<Case> cases{
        {"summary without a token", "/api/native/v1/dashboard/summary?period=kwartaal", false, 401, std::nullopt},
        {"briefing without a token", "/api/native/v1/dashboard/briefing", false, 401, std::nullopt},
        {"quarter without a token", "/api/native/v1/btw/summary?year=2026&quarter=3", false, 401, std::nullopt},
        {"an unknown period", "/api/native/v1/dashboard/summary?period=week", true, 422, invalid},
        {"quarter 0", "/api/native/v1/btw/summary?year=2026&quarter=0", true, 422, invalid},
        {"quarter 5", "/api/native/v1/btw/summary?year=2026&quarter=5", true, 422, invalid},
        {"no year", "/api/native/v1/btw/summary?quarter=2", true, 422, invalid},
        {"a year that is no number", "/api/native/v1/btw/summary?year=20x6&quarter=2", true, 422, invalid},
        {"a negative year", "/api/native/v1/btw/summary?year=-2026&quarter=2", true, 422, invalid},
        {"a quarter of a year without records", "/api/native/v1/btw/summary?year=2020&quarter=1", true, 200, std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        HTTPRequest request;
        request.url = server.baseURL() + row.target;
        // Sent through the transport directly, so the header is present only when the row asks for
        // it; the client would have added its own.
        if (row.signedIn) request.headers.set("Authorization", bearer());
        const HTTPResponse response = transport->send(request);
        EXPECT_EQ(response.status, row.status);
        if (row.body) {
            EXPECT_EQ(response.body, *row.body);
        }
    }
    // Through the client, a refused period is an HTTP error of its own.
    EXPECT_EQ(apiErrorOf([&] { client().vat().fetchBtwSummary(2026, 5); }), SyncAPIClient::APIError::httpError(422));
    // A scripted reply still comes before the built-in route.
    server.enqueue("GET", "/api/native/v1/btw/summary", StandInReply::json(503, {{"error", "onderhoud"}}));
    // The quarter asked for is valid and would be answered by the built-in route, so the 503
    // proves that the scripted reply was used.
    EXPECT_EQ(apiErrorOf([&] { client().vat().fetchBtwSummary(2026, 3); }), SyncAPIClient::APIError::httpError(503));
}

}  // namespace
}  // namespace brevanto::testing
