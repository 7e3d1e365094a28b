/*
 * Keeps queued server actions as rows of pending_action and counts the work that still waits to be
 * sent. Enqueueing builds an action in memory and inserts it; listing turns rows back into actions
 * through fromRow; a failed attempt updates the row, and removal deletes it by id. One-time reads
 * and writes go through database_.read and database_.write, while the observe methods hand a query
 * to database_.observe. The counts also read outbox_change and pending_upload, which this code
 * never writes.
 */
#include "Persistence/ActionQueueRepository.hpp"

#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseError.hpp"
#include "Persistence/Row.hpp"
#include "Support/Calendar.hpp"
#include "Support/UUID.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto {

namespace {

std::int64_t markPaidCount(DatabaseConnection& db, const std::string& invoiceId) {
    return db
        .fetchValue<std::int64_t>("SELECT COUNT(*) FROM pending_action WHERE invoice_id = ? AND kind = ?",
                                  {invoiceId, raw(PendingAction::Kind::markPaid)})
        .value_or(0);
}

}  // namespace

PendingAction PendingAction::fromRow(const Row& row) {
    // Separates a column absent from the result from one that holds NULL, so the error says which
    // it was. The reference points into the row and is valid only as long as the row is.
    auto required = [&](std::string_view column) -> const DatabaseValue& {
        const DatabaseValue* value = row.find(column);
        if (value == nullptr) throw RecordDecodingError(std::string(databaseTableName), std::string(column), "key missing");
        if (value->isNull()) throw RecordDecodingError(std::string(databaseTableName), std::string(column), "NULL");
        return *value;
    };
    // Takes two names because the lookup uses the column name, while a value that fails to decode
    // is reported under the field name, such as invoice_id and invoiceId.
    auto text = [&](std::string_view column, std::string_view key) {
        return decodeDatabaseValue<std::string>(required(column), databaseTableName, key);
    };
    PendingAction action;
    action.id = text("id", "id");
    const std::string kind = text("kind", "kind");
    const auto parsed = fromRaw<Kind>(kind);
    if (!parsed) throw RecordDecodingError(std::string(databaseTableName), "kind", "unknown value \"" + kind + "\"");
    action.kind = *parsed;
    action.invoiceId = text("invoice_id", "invoiceId");
    action.payload = text("payload", "payload");
    action.attempts = decodeDatabaseValue<std::int64_t>(required("attempts"), databaseTableName, "attempts");
    // Read without required, since NULL is normal here: an action has no error until recordFailure
    // stores one.
    action.lastError = row.get<std::optional<std::string>>("last_error");
    action.createdAt = text("created_at", "createdAt");
    return action;
}

std::map<std::string, std::string> PendingAction::payloadValues() const {
    std::map<std::string, std::string> values;
    try {
        const JSONValue json = JSONValue::parse(payload);
        const auto* object = json.objectValue();
        if (object == nullptr) return {};
        for (const auto& [key, value] : *object) {
            const std::string* text = value.stringValue();
            // One value that is not text discards the members already collected: {"a":"x","b":1}
            // gives an empty map, not just a.
            if (text == nullptr) return {};
            values.emplace(key, *text);
        }
    } catch (const std::exception&) {
        return {};
    }
    return values;
}

// Only the clock's address is kept, so the clock must outlive the repository.
ActionQueueRepository::ActionQueueRepository(AppDatabase database, const Clock& clock)
    : database_(std::move(database)), clock_(&clock) {}

std::vector<PendingAction> ActionQueueRepository::allActions() const {
    return database_.read([](DatabaseConnection& db) {
        std::vector<PendingAction> actions;
        for (const Row& row : db.fetchAll("SELECT * FROM pending_action ORDER BY created_at"))
            actions.push_back(PendingAction::fromRow(row));
        return actions;
    });
}

bool ActionQueueRepository::hasPendingMarkPaid(const std::string& invoiceId) const {
    return database_.read([&](DatabaseConnection& db) { return markPaidCount(db, invoiceId) > 0; });
}

DatabaseObservation<std::set<std::string>> ActionQueueRepository::observeMarkPaidInvoiceIds() const {
    return database_.observe<std::set<std::string>>([](DatabaseConnection& db) {
        // The set folds several rows for one invoice into a single id.
        std::set<std::string> ids;
        for (const Row& row : db.fetchAll("SELECT invoice_id FROM pending_action WHERE kind = ?",
                                          {raw(PendingAction::Kind::markPaid)}))
            ids.insert(row.get<std::string>("invoice_id"));
        return ids;
    });
}

std::optional<PendingAction> ActionQueueRepository::enqueueMarkPaid(const std::string& invoiceId,
                                                                    const std::optional<std::string>& paidAt) const {
    // The queued action wins: a second call with another paidAt leaves the first payload as it is.
    if (hasPendingMarkPaid(invoiceId)) return std::nullopt;
    JSONValue::Object payload;
    if (paidAt) payload.emplace("paidAt", JSONValue(*paidAt));

    PendingAction action;
    action.id = makeUUID();
    action.kind = PendingAction::Kind::markPaid;
    action.invoiceId = invoiceId;
    action.payload = JSONValue(std::move(payload)).serialize();
    action.attempts = 0;
    action.createdAt = formatMoment(clock_->now());
    database_.write([&](DatabaseConnection& db) {
        db.execute(
            "INSERT INTO pending_action (id, kind, invoice_id, payload, attempts, last_error, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            {action.id, raw(action.kind), action.invoiceId, action.payload, action.attempts, action.lastError,
             action.createdAt});
    });
    // This is the action as built here, not read back; its lastError is empty, so the row starts
    // with NULL there.
    return action;
}

void ActionQueueRepository::remove(const std::string& id) const {
    database_.write([&](DatabaseConnection& db) { db.execute("DELETE FROM pending_action WHERE id = ?", {id}); });
}

// The increment happens in SQL, so it builds on the stored count and not on a caller's older copy:
// 2 becomes 3. An id without a row changes nothing.
void ActionQueueRepository::recordFailure(const std::string& id, const std::string& message) const {
    database_.write([&](DatabaseConnection& db) {
        db.execute("UPDATE pending_action\nSET attempts = attempts + 1, last_error = ?\nWHERE id = ?", {message, id});
    });
}

// Counts outbox entries alone; queued uploads are added only in observeWaitingChangeCount.
DatabaseObservation<std::int64_t> ActionQueueRepository::observePendingChangeCount() const {
    return database_.observe<std::int64_t>([](DatabaseConnection& db) {
        return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM outbox_change").value_or(0);
    });
}

namespace {

// Shared by the count and the name list, so both select the same uploads; a status outside these
// three is left out of both.
constexpr const char* kWaitingUploadsWhere = "status IN ('wachtend', 'fout', 'bezig')";

// Both counts come from a single statement and so from the same state of the database: 3 outbox
// entries and 2 uploads give 5.
std::int64_t fetchWaitingChangeCount(DatabaseConnection& db) {
    return db.fetchValue<std::int64_t>(std::string("SELECT (SELECT COUNT(*) FROM outbox_change) + (SELECT COUNT(*) "
                                                   "FROM pending_upload WHERE ") +
                                       kWaitingUploadsWhere + ")")
        .value_or(0);
}

}  // namespace

DatabaseObservation<std::int64_t> ActionQueueRepository::observeWaitingChangeCount() const {
    return database_.observe<std::int64_t>(fetchWaitingChangeCount);
}

std::int64_t ActionQueueRepository::waitingChangeCount() const { return database_.read(fetchWaitingChangeCount); }

// Covers only the upload part of waitingChangeCount. The two are separate reads, so a write in
// between can make them differ.
std::vector<std::string> ActionQueueRepository::waitingUploadNames() const {
    return database_.read([](DatabaseConnection& db) {
        std::vector<std::string> names;
        for (const Row& row : db.fetchAll(std::string("SELECT file_name FROM pending_upload WHERE ") +
                                          kWaitingUploadsWhere + " ORDER BY created_at"))
            names.push_back(row.get<std::string>("file_name"));
        return names;
    });
}

}  // namespace brevanto
