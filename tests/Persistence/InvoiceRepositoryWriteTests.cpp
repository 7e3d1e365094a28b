// Invoice header and line writes: each write leaves the row, its outbox entry
// and the invoice totals consistent, on a real database file.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <regex>

#include "InvoiceRepositoryTestsSupport.hpp"
#include "Persistence/RepositorySupport.hpp"
#include "Support/Checked.hpp"

namespace brevanto::testing {
namespace {

using Object = JSONValue::Object;

// Adds the invoice totals to the repository fixture. A test writes through the repositories and
// compares subtotal, VAT and total in one step, so a total that drifts from its parts shows up
// too.
class InvoiceWriteTest : public RepositoryTest {
protected:
    struct Totals {
        // Cents, in the order in which totalsOf and the expected values fill them: Totals{10'000,
        // 2'100, 12'100} is 100.00 without VAT, 21.00 VAT and 121.00 together.
        std::int64_t subtotal, vat, total;
        bool operator==(const Totals&) const = default;
    };
    Totals totalsOf(const std::string& invoiceId) {
        // Dereferenced unchecked on the next line, so the invoice has to be stored; a tombstone
        // will do, as stored does not filter those out.
        auto invoice = stored<DraftInvoiceRecord>(invoiceId);
        return {invoice->subtotalCents, invoice->vatCents, invoice->totalCents};
    }
    // Without this row createDraft counts 30 days.
    void setPaymentTerms(std::int64_t days) {
        exec("INSERT INTO org_settings (id, organization_id, payment_terms_days, revision, sync_state) "
             "VALUES ('settings-1', 'org-1', ?, 1, 'synced')",
             {days});
    }
};

TEST_F(InvoiceWriteTest, CreateDraftStoresALocalDraftAndQueuesItsCreate) {
    const auto draft = invoices.createDraft("org-1", std::nullopt);

    // The returned record must equal the row read back in full, so the checks below on draft hold
    // for the stored row as well.
    EXPECT_EQ(stored<DraftInvoiceRecord>(draft.id), draft);
    EXPECT_EQ(draft.status, "draft");
    EXPECT_EQ(draft.issueDate, "2025-03-14");
    // No payment terms are stored, so 30 days apply: 17 to the end of March and 13 in April.
    EXPECT_EQ(draft.dueDate, "2025-04-13");
    EXPECT_EQ(draft.vatTreatment, "nl_21");
    EXPECT_EQ(draft.syncState, "localOnly");
    EXPECT_EQ(draft.revision, 1);
    EXPECT_EQ(draft.createdAt, "2025-03-14T09:26:53.589Z");
    EXPECT_EQ(draft.updatedAt, draft.createdAt);
    EXPECT_EQ(draft.localModifiedAt, draft.createdAt);
    EXPECT_FALSE(draft.invoiceNumber);
    ASSERT_TRUE(draft.localDraftNumber);
    EXPECT_TRUE(std::regex_match(*draft.localDraftNumber, std::regex("D-[0-9A-F]{4}"))) << *draft.localDraftNumber;

    const auto rows = outbox();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].entityType, "draftInvoice");
    EXPECT_EQ(rows[0].entityId, draft.id);
    EXPECT_EQ(rows[0].operation, "create");
    EXPECT_EQ(rows[0].clientRevision, 1);
    // A create names no base revision and no changed fields; its payload alone describes the new
    // row.
    EXPECT_FALSE(rows[0].baseServerRevision);
    EXPECT_FALSE(rows[0].changedFields);
    // The payload is compared whole: the absent customer has no key, and neither status nor
    // revision travels in it.
    EXPECT_EQ(rows[0].payload, object({{"issueDate", "2025-03-14"},
                                       {"dueDate", "2025-04-13"},
                                       {"vatTreatment", "nl_21"},
                                       {"localDraftNumber", *draft.localDraftNumber}}));

    const auto withCustomer = invoices.createDraft("org-1", std::string("cust-1"));
    // Rows come in queue order, so back() is the newest one, here the second create.
    const auto second = outbox().back();
    EXPECT_EQ(*second.payload.find("customerId"), JSONValue("cust-1"));
    // The clock has not moved between the two drafts, so neither the id nor the idempotency key
    // can be derived from the time alone.
    EXPECT_NE(withCustomer.id, draft.id);
    EXPECT_NE(second.idempotencyKey, rows[0].idempotencyKey);
}

TEST_F(InvoiceWriteTest, IssueDateIsTheAmsterdamDayAndTheDueDateFollowsThePaymentTerms) {
    // 23:30 UTC on 14 January is 00:30 on the 15th in Amsterdam.
    clock.set(moment("2025-01-14T23:30:00.000Z"));
    auto draft = invoices.createDraft("org-1", std::nullopt);
    EXPECT_EQ(draft.issueDate, "2025-01-15");
    // Counted from the Amsterdam day: 16 days to the end of January and 14 in February. Counting
    // from the UTC day would give 13 February.
    EXPECT_EQ(draft.dueDate, "2025-02-14");

    // The terms are looked up when a draft is created, so the same repository object picks up the
    // new setting.
    setPaymentTerms(14);
    clock.set(moment("2024-12-20T10:00:00.000Z"));
    draft = invoices.createDraft("org-1", std::nullopt);
    EXPECT_EQ(draft.issueDate, "2024-12-20");
    // 11 days to the end of December and 3 in January.
    EXPECT_EQ(draft.dueDate, "2025-01-03");
}

// defaultDueDate takes the terms as an argument, so no settings row plays a part; empty terms mean
// 30 days, while 0 is a real value and gives the issue date itself. A day that does not exist,
// another date format or an empty text gives no due date.
TEST_F(InvoiceWriteTest, DefaultDueDate) {
    struct Case {
        const char* issueDate;
        std::optional<std::int64_t> terms;
        std::optional<std::string> due;
    } cases[] = {
        {"2024-12-20", 14, "2025-01-03"},
        {"2024-01-31", std::nullopt, "2024-03-01"},  // leap year, 30 days
        {"2025-03-20", 14, "2025-04-03"},            // across the change to summer time
        {"2025-10-20", 7, "2025-10-27"},             // across the change to winter time
        {"2025-03-20", 0, "2025-03-20"},
        {"2025-02-30", 14, std::nullopt},
        {"20-03-2025", 14, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Traced for 2024-01-31 with empty terms: 29 days reach 29 February and the thirtieth is 1
        // March.
        EXPECT_EQ(InvoiceRepository::defaultDueDate(c.issueDate, c.terms), c.due) << c.issueDate;
    }
}

// Takes one invoice through adds, an edit and deletes. The expected totals build on the step
// before, so the steps cannot be reordered without working the numbers out again.
TEST_F(InvoiceWriteTest, LineWritesKeepRowOutboxAndTotalsTogether) {
    const auto draft = invoices.createDraft("org-1", std::nullopt);

    // A fixed line takes its amount as its total; 21 % of 10 000 is 2 100.
    const auto fixed = invoices.addLine(draft.id, VatTreatment::nl21, "Ontwerp", LineMode::fixed, std::nullopt,
                                        std::nullopt, 10'000, std::nullopt, 0);
    EXPECT_EQ(stored<InvoiceLineRecord>(fixed.id), fixed);
    EXPECT_EQ(fixed.lineTotalCents, 10'000);
    EXPECT_EQ(fixed.syncState, "localOnly");
    // Quantity, unit price and override are absent and have no key. A sort order of 0 is a value
    // and keeps its key.
    EXPECT_EQ(outbox().back().payload, object({{"invoiceId", draft.id},
                                               {"description", "Ontwerp"},
                                               {"lineMode", "fixed"},
                                               {"amountCents", 10'000},
                                               {"sortOrder", 0}}));
    EXPECT_EQ(outbox().back().operation, "create");
    EXPECT_EQ(totalsOf(draft.id), (Totals{10'000, 2'100, 12'100}));

    // 1.50 hours at 85.00: 12 750 excl, VAT floor(2 677.5 + 0.5) = 2 678.
    const auto hours = invoices.addLine(draft.id, VatTreatment::nl21, "Uren", LineMode::hoursRate, 150, 8'500,
                                        std::nullopt, std::nullopt, 1);
    EXPECT_EQ(hours.lineTotalCents, 12'750);
    // The line before is added in: 10 000 + 12 750 = 22 750 and 2 100 + 2 678 = 4 778.
    EXPECT_EQ(totalsOf(draft.id), (Totals{22'750, 4'778, 27'528}));

    // The line's own treatment goes before the invoice's nl_21: it adds 1 000 to the subtotal and
    // nothing to the VAT.
    const auto reverse = invoices.addLine(draft.id, VatTreatment::nl21, "Verlegd", LineMode::fixed, std::nullopt,
                                          std::nullopt, 1'000, VatTreatment::verlegd, 2);
    EXPECT_EQ(*outbox().back().payload.find("vatTreatmentOverride"), JSONValue("verlegd"));
    EXPECT_EQ(totalsOf(draft.id), (Totals{23'750, 4'778, 28'528}));

    auto edited = hours;
    edited.quantityHundredths = 200;
    // The copy still holds the old line total of 12 750. updateLine works it out anew from the
    // quantity: 2.00 times 8 500 is 17 000.
    invoices.updateLine(edited, VatTreatment::nl21, {"quantityHundredths"});
    const auto update = outbox().back();
    EXPECT_EQ(update.operation, "update");
    // The queued change proposes the revision after the stored one and names the stored one as its
    // base: 1 is stored, so 2 on 1.
    EXPECT_EQ(update.clientRevision, 2);
    EXPECT_EQ(update.baseServerRevision, 1);
    EXPECT_EQ(update.changedFields, std::vector<std::string>{"quantityHundredths"});
    EXPECT_EQ(update.payload, object({{"quantityHundredths", 200}}));
    EXPECT_EQ(stored<InvoiceLineRecord>(hours.id)->lineTotalCents, 17'000);
    // An edit does not make a localOnly row pendingUpload.
    EXPECT_EQ(stored<InvoiceLineRecord>(hours.id)->syncState, "localOnly");
    // 10 000 + 17 000 + 1 000 = 28 000, with VAT of 2 100 + 3 570 + 0 = 5 670.
    EXPECT_EQ(totalsOf(draft.id), (Totals{28'000, 5'670, 33'670}));

    invoices.deleteLine(fixed);
    invoices.deleteLine(reverse);
    // A deleted line stays as a row and keeps its own amount; it leaves the invoice because the
    // recalculation passes over it.
    const auto deleted = stored<InvoiceLineRecord>(fixed.id);
    EXPECT_EQ(deleted->syncState, "tombstoned");
    EXPECT_TRUE(deleted->deletedAt);
    EXPECT_EQ(deleted->lineTotalCents, 10'000);
    EXPECT_EQ(outbox().back().operation, "delete");
    EXPECT_EQ(outbox().back().payload, object({}));
    EXPECT_EQ(totalsOf(draft.id), (Totals{17'000, 3'570, 20'570}));

    invoices.deleteLine(hours);
    // With no line left the totals are written as zeros; the last amounts do not linger.
    EXPECT_EQ(totalsOf(draft.id), (Totals{0, 0, 0}));
    // One create for the draft, three for the lines, one update and three deletes make eight.
    EXPECT_EQ(outboxCount(), 8u);
    // The totals update neither moves the invoice's state nor queues anything of its own.
    EXPECT_EQ(stored<DraftInvoiceRecord>(draft.id)->updatedAt, draft.updatedAt);
}

TEST_F(InvoiceWriteTest, VatIsRoundedPerLine) {
    struct Case {
        const char* name;
        std::vector<CalcLine> lines;
        VatTreatment treatment;
        std::int64_t subtotal, vat;
    } cases[] = {
        {"two lines of 5 cents at 9 %",
         {{LineMode::fixed, {}, {}, 5, {}}, {LineMode::fixed, {}, {}, 5, {}}},
         VatTreatment::nl9,
         10,
         0},
        {"one line of 10 cents at 9 %", {{LineMode::fixed, {}, {}, 10, {}}}, VatTreatment::nl9, 10, 1},
        {"1.50 at 19.99", {{LineMode::qtyPrice, 150, 1'999, {}, {}}}, VatTreatment::nl0, 2'999, 0},
        {"no lines", {}, VatTreatment::nl21, 0, 0},
    };
    for (const auto& c : cases) {
        const auto draft = invoices.createDraft("org-1", std::nullopt);
        // createDraft stores nl_21, and recalculateTotals is given just an id, so the treatment
        // has to be in the row for the case to count.
        exec("UPDATE draft_invoice SET vat_treatment = ? WHERE id = ?", {std::string(raw(c.treatment)), draft.id});
        for (const auto& line : c.lines) {
            invoices.addLine(draft.id, c.treatment, c.name, line.lineMode, line.quantityHundredths,
                             line.unitPriceCents, line.amountCents, std::nullopt, 0);
        }
        // The case without lines has not passed through addLine, so the totals are recalculated
        // explicitly. The function takes an open connection and so works within its caller's
        // write.
        database.write([&](DatabaseConnection& db) { InvoiceRepository::recalculateTotals(draft.id, db); });
        EXPECT_EQ(totalsOf(draft.id), (Totals{c.subtotal, c.vat, c.subtotal + c.vat})) << c.name;
    }
}

TEST_F(InvoiceWriteTest, TotalsUseTheStoredTreatmentAndTolerateUnknownTexts) {
    const auto draft = invoices.createDraft("org-1", std::nullopt);
    invoices.addLine(draft.id, VatTreatment::nl21, "Gewoon", LineMode::fixed, {}, {}, 1'000, {}, 0);
    const auto overridden =
        invoices.addLine(draft.id, VatTreatment::nl21, "Altijd 21", LineMode::fixed, {}, {}, 1'000, VatTreatment::nl21, 1);

    auto edited = *stored<DraftInvoiceRecord>(draft.id);
    edited.vatTreatment = "nl_9";
    // A changed treatment changes the VAT of existing lines, so the header write has to
    // recalculate the totals as well.
    invoices.updateDraftHeader(edited, {"vatTreatment"});
    // The first line follows the invoice to 9 % and gives 90; the second keeps its own 21 % and
    // gives 210.
    EXPECT_EQ(totalsOf(draft.id), (Totals{2'000, 90 + 210, 2'300}));
    // The line totals are amounts without VAT and stay as they are.
    EXPECT_EQ(stored<InvoiceLineRecord>(overridden.id)->lineTotalCents, 1'000);

    // Texts that name nothing: the invoice counts as nl_21, the mode as hours
    // and rate, the override as none.
    exec("UPDATE draft_invoice SET vat_treatment = 'btw_hoog' WHERE id = ?", {draft.id});
    // Quantity and price are chosen to give the same amount as before: 2.00 times 500 is 1 000.
    // The subtotal thus stays at 2 000, and with the override ignored both lines count at 21 %,
    // 210 each.
    exec("UPDATE invoice_line SET line_mode = 'per_stuk', quantity_hundredths = 200, unit_price_cents = 500, "
         "vat_treatment_override = 'nl_99' WHERE id = ?",
         {overridden.id});
    database.write([&](DatabaseConnection& db) { InvoiceRepository::recalculateTotals(draft.id, db); });
    EXPECT_EQ(totalsOf(draft.id), (Totals{2'000, 420, 2'420}));

    // No row: nothing happens.
    database.write([&](DatabaseConnection& db) { InvoiceRepository::recalculateTotals("no-such-invoice", db); });
}

TEST_F(InvoiceWriteTest, UpdateDraftHeaderSendsOnlyTheChangedKeysAgainstTheStoredRevision) {
    auto draft = invoices.createDraft("org-1", std::nullopt);
    // Moves the clock so that the edit's timestamps can be told from those of the creation.
    clock.advance(std::chrono::minutes(5));

    auto edited = draft;
    edited.dueDate = std::nullopt;
    edited.status = "readyForFinalize";
    edited.referenceNumber = "PO-77";
    invoices.updateDraftHeader(edited, {"dueDate", "status", "referenceNumber"});

    const auto row = *stored<DraftInvoiceRecord>(draft.id);
    EXPECT_FALSE(row.dueDate);
    EXPECT_EQ(row.status, "readyForFinalize");
    EXPECT_EQ(row.referenceNumber, "PO-77");
    EXPECT_EQ(row.syncState, "localOnly");
    // A local edit leaves the row's own revision alone; the next number appears in the outbox
    // entry.
    EXPECT_EQ(row.revision, 1);
    EXPECT_EQ(row.updatedAt, "2025-03-14T09:31:53.589Z");
    EXPECT_EQ(row.localModifiedAt, row.updatedAt);
    EXPECT_EQ(row.createdAt, draft.createdAt);

    const auto change = outbox().back();
    EXPECT_EQ(change.operation, "update");
    EXPECT_EQ(change.clientRevision, 2);
    EXPECT_EQ(change.baseServerRevision, 1);
    // Three names but one payload key. The cleared dueDate shows by its name alone, and status is
    // stored and named but its value is not part of the payload.
    EXPECT_EQ(change.changedFields, (std::vector<std::string>{"dueDate", "status", "referenceNumber"}));
    EXPECT_EQ(change.payload, object({{"referenceNumber", "PO-77"}}));
    EXPECT_EQ(change.clientTimestamp, "2025-03-14T09:31:53.589Z");

    // Every key of the header table, with its JSON type.
    edited = *stored<DraftInvoiceRecord>(draft.id);
    edited.customerId = "cust-9";
    edited.projectDescription = "Huisstijl";
    edited.freeText = "Dank!";
    edited.invoiceEmail = "boekhouding@example.nl";
    edited.idealEnabled = true;
    edited.portalLinkEnabled = false;
    edited.internalNote = "bellen";
    edited.paymentTermsOverride = 14;
    // issueDate and vatTreatment are named although the copy did not change them, and both are
    // sent: the names decide what goes into the payload, not a comparison with the stored row.
    invoices.updateDraftHeader(edited, {"customerId", "projectDescription", "freeText", "invoiceEmail",
                                        "idealEnabled", "portalLinkEnabled", "internalNote", "paymentTermsOverride",
                                        "issueDate", "vatTreatment"});
    EXPECT_EQ(outbox().back().payload, object({{"customerId", "cust-9"},
                                               {"projectDescription", "Huisstijl"},
                                               {"freeText", "Dank!"},
                                               {"invoiceEmail", "boekhouding@example.nl"},
                                               {"idealEnabled", true},
                                               {"portalLinkEnabled", false},
                                               {"internalNote", "bellen"},
                                               {"paymentTermsOverride", 14},
                                               {"issueDate", "2025-03-14"},
                                               {"vatTreatment", "nl_21"}}));
}

// An editor's copy may be older than the row. The test changes both rows by SQL after the copies
// were taken, then writes through the copies and checks that values, revision and state from the
// newer rows survive.
TEST_F(InvoiceWriteTest, EditsOfAStaleCopyKeepWhatAPullStoredMeanwhile) {
    auto draft = invoices.createDraft("org-1", std::nullopt);
    const auto line = invoices.addLine(draft.id, VatTreatment::nl21, "Uren", LineMode::hoursRate, 100, 5'000, {}, {}, 0);

    // A pull lands after the editor read both rows.
    exec("UPDATE draft_invoice SET revision = 5, sync_state = 'synced', reference_number = 'SRV-1', "
         "invoice_number = 'F-2025-001' WHERE id = ?",
         {draft.id});
    exec("UPDATE invoice_line SET revision = 4, sync_state = 'synced', unit_price_cents = 6000, "
         "line_total_cents = 6000 WHERE id = ?",
         {line.id});

    auto edited = draft;
    edited.projectDescription = "Nieuw project";
    // The copy still has revision 1 and no reference number. Writing it whole would wipe out what
    // arrived since, so just the named field is laid over the stored row.
    invoices.updateDraftHeader(edited, {"projectDescription"});
    auto row = *stored<DraftInvoiceRecord>(draft.id);
    EXPECT_EQ(row.projectDescription, "Nieuw project");
    EXPECT_EQ(row.referenceNumber, "SRV-1");
    EXPECT_EQ(row.invoiceNumber, "F-2025-001");
    EXPECT_EQ(row.revision, 5);
    // The row was synced before the edit, so it now waits for upload; compare the localOnly row
    // that keeps its state when edited.
    EXPECT_EQ(row.syncState, "pendingUpload");
    // One above the stored 5, not above the 1 in the copy.
    EXPECT_EQ(outbox().back().clientRevision, 6);
    EXPECT_EQ(outbox().back().baseServerRevision, 5);

    // Only the named line fields come from the copy; its other amounts are the stored ones.
    auto editedLine = line;
    editedLine.description = "Uren maart";
    // Changed in the copy but not named in the call, so it may reach neither the row nor the
    // payload.
    editedLine.amountCents = 123;
    invoices.updateLine(editedLine, VatTreatment::nl21, {"description"});
    const auto storedLine = *stored<InvoiceLineRecord>(line.id);
    EXPECT_EQ(storedLine.description, "Uren maart");
    EXPECT_EQ(storedLine.unitPriceCents, 6'000);
    EXPECT_FALSE(storedLine.amountCents);
    // Worked out from the stored price: 1.00 times 6 000, where the copy's price would give 5 000.
    // The VAT below is 21 % of it, 1 260.
    EXPECT_EQ(storedLine.lineTotalCents, 6'000);
    EXPECT_EQ(storedLine.revision, 4);
    EXPECT_EQ(storedLine.syncState, "pendingUpload");
    EXPECT_EQ(outbox().back().payload, object({{"description", "Uren maart"}}));
    EXPECT_EQ(outbox().back().clientRevision, 5);
    EXPECT_EQ(outbox().back().baseServerRevision, 4);
    EXPECT_EQ(totalsOf(draft.id), (Totals{6'000, 1'260, 7'260}));

    // Deletes take the stored revision as well.
    invoices.deleteDraft(draft);
    // The header edit left the stored revision at 5, so the delete is again 6 on 5, the same
    // numbers as that edit.
    EXPECT_EQ(outbox().back().clientRevision, 6);
    EXPECT_EQ(outbox().back().baseServerRevision, 5);
    row = *stored<DraftInvoiceRecord>(draft.id);
    EXPECT_EQ(row.referenceNumber, "SRV-1");
}

TEST_F(InvoiceWriteTest, EditsOfARowThatIsGoneFailAndWriteNothing) {
    const auto draft = invoices.createDraft("org-1", std::nullopt);
    const auto line = invoices.addLine(draft.id, VatTreatment::nl21, "Uren", LineMode::fixed, {}, {}, 100, {}, 0);
    // A pull deletes both.
    exec("DELETE FROM invoice_line WHERE id = ?", {line.id});
    // Both rows are removed outright, not marked as tombstones. The outbox entries of the two
    // creates stay, which is why the count is taken after this point.
    exec("DELETE FROM draft_invoice WHERE id = ?", {draft.id});
    const auto queued = outboxCount();

    // The copies are complete records, so a write could put the rows back. Each of the four calls
    // has to throw instead, leaving both tables and the outbox as they were.
    EXPECT_THROW(invoices.updateDraftHeader(draft, {"issueDate"}), RecordGoneError);
    EXPECT_THROW(invoices.deleteDraft(draft), RecordGoneError);
    EXPECT_THROW(invoices.updateLine(line, VatTreatment::nl21, {"description"}), RecordGoneError);
    EXPECT_THROW(invoices.deleteLine(line), RecordGoneError);

    EXPECT_FALSE(stored<DraftInvoiceRecord>(draft.id));
    EXPECT_FALSE(stored<InvoiceLineRecord>(line.id));
    EXPECT_EQ(outboxCount(), queued);
}

TEST_F(InvoiceWriteTest, DeletesLeaveTombstonesAndQueueAfterEarlierChanges) {
    const auto draft = invoices.createDraft("org-1", std::nullopt);
    const auto line = invoices.addLine(draft.id, VatTreatment::nl21, "Uren", LineMode::fixed, {}, {}, 100, {}, 0);
    // Sets the time of the delete apart from that of the creation: 09:26:53 becomes 09:27:23.
    clock.advance(std::chrono::seconds(30));

    invoices.deleteDraft(draft);
    const auto row = *stored<DraftInvoiceRecord>(draft.id);
    EXPECT_EQ(row.syncState, "tombstoned");
    EXPECT_EQ(row.deletedAt, "2025-03-14T09:27:23.589Z");
    EXPECT_EQ(row.localModifiedAt, row.deletedAt);
    // Deleting moves localModifiedAt and deletedAt but not updatedAt.
    EXPECT_EQ(row.updatedAt, draft.updatedAt);
    // The tombstone keeps its totals: 100 plus 21 VAT.
    EXPECT_EQ(row.totalCents, 121);
    // Deleting the invoice does not touch its lines, and a line can still be deleted afterwards.
    EXPECT_EQ(stored<InvoiceLineRecord>(line.id)->syncState, "localOnly");

    invoices.deleteLine(line);
    // A tombstone stays one: a second delete is refused and queues nothing.
    EXPECT_THROW(invoices.deleteLine(line), RecordGoneError);
    EXPECT_THROW(invoices.deleteDraft(draft), RecordGoneError);
    const auto rows = outbox();
    // Two creates and two deletes, with nothing from the two refused calls. The entry at index 1
    // is the line's create, so both deletes come after the creates they refer to.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].operation, "create");
    EXPECT_EQ(rows[2].operation, "delete");
    EXPECT_EQ(rows[2].entityId, draft.id);
    EXPECT_FALSE(rows[2].changedFields);
    EXPECT_EQ(rows[3].entityType, "invoiceLine");
    EXPECT_EQ(rows[3].operation, "delete");
    EXPECT_EQ(rows[3].clientRevision, 2);
    EXPECT_EQ(rows[3].baseServerRevision, 1);
}

TEST_F(InvoiceWriteTest, KeepAndDiscardLocalChanges) {
    // Seeding queues nothing, so the outbox starts out empty and the counts below include just
    // what the repository adds.
    insertInvoice({.id = "inv-1", .customerId = "cust-1", .referenceNumber = "PO-1", .syncState = "conflict",
                   .revision = 7});
    exec("UPDATE draft_invoice SET last_sync_error = 'versie botst', updated_at = '2025-01-01T00:00:00.000Z' "
         "WHERE id = 'inv-1'");

    invoices.keepLocalChanges("inv-1");
    auto row = *stored<DraftInvoiceRecord>("inv-1");
    EXPECT_EQ(row.syncState, "pendingUpload");
    EXPECT_FALSE(row.lastSyncError);
    EXPECT_EQ(row.localModifiedAt, "2025-03-14T09:26:53.589Z");
    // Keeping the local version marks the time in localModifiedAt; updatedAt still has the value
    // set by SQL above.
    EXPECT_EQ(row.updatedAt, "2025-01-01T00:00:00.000Z");
    EXPECT_EQ(row.revision, 7);
    auto change = outbox().back();
    EXPECT_EQ(change.operation, "update");
    EXPECT_EQ(change.clientRevision, 8);
    // Left empty although the row is at revision 7, unlike an ordinary edit, which names the
    // stored revision as its base.
    EXPECT_FALSE(change.baseServerRevision);
    // The list names header fields whether they hold a value or not: dueDate and
    // projectDescription are empty here, so they are named but have no key in the payload.
    EXPECT_EQ(change.changedFields, (std::vector<std::string>{"customerId", "issueDate", "dueDate", "referenceNumber",
                                                              "projectDescription", "vatTreatment"}));
    EXPECT_EQ(change.payload, object({{"customerId", "cust-1"},
                                      {"issueDate", "2025-03-01"},
                                      {"referenceNumber", "PO-1"},
                                      {"vatTreatment", "nl_21"}}));

    // An unknown id is passed over without an error, where the edit and delete calls throw
    // RecordGoneError.
    invoices.keepLocalChanges("no-such-invoice");
    EXPECT_EQ(outboxCount(), 1u);

    // Discard: the invoice's own changes go, its lines' stay, and the row is
    // due to take the server's version at its revision with the next pull;
    // until then it shows what it held, as waiting, not as synced.
    invoices.addLine("inv-1", VatTreatment::nl21, "Uren", LineMode::fixed, {}, {}, 100, {}, 0);
    exec("INSERT INTO sync_cursor (id, device_id, cursor_token) VALUES (1, 'device-1', 'cursor-42')");
    invoices.discardLocalChanges("inv-1");
    row = *stored<DraftInvoiceRecord>("inv-1");
    EXPECT_EQ(row.syncState, "pendingUpload");
    EXPECT_EQ(row.referenceNumber, "PO-1");
    EXPECT_FALSE(row.lastSyncError);
    const auto rows = outbox();
    // Two entries were queued before the discard, the invoice's update and the line's create; the
    // second is left.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].entityType, "invoiceLine");
    EXPECT_EQ(value<std::int64_t>("SELECT due FROM passed_server_version WHERE entity_id = 'inv-1'"), 1);
    EXPECT_EQ(value<std::int64_t>("SELECT let_go FROM passed_server_version WHERE entity_id = 'inv-1'"), 1);
}

// A step taken back or done again decides each field as an editor's write
// from the step's start does: written while the row still holds the start,
// nothing to do where it holds the target already, and a conflict naming the
// field where it was changed elsewhere, on the header and on a line alike.
TEST_F(InvoiceWriteTest, AStepDecidesEachFieldAsAnEditorsWriteDoes) {
    using EditKind = FieldEditOutcome::Kind;
    using StepKind = InvoiceRepository::StepOutcome::Kind;
    // The two outcomes do not map one to one: a field already at its target is unchanged for an
    // editor's write, while the step counts as applied.
    struct Case {
        const char* name;
        const char* storedNow;  // the field's value when the write runs; it started as "A"
        EditKind edit;
        StepKind step;
    };
    const Case cases[] = {
        {"untouched", "A", EditKind::written, StepKind::applied},
        {"already at the target", "B", EditKind::unchanged, StepKind::applied},
        {"changed elsewhere", "C", EditKind::changedElsewhere, StepKind::changedElsewhere},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One invoice for the editor's write, one for the step, alike.
        const std::string byEditor = "inv-e" + std::to_string(n), byStep = "inv-s" + std::to_string(n++);
        std::map<std::string, InvoiceLineRecord> startedLines;
        for (const auto& id : {byEditor, byStep}) {
            insertInvoice({.id = id, .referenceNumber = "A"});
            startedLines[id] = invoices.addLine(id, VatTreatment::nl21, "A", LineMode::fixed, {}, {}, 100, {}, 0);
        }
        const auto started = [&](const std::string& id) {
            return *database.read([&](DatabaseConnection& db) { return InvoiceRepository::fetchInvoiceDetail(db, id); });
        };
        // Both starting points are read before the SQL below changes the rows, so they hold "A"
        // whatever is stored when the writes run.
        const InvoiceDetail editorStart = started(byEditor), stepFrom = started(byStep);
        for (const auto& id : {byEditor, byStep}) {
            // Plain SQL plays the change from elsewhere; in the untouched case it writes "A" once
            // more. The revision is not raised, so the outcome has to come from the field values.
            exec("UPDATE draft_invoice SET reference_number = ? WHERE id = ?", {std::string(c.storedNow), id});
            exec("UPDATE invoice_line SET description = ? WHERE invoice_id = ?", {std::string(c.storedNow), id});
        }

        auto editedInvoice = editorStart.invoice;
        editedInvoice.referenceNumber = "B";
        auto editedLine = editorStart.lines.at(0);
        editedLine.description = "B";
        const auto header = invoices.writeHeaderEdit(editorStart.invoice, editedInvoice, {"referenceNumber"});
        const auto line = invoices.writeLineEdit(editorStart.lines.at(0), editedLine, VatTreatment::nl21);
        EXPECT_EQ(header.kind, c.edit);
        EXPECT_EQ(line.kind, c.edit);

        // The step changes the same header field; then, on its own, the line.
        InvoiceDetail headerTo = stepFrom;
        // The target differs from the start in this one field, so the lines give the step nothing
        // to do.
        headerTo.invoice.referenceNumber = "B";
        const auto headerStep = invoices.applyStep(stepFrom, headerTo);
        EXPECT_EQ(headerStep.kind, c.step);
        InvoiceDetail lineFrom = stepFrom, lineTo = stepFrom;
        // The header may have changed in the step just made. Taking the stored invoice for both
        // sides leaves no header difference, so the second step is decided by the line alone.
        lineFrom.invoice = stored<DraftInvoiceRecord>(byStep).value();
        lineTo.invoice = lineFrom.invoice;
        lineTo.lines.at(0).description = "B";
        const auto lineStep = invoices.applyStep(lineFrom, lineTo);
        EXPECT_EQ(lineStep.kind, c.step);
        // The field names are compared for a conflict, where they tell which fields were changed
        // elsewhere.
        if (c.edit == EditKind::changedElsewhere) {
            EXPECT_EQ(headerStep.fields, header.fields);
            EXPECT_EQ(lineStep.fields, line.fields);
        }
        const auto now = [&](const std::string& id) {
            // Joins header and line text into one value, "A A" at the start, so one comparison
            // covers both. In SQL || gives NULL when either side is NULL, so a missing line would
            // not pass for a text.
            return value<std::string>("SELECT reference_number || ' ' || (SELECT description FROM invoice_line WHERE "
                                      "invoice_id = draft_invoice.id) FROM draft_invoice WHERE id = ?",
                                      {id});
        };
        EXPECT_EQ(now(byStep), now(byEditor));
    }
}

TEST_F(InvoiceWriteTest, AFailingWriteLeavesNothingBehind) {
    const auto draft = invoices.createDraft("org-1", std::nullopt);
    // At nl_0 the VAT is zero, so the overflow below comes from adding up the lines and not from a
    // VAT calculation.
    exec("UPDATE draft_invoice SET vat_treatment = 'nl_0' WHERE id = ?", {draft.id});
    // One such amount fits; two add up to 2 to the power 63, one more than the largest
    // std::int64_t.
    const std::int64_t half = std::int64_t{1} << 62;  // two of them leave the 64-bit range
    invoices.addLine(draft.id, VatTreatment::nl0, "Groot", LineMode::fixed, {}, {}, half, {}, 0);
    const auto before = totalsOf(draft.id);
    const auto queued = outboxCount();

    // The new line is saved and queued, then its totals overflow: all of it rolls back.
    EXPECT_THROW(invoices.addLine(draft.id, VatTreatment::nl0, "Nog eens", LineMode::fixed, {}, {}, half, {}, 1),
                 ArithmeticOverflowError);
    // The one line left is the first. Line, outbox entry and totals belong to one write, so a
    // failure in the last step has to undo the earlier ones.
    EXPECT_EQ(*value<std::int64_t>("SELECT COUNT(*) FROM invoice_line"), 1);
    EXPECT_EQ(outboxCount(), queued);
    EXPECT_EQ(totalsOf(draft.id), before);

    // A quantity times price beyond 64 bits is refused before anything is stored.
    EXPECT_THROW(invoices.addLine(draft.id, VatTreatment::nl21, "Te veel", LineMode::qtyPrice,
                                  std::numeric_limits<std::int64_t>::max(), 2, {}, {}, 2),
                 ArithmeticOverflowError);
    EXPECT_EQ(outboxCount(), queued);

    // A revision at the end of the range cannot be followed.
    exec("UPDATE draft_invoice SET revision = ? WHERE id = ?", {std::numeric_limits<std::int64_t>::max(), draft.id});
    // The queued change would need the stored revision plus one, which does not exist above the
    // maximum; the write fails instead of wrapping to a negative number.
    EXPECT_THROW(invoices.updateDraftHeader(draft, {"issueDate"}), ArithmeticOverflowError);
    EXPECT_EQ(outboxCount(), queued);
}

}  // namespace
}  // namespace brevanto::testing
