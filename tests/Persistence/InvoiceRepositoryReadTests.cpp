// Invoice list segments, search and year filter, detail, and their live queries.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "InvoiceRepositoryTestsSupport.hpp"

namespace brevanto::testing {
namespace {

using namespace std::chrono_literals;

class InvoiceReadTest : public RepositoryTest {
protected:
    // Reads a list through its live query: the first delivery is the list as it stands now, and
    // the observation ends when this returns. If none comes within 5 seconds the test fails and
    // the ids are empty, so the caller can still go on comparing.
    std::vector<std::string> listed(InvoiceSegment segment, const std::string& search = "",
                                    std::optional<int> year = std::nullopt) {
        auto live = invoices.observeInvoiceList(segment, search, year);
        auto first = live.nextFor(5s);
        EXPECT_TRUE(first);
        return first ? idsOf(*first) : std::vector<std::string>{};
    }
};

TEST_F(InvoiceReadTest, SegmentsSplitByStatusAndTheAmsterdamToday) {
    // 23:30 UTC on 10 March is already 11 March in Amsterdam.
    clock.set(moment("2025-03-10T23:30:00.000Z"));
    // Issue dates fall from row to row. Lists run from the newest issue date down, so each
    // expected list below keeps the order of this table.
    struct Seed {
        const char* id;
        const char* status;
        std::optional<std::string> due;
        const char* issue;
    } seeds[] = {
        {"sent-due-yesterday", "sent", "2025-03-10", "2025-02-10"},
        {"viewed-due-today", "viewed", "2025-03-11", "2025-02-09"},
        {"sent-no-due", "sent", std::nullopt, "2025-02-08"},
        {"credited-past-due", "credited", "2025-01-01", "2025-02-07"},
        {"cancelled", "cancelled", "2025-01-01", "2025-02-06"},
        {"draft", "draft", std::nullopt, "2025-02-05"},
        {"finalizing", "finalizing", std::nullopt, "2025-02-04"},
        {"paid", "paid", "2025-01-01", "2025-02-03"},
        {"overdue-stored", "overdue", "2025-12-31", "2025-02-02"},
        {"unknown-status", "gearchiveerd", "2025-01-01", "2025-02-01"},
        {"partly-paid-past-due", "partiallyPaid", "2025-03-01", "2025-01-31"},
    };
    for (const auto& s : seeds) insertInvoice({.id = s.id, .status = s.status, .issueDate = s.issue, .dueDate = s.due});
    // A standalone credit note past its due date owes nobody anything: sent, never late.
    insertInvoice({.id = "credit-note-past-due", .status = "sent", .issueDate = "2025-01-30", .dueDate = "2025-02-13",
                   .totalCents = -36300});
    // Sent and long past due, so only its deletion keeps it out of the lists below.
    insertInvoice({.id = "deleted-sent", .status = "sent", .dueDate = "2025-01-01", .deletedAt = "2025-03-01T00:00:00.000Z"});

    using V = std::vector<std::string>;
    // Some rows settle the edges. Due on 11 March is not late yet, while due on 10 March is. A
    // stored 'overdue' counts as late even with a due date in December. 'cancelled' and the
    // unknown status belong to no segment but alle.
    const std::map<InvoiceSegment, V> expected{
        {InvoiceSegment::alle,
         {"sent-due-yesterday", "viewed-due-today", "sent-no-due", "credited-past-due", "cancelled", "draft",
          "finalizing", "paid", "overdue-stored", "unknown-status", "partly-paid-past-due", "credit-note-past-due"}},
        {InvoiceSegment::concept_, {"draft", "finalizing"}},
        {InvoiceSegment::verzonden, {"viewed-due-today", "sent-no-due", "credited-past-due", "credit-note-past-due"}},
        {InvoiceSegment::betaald, {"paid"}},
        {InvoiceSegment::achterstallig, {"sent-due-yesterday", "overdue-stored", "partly-paid-past-due"}},
    };
    for (const auto& [segment, ids] : expected) EXPECT_EQ(listed(segment), ids) << raw(segment);

    // effectiveStatus works out the status to show from the day passed in, here the same Amsterdam
    // day; the stored status is not changed by it.
    auto live = invoices.observeInvoiceList(InvoiceSegment::alle, "", std::nullopt);
    std::map<std::string, std::string> shown;
    const auto items = live.nextFor(5s);
    ASSERT_TRUE(items);
    for (const auto& item : *items) shown[item.id] = item.effectiveStatus("2025-03-11");
    EXPECT_EQ(shown["sent-due-yesterday"], "overdue");
    EXPECT_EQ(shown["viewed-due-today"], "viewed");
    EXPECT_EQ(shown["credited-past-due"], "credited");
    EXPECT_EQ(shown["unknown-status"], "gearchiveerd");
    EXPECT_EQ(shown["credit-note-past-due"], "sent");
}

TEST_F(InvoiceReadTest, OverdueTest) {
    struct Case {
        const char* status;
        std::optional<std::string> due;
        bool overdue;
        // Rows that give no amount owe 12100 cents, so that status and date alone decide them.
        std::int64_t total = 12100;
    } cases[] = {
        {"sent", "2025-03-10", true},      {"delivered", "2025-03-10", true}, {"viewed", "2025-03-10", true},
        {"partiallyPaid", "2025-03-10", true}, {"sent", "2025-03-11", false}, {"sent", std::nullopt, false},
        {"credited", "2025-03-10", false}, {"paid", "2025-03-10", false},     {"overdue", "2025-03-12", false},
        {"Sent", "2025-03-10", false},
        // A credit note, and an invoice of nothing: nothing owed, never late.
        {"sent", "2025-03-10", false, -36300}, {"partiallyPaid", "2025-03-10", false, -1}, {"sent", "2025-03-10", false, 0},
    };
    // Today is 2025-03-11 throughout: due on the 10th is late, due on the 11th is not, and neither
    // is an invoice without a due date. 'Sent' with a capital matches no status that can be late.
    for (const auto& c : cases) {
        InvoiceListItem item{.id = "i", .status = c.status, .issueDate = "2025-03-01", .dueDate = c.due, .totalCents = c.total};
        EXPECT_EQ(item.isOverdue("2025-03-11"), c.overdue) << c.status << " " << c.due.value_or("-");
        // An item stored as 'overdue' and due on the 12th is not overdue by the check above, yet
        // it still shows 'overdue', because its own status is returned.
        EXPECT_EQ(item.effectiveStatus("2025-03-11"), c.overdue ? "overdue" : c.status);
    }
}

TEST_F(InvoiceReadTest, SearchYearAndOrder) {
    // Three invoices hold 'abc' in three different places and in mixed case: the customer's name,
    // the reference and the project description. One search has to find all three.
    insertCustomer("cust-abc", "ABC Bouw BV");
    insertInvoice({.id = "by-customer", .issueDate = "2024-06-01", .customerId = "cust-abc"});
    insertInvoice({.id = "by-number", .issueDate = "2024-05-01", .invoiceNumber = "F-500"});
    insertInvoice({.id = "by-reference", .issueDate = "2024-04-01", .referenceNumber = "PO-abc-9"});
    insertInvoice({.id = "by-project", .issueDate = "2024-03-01", .projectDescription = "Website ABC"});
    insertInvoice({.id = "first-of-year", .issueDate = "2024-01-01"});
    insertInvoice({.id = "last-of-year", .issueDate = "2024-12-31"});
    insertInvoice({.id = "year-before", .issueDate = "2023-12-31"});
    insertInvoice({.id = "year-after", .issueDate = "2025-01-01"});
    insertInvoice({.id = "same-day-older", .issueDate = "2025-01-01", .createdAt = "2025-01-01T08:00:00.000Z"});

    using V = std::vector<std::string>;
    EXPECT_EQ(listed(InvoiceSegment::alle, "abc"), (V{"by-customer", "by-reference", "by-project"}));
    EXPECT_EQ(listed(InvoiceSegment::alle, "50%"), (V{"by-number"}));  // % is a wildcard: "F-500"
    // An underscore stands for any one character, so '5_0' fits the '500' of F-500.
    EXPECT_EQ(listed(InvoiceSegment::alle, "5_0"), (V{"by-number"}));
    EXPECT_EQ(listed(InvoiceSegment::alle, "niets"), V{});
    // The text is only searched for: it finds nothing, and the lists after it still read the
    // table.
    EXPECT_EQ(listed(InvoiceSegment::alle, "'; DROP TABLE draft_invoice; --"), V{});
    // 1 January and 31 December both belong to the year; the invoices dated one day outside it on
    // either side do not.
    EXPECT_EQ(listed(InvoiceSegment::alle, "", 2024), (V{"last-of-year", "by-customer", "by-number", "by-reference",
                                                          "by-project", "first-of-year"}));
    // Equal issue dates: the newest created first.
    EXPECT_EQ(listed(InvoiceSegment::alle, "", 2025), (V{"year-after", "same-day-older"}));
    EXPECT_EQ(listed(InvoiceSegment::alle, "abc", 2023), V{});
    EXPECT_EQ(listed(InvoiceSegment::alle).size(), 9u);

    // The newest year holding a segment's invoices, for a year that holds none.
    insertInvoice({.id = "paid-2023", .status = "paid", .issueDate = "2023-05-01"});
    EXPECT_EQ(invoices.latestInvoiceYear(InvoiceSegment::alle), 2025);
    // The paid invoice of 2023 is the only one in its segment, so the later years of other
    // invoices do not count.
    EXPECT_EQ(invoices.latestInvoiceYear(InvoiceSegment::betaald), 2023);
    EXPECT_EQ(invoices.latestInvoiceYear(InvoiceSegment::achterstallig), std::nullopt);
}

TEST_F(InvoiceReadTest, SearchFindsTheNumberARowShows) {
    // A draft without an invoice number shows its local number ("C2026-0033");
    // that number finds it. Once it has an invoice number, that is what shows and finds.
    insertInvoice({.id = "draft", .issueDate = "2026-03-01"});
    insertInvoice({.id = "numbered", .status = "sent", .issueDate = "2026-02-01", .invoiceNumber = "F-2026-0007"});
    // Both rows get a local number, so the checks below turn on whether the row has an invoice
    // number to show instead.
    exec("UPDATE draft_invoice SET local_draft_number = 'C2026-0033' WHERE id = 'draft'");
    exec("UPDATE draft_invoice SET local_draft_number = 'C2026-0030' WHERE id = 'numbered'");
    using V = std::vector<std::string>;
    EXPECT_EQ(listed(InvoiceSegment::alle, "C2026-0033"), V{"draft"});
    EXPECT_EQ(listed(InvoiceSegment::alle, "0033"), V{"draft"});
    EXPECT_EQ(listed(InvoiceSegment::concept_, "c2026"), V{"draft"});  // the number shown, in any case
    EXPECT_EQ(listed(InvoiceSegment::alle, "C2026-0030"), V{});        // not shown: not found
    EXPECT_EQ(listed(InvoiceSegment::alle, "F-2026-0007"), V{"numbered"});
}

TEST_F(InvoiceReadTest, ItemsOfANewDraftAndOfACustomer) {
    const auto draft = invoices.createDraft("org-1", std::nullopt);
    insertCustomer("cust-1", "Bakkerij Jansen");
    insertInvoice({.id = "inv-1", .status = "sent", .customerId = "cust-1", .invoiceNumber = "F-1"});

    auto live = invoices.observeInvoiceList(InvoiceSegment::alle, "", std::nullopt);
    const auto items = *live.nextFor(5s);
    ASSERT_EQ(items.size(), 2u);
    // The new draft is dated 2025-03-14. Its due date is 30 days on: 17 days to the end of March
    // and 13 in April give 2025-04-13. With no lines the total is 0.
    EXPECT_EQ(items[0], (InvoiceListItem{draft.id, std::nullopt, draft.localDraftNumber, "draft", "2025-03-14",
                                         "2025-04-13", 0, "localOnly", std::nullopt}));
    EXPECT_EQ(items[1].customerName, "Bakkerij Jansen");
    EXPECT_EQ(items[1].invoiceNumber, "F-1");

    auto ofCustomer = invoices.observeCustomerInvoices("cust-1");
    EXPECT_EQ(idsOf(*ofCustomer.nextFor(5s)), std::vector<std::string>{"inv-1"});
}

TEST_F(InvoiceReadTest, TheListRedrawsAfterInvoiceAndCustomerWrites) {
    insertCustomer("cust-1", "Oude Naam BV");
    insertInvoice({.id = "inv-1", .customerId = "cust-1"});
    auto live = invoices.observeInvoiceList(InvoiceSegment::concept_, "", std::nullopt);
    ASSERT_EQ(live.nextFor(5s)->size(), 1u);

    const auto draft = invoices.createDraft("org-1", std::nullopt);
    auto next = live.nextFor(5s);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->size(), 2u);

    auto customer = *customers.fetchCustomer("cust-1");
    customer.companyName = "Nieuwe Naam BV";
    // The list takes the name from the customer row, so a write to the customer has to reach it
    // too.
    customers.updateCustomer(customer, {"companyName"});
    next = live.nextFor(5s);
    ASSERT_TRUE(next);
    ASSERT_EQ(next->size(), 2u);
    // The new draft stands first, so inv-1, the one with a customer, is at index 1.
    EXPECT_EQ((*next)[1].customerName, "Nieuwe Naam BV");

    invoices.deleteDraft(draft);
    next = live.nextFor(5s);
    ASSERT_TRUE(next);
    EXPECT_EQ(idsOf(*next), std::vector<std::string>{"inv-1"});
}

TEST_F(InvoiceReadTest, DetailFollowsLinesAndEndsWithTheDeletion) {
    insertCustomer("cust-1", "Bakkerij Jansen", std::nullopt, false, "2025-03-01T00:00:00.000Z");
    const auto draft = invoices.createDraft("org-1", std::string("cust-1"));
    // The line numbered 2 is added first, so the order expected below has to come from the last
    // argument and not from the order of adding.
    const auto second = invoices.addLine(draft.id, VatTreatment::nl21, "Tweede", LineMode::fixed, {}, {}, 200, {}, 2);
    const auto first = invoices.addLine(draft.id, VatTreatment::nl21, "Eerste", LineMode::fixed, {}, {}, 100, {}, 1);
    exec("INSERT INTO invoice_payment (id, invoice_id, organization_id, amount_cents, payment_date, created_at, "
         "revision, sync_state) VALUES ('pay-2', ?, 'org-1', 50, '2025-03-20', '2025-03-20T00:00:00.000Z', 1, "
         "'synced'), ('pay-1', ?, 'org-1', 50, '2025-03-15', '2025-03-15T00:00:00.000Z', 1, 'synced')",
         {draft.id, draft.id});
    exec("INSERT INTO invoice_reminder (id, organization_id, invoice_id, level, sent_at, revision, sync_state) "
         "VALUES ('rem-1', 'org-1', ?, 'reminder_1', '2025-04-20T09:00:00.000Z', 1, 'synced')",
         {draft.id});

    auto live = invoices.observeInvoiceDetail(draft.id);
    auto detail = live.nextFor(5s);
    // Two optionals: the outer says that a delivery came in time, the inner that the invoice
    // exists. Both have to be checked before a field is read.
    ASSERT_TRUE(detail && *detail);
    // Lines of 200 and 100 make 300, and 21% VAT adds 63: 363.
    EXPECT_EQ((*detail)->invoice.totalCents, 363);
    EXPECT_EQ(idsOf((*detail)->lines), (std::vector<std::string>{first.id, second.id}));
    ASSERT_TRUE((*detail)->customer);  // a deleted customer is still shown
    EXPECT_EQ((*detail)->customer->companyName, "Bakkerij Jansen");
    EXPECT_EQ(idsOf((*detail)->payments), (std::vector<std::string>{"pay-1", "pay-2"}));
    EXPECT_EQ(idsOf((*detail)->reminders), std::vector<std::string>{"rem-1"});

    // The lines and the total have to change in the same delivery: 100 plus 21 is left, which is
    // 121.
    invoices.deleteLine(second);
    detail = live.nextFor(5s);
    ASSERT_TRUE(detail && *detail);
    EXPECT_EQ(idsOf((*detail)->lines), std::vector<std::string>{first.id});
    EXPECT_EQ((*detail)->invoice.totalCents, 121);

    // A deleted draft is gone for every window that shows it.
    invoices.deleteDraft(draft);
    detail = live.nextFor(5s);
    // A deletion arrives as a delivery with an empty value, not as an error or an end of the live
    // query.
    ASSERT_TRUE(detail);
    EXPECT_FALSE(*detail);
    EXPECT_FALSE(invoices.fetchInvoice(draft.id));

    auto missing = invoices.observeInvoiceDetail("no-such-invoice");
    auto none = missing.nextFor(5s);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

TEST_F(InvoiceReadTest, FetchInvoiceGivesLiveInvoicesOnly) {
    const auto draft = invoices.createDraft("org-1", std::nullopt);
    // What createDraft hands back must equal the row read from the database, so callers can use it
    // without a second fetch.
    EXPECT_EQ(invoices.fetchInvoice(draft.id), draft);
    EXPECT_FALSE(invoices.fetchInvoice("no-such-invoice"));
}

TEST_F(InvoiceReadTest, AnUndecodableRowEndsTheLiveQueryWithItsError) {
    insertInvoice({.id = "inv-1"});
    // A server row whose total arrived as text cannot be an item.
    exec("UPDATE draft_invoice SET total_cents = 'veel' WHERE id = 'inv-1'");
    // SQLite accepted the text in the total's column, so the update went through and the failure
    // shows only when the row is read into an item.
    auto live = invoices.observeInvoiceList(InvoiceSegment::alle, "", std::nullopt);
    EXPECT_THROW(live.nextFor(5s), RecordDecodingError);
    EXPECT_FALSE(live.nextFor(100ms));
}

}  // namespace
}  // namespace brevanto::testing

namespace brevanto::testing {
namespace {

// After each write the live list reads only the changed rows again and puts
// them in place: what it delivers must equal a full read at that moment, in
// the same order, whatever the write did to the rows and their customers.
constexpr const char* kBulkInvoiceInsert =
    "INSERT INTO draft_invoice (id, organization_id, customer_id, status, issue_date, vat_treatment, created_at, "
    "updated_at, sync_state) WITH RECURSIVE n(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM n WHERE n < ";

TEST_F(InvoiceReadTest, LiveListAfterEachWriteEqualsAFullRead) {
    // The invoices below also name cust-later, a customer that does not exist until one of the
    // edits inserts it.
    insertCustomer("cust-a", "Atelier Aalbers");
    insertCustomer("cust-b", "Bakkerij Bos");
    // Dates repeat every 4 rows and creation seconds every 2, so inv-0, inv-4 and so on to inv-36
    // tie on both. Every fifth row belongs to cust-later; of the others the odd ones go to cust-a
    // and the even ones to cust-b.
    for (int n = 0; n < 40; ++n) {
        // Equal issue dates and creation times come in groups, so the order of ties counts.
        insertInvoice({.id = "inv-" + std::to_string(n),
                       .status = n % 3 == 0 ? "sent" : "draft",
                       .issueDate = "2025-03-0" + std::to_string(1 + n % 4),
                       .customerId = n % 5 == 0 ? std::optional<std::string>("cust-later")
                                                : std::optional<std::string>(n % 2 ? "cust-a" : "cust-b"),
                       .invoiceNumber = "F-" + std::to_string(n),
                       .createdAt = "2025-03-01T10:00:0" + std::to_string(n % 2) + ".000Z"});
    }
    // The statements of one edit share a write. The edits build on each other and are not undone,
    // so their order matters: cust-b is gone by the time the 700 invoices name it, and 'Aalbers &
    // Zn' still matches the search for 'aalbers'. kBulkInvoiceInsert stops after 'n < ' and each
    // bulk edit adds its limit and its SELECT: with 300 the numbers run from 1 to 300.
    struct Edit {
        const char* what;
        std::vector<std::string> sql;
    } edits[] = {
        {"a total changes", {"UPDATE draft_invoice SET total_cents = 12345 WHERE id = 'inv-7'"}},
        {"an issue date moves a row", {"UPDATE draft_invoice SET issue_date = '2025-02-01' WHERE id = 'inv-2'"}},
        {"a row moves to the top", {"UPDATE draft_invoice SET issue_date = '2026-01-01' WHERE id = 'inv-33'"}},
        {"a status leaves and enters a segment",
         {"UPDATE draft_invoice SET status = 'sent' WHERE id = 'inv-4'",
          "UPDATE draft_invoice SET status = 'draft' WHERE id = 'inv-3'"}},
        {"a soft delete", {"UPDATE draft_invoice SET deleted_at = '2025-03-02T00:00:00.000Z' WHERE id = 'inv-8'"}},
        {"a hard delete", {"DELETE FROM draft_invoice WHERE id = 'inv-9'"}},
        {"a new invoice",
         {"INSERT INTO draft_invoice (id, organization_id, customer_id, status, issue_date, vat_treatment, created_at, "
          "updated_at, sync_state) VALUES ('inv-new', 'org-1', 'cust-a', 'draft', '2025-03-02', 'nl_21', "
          "'2025-03-01T10:00:00.000Z', '2025-03-01T10:00:00.000Z', 'localOnly')"}},
        {"a replaced row (a new rowid)",
         {"INSERT OR REPLACE INTO draft_invoice (id, organization_id, customer_id, status, issue_date, vat_treatment, "
          "created_at, updated_at, sync_state) VALUES ('inv-11', 'org-1', 'cust-b', 'sent', '2025-03-03', 'nl_21', "
          "'2025-03-01T10:00:00.000Z', '2025-03-01T10:00:00.000Z', 'synced')"}},
        {"a customer renamed", {"UPDATE customer SET company_name = 'Aalbers & Zn' WHERE id = 'cust-a'"}},
        {"a customer deleted", {"DELETE FROM customer WHERE id = 'cust-b'"}},
        {"a customer arriving after its invoices",
         {"INSERT INTO customer (id, organization_id, company_name, created_at, updated_at, revision, sync_state) "
          "VALUES ('cust-later', 'org-1', 'Later BV', '2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z', 1, "
          "'synced')"}},
        {"a write over every row", {"UPDATE draft_invoice SET issue_date = '2025-04-0' || (rowid % 3 + 1)"}},
        // More invoices than are read again one by one, then more rows than a write lists.
        {"300 new invoices in one write", {kBulkInvoiceInsert + std::string("300) SELECT 'bulk-a-' || n, 'org-1', 'cust-a', "
                                                        "'draft', '2025-03-0' || (n % 9 + 1), 'nl_21', "
                                                        "'2025-03-01T10:00:00.000Z', 'x', 'synced' FROM n")}},
        {"700 new invoices in one write", {kBulkInvoiceInsert + std::string("700) SELECT 'bulk-b-' || n, 'org-1', 'cust-b', "
                                                        "'sent', '2025-02-0' || (n % 9 + 1), 'nl_21', "
                                                        "'2025-03-01T10:00:00.000Z', 'x', 'synced' FROM n")}},
        {"a row edited after many", {"UPDATE draft_invoice SET total_cents = 1 WHERE id = 'inv-20'"}},
    };
    // One list without a filter, one that rows enter and leave by status, and one that depends on
    // the customer's name. The last starts with 16 invoices: 20 of the 40 are odd, and 4 of those
    // (5, 15, 25 and 35) belong to cust-later.
    struct Watched {
        InvoiceSegment segment;
        std::string search;
    } watched[] = {{InvoiceSegment::alle, ""}, {InvoiceSegment::concept_, ""}, {InvoiceSegment::alle, "aalbers"}};
    std::vector<DatabaseObservation<SharedList<InvoiceListItem>>> lists;
    for (const auto& w : watched) {
        lists.push_back(invoices.observeInvoiceList(w.segment, w.search, std::nullopt));
        // The first delivery is taken here, before any edit, so that the next one belongs to the
        // first edit.
        ASSERT_TRUE(lists.back().nextFor(5s));
    }
    for (const auto& edit : edits) {
        // One commit per edit, also where it holds two statements, so each list gets one delivery
        // for it.
        database.write([&](DatabaseConnection& db) {
            for (const auto& sql : edit.sql) db.execute(sql);
        });
        for (std::size_t n = 0; n < lists.size(); ++n) {
            // Each list must deliver after each edit, also when none of its own rows changed. A
            // surplus delivery would be compared with the state after the next edit and fail
            // there.
            const auto delivered = lists[n].nextFor(5s);
            ASSERT_TRUE(delivered) << edit.what;
            // The full read is the measure: it runs the query afresh on the committed data. The
            // date passed in is the day on which the fixture dates a new draft.
            const auto read = database.read([&](DatabaseConnection& db) {
                return InvoiceRepository::fetchInvoiceList(db, watched[n].segment, watched[n].search, std::nullopt,
                                                           "2025-03-14");
            });
            // Ids first, so a wrong order shows which rows moved; the comparison after it takes in
            // the other fields, such as a changed total or customer name.
            EXPECT_EQ(idsOf(*delivered), idsOf(read)) << edit.what << ", list " << n;
            EXPECT_TRUE(*delivered == read) << edit.what << ", list " << n;
        }
    }
}

}  // namespace
}  // namespace brevanto::testing
