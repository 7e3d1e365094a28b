/*
 * Writes and reads invoices and their lines in the local database, and queues an outbox change in
 * the same transaction as each edit. An edit takes the stored row, changes it, saves it, queues
 * the change and, where lines or VAT may differ, recalculates the invoice's totals from its live
 * lines. Editor writes and steps first compare the stored row with the values the edit started
 * from, so that a change made elsewhere is noticed. Deletions keep the row with a deletedAt stamp,
 * which the invoice and line reads leave out. The segment lists share one filter builder, whether
 * read once or observed.
 */
#include "Persistence/InvoiceRepository.hpp"

#include <cctype>
#include <cstdio>
#include <limits>
#include <mutex>

#include "Domain/InvoiceDueDate.hpp"
#include "Domain/Money.hpp"
#include "Domain/RawValue.hpp"
#include "Domain/SyncVocabulary.hpp"
#include "Persistence/ChangePayload.hpp"
#include "Persistence/InvoiceListMirror.hpp"
#include "Persistence/OrgRecords.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
#include "Persistence/RemadeRecords.hpp"
#include "Persistence/RepositorySupport.hpp"
#include "Support/Calendar.hpp"
#include "Support/Checked.hpp"
#include "Support/Log.hpp"
#include "Support/UUID.hpp"

namespace brevanto {

namespace {

const std::string kLocalOnly(raw(SyncState::localOnly));
const std::string kPendingUpload(raw(SyncState::pendingUpload));
const std::string kTombstoned(raw(SyncState::tombstoned));

// One digits source for the whole process, shared by every repository object; the mutex guards
// both its replacement and its use.
std::mutex theDraftDigitsMutex;
std::function<std::string()> theDraftDigits;

// Makes a draft's local number: "D-" and four characters in upper case. A digits function that
// returns "a3f97" gives "D-A3F9"; one that returns "12" is too short, so the first four characters
// of a new UUID are taken instead, as they are when no function is set.
std::string localDraftNumber() {
    std::string digits;
    {
        std::lock_guard lock(theDraftDigitsMutex);
        // Called with the mutex held, so the function must not call setDraftNumberDigits itself:
        // std::mutex cannot be locked twice by one thread.
        if (theDraftDigits) digits = theDraftDigits().substr(0, 4);
    }
    if (digits.size() != 4) digits = makeUUID().substr(0, 4);
    std::string number = "D-" + digits;
    for (char& c : number) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return number;
}

// Builds the marks for an IN list: 3 gives "?, ?, ?" and 0 gives an empty text. The caller must
// append exactly as many arguments, in the order in which the marks stand in the statement.
std::string placeholders(std::size_t count) {
    std::string marks;
    for (std::size_t i = 0; i < count; ++i) marks += i == 0 ? "?" : ", ?";
    return marks;
}

void appendStatuses(StatementArguments& arguments, const std::vector<InvoiceStatus>& statuses) {
    for (InvoiceStatus status : statuses) arguments.emplace_back(std::string(raw(status)));
}

// Pads the year to four digits because the bound is compared with issue_date as text: 2026 and
// "01-01" give "2026-01-01", while an unpadded 987 would sort after 2026.
std::string yearBound(int year, const char* monthDay) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%s", year, monthDay);
    return text;
}

// invoiceListFilter and InvoiceListMirror rely on the aliases i and c, and the mirror puts its key
// columns before the last "FROM " in this text. The left join keeps invoices without a customer,
// whose customer_name is then NULL. The closing line break lets a WHERE clause follow directly.
constexpr std::string_view kListColumns =
    "SELECT i.id, i.invoice_number, i.local_draft_number, i.status,\n"
    "       i.issue_date, i.due_date, i.total_cents, i.sync_state,\n"
    "       c.company_name AS customer_name\n"
    "FROM draft_invoice i\n"
    "LEFT JOIN customer c ON c.id = i.customer_id\n";

std::vector<InvoiceListItem> fetchListItems(DatabaseConnection& db, const std::string& sql,
                                            const StatementArguments& arguments) {
    return InvoiceListItem::fetch(db, sql, arguments);
}

}  // namespace

// An empty function brings back the UUID digits for drafts made from then on.
void InvoiceRepository::setDraftNumberDigits(std::function<std::string()> digits) {
    std::lock_guard lock(theDraftDigitsMutex);
    theDraftDigits = std::move(digits);
}

// Keeps a pointer to the clock, so the caller's clock must outlive this repository.
InvoiceRepository::InvoiceRepository(AppDatabase database, const Clock& clock)
    : database_(std::move(database)), clock_(&clock) {}

// --- Header writes -----------------------------------------------------------

DraftInvoiceRecord InvoiceRepository::createDraft(const std::string& organizationId,
                                                  const std::optional<std::string>& customerId) {
    const std::string now = nowStamp(*clock_);
    const std::string today = amsterdamToday(*clock_);
    return database_.write([&](DatabaseConnection& db) {
        const auto settings = db.fetchRecord<OrgSettingsRecord>("SELECT * FROM org_settings LIMIT 1");
        const auto terms = settings ? settings->paymentTermsDays : std::nullopt;

        DraftInvoiceRecord record;
        record.id = makeUUID();
        record.organizationId = organizationId;
        record.customerId = customerId;
        record.localDraftNumber = localDraftNumber();
        record.status = std::string(raw(InvoiceStatus::draft));
        record.issueDate = today;
        record.dueDate = defaultDueDate(today, terms);
        record.vatTreatment = std::string(raw(VatTreatment::nl21));
        record.createdAt = now;
        record.updatedAt = now;
        record.localModifiedAt = now;
        record.revision = 1;
        record.syncState = kLocalOnly;

        // The create change starts at revision 1 like the row, and names no base revision or field
        // list, since nothing was stored before.
        const auto fields = createFieldMap(record);
        record.save(db);
        enqueueOutboxChange(makeLocalChange(SyncEntityType::draftInvoice, record.id, SyncOperation::create, 1,
                                           std::nullopt, std::nullopt, compactPayload(fields), *clock_),
                           db, *clock_);
        return record;
    });
}

void InvoiceRepository::updateDraftHeader(const DraftInvoiceRecord& invoice,
                                          const std::vector<std::string>& changedFields) {
    const std::string now = nowStamp(*clock_);
    database_.write([&](DatabaseConnection& db) { updateDraftHeaderIn(db, invoice, changedFields, now); });
}

void InvoiceRepository::updateDraftHeaderIn(DatabaseConnection& db, const DraftInvoiceRecord& invoice,
                                            const std::vector<std::string>& changedFields, const std::string& now) {
    // Starts from the row as it is now, not from the caller's copy, so columns written since that
    // copy was read are kept. The three totals named here are worked out from the lines by
    // recalculateTotals.
    auto record = applyChangedFields(fetchStoredRecord<DraftInvoiceRecord>(db, invoice.id), invoice, changedFields,
                                     {"organizationId", "subtotalCents", "vatCents", "totalCents"});
    record.updatedAt = now;
    record.localModifiedAt = now;
    record.syncState = pendingSyncState(record.syncState);
    // The payload is cut down to the changed fields, and the change carries the stored revision
    // beside the next one. This method does not raise the row's own revision.
    const auto payload = compactPayload(restrictToChangedFields(updateFieldMap(record), changedFields));
    const auto change = makeLocalChange(SyncEntityType::draftInvoice, record.id, SyncOperation::update,
                                        nextRevision(record.revision), record.revision, changedFields, payload,
                                        *clock_);
    record.save(db);
    enqueueOutboxChange(change, db, *clock_);
    // Runs after the save, which writes back the record's old totals. A header edit can alter
    // them: under another vatTreatment, lines without an override can get a different VAT amount.
    recalculateTotals(record.id, db);
}

// Stamps deletedAt instead of removing the row; lists and details skip it from then on. The status
// is not looked at here, which is what deleteDraftIfStillDraft adds.
void InvoiceRepository::deleteDraft(const DraftInvoiceRecord& invoice) {
    const std::string now = nowStamp(*clock_);
    database_.write([&](DatabaseConnection& db) {
        auto record = fetchStoredRecord<DraftInvoiceRecord>(db, invoice.id);
        record.deletedAt = now;
        record.localModifiedAt = now;
        record.syncState = kTombstoned;
        const auto change = makeLocalChange(SyncEntityType::draftInvoice, record.id, SyncOperation::delete_,
                                            nextRevision(record.revision), record.revision, std::nullopt, {},
                                            *clock_);
        record.save(db);
        enqueueOutboxChange(change, db, *clock_);
    });
}

// Reads the row and checks its status in the transaction that deletes it, so an invoice finalized
// after the caller last saw it is not deleted. A missing or already deleted row gives notFound.
InvoiceRepository::DraftDeletion InvoiceRepository::deleteDraftIfStillDraft(const std::string& invoiceId) {
    const std::string now = nowStamp(*clock_);
    return database_.write([&](DatabaseConnection& db) {
        auto record = db.fetchRecord<DraftInvoiceRecord>("SELECT * FROM draft_invoice WHERE id = ?", {invoiceId});
        if (!record || record->deletedAt) return DraftDeletion::notFound;
        const auto status = fromRaw<InvoiceStatus>(record->status);
        // A status text that is no known InvoiceStatus counts as not a draft, so such an invoice
        // is left alone.
        if (!status || !isPreFinalize(*status)) return DraftDeletion::notADraft;
        record->deletedAt = now;
        record->localModifiedAt = now;
        record->syncState = kTombstoned;
        const auto change = makeLocalChange(SyncEntityType::draftInvoice, record->id, SyncOperation::delete_,
                                            nextRevision(record->revision), record->revision, std::nullopt, {},
                                            *clock_);
        record->save(db);
        enqueueOutboxChange(change, db, *clock_);
        return DraftDeletion::deleted;
    });
}

void InvoiceRepository::keepLocalChanges(const std::string& invoiceId) {
    // Read and write in one transaction, so that no write in between is lost.
    database_.write([&](DatabaseConnection& db) {
        // A change the server refused is kept apart: keeping the local version
        // is sending that change again, the same road as the conflict banner's.
        if (RefusedChangeRepository::applyAgainIn(db, SyncEntityType::draftInvoice, invoiceId, *clock_) !=
            RefusedChangeRepository::Outcome::nothingKept)
            return;
        const auto before = db.fetchRecord<DraftInvoiceRecord>("SELECT * FROM draft_invoice WHERE id = ?", {invoiceId});
        if (!before || before->deletedAt) return;
        chooseLocalValuesOverPassedVersionIn(db, SyncEntityType::draftInvoice, invoiceId);
        // The invoice's changes still queued (the stale edit a pull met among
        // them) go out inside this one change: sent beside it on their old
        // base, the server would refuse them and the row stay a conflict.
        const FoldedChange queued = foldChanges(takeQueuedChanges(db, SyncEntityType::draftInvoice, invoiceId));
        const EntityMapping* mapping = DatabaseSyncStore::mapping(SyncEntityType::draftInvoice);
        // Puts the folded values on the row before it is read again below, so that the new change
        // is built from a record that holds them. With a queued deletion neither payload nor
        // fields are taken, and the change holds just the six fixed fields.
        if (!queued.deletes && !queued.payload.empty()) writePayloadOnRow(db, *mapping, invoiceId, queued.payload);
        auto record = *db.fetchRecord<DraftInvoiceRecord>("SELECT * FROM draft_invoice WHERE id = ?", {invoiceId});
        record.localModifiedAt = nowStamp(*clock_);
        record.syncState = kPendingUpload;
        record.lastSyncError = std::nullopt;
        // The header fields a kept edit sends again, whatever it changed, and
        // every field of the queued changes.
        std::vector<std::string> kept{"customerId",      "issueDate",          "dueDate",
                                      "referenceNumber", "projectDescription", "vatTreatment"};
        if (!queued.deletes) {
            // Adds the queued fields without repeating any: with dueDate and freeText queued,
            // dueDate is already in the list and freeText makes it seven.
            for (const auto& field : queued.fields)
                if (std::find(kept.begin(), kept.end(), field) == kept.end()) kept.push_back(field);
        }
        // No base revision goes with this change, where updateDraftHeaderIn passes the stored one;
        // an old base is what would get it refused.
        const auto change = makeLocalChange(SyncEntityType::draftInvoice, record.id, SyncOperation::update,
                                            nextRevision(record.revision), std::nullopt, kept,
                                            compactPayload(restrictToChangedFields(updateFieldMap(record), kept)),
                                            *clock_);
        record.save(db);
        enqueueOutboxChange(change, db, *clock_);
    });
}

void InvoiceRepository::discardLocalChanges(const std::string& invoiceId) {
    // The conflict banner's "Serverversie laden": the kept and queued changes
    // of the invoice go (its lines' stay), and the row takes the server's
    // version of what they changed.
    database_.write([&](DatabaseConnection& db) { RefusedChangeRepository::dropIn(db, SyncEntityType::draftInvoice, invoiceId); });
}

// --- Line writes -------------------------------------------------------------

InvoiceLineRecord InvoiceRepository::addLine(const std::string& invoiceId, VatTreatment invoiceVatTreatment,
                                             const std::string& description, LineMode lineMode,
                                             std::optional<std::int64_t> quantityHundredths,
                                             std::optional<std::int64_t> unitPriceCents,
                                             std::optional<std::int64_t> amountCents,
                                             std::optional<VatTreatment> vatTreatmentOverride,
                                             std::int64_t sortOrder) {
    const std::string now = nowStamp(*clock_);
    InvoiceLineRecord record;
    record.id = makeUUID();
    record.invoiceId = invoiceId;
    record.sortOrder = sortOrder;
    record.description = description;
    record.lineMode = std::string(raw(lineMode));
    record.quantityHundredths = quantityHundredths;
    record.unitPriceCents = unitPriceCents;
    record.amountCents = amountCents;
    if (vatTreatmentOverride) record.vatTreatmentOverride = std::string(raw(*vatTreatmentOverride));
    // Comes after the fields it is worked out from. The stored line total is the amount without
    // VAT; recalculateTotals works out both parts again from those fields.
    record.lineTotalCents = record.calcLine().totals(invoiceVatTreatment).exclCents;
    record.createdAt = now;
    record.updatedAt = now;
    record.localModifiedAt = now;
    record.revision = 1;
    record.syncState = kLocalOnly;

    database_.write([&](DatabaseConnection& db) { addLineIn(db, record, invoiceId); });
    return record;
}

// Expects a finished record: identifier, revision 1, local-only state and line total must be set,
// as addLine and applyStep do. Both use it, so a new line is queued and counted in the same way.
void InvoiceRepository::addLineIn(DatabaseConnection& db, const InvoiceLineRecord& record,
                                  const std::string& invoiceId) {
    const auto payload = compactPayload(createFieldMap(record));
    record.save(db);
    enqueueOutboxChange(makeLocalChange(SyncEntityType::invoiceLine, record.id, SyncOperation::create, 1,
                                       std::nullopt, std::nullopt, payload, *clock_),
                       db, *clock_);
    recalculateTotals(invoiceId, db);
}

void InvoiceRepository::updateLine(const InvoiceLineRecord& line, VatTreatment invoiceVatTreatment,
                                   const std::vector<std::string>& changedFields) {
    const std::string now = nowStamp(*clock_);
    database_.write([&](DatabaseConnection& db) { updateLineIn(db, line, invoiceVatTreatment, changedFields, now); });
}

void InvoiceRepository::updateLineIn(DatabaseConnection& db, const InvoiceLineRecord& line,
                                     VatTreatment invoiceVatTreatment, const std::vector<std::string>& changedFields,
                                     const std::string& now) {
    auto record = applyChangedFields(fetchStoredRecord<InvoiceLineRecord>(db, line.id), line, changedFields,
                                     {"invoiceId", "lineTotalCents"});
    record.updatedAt = now;
    record.localModifiedAt = now;
    record.syncState = pendingSyncState(record.syncState);
    // Worked out again on every update, once the changed fields are in place: a line of 1.00 times
    // 5000 cents edited to 2.00 would otherwise keep 5000 as its total instead of 10000.
    record.lineTotalCents = record.calcLine().totals(invoiceVatTreatment).exclCents;
    const auto payload = compactPayload(restrictToChangedFields(updateFieldMap(record), changedFields));
    const auto change = makeLocalChange(SyncEntityType::invoiceLine, record.id, SyncOperation::update,
                                        nextRevision(record.revision), record.revision, changedFields, payload,
                                        *clock_);
    record.save(db);
    enqueueOutboxChange(change, db, *clock_);
    recalculateTotals(record.invoiceId, db);
}

void InvoiceRepository::deleteLine(const InvoiceLineRecord& line) {
    const std::string now = nowStamp(*clock_);
    database_.write([&](DatabaseConnection& db) { deleteLineIn(db, line, now); });
}

void InvoiceRepository::deleteLineIn(DatabaseConnection& db, const InvoiceLineRecord& line, const std::string& now) {
    auto record = fetchStoredRecord<InvoiceLineRecord>(db, line.id);
    record.deletedAt = now;
    record.localModifiedAt = now;
    record.syncState = kTombstoned;
    const auto change = makeLocalChange(SyncEntityType::invoiceLine, record.id, SyncOperation::delete_,
                                        nextRevision(record.revision), record.revision, std::nullopt, {}, *clock_);
    record.save(db);
    enqueueOutboxChange(change, db, *clock_);
    // Must follow the save: the totals count lines whose deleted_at is NULL, so before it this
    // line would still be added in.
    recalculateTotals(record.invoiceId, db);
}

// --- An editor's write ----------------------------------------------------------

FieldEditOutcome InvoiceRepository::writeHeaderEdit(const DraftInvoiceRecord& started, const DraftInvoiceRecord& edited,
                                                    const std::vector<std::string>& fields, bool keepLocal) {
    using Kind = FieldEditOutcome::Kind;
    const std::string now = nowStamp(*clock_);
    return database_.write([&](DatabaseConnection& db) -> FieldEditOutcome {
        // Three versions are compared, the one the editor started from, the stored one and the
        // edited one, inside the transaction that writes, so no other write comes between the
        // check and the save.
        const auto stored = db.fetchRecord<DraftInvoiceRecord>("SELECT * FROM draft_invoice WHERE id = ?", {edited.id});
        if (!stored || stored->deletedAt) return {Kind::gone, {}};
        auto plan = planFieldEditIn(db, SyncEntityType::draftInvoice, started, *stored, edited, fields, keepLocal,
                                    RefusedChangeRepository::keptFieldsIn(db, SyncEntityType::draftInvoice, edited.id));
        if (!plan.changedElsewhere.empty()) {
            // Nothing is written over the other version, and the user's values of
            // the fields changed elsewhere are kept beside it; the rest is written.
            const auto& kept = plan.changedElsewhere;
            // Used for the payload only and never saved: it is the stored row with the user's
            // conflicting values on it, from which just those fields are kept. The revision passed
            // with them is the one read before any write here.
            const auto record = applyChangedFields(*stored, edited, kept, {"organizationId", "subtotalCents", "vatCents", "totalCents"});
            if (!plan.write.empty()) updateDraftHeaderIn(db, edited, plan.write, now);
            RefusedChangeRepository::keepEditIn(db, SyncEntityType::draftInvoice, edited.id, kept,
                                                JSONValue(compactPayload(restrictToChangedFields(updateFieldMap(record), kept))),
                                                stored->revision, *clock_);
            // The outcome names only the conflicting fields, even when others were written. The
            // move comes last because kept refers to the same vector.
            return {Kind::changedElsewhere, std::move(plan.changedElsewhere)};
        }
        if (plan.write.empty()) return {Kind::unchanged, {}};
        updateDraftHeaderIn(db, edited, plan.write, now);
        return {Kind::written, std::move(plan.write)};
    });
}

FieldEditOutcome InvoiceRepository::writeLineEdit(const InvoiceLineRecord& started, const InvoiceLineRecord& edited,
                                                  VatTreatment invoiceVatTreatment, bool keepLocal) {
    using Kind = FieldEditOutcome::Kind;
    const std::string now = nowStamp(*clock_);
    return database_.write([&](DatabaseConnection& db) -> FieldEditOutcome {
        // Follows writeHeaderEdit for one line, but with the fixed fields of stepLineFields
        // instead of a caller's choice. Conflicting values stay out of the row and so out of the
        // invoice's totals.
        const auto stored = db.fetchRecord<InvoiceLineRecord>("SELECT * FROM invoice_line WHERE id = ?", {edited.id});
        if (!stored || stored->deletedAt) return {Kind::gone, {}};
        auto plan = planFieldEditIn(db, SyncEntityType::invoiceLine, started, *stored, edited, stepLineFields(), keepLocal,
                                    RefusedChangeRepository::keptFieldsIn(db, SyncEntityType::invoiceLine, edited.id));
        if (!plan.changedElsewhere.empty()) {
            const auto& kept = plan.changedElsewhere;
            const auto record = applyChangedFields(*stored, edited, kept, {"invoiceId", "lineTotalCents"});
            if (!plan.write.empty()) updateLineIn(db, edited, invoiceVatTreatment, plan.write, now);
            RefusedChangeRepository::keepEditIn(db, SyncEntityType::invoiceLine, edited.id, kept,
                                                JSONValue(compactPayload(restrictToChangedFields(updateFieldMap(record), kept))),
                                                stored->revision, *clock_);
            return {Kind::changedElsewhere, std::move(plan.changedElsewhere)};
        }
        if (plan.write.empty()) return {Kind::unchanged, {}};
        updateLineIn(db, edited, invoiceVatTreatment, plan.write, now);
        return {Kind::written, std::move(plan.write)};
    });
}

// --- Steps of the editor -------------------------------------------------------

const std::vector<std::string>& InvoiceRepository::stepHeaderFields() {
    // The header fields a step may change. A field missing here is neither compared nor written by
    // applyStep, so one that a step should carry has to be added under the name the record's field
    // map uses.
    static const std::vector<std::string> fields{"customerId",      "issueDate",          "dueDate",
                                                 "referenceNumber", "projectDescription", "vatTreatment",
                                                 "freeText",        "invoiceEmail",       "idealEnabled",
                                                 "portalLinkEnabled", "internalNote",     "paymentTermsOverride"};
    return fields;
}

const std::vector<std::string>& InvoiceRepository::stepLineFields() {
    // The same for a line, and also the fields writeLineEdit compares. lineTotalCents is absent
    // because it is derived; without sortOrder a step could not restore the order of lines.
    static const std::vector<std::string> fields{"description",    "lineMode",    "quantityHundredths",
                                                 "unitPriceCents", "amountCents", "vatTreatmentOverride",
                                                 "sortOrder"};
    return fields;
}

InvoiceRepository::StepOutcome InvoiceRepository::applyStep(const InvoiceDetail& from, const InvoiceDetail& to) {
    using Kind = StepOutcome::Kind;
    // Takes the stored invoice from one state of the editor to another, backwards or forwards
    // alike. It works in two halves: first everything is planned and checked without a write, then
    // it is written. A refusal in the first half therefore leaves no part of the step behind.
    const std::string now = nowStamp(*clock_);
    const auto& headerKeys = stepHeaderFields();
    const auto& lineKeys = stepLineFields();
    return database_.write([&](DatabaseConnection& db) -> StepOutcome {
        StepOutcome outcome;
        // Which value stood in the way, for the log: a refusal is otherwise silent.
        const auto refused = [&](const std::string& what, const std::string& key,
                                 std::vector<std::string> fields = {}) {
            Log::console("InvoiceRepository", "step of invoice " + to.invoice.id + " not taken: " + what + " " + key +
                                                  " was changed since");
            return StepOutcome{Kind::changedElsewhere, {}, {}, std::move(fields)};
        };
        auto stored = db.fetchRecord<DraftInvoiceRecord>("SELECT * FROM draft_invoice WHERE id = ?", {to.invoice.id});
        if (!stored || stored->deletedAt) return StepOutcome{Kind::gone, {}, std::nullopt, {}};

        // What is to change, and whether the stored invoice still holds the
        // step's starting values there, by the editors' rule: the step is an
        // edit that started from `from` and leaves `to`. A field already at
        // its target stays.
        auto headerPlan = planFieldEdit(from.invoice, *stored, to.invoice, headerKeys);
        if (!headerPlan.changedElsewhere.empty())
            return refused("field", headerPlan.changedElsewhere.front(), headerPlan.changedElsewhere);
        const std::vector<std::string> header = std::move(headerPlan.write);
        const auto storedLine = [&](const std::string& id) {
            return db.fetchRecord<InvoiceLineRecord>("SELECT * FROM invoice_line WHERE id = ?", {id});
        };
        const auto find = [](const std::vector<InvoiceLineRecord>& lines, const std::string& id) {
            const auto it = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.id == id; });
            return it == lines.end() ? nullptr : &*it;
        };
        struct LineUpdate {
            InvoiceLineRecord line;
            std::vector<std::string> fields;
        };
        std::vector<LineUpdate> updates;
        std::vector<InvoiceLineRecord> deletes;
        std::vector<InvoiceLineRecord> readds;
        // Goes over the lines the step started with: one that is also in the target state may need
        // an update, one that is not has to be deleted. If the latter is already deleted, neither
        // branch applies and nothing is left to do.
        for (const auto& line : from.lines) {
            const InvoiceLineRecord* target = find(to.lines, line.id);
            const auto current = storedLine(line.id);
            const bool live = current && !current->deletedAt;
            if (target) {
                const auto changing = differingFields(line, *target, lineKeys);
                // A line the step leaves alone is skipped whatever its stored state, so a change
                // or deletion made to it elsewhere does not stop the step.
                if (changing.empty()) continue;
                if (!live) return refused("deleted line", line.id);
                auto plan = planFieldEdit(line, *current, *target, lineKeys);
                if (!plan.changedElsewhere.empty())
                    return refused("line " + line.id + " field", plan.changedElsewhere.front(), plan.changedElsewhere);
                if (!plan.write.empty()) updates.push_back({*target, std::move(plan.write)});
            } else if (live) {
                // A line to delete that someone changed since would take their change with it.
                if (const auto changed = differingFields(*current, line, lineKeys); !changed.empty())
                    return refused("line to delete " + line.id + " field", changed.front(), changed);
                deletes.push_back(*current);
            }
        }
        for (const auto& line : to.lines) {
            if (find(from.lines, line.id)) continue;
            const auto current = storedLine(line.id);
            // Lines only in the target state, as when a deletion is undone. A live one with the
            // same values is already there; one with other values refuses the step.
            if (current && !current->deletedAt) {
                if (const auto changed = differingFields(*current, line, lineKeys); !changed.empty())
                    return refused("line to add " + line.id + " field", changed.front(), changed);
                continue;
            }
            // Deleted here (a tombstone of this device, or one it has sent):
            // back under a new identifier. A line that was deleted elsewhere
            // stays deleted.
            const bool deletedHere = current && (current->syncState == kTombstoned ||
                                                 current->localModifiedAt != line.localModifiedAt);
            if (deletedHere) readds.push_back(line);
        }

        // The header goes first, so that the VAT treatment read back below is the one the lines
        // are worked out with. It comes from the row, since another write may have changed it
        // where the step did not; a text that is no known treatment counts as nl21.
        if (!header.empty()) updateDraftHeaderIn(db, to.invoice, header, now);
        const auto written = db.fetchRecord<DraftInvoiceRecord>("SELECT * FROM draft_invoice WHERE id = ?", {to.invoice.id});
        const VatTreatment treatment =
            fromRaw<VatTreatment>(written ? written->vatTreatment : to.invoice.vatTreatment).value_or(VatTreatment::nl21);
        for (const auto& line : deletes) deleteLineIn(db, line, now);
        for (const auto& update : updates) updateLineIn(db, update.line, treatment, update.fields, now);
        for (const auto& line : readds) {
            InvoiceLineRecord record;
            record.id = makeUUID();
            record.invoiceId = to.invoice.id;
            record.sortOrder = line.sortOrder;
            record.description = line.description;
            // The line as it was, its mode and VAT as stored (one this
            // version does not know included): a redo compares the stored
            // line with the step's, and a line rewritten here would count as
            // changed elsewhere.
            record.lineMode = line.lineMode;
            record.quantityHundredths = line.quantityHundredths;
            record.unitPriceCents = line.unitPriceCents;
            record.amountCents = line.amountCents;
            record.vatTreatmentOverride = line.vatTreatmentOverride;
            record.lineTotalCents = record.calcLine().totals(treatment).exclCents;
            record.createdAt = now;
            record.updatedAt = now;
            record.localModifiedAt = now;
            record.revision = 1;
            record.syncState = kLocalOnly;
            addLineIn(db, record, to.invoice.id);
            // Lets the caller follow a line to its new identifier, as any state it still holds
            // names the old one.
            outcome.readdedLines.emplace(line.id, record.id);
        }
        outcome.after = fetchInvoiceDetail(db, to.invoice.id);
        return outcome;
    });
}

// --- Totals and due date -----------------------------------------------------

void InvoiceRepository::recalculateTotals(const std::string& invoiceId, DatabaseConnection& db) {
    // Only the columns the arithmetic takes: this runs with every line edit.
    const auto invoice = db.fetchOne("SELECT vat_treatment FROM draft_invoice WHERE id = ?", {invoiceId});
    // An invoice that is not stored has no totals to write. The query does not look at deleted_at,
    // so a deleted invoice is still recalculated.
    if (!invoice) return;
    const VatTreatment treatment =
        fromRaw<VatTreatment>(invoice->get<std::string>("vat_treatment")).value_or(VatTreatment::nl21);
    const auto lines = db.fetchAll(
        "SELECT line_mode, quantity_hundredths, unit_price_cents, amount_cents, vat_treatment_override\n"
        "FROM invoice_line WHERE invoice_id = ? AND deleted_at IS NULL",
        {invoiceId});
    std::int64_t subtotal = 0;
    std::int64_t vat = 0;
    // One record serves all rows, so each pass has to set every field that calcLine reads. A field
    // added to the arithmetic must join both the SELECT and this loop, or a default or the
    // previous row's value is used.
    InvoiceLineRecord line;
    for (const Row& row : lines) {
        line.lineMode = row.get<std::string>("line_mode");
        line.quantityHundredths = row.get<std::optional<std::int64_t>>("quantity_hundredths");
        line.unitPriceCents = row.get<std::optional<std::int64_t>>("unit_price_cents");
        line.amountCents = row.get<std::optional<std::int64_t>>("amount_cents");
        line.vatTreatmentOverride = row.get<std::optional<std::string>>("vat_treatment_override");
        const LineTotals totals = line.calcLine().totals(treatment);
        // Adds up the cents each line gives and does not work out VAT over the sum: lines of 10000
        // + 2100 and 5000 + 1050 make 15000, 3150 and a total of 18150. Overflow of a plain signed
        // addition would be undefined.
        subtotal = checkedAdd(subtotal, totals.exclCents);
        vat = checkedAdd(vat, totals.vatCents);
    }
    const std::int64_t total = checkedAdd(subtotal, vat);
    // Writes the three columns directly, leaving stamps and sync state as they are and queueing no
    // change; the edits that call this have done both by then. Without live lines all three become
    // zero.
    db.execute(
        "UPDATE draft_invoice\n"
        "SET subtotal_cents = ?, vat_cents = ?, total_cents = ?\n"
        "WHERE id = ?",
        {subtotal, vat, total, invoiceId});
}

std::optional<std::string> InvoiceRepository::defaultDueDate(std::string_view issueDate,
                                                             std::optional<std::int64_t> paymentTermsDays) {
    // A date that cannot be parsed gives no due date. The day becomes an instant at the start of
    // the Amsterdam day, and the result goes back to a date through the calendar that worked it
    // out; another zone could turn an instant near midnight into a neighbouring day.
    const auto day = parseDay(issueDate);
    if (!day) return std::nullopt;
    const auto calendar = InvoiceDueDate::calendar();
    const TimePoint due = InvoiceDueDate::dueDate(startOfAmsterdamDay(*day), std::nullopt, paymentTermsDays, calendar);
    return formatDay(calendar.day(due));
}

const std::vector<InvoiceStatus>& InvoiceRepository::openStatuses() {
    // Built once, on first use. As isSentUnpaid picks the statuses from all cases, the list
    // filters follow that rule when a status is added.
    static const std::vector<InvoiceStatus> statuses = [] {
        std::vector<InvoiceStatus> open;
        for (InvoiceStatus status : allCases<InvoiceStatus>()) {
            if (isSentUnpaid(status)) open.push_back(status);
        }
        return open;
    }();
    return statuses;
}

std::vector<InvoiceStatus> InvoiceRepository::statusesInStage(InvoiceWorkflowStage stage) {
    return statusesIn(stage);
}

// --- Reads -------------------------------------------------------------------

namespace {

// The WHERE clause of one segment's list, with its arguments.
std::pair<std::string, StatementArguments> invoiceListFilter(InvoiceSegment segment, const std::string& search,
                                                             std::optional<int> year, const std::string& today) {
    // Every piece is added with AND, and InvoiceListMirror adds one more behind it, so each OR
    // below must stay in its own parentheses or it would let deleted invoices through. The marks
    // are positional: arguments are appended in the order of the question marks.
    std::string sql = "WHERE i.deleted_at IS NULL";
    StatementArguments arguments;
    const auto& open = InvoiceRepository::openStatuses();
    switch (segment) {
        case InvoiceSegment::alle: break;
        case InvoiceSegment::concept_: {
            const auto statuses = InvoiceRepository::statusesInStage(InvoiceWorkflowStage::concept_);
            sql += " AND i.status IN (" + placeholders(statuses.size()) + ")";
            appendStatuses(arguments, statuses);
            break;
        }
        case InvoiceSegment::betaald: {
            const auto statuses = InvoiceRepository::statusesInStage(InvoiceWorkflowStage::betaald);
            sql += " AND i.status IN (" + placeholders(statuses.size()) + ")";
            appendStatuses(arguments, statuses);
            break;
        }
        case InvoiceSegment::verzonden: {
            // Leaves out what achterstallig shows by date. An open invoice of 12100 cents due
            // 2026-03-01 stays here on that day and moves there on 2026-03-02, as the comparison
            // is strict. IS NOT NULL is needed under the NOT: without it a missing due date would
            // make the comparison NULL, its negation NULL as well, and the invoice would drop out
            // of the list.
            const auto statuses = InvoiceRepository::statusesInStage(InvoiceWorkflowStage::verzonden);
            sql += " AND i.status IN (" + placeholders(statuses.size()) + ")\n AND NOT (\n     i.status IN (" +
                   placeholders(open.size()) + ")\n     AND i.due_date IS NOT NULL AND i.due_date < ?\n     AND i.total_cents > 0\n )";
            appendStatuses(arguments, statuses);
            appendStatuses(arguments, open);
            arguments.emplace_back(today);
            break;
        }
        case InvoiceSegment::achterstallig: {
            // Takes invoices whose stored status belongs to this stage and those late by their
            // date alone. The second half puts the terms of InvoiceListItem::isOverdue in SQL; the
            // two must change together, or a row could be listed here yet not shown as overdue.
            const auto statuses = InvoiceRepository::statusesInStage(InvoiceWorkflowStage::achterstallig);
            sql += " AND (\n     i.status IN (" + placeholders(statuses.size()) + ")\n     OR (\n         i.status IN (" +
                   placeholders(open.size()) + ")\n         AND i.due_date IS NOT NULL AND i.due_date < ?\n         AND i.total_cents > 0\n     )\n )";
            appendStatuses(arguments, statuses);
            appendStatuses(arguments, open);
            arguments.emplace_back(today);
            break;
        }
    }
    if (!search.empty()) {
        // One pattern serves all five columns: "0033" becomes "%0033%" and matches anywhere in the
        // text. A column added to the clause needs one more argument in the loop below.
        const std::string pattern = "%" + search + "%";
        // The number a row shows is the invoice number, or a draft's local
        // number while it has none: both are found, so a draft's "C2026-0033"
        // is found by what its row shows.
        sql += " AND (i.invoice_number LIKE ? OR (i.invoice_number IS NULL AND i.local_draft_number LIKE ?)\n"
               "      OR c.company_name LIKE ? OR i.project_description LIKE ? OR i.reference_number LIKE ?)";
        for (int i = 0; i < 5; ++i) arguments.emplace_back(pattern);
    }
    // Both ends are included, and dates written yyyy-MM-dd sort as text in calendar order: 2026
    // gives 2026-01-01 up to 2026-12-31.
    if (year) {
        sql += " AND i.issue_date >= ? AND i.issue_date <= ?";
        arguments.emplace_back(yearBound(*year, "01-01"));
        arguments.emplace_back(yearBound(*year, "12-31"));
    }
    return {std::move(sql), std::move(arguments)};
}

}  // namespace

std::vector<InvoiceListItem> InvoiceRepository::fetchInvoiceList(DatabaseConnection& db, InvoiceSegment segment,
                                                                 const std::string& search, std::optional<int> year,
                                                                 const std::string& today) {
    auto [filter, arguments] = invoiceListFilter(segment, search, year, today);
    // The same columns, filter and order as observeInvoiceList gives to the mirror, so both show
    // the same rows in the same order for the same day.
    return fetchListItems(db, std::string(kListColumns) + filter + InvoiceListMirror::kOrder, arguments);
}

std::vector<InvoiceListItem> InvoiceRepository::fetchCustomerInvoices(DatabaseConnection& db,
                                                                      const std::string& customerId) {
    std::string sql(kListColumns);
    sql +=
        "WHERE i.deleted_at IS NULL AND i.customer_id = ?\n"
        "ORDER BY i.issue_date DESC, i.created_at DESC";
    return fetchListItems(db, sql, {customerId});
}

// An invoice kept after a deletion elsewhere and made again is found under
// its old id too; the detail names the id it holds.
std::optional<InvoiceDetail> InvoiceRepository::fetchInvoiceDetail(DatabaseConnection& db,
                                                                   const std::string& invoiceId) {
    auto invoice = db.fetchRecord<DraftInvoiceRecord>(
        "SELECT * FROM draft_invoice WHERE id = ? AND deleted_at IS NULL", {invoiceId});
    if (!invoice) {
        // An invoice kept after it was deleted elsewhere lives on under a new id.
        const auto remade = remadeIdIn(db, SyncEntityType::draftInvoice, invoiceId);
        if (!remade) return std::nullopt;
        invoice = db.fetchRecord<DraftInvoiceRecord>("SELECT * FROM draft_invoice WHERE id = ? AND deleted_at IS NULL",
                                                     {*remade});
        if (!invoice) return std::nullopt;
    }
    // Everything below is looked up by the id of the invoice found, which differs from invoiceId
    // for a remade one. The name refers into invoice, so invoice may be moved into the detail only
    // after the last query.
    const std::string& id = invoice->id;
    InvoiceDetail detail;
    detail.lines = db.fetchRecords<InvoiceLineRecord>(
        "SELECT * FROM invoice_line\n"
        "WHERE invoice_id = ? AND deleted_at IS NULL\n"
        "ORDER BY sort_order, created_at",
        {id});
    if (invoice->customerId) {
        detail.customer = db.fetchRecord<CustomerRecord>("SELECT * FROM customer WHERE id = ?", {*invoice->customerId});
    }
    detail.payments = db.fetchRecords<InvoicePaymentRecord>(
        "SELECT * FROM invoice_payment WHERE invoice_id = ? ORDER BY payment_date, created_at", {id});
    detail.reminders = db.fetchRecords<InvoiceReminderRecord>(
        "SELECT * FROM invoice_reminder WHERE invoice_id = ? ORDER BY sent_at", {id});
    detail.invoice = std::move(*invoice);
    return detail;
}

DatabaseObservation<SharedList<InvoiceListItem>> InvoiceRepository::observeInvoiceList(InvoiceSegment segment,
                                                                                       const std::string& search,
                                                                                       std::optional<int> year) const {
    // The date is taken once and bound into the filter, so the division between verzonden and
    // achterstallig is that of the day the observation was made; another day needs a new
    // observation.
    const std::string today = amsterdamToday(*clock_);
    // After a write only the changed invoices are read again (see InvoiceListMirror).
    auto [filter, arguments] = invoiceListFilter(segment, search, year, today);
    // Shared by both functions below: refresh works on the rows the last fetch left in the mirror,
    // and returns nothing as long as none has been done.
    auto mirror = std::make_shared<InvoiceListMirror>(std::string(kListColumns), std::move(filter), std::move(arguments));
    return database_.observe<SharedList<InvoiceListItem>>(
        [mirror](DatabaseConnection& db) { return mirror->fetch(db); },
        [mirror](DatabaseConnection& db, const ChangedRows& changed) { return mirror->refresh(db, changed); });
}

std::optional<int> InvoiceRepository::latestInvoiceYear(InvoiceSegment segment) const {
    const std::string today = amsterdamToday(*clock_);
    // The search must be empty here: its clause names c.company_name, and the query below has no
    // customer join.
    const auto filter = invoiceListFilter(segment, "", std::nullopt, today);
    const auto year = database_.read([&](DatabaseConnection& db) {
        return db.fetchValue<std::string>("SELECT MAX(substr(i.issue_date, 1, 4)) FROM draft_invoice i " + filter.first,
                                          filter.second);
    });
    // Anything but four digits gives no year, since stoi would throw on some texts and stop early
    // in others: "2026" passes, "26-0" does not. Four digits also fit an int.
    if (!year || year->size() != 4 || year->find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoi(*year);
}

DatabaseObservation<std::vector<InvoiceListItem>> InvoiceRepository::observeCustomerInvoices(
    const std::string& customerId) const {
    // The identifier is captured by value because the observation can run its query after the
    // caller's string is gone.
    return database_.observe<std::vector<InvoiceListItem>>(
        [customerId](DatabaseConnection& db) { return fetchCustomerInvoices(db, customerId); });
}

DatabaseObservation<std::optional<InvoiceDetail>> InvoiceRepository::observeInvoiceDetail(
    const std::string& invoiceId) const {
    return database_.observe<std::optional<InvoiceDetail>>(
        [invoiceId](DatabaseConnection& db) { return fetchInvoiceDetail(db, invoiceId); });
}

// Looks up just the id it is given; unlike fetchInvoiceDetail it does not follow an invoice to the
// new id it was remade under.
std::optional<DraftInvoiceRecord> InvoiceRepository::fetchInvoice(const std::string& invoiceId) const {
    return database_.read([&](DatabaseConnection& db) {
        return db.fetchRecord<DraftInvoiceRecord>("SELECT * FROM draft_invoice WHERE id = ? AND deleted_at IS NULL",
                                                  {invoiceId});
    });
}

}  // namespace brevanto
