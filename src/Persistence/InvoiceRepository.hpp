#pragma once
// The local store of outgoing invoices and their lines: the live invoice list
// and detail, and every local-first edit. Each write changes the row, queues
// its outbox change and (where amounts can change) recomputes the invoice
// totals in one write transaction; they commit or roll back together.
//
// Updates and deletes start from the row as stored inside the write: only the
// fields the caller names as changed are taken from its copy, and revision and
// sync state come from the stored row, so a pull that landed after the screen
// read the invoice is not overwritten. An edit of a row that is gone throws
// RecordGoneError (Persistence/RepositorySupport.hpp).
//
// Every call blocks on the database (run it off the UI thread) and throws the
// database's errors, JSONEncodingError and ArithmeticOverflowError unchanged.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Domain/InvoiceStatus.hpp"
#include "Domain/LineMode.hpp"
#include "Domain/VatTreatment.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/CustomerRecords.hpp"
#include "Persistence/DatabaseObservation.hpp"
#include "Persistence/FieldEdit.hpp"
#include "Persistence/InvoiceListItem.hpp"
#include "Persistence/InvoiceRecords.hpp"
#include "Support/Clock.hpp"
#include "Support/SharedList.hpp"

namespace brevanto {

// Everything the editor shows of one invoice.
struct InvoiceDetail {
    DraftInvoiceRecord invoice;
    std::vector<InvoiceLineRecord> lines;  // not deleted, by sort order then creation
    std::optional<CustomerRecord> customer;
    std::vector<InvoicePaymentRecord> payments;
    std::vector<InvoiceReminderRecord> reminders;

    bool operator==(const InvoiceDetail&) const = default;
};

class InvoiceRepository {
public:
    explicit InvoiceRepository(AppDatabase database, const Clock& clock = SystemClock::shared());

    const AppDatabase& database() const { return database_; }
    const Clock& clock() const { return *clock_; }

    // --- Header writes -------------------------------------------------------

    // A new local draft: status "draft", issue date today (Amsterdam), due date
    // from the organisation's payment terms (30 days without), "nl_21", a
    // "D-XXXX" local draft number, state "localOnly"; queued as a create.
    DraftInvoiceRecord createDraft(const std::string& organizationId, const std::optional<std::string>& customerId);

    // Where the four hexadecimal digits of new drafts' numbers come from: a
    // new id's first four by default. A replay of a recorded session names
    // its own seeded source, so that its drafts carry the same numbers each
    // time; an empty function restores the default. Any thread.
    static void setDraftNumberDigits(std::function<std::string()> digits);

    // Applies the fields named in `changedFields` (JSON keys such as
    // "dueDate", "vatTreatment") from `invoice` to the stored row, queues an
    // update holding those of them that have a value, and recomputes the totals.
    void updateDraftHeader(const DraftInvoiceRecord& invoice, const std::vector<std::string>& changedFields);

    // Tombstones the stored row (deletedAt set, "tombstoned") and queues a
    // delete. Lines and totals stay as they are.
    void deleteDraft(const DraftInvoiceRecord& invoice);

    enum class DraftDeletion { deleted, notFound, notADraft };
    // deleteDraft for an invoice that is still a draft when the write runs:
    // a row that is gone or tombstoned gives notFound, one that was finalised
    // or sent in the meantime gives notADraft; neither changes anything.
    DraftDeletion deleteDraftIfStillDraft(const std::string& invoiceId);

    // Settles a disagreement in favour of the local version: the row becomes
    // "pendingUpload" and one update of its header fields is queued without a
    // base revision, holding the invoice's changes still queued too (they
    // leave the outbox), so that the server takes it in one pass. Kept
    // changes the server refused are applied again (RefusedChangeRepository).
    // Nothing happens for an id without a row.
    void keepLocalChanges(const std::string& invoiceId);

    // Settles it in favour of the server: the row becomes "synced", the
    // invoice's own kept and queued changes are dropped, each field they
    // changed is emptied and the server's version is asked for, which fills
    // what the server holds (RefusedChangeRepository::drop).
    void discardLocalChanges(const std::string& invoiceId);

    // --- Line writes ---------------------------------------------------------

    InvoiceLineRecord addLine(const std::string& invoiceId, VatTreatment invoiceVatTreatment,
                              const std::string& description, LineMode lineMode,
                              std::optional<std::int64_t> quantityHundredths,
                              std::optional<std::int64_t> unitPriceCents, std::optional<std::int64_t> amountCents,
                              std::optional<VatTreatment> vatTreatmentOverride, std::int64_t sortOrder);
    // As updateDraftHeader, for a line; its line total follows its amounts.
    void updateLine(const InvoiceLineRecord& line, VatTreatment invoiceVatTreatment,
                    const std::vector<std::string>& changedFields);
    void deleteLine(const InvoiceLineRecord& line);

    // --- An editor's write --------------------------------------------------

    // The header fields among `fields` that the user changed from `started`
    // (the invoice as the editor showed it when the user began) to `edited`,
    // written as updateDraftHeader would, in one write; only those are sent.
    // When the stored invoice changed one of them since `started`, nothing is
    // written and the outcome names them (the editor shows the conflict).
    // With `keepLocal` (the user chose their own version) the fields the user
    // changed are written whatever is stored.
    FieldEditOutcome writeHeaderEdit(const DraftInvoiceRecord& started, const DraftInvoiceRecord& edited,
                                     const std::vector<std::string>& fields, bool keepLocal = false);
    // The same for one line and its seven step fields.
    FieldEditOutcome writeLineEdit(const InvoiceLineRecord& started, const InvoiceLineRecord& edited,
                                   VatTreatment invoiceVatTreatment, bool keepLocal = false);

    // --- A step of the editor taken back or done again -----------------------

    // The twelve header fields and the seven line fields a step can change.
    static const std::vector<std::string>& stepHeaderFields();
    static const std::vector<std::string>& stepLineFields();

    struct StepOutcome {
        enum class Kind {
            applied,           // written (or nothing was left to write)
            changedElsewhere,  // a field or line the step changed was changed since by someone else: nothing written
            gone,              // the draft is gone or deleted: nothing written
        };
        Kind kind = Kind::applied;
        // Lines brought back under a new identifier: old identifier to new one.
        std::map<std::string, std::string> readdedLines;
        // The invoice as stored after the write.
        std::optional<InvoiceDetail> after;
        // With changedElsewhere: the field that was changed since (a header
        // field, or a field of a line), as an editor's write names it.
        std::vector<std::string> fields;
    };

    // Moves the stored invoice from `from` to `to` where the two differ, in
    // one write transaction: the header fields that differ, the lines whose
    // fields differ, the lines only `from` has (deleted) and the lines only
    // `to` has (added again, under a new identifier). What the two agree on is
    // left as stored, so a change that came from elsewhere (a pull) stays.
    // When the stored invoice no longer holds `from`'s value of something
    // that is to change (and not `to`'s already), it was changed elsewhere:
    // nothing is written. Each field is decided by the editors' rule
    // (planFieldEdit), as if the step were the user's edit from `from`. A line `to` has that was deleted elsewhere (not by
    // this device) stays deleted.
    StepOutcome applyStep(const InvoiceDetail& from, const InvoiceDetail& to);

    // --- Reads ---------------------------------------------------------------

    // Live list of one segment; `search` (used as typed, its % and _ act as
    // wildcards) matches invoice number, customer name, project description
    // and reference; `year` limits the issue dates. Today (Amsterdam) is fixed
    // when the query starts.
    DatabaseObservation<SharedList<InvoiceListItem>> observeInvoiceList(InvoiceSegment segment,
                                                                        const std::string& search,
                                                                        std::optional<int> year) const;
    // The newest issue year among the segment's invoices in any year (none
    // when the segment holds no invoice at all).
    std::optional<int> latestInvoiceYear(InvoiceSegment segment) const;
    DatabaseObservation<std::vector<InvoiceListItem>> observeCustomerInvoices(const std::string& customerId) const;
    // Absent when the invoice has no row; a tombstoned invoice is still given.
    DatabaseObservation<std::optional<InvoiceDetail>> observeInvoiceDetail(const std::string& invoiceId) const;

    // The invoice unless it is absent or tombstoned.
    std::optional<DraftInvoiceRecord> fetchInvoice(const std::string& invoiceId) const;

    // The fetches the live queries re-run, on a read of the caller's.
    static std::vector<InvoiceListItem> fetchInvoiceList(DatabaseConnection& db, InvoiceSegment segment,
                                                         const std::string& search, std::optional<int> year,
                                                         const std::string& today);
    static std::vector<InvoiceListItem> fetchCustomerInvoices(DatabaseConnection& db, const std::string& customerId);
    static std::optional<InvoiceDetail> fetchInvoiceDetail(DatabaseConnection& db, const std::string& invoiceId);

    // --- Rules shared with other parts ---------------------------------------

    // Recomputes and stores subtotal, VAT (rounded per line) and total of the
    // invoice from its lines that are not deleted, on the caller's write.
    // Nothing happens for an id without a row; no outbox change is queued.
    static void recalculateTotals(const std::string& invoiceId, DatabaseConnection& db);

    // The issue date plus the payment terms (30 days without) in the
    // Amsterdam calendar; absent when the issue date is no "yyyy-MM-dd".
    static std::optional<std::string> defaultDueDate(std::string_view issueDate,
                                                     std::optional<std::int64_t> paymentTermsDays);

    // Sent, delivered, viewed, partiallyPaid: overdue once the due date passed.
    static const std::vector<InvoiceStatus>& openStatuses();
    static std::vector<InvoiceStatus> statusesInStage(InvoiceWorkflowStage stage);

private:
    void updateDraftHeaderIn(DatabaseConnection& db, const DraftInvoiceRecord& invoice,
                             const std::vector<std::string>& changedFields, const std::string& now);
    void addLineIn(DatabaseConnection& db, const InvoiceLineRecord& record, const std::string& invoiceId);
    void updateLineIn(DatabaseConnection& db, const InvoiceLineRecord& line, VatTreatment invoiceVatTreatment,
                      const std::vector<std::string>& changedFields, const std::string& now);
    void deleteLineIn(DatabaseConnection& db, const InvoiceLineRecord& line, const std::string& now);

    AppDatabase database_;
    const Clock* clock_;
};

}  // namespace brevanto
