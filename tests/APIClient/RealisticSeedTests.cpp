// The realistic stand-in organisation as the client receives it: pulled page
// by page over loopback, every amount adds up and every reference points at
// something that exists; the same seed gives the same organisation.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "ClientFixture.hpp"
#include "Domain/Money.hpp"
#include "support/StandInSeed.hpp"

namespace brevanto::testing {
namespace {

using nlohmann::json;

class RealisticSeedTest : public ClientTest {
protected:
    // Every entity of the organisation, by type and id, as the pull delivers it.
    std::map<std::string, std::map<std::string, json>> pullEverything() {
        signIn();
        auto c = client();
        std::map<std::string, std::map<std::string, json>> byType;
        std::optional<std::string> cursor;
        for (int page = 0; page < 1000; ++page) {
            const auto response = c.pull(cursor, {}, 500, {});
            for (const auto& change : response.changes) {
                byType[std::string(raw(change.entityType))][change.entityId] = json::parse(change.payload.serialize());
            }
            cursor = response.nextCursor;
            if (!response.hasMore) break;
        }
        return byType;
    }
};

TEST(StandInIban, CheckDigitsAreValidAndDetectTypos) {
    EXPECT_EQ(dutchIban("ABNA", 417164300), "NL91ABNA0417164300");  // the well-known example account
    EXPECT_TRUE(ibanChecks(dutchIban("RABO", 1234567890)));
    EXPECT_TRUE(ibanChecks(dutchIban("INGB", 7)));
    EXPECT_FALSE(ibanChecks("NL91ABNA0417164301"));
    EXPECT_FALSE(ibanChecks("NL19ABNA0417164300"));
}

TEST_F(RealisticSeedTest, PulledOrganisationAddsUpAndHangsTogether) {
    const StandInSeedSummary summary = seedRealisticOrganization(server, "org-1", 7, StandInSeedSize::small());
    auto all = pullEverything();

    for (const auto& [type, count] : summary.counts) EXPECT_EQ(all[type].size(), static_cast<std::size_t>(count)) << type;
    for (const char* type : {"customer", "contact", "draftInvoice", "invoiceLine", "invoicePayment", "creditNote",
                             "bankAccount", "bankTransaction", "incomingInvoice", "proposal", "proposalRecipient",
                             "invoiceSchedule", "invoiceTemplate", "emailTemplate", "appNotification", "orgSettings"}) {
        EXPECT_FALSE(all[type].empty()) << type;
    }

    for (const auto& [id, customer] : all["customer"]) {
        EXPECT_TRUE(ibanChecks(customer["knownIban"].get<std::string>())) << id;
    }
    for (const auto& [id, contact] : all["contact"]) EXPECT_TRUE(all["customer"].contains(contact["contactId"])) << id;

    // Every amount adds up as the client computes it: the line's total from
    // its quantity and price, its VAT rounded on the line, the invoice's sums.
    std::map<std::string, std::int64_t> lineSums;
    std::map<std::string, std::int64_t> vatSums;
    for (const auto& [id, line] : all["invoiceLine"]) {
        const auto mode = fromRaw<LineMode>(line["lineMode"].get<std::string>());
        ASSERT_TRUE(mode) << id;
        const CalcLine calc{*mode, line["quantityHundredths"].get<std::int64_t>(), line["unitPriceCents"].get<std::int64_t>(),
                            line["amountCents"].get<std::int64_t>(), {}};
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
        EXPECT_EQ(subtotal, lineSums[id]) << id;
        EXPECT_EQ(vat, vatSums[id]) << id;
        EXPECT_EQ(invoice["totalCents"].get<std::int64_t>(), subtotal + vat) << id;
        EXPECT_TRUE(all["customer"].contains(invoice["customerId"])) << id;
        const std::string status = invoice["status"];
        statuses.insert(status);
        if (status == "paid") {
            EXPECT_EQ(paidSums[id], invoice["totalCents"].get<std::int64_t>()) << id;
        }
        if (status == "draft") {
            EXPECT_FALSE(invoice.contains("invoiceNumber")) << id;
        } else {
            EXPECT_TRUE(numbers.insert(invoice["invoiceNumber"].get<std::string>()).second) << "number used twice";
        }
    }
    for (const char* status : {"draft", "sent", "paid", "overdue", "partiallyPaid", "credited"}) {
        EXPECT_TRUE(statuses.contains(status)) << status;
    }
    for (const auto& [id, note] : all["creditNote"]) {
        const auto& credited = all["draftInvoice"][note["creditedInvoiceId"].get<std::string>()];
        ASSERT_FALSE(credited.is_null()) << id;
        EXPECT_EQ(note["totalCents"].get<std::int64_t>(), -credited["totalCents"].get<std::int64_t>()) << id;
        EXPECT_EQ(credited["status"], "credited");
    }
    for (const auto& [id, transaction] : all["bankTransaction"]) {
        EXPECT_TRUE(ibanChecks(transaction["counterpartyIban"].get<std::string>())) << id;
        if (!transaction.contains("matchedInvoiceId")) continue;
        EXPECT_EQ(transaction["direction"], "in");
        EXPECT_EQ(transaction["amountCents"].get<std::int64_t>(),
                  paidSums[transaction["matchedInvoiceId"].get<std::string>()]) << id;
    }
    ASSERT_TRUE(all["draftInvoice"].contains(summary.openInvoiceId));
    EXPECT_EQ(all["draftInvoice"][summary.openInvoiceId]["totalCents"].get<std::int64_t>(), summary.openInvoiceTotalCents);
}

TEST(RealisticSeed, SameSeedSameOrganisationOtherSeedAnother) {
    StandInServer first;
    StandInServer second;
    StandInServer third;
    const auto a = seedRealisticOrganization(first, "org-1", 11, StandInSeedSize::small());
    const auto b = seedRealisticOrganization(second, "org-1", 11, StandInSeedSize::small());
    const auto c = seedRealisticOrganization(third, "org-1", 12, StandInSeedSize::small());
    ASSERT_FALSE(a.openInvoiceId.empty());
    ASSERT_TRUE(first.entity("org-1", "draftInvoice", a.openInvoiceId));
    EXPECT_EQ(a.counts, b.counts);
    EXPECT_EQ(a.firstCustomerName, b.firstCustomerName);
    EXPECT_EQ(first.entity("org-1", "draftInvoice", a.openInvoiceId)->payload,
              second.entity("org-1", "draftInvoice", b.openInvoiceId)->payload);
    EXPECT_NE(first.entity("org-1", "customer", a.firstCustomerId)->payload,
              third.entity("org-1", "customer", c.firstCustomerId)->payload);
}

}  // namespace
}  // namespace brevanto::testing
