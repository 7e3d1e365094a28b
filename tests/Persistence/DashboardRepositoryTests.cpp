// The dashboard's key figures and the stored time of the last sync.
#include <gtest/gtest.h>

#include "Persistence/DashboardRepository.hpp"
#include "RepositoryTestDatabase.hpp"

namespace brevanto::testing::stores {
namespace {

// Checks the dashboard's summary of revenue, outstanding and overdue amounts, the time of the last
// sync and the list of recently changed invoices. Tests insert invoices and separate payment rows,
// then compare what the repository works out from them against the shared clock, which starts at
// 15 June 2025. Revenue adds subtotals of this month's invoices, while the open amounts use totals
// less payments, whatever the month of issue. The live variants are read with nextOf after a
// write, so there the order of writes and reads matters.
class DashboardRepositoryTest : public StoreTest {
protected:
    DashboardRepository dashboard{database, clock};

    // 121.00 euro of which 21.00 VAT, 50.00 paid, issued this month.
    Invoice partlyPaid(const std::string& id, std::optional<std::string> dueDate) {
        // Only builds the invoice. The payment is a row of its own that a test inserts after the
        // invoice, and without it the full 12100 is open.
        Invoice invoice;
        invoice.id = id;
        invoice.status = "partiallyPaid";
        invoice.issueDate = "2025-06-02";
        invoice.dueDate = std::move(dueDate);
        invoice.subtotalCents = 10000;
        invoice.vatCents = 2100;
        invoice.totalCents = 12100;
        return invoice;
    }
};

TEST_F(DashboardRepositoryTest, AnEmptyDatabaseGivesZerosAndNoSyncTime) {
    EXPECT_EQ(dashboard.fetchSummary(), DashboardSummary{});
}

TEST_F(DashboardRepositoryTest, APartlyPaidOverdueInvoice) {
    insertInvoice(partlyPaid("inv-1", "2025-06-14"));
    insertPayment("pay-1", "inv-1", 5000);
    // Revenue is the subtotal without VAT. Outstanding is 12100 - 5000 = 7100, and all of it is
    // overdue because the due day was yesterday.
    const DashboardSummary expected{10000, 7100, 1, 7100, 1, std::nullopt};
    EXPECT_EQ(dashboard.fetchSummary(), expected);
}

TEST_F(DashboardRepositoryTest, DueTodayOrWithoutDueDateIsNotOverdue) {
    for (const auto& due : {std::optional<std::string>("2025-06-15"), std::optional<std::string>()}) {
        // Both rounds use the id inv-1, so the first invoice has to go before the second is
        // inserted.
        exec("DELETE FROM draft_invoice");
        insertInvoice(partlyPaid("inv-1", due));
        const auto summary = dashboard.fetchSummary();
        EXPECT_EQ(summary.outstandingCents, 12100);
        EXPECT_EQ(summary.outstandingCount, 1);
        EXPECT_EQ(summary.overdueCents, 0);
        EXPECT_EQ(summary.overdueCount, 0);
    }
}

TEST_F(DashboardRepositoryTest, OverpaidInvoicesLowerTheOutstandingAndCapTheOverdue) {
    Invoice overpaid = partlyPaid("over", "2025-06-01");
    overpaid.status = "sent";
    insertInvoice(overpaid);
    insertPayment("pay-over", "over", 12100 + 1000);
    // 12100 - 13100 leaves -1000, which lowers the outstanding amount, but the invoice is not
    // counted as open. Its due day has passed, yet it adds nothing to the overdue figures.
    EXPECT_EQ(dashboard.fetchSummary(), (DashboardSummary{10000, -1000, 0, 0, 0, std::nullopt}));

    insertInvoice(partlyPaid("late", "2025-06-14"));
    insertPayment("pay-late", "late", 5000);
    // The late invoice has 7100 open, and the overpayment brings the outstanding amount to 7100 -
    // 1000 = 6100. Overdue would be 7100 by itself but is held at 6100, so it does not exceed what
    // is outstanding.
    EXPECT_EQ(dashboard.fetchSummary(), (DashboardSummary{20000, 6100, 1, 6100, 1, std::nullopt}));
}

TEST_F(DashboardRepositoryTest, WhichInvoicesCountWhere) {
    // The due day is in the past, so an invoice that counts as open shows up in the overdue
    // figures too. Revenue takes the 100 and the open amounts the 121, which tells the two apart
    // in the result.
    auto invoice = [](std::string id, std::string status) {
        Invoice i;
        i.id = std::move(id);
        i.status = std::move(status);
        i.issueDate = "2025-06-03";
        i.dueDate = "2025-06-01";
        i.subtotalCents = 100;
        i.totalCents = 121;
        return i;
    };
    // Revenue but never open.
    insertInvoice(invoice("paid", "paid"));
    insertInvoice(invoice("credited", "credited"));
    // Nowhere.
    for (const char* status : {"draft", "readyForFinalize", "finalizing", "finalized", "cancelled"})
        insertInvoice(invoice(status, status));
    Invoice other = invoice("credit-note", "sent");
    other.invoiceType = "credit_note";
    insertInvoice(other);
    Invoice deleted = invoice("deleted", "sent");
    deleted.deletedAt = "2025-06-04T00:00:00.000Z";
    insertInvoice(deleted);
    // Issued last month: open, not this month's revenue.
    Invoice may = invoice("may", "viewed");
    may.issueDate = "2025-05-31";
    may.invoiceType = "regular";
    insertInvoice(may);

    // 200 is the revenue of the paid and the credited invoice. 121 is the May invoice alone, open
    // and overdue.
    EXPECT_EQ(dashboard.fetchSummary(), (DashboardSummary{200, 121, 1, 121, 1, std::nullopt}));
}

TEST_F(DashboardRepositoryTest, TodayAndThisMonthAreAmsterdamDays) {
    // 00:30 on 1 April in Amsterdam (summer time) is still 31 March in UTC.
    clock.set(moment("2025-03-31T22:30:00.000Z"));
    // Due on the last day of March. With the UTC date that would be today, and the overdue amount
    // would be 0 instead of 12100.
    Invoice april = partlyPaid("april", "2025-03-31");
    april.issueDate = "2025-04-01";
    insertInvoice(april);
    Invoice march = partlyPaid("march", std::nullopt);
    march.issueDate = "2025-03-31";
    // Being paid keeps this invoice out of the open amounts, so the overdue figure rests on the
    // April invoice alone.
    march.status = "paid";
    insertInvoice(march);

    const auto summary = dashboard.fetchSummary();
    EXPECT_EQ(summary.revenueThisMonthCents, 10000);  // April's invoice only
    EXPECT_EQ(summary.overdueCents, 12100);           // due 31 March, and it is 1 April
}

TEST_F(DashboardRepositoryTest, SetLastSuccessfulSyncAtCreatesThenUpdatesOnlyThatColumn) {
    dashboard.setLastSuccessfulSyncAt(moment("2025-06-15T09:59:58.250Z"));
    // The first call has to create the row itself, and it does so with an empty device id.
    EXPECT_EQ(value<std::string>("SELECT device_id FROM sync_cursor WHERE id = 1"), "");
    EXPECT_EQ(dashboard.fetchSummary().lastSuccessfulSyncAt, "2025-06-15T09:59:58.250Z");

    // Fills the other columns, so that a second call that replaced the whole row would be noticed.
    exec("UPDATE sync_cursor SET device_id = 'dev-1', cursor_token = 'c-42', covered_entity_types = '[]'");
    dashboard.setLastSuccessfulSyncAt(moment("2025-06-15T10:05:00.000Z"));
    EXPECT_EQ(count("sync_cursor"), 1);
    EXPECT_EQ(value<std::string>("SELECT device_id FROM sync_cursor"), "dev-1");
    EXPECT_EQ(value<std::string>("SELECT cursor_token FROM sync_cursor"), "c-42");
    EXPECT_EQ(dashboard.fetchSummary().lastSuccessfulSyncAt, "2025-06-15T10:05:00.000Z");
}

TEST_F(DashboardRepositoryTest, TheLiveSummaryFollowsWrites) {
    auto live = dashboard.observeSummary();
    // The first value is the state at the time of observing. It is taken before the first write,
    // so that each later nextOf belongs to the write just above it.
    EXPECT_EQ(nextOf(live), DashboardSummary{});
    insertInvoice(partlyPaid("inv-1", "2025-06-14"));
    EXPECT_EQ(nextOf(live)->outstandingCents, 12100);
    insertPayment("pay-1", "inv-1", 5000);
    EXPECT_EQ(nextOf(live)->outstandingCents, 7100);
    // This write touches no invoice or payment, so the live summary has to follow the sync row as
    // well.
    dashboard.setLastSuccessfulSyncAt(moment("2025-06-15T10:00:00.000Z"));
    EXPECT_EQ(nextOf(live)->lastSuccessfulSyncAt, "2025-06-15T10:00:00.000Z");
}

TEST_F(DashboardRepositoryTest, RecentInvoicesAreTheTenLastChangedWithTheirCustomer) {
    // The customer is already deleted when the invoices refer to it.
    exec("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at, deleted_at) VALUES "
         "('c-1', 'org-1', 'Bakkerij Jansen', 'x', 'x', '2025-06-01T00:00:00Z')");
    for (int i = 0; i < 12; ++i) {
        Invoice invoice;
        invoice.id = "inv-" + std::to_string(i);
        invoice.status = i % 2 == 0 ? "draft" : "paid";
        // Drafts, paid invoices and one credit note are mixed, since neither status nor type may
        // keep a row out of this list.
        invoice.invoiceType = i == 3 ? std::optional<std::string>("credit_note") : std::nullopt;
        // The last two invoices get a customer: inv-11 an existing one and inv-10 an id that is
        // not in the table.
        invoice.customerId = i == 11 ? std::optional<std::string>("c-1")
                             : i == 10 ? std::optional<std::string>("missing") : std::nullopt;
        // Pads the day to two digits, 09 for i = 8 and 10 for i = 9, so that the timestamps sort
        // as text in date order.
        invoice.updatedAt = "2025-06-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + "T08:00:00Z";
        insertInvoice(invoice);
    }
    // Has the latest change of all, so it would head the list if deleted invoices were not left
    // out.
    Invoice deleted;
    deleted.id = "deleted";
    deleted.updatedAt = "2025-07-01T00:00:00Z";
    deleted.deletedAt = "2025-07-01T00:00:00Z";
    insertInvoice(deleted);

    auto recent = dashboard.observeRecentInvoices();
    const auto items = nextOf(recent).value();
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items.front().id, "inv-11");
    EXPECT_EQ(items.front().customerName, "Bakkerij Jansen");  // a deleted customer still names it
    EXPECT_EQ(items[1].id, "inv-10");
    // An unknown customer costs the invoice its name but not its place in the list.
    EXPECT_FALSE(items[1].customerName);
    // Twelve invoices less the two oldest, inv-0 and inv-1.
    EXPECT_EQ(items.back().id, "inv-2");
}

}  // namespace
}  // namespace brevanto::testing::stores
