#include "Persistence/RefusedChangeRepository.hpp"

#include <algorithm>

#include "Domain/InvoiceStatus.hpp"
#include "Persistence/ChangePayload.hpp"
#include "Persistence/CustomerRecords.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Persistence/OwnValues.hpp"
#include "Persistence/RecordBinding.hpp"
#include "Persistence/RemadeRecords.hpp"
#include "Persistence/RepositorySupport.hpp"
#include "Persistence/ScheduleRecords.hpp"
#include "Support/UUID.hpp"

namespace brevanto {

namespace {

std::vector<std::string> changedFieldsOf(const std::optional<std::string>& text) {
    std::vector<std::string> fields;
    if (!text) return fields;
    try {
        const JSONValue value = JSONValue::parse(*text);
        if (const auto* array = value.arrayValue()) {
            for (const auto& element : *array) {
                if (const auto* field = element.stringValue()) fields.push_back(*field);
            }
        }
    } catch (const std::exception&) {
    }
    return fields;
}

std::vector<RefusedChange> fetch(DatabaseConnection& db, const std::string& where, const StatementArguments& arguments) {
    std::vector<RefusedChange> changes;
    for (const Row& row : db.fetchAll("SELECT * FROM refused_change " + where + " ORDER BY queued_at, rowid", arguments)) {
        const auto type = fromRaw<SyncEntityType>(row.get<std::string>("entity_type"));
        const auto operation = fromRaw<SyncOperation>(row.get<std::string>("operation"));
        if (!type || !operation) continue;
        RefusedChange change;
        change.idempotencyKey = row.get<std::string>("idempotency_key");
        change.entityType = *type;
        change.entityId = row.get<std::string>("entity_id");
        change.operation = *operation;
        change.changedFields = changedFieldsOf(row.get<std::optional<std::string>>("changed_fields"));
        try {
            change.payload = JSONValue::parse(row.get<std::string>("payload"));
        } catch (const std::exception&) {
            change.payload = JSONValue(JSONValue::Object{});
        }
        change.queuedAt = row.get<std::string>("queued_at");
        change.serverRevision = row.get<std::int64_t>("server_revision");
        change.message = row.get<std::string>("message");
        change.reason = row.get<std::string>("reason");
        changes.push_back(std::move(change));
    }
    return changes;
}

// A kept change as the change it was.
PushChange pushChangeOf(const RefusedChange& kept) {
    PushChange change;
    change.entityType = kept.entityType;
    change.entityId = kept.entityId;
    change.operation = kept.operation;
    if (!kept.changedFields.empty()) change.changedFields = kept.changedFields;
    change.payload = kept.payload;
    change.baseServerRevision = kept.serverRevision;
    return change;
}

// The kept changes of a record, oldest first, as the changes they were.
std::vector<PushChange> keptChangesOf(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId) {
    std::vector<PushChange> changes;
    for (const RefusedChange& change : fetch(db, "WHERE entity_type = ? AND entity_id = ?", {raw(entityType), entityId}))
        changes.push_back(pushChangeOf(change));
    return changes;
}

void recalculateTotalsOfLine(DatabaseConnection& db, const std::string& lineId) {
    if (const auto invoice = db.fetchValue<std::string>("SELECT invoice_id FROM invoice_line WHERE id = ?", {lineId}))
        InvoiceRepository::recalculateTotals(*invoice, db);
}

// Runs `f` with a value of the record type of an editable entity type.
template <typename F>
bool withEditableRecord(SyncEntityType type, F&& f) {
    switch (type) {
        case SyncEntityType::customer: return f(CustomerRecord{});
        case SyncEntityType::contact: return f(ContactPersonRecord{});
        case SyncEntityType::draftInvoice: return f(DraftInvoiceRecord{});
        case SyncEntityType::invoiceLine: return f(InvoiceLineRecord{});
        case SyncEntityType::creditNote: return f(CreditNoteRecord{});
        case SyncEntityType::invoiceSchedule: return f(InvoiceScheduleRecord{});
        default: return false;
    }
}

// Runs `f` with the stored row of an editable record, as its record type
// (false where the type is not editable or the row is not there).
template <typename F>
bool withStoredEditableRecord(DatabaseConnection& db, SyncEntityType type, const std::string& id, F&& f) {
    const EntityMapping* mapping = DatabaseSyncStore::mapping(type);
    if (mapping == nullptr || !mapping->editable) return false;
    return withEditableRecord(type, [&]<typename R>(R) {
        const auto record = db.fetchRecord<R>("SELECT * FROM " + detail::quoted(mapping->table) + " WHERE id = ?", {id});
        return record ? f(*record, *mapping) : false;
    });
}

// The payload of `fields` as it is sent: the JSON a text column holds (a
// schedule's workdays and lines) as that JSON.
JSONValue::Object sendable(const FieldMap& fields) {
    auto payload = compactPayload(fields);
    for (auto& [key, value] : payload) {
        const auto* text = value.stringValue();
        if (text == nullptr || (key != "workdays" && key != "lines")) continue;
        try {
            value = JSONValue::parse(*text);
        } catch (const std::exception&) {
        }
    }
    return payload;
}

// What an update of the whole row sends: the fields an update carries.
template <typename R>
JSONValue::Object sendableValues(const R& record) {
    return sendable(updateFieldMap(record));
}

// The fields `changes` give values to or empty (a create's and a
// deletion's none), in the order first touched.
std::vector<std::string> touchedFields(const std::vector<PushChange>& changes) {
    std::vector<std::string> fields;
    for (const PushChange& change : changes) {
        if (change.operation != SyncOperation::update) continue;
        for (const auto& field : foldChanges({change}).fields)
            if (std::find(fields.begin(), fields.end(), field) == fields.end()) fields.push_back(field);
    }
    return fields;
}

// A record made again under a new id refers nothing here to the old one: the
// records that refer to it follow it. `key` names the reference in the
// referring record's payload; `updatable`: an update may carry it (an
// invoice's customer), else only the create does (a line's invoice) and the
// referring record is made again with the new reference.
struct Reference {
    SyncEntityType referring;
    std::string_view key;
    SyncEntityType referred;
    bool updatable;
};

constexpr Reference kReferences[] = {
    {SyncEntityType::draftInvoice, "customerId", SyncEntityType::customer, true},
    {SyncEntityType::invoiceSchedule, "customerId", SyncEntityType::customer, true},
    {SyncEntityType::contact, "contactId", SyncEntityType::customer, false},
    {SyncEntityType::invoiceLine, "invoiceId", SyncEntityType::draftInvoice, false},
};

// Points the reference `key` from `from` to `to` in the payloads of the
// record's queued changes (table outbox_change) or kept ones (refused_change).
void rewriteReferenceIn(DatabaseConnection& db, const std::string& changes, SyncEntityType entityType,
                        const std::string& entityId, std::string_view key, const std::string& from,
                        const std::string& to) {
    for (const Row& row : db.fetchAll("SELECT idempotency_key, payload FROM " + changes +
                                          " WHERE entity_type = ? AND entity_id = ?",
                                      {std::string(raw(entityType)), entityId})) {
        JSONValue payload;
        try {
            payload = JSONValue::parse(row.get<std::string>("payload"));
        } catch (const std::exception&) {
            continue;
        }
        const JSONValue::Object* object = payload.objectValue();
        if (object == nullptr) continue;
        const auto found = object->find(std::string(key));
        if (found == object->end() || found->second.stringValue() == nullptr || *found->second.stringValue() != from)
            continue;
        JSONValue::Object changed = *object;
        changed[std::string(key)] = JSONValue(to);
        db.execute("UPDATE " + changes + " SET payload = ? WHERE idempotency_key = ?",
                   {JSONValue(std::move(changed)).serialize(), row.get<std::string>("idempotency_key")});
    }
}

// A kept field whose row now holds the server's version: when that is the
// kept value there is nothing to choose; when it is a value this device
// wrote or the base its edit was made over (holdsKnownValueIn), nobody else
// changed the field and the kept value goes out as a change of its own.
// Only the fields changed elsewhere stay kept (a change the server refused
// first kept every field it carried; an editor's kept edit holds only such
// fields already, and is let go of only what the server holds as kept).
// True when the row was written.
bool keepOnlyFieldsChangedElsewhereIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                                      const Clock& clock) {
    return withStoredEditableRecord(db, entityType, entityId, [&](const auto& stored, const EntityMapping& mapping) {
        const auto* record = &stored;
        if constexpr (requires { record->deletedAt.has_value(); }) {
            if (record->deletedAt.has_value()) return false;
        }
        const JSONValue::Object now = sendableValues(*record);
        const auto valueIn = [](const JSONValue::Object& values, const std::string& key) {
            const auto found = values.find(key);
            return found == values.end() ? JSONValue() : found->second;
        };
        JSONValue::Object written;  // every field to send, null ones too
        std::vector<std::string> sent;
        for (const RefusedChange& kept : fetch(db, "WHERE entity_type = ? AND entity_id = ?", {raw(entityType), entityId})) {
            const auto* values = kept.payload.objectValue();
            if (kept.operation != SyncOperation::update || values == nullptr || kept.changedFields.empty()) continue;
            // An editor's kept edit holds only fields changed elsewhere already.
            const bool refused = kept.reason != "changedElsewhere";
            std::vector<std::string> stays;
            JSONValue::Object staysValues;
            for (const auto& field : kept.changedFields) {
                const JSONValue value = valueIn(*values, field);
                if (value == valueIn(now, field)) continue;
                if (refused && holdsKnownValueIn(db, entityType, entityId, field)) {
                    written[field] = value;
                    if (std::find(sent.begin(), sent.end(), field) == sent.end()) sent.push_back(field);
                    continue;
                }
                stays.push_back(field);
                if (!value.isNull()) staysValues[field] = value;
            }
            if (stays.size() == kept.changedFields.size()) continue;
            if (stays.empty()) {
                db.execute("DELETE FROM refused_change WHERE idempotency_key = ?", {kept.idempotencyKey});
                continue;
            }
            JSONValue::Array names;
            for (const auto& field : stays) names.emplace_back(field);
            db.execute("UPDATE refused_change SET changed_fields = ?, payload = ? WHERE idempotency_key = ?",
                       {JSONValue(std::move(names)).serialize(), JSONValue(std::move(staysValues)).serialize(),
                        kept.idempotencyKey});
        }
        if (!sent.empty()) {
            writePayloadOnRow(db, mapping, entityId, written);
            JSONValue::Object payload;
            for (const auto& [key, value] : written)
                if (!value.isNull()) payload[key] = value;
            enqueueOutboxChange(makeLocalChange(entityType, entityId, SyncOperation::update,
                                                nextRevision(record->revision), record->revision, sent,
                                                std::move(payload), clock),
                                db, clock);
        }
        settleLocalSyncStateIn(db, entityType, entityId);
        return !sent.empty();
    });
}

}  // namespace

RefusedChangeRepository::RefusedChangeRepository(AppDatabase database, const Clock& clock)
    : database_(std::move(database)), clock_(&clock) {}

std::vector<RefusedChange> RefusedChangeRepository::all() const {
    return database_.read([](DatabaseConnection& db) { return fetch(db, "", {}); });
}

std::vector<RefusedChange> RefusedChangeRepository::of(SyncEntityType entityType, const std::string& entityId) const {
    return database_.read([&](DatabaseConnection& db) {
        return fetch(db, "WHERE entity_type = ? AND entity_id = ?", {raw(entityType), entityId});
    });
}

RefusedChangeRepository::Outcome RefusedChangeRepository::applyAgain(SyncEntityType entityType,
                                                                     const std::string& entityId) {
    return database_.write([&](DatabaseConnection& db) { return applyAgainIn(db, entityType, entityId, *clock_); });
}

RefusedChangeRepository::Outcome RefusedChangeRepository::applyAgainIn(DatabaseConnection& db,
                                                                       SyncEntityType entityType,
                                                                       const std::string& entityId,
                                                                       const Clock& clock) {
    const EntityMapping* mapping = DatabaseSyncStore::mapping(entityType);
    if (mapping == nullptr || !mapping->editable) return Outcome::nothingKept;
    const std::string table = detail::quoted(mapping->table);
    const auto kept = fetch(db, "WHERE entity_type = ? AND entity_id = ?", {raw(entityType), entityId});
    // An edit still queued that met a newer server version is kept the same
    // way: sent again on top of that version.
    const auto passed = db.fetchValue<std::int64_t>(
        "SELECT server_revision FROM passed_server_version WHERE entity_type = ? AND entity_id = ? AND due = 0",
        {raw(entityType), entityId});
    const auto stored = db.fetchValue<std::int64_t>("SELECT revision FROM " + table + " WHERE id = ?", {entityId});
    const bool metNewer = passed && stored && *passed > *stored && holdsLocalValuesIn(db, entityType, entityId);
    if (kept.empty() && !metNewer) return Outcome::nothingKept;
    if (!takesEditsIn(db, entityType, entityId)) return Outcome::notEditable;
    if (!stored) return Outcome::recordGone;
    // The change builds on the newest revision known of the record: the
    // row's, or the one the server named in its refusal when its version
    // has not been pulled yet. Either way the user's values go on top of
    // what the server holds, and the server takes them.
    std::int64_t revision = metNewer ? std::max(*stored, *passed) : *stored;
    for (const RefusedChange& change : kept) revision = std::max(revision, change.serverRevision);

    // The kept changes become one, together with the record's changes
    // queued since (made after the refused ones, on the revision before the
    // refusal, so they would be refused in turn).
    std::vector<PushChange> changes;
    for (const RefusedChange& change : kept) changes.push_back(pushChangeOf(change));
    for (PushChange& queued : takeQueuedChanges(db, entityType, entityId)) changes.push_back(std::move(queued));
    db.execute("DELETE FROM refused_change WHERE entity_type = ? AND entity_id = ?", {raw(entityType), entityId});
    chooseLocalValuesOverPassedVersionIn(db, entityType, entityId);
    // The server deleted the record meanwhile (and no create of it waits):
    // keeping the edit makes it again.
    if (deletedOnServerIn(db, entityType, entityId) && !holdsLocalValuesIn(db, entityType, entityId))
        return makeAgainIn(db, entityType, entityId, changes, clock);
    FoldedChange folded = foldChanges(changes);
    const std::string now = nowStamp(clock);
    if (folded.deletes) {
        db.execute("UPDATE " + table + " SET deleted_at = ? WHERE id = ?", {now, entityId});
    } else {
        writePayloadOnRow(db, *mapping, entityId, folded.payload);
    }
    enqueueOutboxChange(
        makeLocalChange(entityType, entityId, folded.deletes ? SyncOperation::delete_ : SyncOperation::update,
                        nextRevision(revision), revision,
                        folded.deletes ? std::nullopt : std::optional<std::vector<std::string>>(folded.fields),
                        std::move(folded.payload), clock),
        db, clock);
    if (entityType == SyncEntityType::invoiceLine) recalculateTotalsOfLine(db, entityId);
    // A kept VAT treatment changes the sums.
    if (entityType == SyncEntityType::draftInvoice) InvoiceRepository::recalculateTotals(entityId, db);
    return Outcome::queued;
}

bool RefusedChangeRepository::takesEditsIn(DatabaseConnection& db, SyncEntityType entityType,
                                           const std::string& entityId) {
    std::optional<std::string> invoiceId;
    if (entityType == SyncEntityType::draftInvoice) invoiceId = entityId;
    else if (entityType == SyncEntityType::invoiceLine)
        invoiceId = db.fetchValue<std::string>("SELECT invoice_id FROM invoice_line WHERE id = ?", {entityId});
    else return true;
    if (!invoiceId) return true;  // no such line: nothing to refuse
    const auto row = db.fetchOne("SELECT status, deleted_at FROM draft_invoice WHERE id = ?", {*invoiceId});
    if (!row) return true;
    const auto status = fromRaw<InvoiceStatus>(row->get<std::string>("status"));
    return status && isPreFinalize(*status) && !row->get<std::optional<std::string>>("deleted_at");
}

void RefusedChangeRepository::drop(SyncEntityType entityType, const std::string& entityId) {
    database_.write([&](DatabaseConnection& db) { dropIn(db, entityType, entityId); });
}

void RefusedChangeRepository::dropIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId) {
    const EntityMapping* mapping = DatabaseSyncStore::mapping(entityType);
    if (mapping == nullptr || !mapping->editable) return;
    const std::string table = detail::quoted(mapping->table);
    const std::string type(raw(entityType));
    // The user chose the server's version over the kept changes of the
    // record, and over what of its queued changes touches the same fields
    // (all of them when nothing was kept: the queued edit is what met the
    // newer version).
    const auto kept = fetch(db, "WHERE entity_type = ? AND entity_id = ?", {type, entityId});
    db.execute("DELETE FROM refused_change WHERE entity_type = ? AND entity_id = ?", {type, entityId});
    const auto queued = queuedChangesOf(db, entityType, entityId);
    const bool created = std::any_of(queued.begin(), queued.end(),
                                     [](const PushChange& change) { return change.operation == SyncOperation::create; });
    if (created) {
        // The server has never had the record: there is no version of it
        // to take, and its create (with the values the user chose) and the
        // changes after it still go out.
        settleLocalSyncStateIn(db, entityType, entityId);
        return;
    }
    std::vector<PushChange> keptChanges;
    for (const RefusedChange& change : kept) keptChanges.push_back(pushChangeOf(change));
    const std::vector<std::string> keptFields = touchedFields(keptChanges);
    // The server's version the refusal named has not landed yet: the row
    // still holds the kept values. Once it has, the row shows it already.
    const bool versionDue = db.fetchValue<std::int64_t>(
                                  "SELECT EXISTS (SELECT 1 FROM passed_server_version WHERE entity_type = ? AND "
                                  "entity_id = ?)",
                                  {type, entityId})
                                  .value_or(0) != 0;
    if (!kept.empty() && !deletedOnServerIn(db, entityType, entityId) && keepOtherQueuedFieldsIn(db, kept, queued)) {
        // Fields nobody else changed still go out; the kept ones wait for
        // the server's version where the row still holds them.
        if (versionDue) awaitServerVersionIn(db, entityType, entityId, keptFields);
        settleLocalSyncStateIn(db, entityType, entityId);
        return;
    }
    db.execute("DELETE FROM outbox_change WHERE entity_type = ? AND entity_id = ?", {type, entityId});
    if (deletedOnServerIn(db, entityType, entityId)) {
        // The server's version of a record deleted there is its deletion.
        const auto invoice = entityType == SyncEntityType::invoiceLine
                                 ? db.fetchValue<std::string>("SELECT invoice_id FROM invoice_line WHERE id = ?", {entityId})
                                 : std::nullopt;
        db.execute("DELETE FROM " + table + " WHERE id = ?", {entityId});
        if (invoice) InvoiceRepository::recalculateTotals(*invoice, db);
        return;
    }
    bool undeleted = false;
    // A deletion, queued or refused, is on the row: letting it go brings the
    // record back at once.
    const bool keptDeletes = std::any_of(kept.begin(), kept.end(), [](const RefusedChange& change) {
        return change.operation == SyncOperation::delete_;
    });
    if (!queued.empty() || keptDeletes) {
        // The row holds the let-go values: it keeps showing them, as waiting,
        // until the server's version lands (from where a pull passed over it).
        const bool deletes = keptDeletes || std::any_of(queued.begin(), queued.end(), [](const PushChange& change) {
                                 return change.operation == SyncOperation::delete_;
                             });
        std::vector<std::string> letGo = touchedFields(queued);
        for (const auto& field : keptFields)
            if (std::find(letGo.begin(), letGo.end(), field) == letGo.end()) letGo.push_back(field);
        // A deletion alone changed no field: with no newer version known, the
        // row brought back holds the server's version at its revision, and
        // nothing is to be pulled for it.
        if (!letGo.empty() || versionDue) awaitServerVersionIn(db, entityType, entityId, letGo);
        if (deletes) undeleted = db.execute("UPDATE " + table + " SET deleted_at = NULL WHERE id = ?", {entityId}) > 0;
    } else if (!kept.empty() && versionDue) {
        // A row whose refused change was only kept beside it shows the
        // server's version once that has landed; until then it holds the
        // kept values.
        awaitServerVersionIn(db, entityType, entityId, keptFields);
    }
    settleLocalSyncStateIn(db, entityType, entityId);
    // A line back on its invoice counts in its totals again.
    if (undeleted && entityType == SyncEntityType::invoiceLine) recalculateTotalsOfLine(db, entityId);
}

bool RefusedChangeRepository::keepOtherQueuedFieldsIn(DatabaseConnection& db, const std::vector<RefusedChange>& kept,
                                                      const std::vector<PushChange>& queued) {
    std::vector<std::string> letGo;
    std::int64_t newest = 0;
    for (const RefusedChange& change : kept) {
        // A kept deletion lets the whole record go.
        if (change.operation == SyncOperation::delete_ || change.changedFields.empty()) return false;
        letGo.insert(letGo.end(), change.changedFields.begin(), change.changedFields.end());
        newest = std::max(newest, change.serverRevision);
    }
    const auto isLetGo = [&](const std::string& field) {
        return std::find(letGo.begin(), letGo.end(), field) != letGo.end();
    };
    bool left = false;
    for (const PushChange& change : queued) {
        if (change.operation != SyncOperation::update || !change.changedFields) {
            if (change.operation == SyncOperation::delete_) return false;
            left = true;
            continue;
        }
        std::vector<std::string> fields = *change.changedFields;
        std::erase_if(fields, isLetGo);
        JSONValue::Object payload;
        if (const auto* object = change.payload.objectValue())
            for (const auto& [key, value] : *object)
                if (!isLetGo(key)) payload.emplace(key, value);
        if (fields.empty()) {
            db.execute("DELETE FROM outbox_change WHERE idempotency_key = ?", {change.idempotencyKey});
            continue;
        }
        left = true;
        if (fields.size() == change.changedFields->size()) continue;
        JSONValue::Array names;
        for (const auto& field : fields) names.emplace_back(field);
        db.execute("UPDATE outbox_change SET changed_fields = ?, payload = ? WHERE idempotency_key = ?",
                   {JSONValue(std::move(names)).serialize(), JSONValue(std::move(payload)).serialize(),
                    change.idempotencyKey});
    }
    // What is left was made on the revision before the refusal: it goes on
    // top of the newest version known, as a change made after it would, and
    // under a key of its own (it is a new request).
    if (left && newest > 0 && !queued.empty()) {
        for (const Row& row : db.fetchAll("SELECT idempotency_key FROM outbox_change WHERE entity_type = ? AND entity_id = ?\n"
                                          "AND base_server_revision IS NOT NULL AND base_server_revision < ?",
                                          {std::string(raw(queued.front().entityType)), queued.front().entityId, newest}))
            db.execute("UPDATE outbox_change SET base_server_revision = ?, client_revision = ?, idempotency_key = ?\n"
                       "WHERE idempotency_key = ?",
                       {newest, nextRevision(newest), makeUUID(), row.get<std::string>("idempotency_key")});
    }
    return left;
}

bool RefusedChangeRepository::makeRoomForServerVersionIn(DatabaseConnection& db, SyncEntityType entityType,
                                                         const std::string& entityId,
                                                         const std::vector<PushChange>& changes,
                                                         const JSONValue::Object* present) {
    const EntityMapping* mapping = DatabaseSyncStore::mapping(entityType);
    if (mapping == nullptr || !mapping->editable || changes.empty()) return false;
    // Each field those changes touched takes the server's value: it is
    // emptied here, and the server's version fills what it holds. A field
    // the server holds empty is one its version leaves out, so it stays
    // empty, as on the server. A deletion among them is undone.
    const bool deletes = std::any_of(changes.begin(), changes.end(), [](const PushChange& change) {
        return change.operation == SyncOperation::delete_;
    });
    const std::vector<std::string> fields = touchedFields(changes);
    const auto nullable = db.fetchAll("SELECT name FROM pragma_table_info(?) WHERE \"notnull\" = 0", {mapping->table});
    const auto isNullable = [&](const std::string& column) {
        return std::any_of(nullable.begin(), nullable.end(),
                           [&](const Row& row) { return row.get<std::string>("name") == column; });
    };
    std::string assignments;
    for (const auto& column : mapping->columns) {
        if (column.column == "id" || isBookkeepingKey(column.json)) continue;
        if (std::find(fields.begin(), fields.end(), column.json) == fields.end()) continue;
        if (present != nullptr && present->find(column.json) != present->end()) continue;
        if (!isNullable(column.column)) continue;
        if (!assignments.empty()) assignments += ", ";
        assignments += detail::quoted(column.column) + " = NULL";
    }
    const bool undeletes = deletes && isNullable("deleted_at");
    if (undeletes) assignments += std::string(assignments.empty() ? "" : ", ") + "deleted_at = NULL";
    if (assignments.empty()) return false;
    db.execute("UPDATE " + detail::quoted(mapping->table) + " SET " + assignments + " WHERE id = ?", {entityId});
    return undeletes;
}

bool RefusedChangeRepository::keepRowValuesIn(DatabaseConnection& db, SyncEntityType entityType,
                                              const std::string& entityId, const std::string& message,
                                              const Clock& clock) {
    return withStoredEditableRecord(db, entityType, entityId, [&](const auto& stored, const EntityMapping&) {
        const auto* record = &stored;
        bool deleted = false;
        if constexpr (requires { record->deletedAt.has_value(); }) deleted = record->deletedAt.has_value();
        const JSONValue::Object payload = deleted ? JSONValue::Object{} : sendableValues(*record);
        if (!deleted && payload.empty()) return false;
        std::optional<std::string> fields;
        if (!deleted) {
            JSONValue::Array names;
            for (const auto& [key, value] : payload) names.emplace_back(key);
            fields = JSONValue(std::move(names)).serialize();
        }
        std::optional<std::string> modified;
        if constexpr (requires { record->localModifiedAt; }) modified = record->localModifiedAt;
        db.execute(
            "INSERT INTO refused_change\n"
            "(idempotency_key, entity_type, entity_id, operation, changed_fields, payload, queued_at,\n"
            " server_revision, message)\n"
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {makeUUID(), raw(entityType), entityId, raw(deleted ? SyncOperation::delete_ : SyncOperation::update),
             fields, JSONValue(payload).serialize(), modified.value_or(nowStamp(clock)), record->revision, message});
        settleLocalSyncStateIn(db, entityType, entityId);
        return true;
    });
}

void RefusedChangeRepository::takeServerVersionOverKeptIn(DatabaseConnection& db, SyncEntityType entityType,
                                                          const std::string& entityId,
                                                          const JSONValue::Object& payload, const Clock& clock) {
    const bool undeleted =
        makeRoomForServerVersionIn(db, entityType, entityId, keptChangesOf(db, entityType, entityId), &payload);
    const bool rewritten = keepOnlyFieldsChangedElsewhereIn(db, entityType, entityId, clock);
    if ((undeleted || rewritten) && entityType == SyncEntityType::invoiceLine) recalculateTotalsOfLine(db, entityId);
}

std::int64_t RefusedChangeRepository::keepLeftOverConflictsIn(DatabaseConnection& db, const Clock& clock) {
    std::int64_t repaired = 0;
    for (const auto& [type, mapping] : DatabaseSyncStore::entityMappings()) {
        if (!mapping.editable) continue;
        const std::string table = detail::quoted(mapping.table);
        // The first term is the partial index's own: without it the table is scanned.
        const auto rows = db.fetchAll(
            "SELECT id FROM " + table + " WHERE sync_state <> 'synced' AND sync_state = 'conflict'\n"
            "AND NOT EXISTS (SELECT 1 FROM outbox_change o WHERE o.entity_type = ?1 AND o.entity_id = " + table + ".id)\n"
            "AND NOT EXISTS (SELECT 1 FROM refused_change r WHERE r.entity_type = ?1 AND r.entity_id = " + table + ".id)",
            {raw(type)});
        for (const Row& row : rows) {
            const auto id = row.get<std::string>("id");
            if (keepRowValuesIn(db, type, id, kLeftOverConflictMessage, clock)) {
                // The row's values are the kept ones now; it takes the server's.
                makeRoomForServerVersionIn(db, type, id, keptChangesOf(db, type, id));
            } else {
                settleLocalSyncStateIn(db, type, id);
            }
            fetchServerVersionAgain(db, type, id, keptFieldsIn(db, type, id));
            ++repaired;
        }
    }
    return repaired;
}

void RefusedChangeRepository::keepEditIn(DatabaseConnection& db, SyncEntityType entityType,
                                         const std::string& entityId, const std::vector<std::string>& fields,
                                         const JSONValue& payload, std::int64_t revision, const Clock& clock) {
    const EntityMapping* mapping = DatabaseSyncStore::mapping(entityType);
    if (mapping == nullptr || !mapping->editable || fields.empty()) return;
    JSONValue::Array names;
    for (const auto& field : fields) names.emplace_back(field);
    db.execute(
        "INSERT INTO refused_change\n"
        "(idempotency_key, entity_type, entity_id, operation, changed_fields, payload, queued_at,\n"
        " server_revision, message, reason)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'changedElsewhere')",
        {makeUUID(), raw(entityType), entityId, raw(SyncOperation::update), JSONValue(std::move(names)).serialize(),
         payload.serialize(), nowStamp(clock), revision, std::string(kChangedElsewhereMessage)});
    // A choice waits, whatever else of the record is queued.
    settleLocalSyncStateIn(db, entityType, entityId);
}

RefusedChangeRepository::Outcome RefusedChangeRepository::makeAgainIn(DatabaseConnection& db, SyncEntityType entityType,
                                                                      const std::string& entityId,
                                                                      const std::vector<PushChange>& changes,
                                                                      const Clock& clock) {
    const EntityMapping* mapping = DatabaseSyncStore::mapping(entityType);
    FoldedChange folded = foldChanges(changes);
    if (folded.deletes) {
        // The user deleted it too: it is gone on both sides.
        db.execute("DELETE FROM " + detail::quoted(mapping->table) + " WHERE id = ?", {entityId});
        return Outcome::recordGone;
    }
    writePayloadOnRow(db, *mapping, entityId, folded.payload);
    const auto made = remakeIn(db, entityType, entityId, clock);
    if (!made) return Outcome::recordGone;
    if (entityType == SyncEntityType::invoiceLine) recalculateTotalsOfLine(db, *made);
    if (entityType == SyncEntityType::draftInvoice) InvoiceRepository::recalculateTotals(*made, db);
    return Outcome::queued;
}

std::optional<std::string> RefusedChangeRepository::remakeIn(DatabaseConnection& db, SyncEntityType entityType,
                                                             const std::string& entityId, const Clock& clock) {
    const EntityMapping* mapping = DatabaseSyncStore::mapping(entityType);
    const std::string table = detail::quoted(mapping->table);
    const std::string type(raw(entityType));
    const std::string madeId = makeUUID();
    const std::string now = nowStamp(clock);
    // A server need not make a deleted id again (it may keep the deletion
    // for good), while every server takes a create of an id it never had: the
    // user's version is a new record, made here, with the row's values.
    const bool made = withEditableRecord(entityType, [&]<typename R>(R) {
        auto record = db.fetchRecord<R>("SELECT * FROM " + table + " WHERE id = ?", {entityId});
        if (!record) return false;
        record->id = madeId;
        record->revision = 1;
        record->syncState = std::string(raw(SyncState::localOnly));
        record->serverModifiedAt = std::nullopt;
        record->deletedAt = std::nullopt;
        record->localModifiedAt = now;
        if constexpr (requires { record->lastSyncError; }) record->lastSyncError = std::nullopt;
        record->save(db);
        enqueueOutboxChange(makeLocalChange(entityType, madeId, SyncOperation::create, 1, std::nullopt, std::nullopt,
                                            sendable(createFieldMap(*record)), clock),
                            db, clock);
        return true;
    });
    if (!made) return std::nullopt;
    rememberRemadeIn(db, entityType, entityId, madeId);

    // What refers to the record here follows it.
    for (const Reference& reference : kReferences) {
        if (reference.referred != entityType) continue;
        const EntityMapping* referring = DatabaseSyncStore::mapping(reference.referring);
        const auto column = std::find_if(referring->columns.begin(), referring->columns.end(),
                                         [&](const EntityMapping::Column& c) { return c.json == reference.key; });
        const std::string referringTable = detail::quoted(referring->table);
        for (const Row& row : db.fetchAll("SELECT id, revision FROM " + referringTable + " WHERE " +
                                              detail::quoted(column->column) + " = ? AND deleted_at IS NULL",
                                          {entityId})) {
            const auto id = row.get<std::string>("id");
            const auto queued = queuedChangesOf(db, reference.referring, id);
            const bool createWaits = std::any_of(queued.begin(), queued.end(), [](const PushChange& change) {
                return change.operation == SyncOperation::create;
            });
            // A sent invoice stays as the server has it.
            if (reference.updatable && !takesEditsIn(db, reference.referring, id)) continue;
            db.execute("UPDATE " + referringTable + " SET " + detail::quoted(column->column) + " = ? WHERE id = ?",
                       {madeId, id});
            rewriteReferenceIn(db, "outbox_change", reference.referring, id, reference.key, entityId, madeId);
            rewriteReferenceIn(db, "refused_change", reference.referring, id, reference.key, entityId, madeId);
            if (createWaits) continue;  // its create names the new record
            if (reference.updatable) {
                const auto revision = row.get<std::int64_t>("revision");
                enqueueOutboxChange(makeLocalChange(reference.referring, id, SyncOperation::update,
                                                    nextRevision(revision), revision,
                                                    std::vector<std::string>{std::string(reference.key)},
                                                    {{std::string(reference.key), JSONValue(madeId)}}, clock),
                                    db, clock);
                continue;
            }
            // Only a create names what it belongs to: it is made again under
            // the new record, with the user's version of it (its kept and
            // queued changes on its row).
            auto own = keptChangesOf(db, reference.referring, id);
            for (PushChange& change : takeQueuedChanges(db, reference.referring, id)) own.push_back(std::move(change));
            const FoldedChange folded = foldChanges(own);
            if (!folded.deletes) {
                if (!folded.payload.empty()) writePayloadOnRow(db, *referring, id, folded.payload);
                remakeIn(db, reference.referring, id, clock);
            }
            settleRemadeIn(db, reference.referring, id, now);
        }
    }
    settleRemadeIn(db, entityType, entityId, now);
    return madeId;
}

void RefusedChangeRepository::settleRemadeIn(DatabaseConnection& db, SyncEntityType entityType,
                                             const std::string& entityId, const std::string& now) {
    // The old record is deleted on the server, and here a settled tombstone
    // (what still names it, a sent invoice its customer, reads it): nothing of
    // it waits any more.
    const std::string type(raw(entityType));
    const std::string table = detail::quoted(DatabaseSyncStore::mapping(entityType)->table);
    db.execute("DELETE FROM outbox_change WHERE entity_type = ? AND entity_id = ?", {type, entityId});
    db.execute("DELETE FROM refused_change WHERE entity_type = ? AND entity_id = ?", {type, entityId});
    db.execute("DELETE FROM passed_server_version WHERE entity_type = ? AND entity_id = ?", {type, entityId});
    db.execute("UPDATE " + table + " SET deleted_at = COALESCE(deleted_at, ?),\n"
               "    revision = max(revision, COALESCE((SELECT server_revision FROM pulled_deletion\n"
               "                                       WHERE entity_type = ? AND entity_id = ?), 0))\n"
               "WHERE id = ?",
               {now, type, entityId, entityId});
    settleLocalSyncStateIn(db, entityType, entityId);
}

bool RefusedChangeRepository::keepEditOfRecordDeletedElsewhereIn(DatabaseConnection& db, SyncEntityType entityType,
                                                                 const std::string& entityId,
                                                                 std::int64_t deletionRevision) {
    const EntityMapping* mapping = DatabaseSyncStore::mapping(entityType);
    if (mapping == nullptr || !mapping->editable) return false;
    const std::string table = detail::quoted(mapping->table);
    const std::string type(raw(entityType));
    const auto row = db.fetchOne("SELECT revision FROM " + table + " WHERE id = ? AND deleted_at IS NULL", {entityId});
    if (!row || row->get<std::int64_t>("revision") > deletionRevision) return false;
    const auto queued = queuedChangesOf(db, entityType, entityId);
    // A create still waiting makes the record again on the server.
    if (std::any_of(queued.begin(), queued.end(),
                    [](const PushChange& change) { return change.operation == SyncOperation::create; }))
        return false;
    auto kept = keptChangesOf(db, entityType, entityId);
    if (queued.empty() && kept.empty()) return false;
    if (queued.empty() && std::all_of(kept.begin(), kept.end(), [](const PushChange& change) {
            return change.operation == SyncOperation::delete_;
        })) {
        // The user's kept deletion and the server's agree.
        db.execute("DELETE FROM refused_change WHERE entity_type = ? AND entity_id = ?", {type, entityId});
        db.execute("DELETE FROM " + table + " WHERE id = ?", {entityId});
        return false;
    }
    // The edits waiting for the record are kept with the reason; the row
    // keeps the user's values and the choice is the user's.
    db.execute(
        "INSERT OR REPLACE INTO refused_change\n"
        "(idempotency_key, entity_type, entity_id, operation, changed_fields, payload, queued_at,\n"
        " server_revision, message)\n"
        "SELECT idempotency_key, entity_type, entity_id, operation, changed_fields, payload, created_at, ?, ?\n"
        "FROM outbox_change WHERE entity_type = ? AND entity_id = ?",
        {deletionRevision, std::string(kDeletedElsewhereMessage), type, entityId});
    db.execute("DELETE FROM outbox_change WHERE entity_type = ? AND entity_id = ?", {type, entityId});
    db.execute("UPDATE refused_change SET message = ?, reason = 'deletedElsewhere',\n"
               "server_revision = max(server_revision, ?)\n"
               "WHERE entity_type = ? AND entity_id = ?",
               {std::string(kDeletedElsewhereMessage), deletionRevision, type, entityId});
    settleLocalSyncStateIn(db, entityType, entityId);
    return true;
}

std::vector<std::string> RefusedChangeRepository::keptFieldsIn(DatabaseConnection& db, SyncEntityType entityType,
                                                               const std::string& entityId) {
    std::vector<std::string> fields;
    for (const RefusedChange& change : fetch(db, "WHERE entity_type = ? AND entity_id = ?", {raw(entityType), entityId})) {
        for (const auto& field : change.changedFields) {
            if (std::find(fields.begin(), fields.end(), field) == fields.end()) fields.push_back(field);
        }
    }
    return fields;
}

void rememberRemadeIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& oldId,
                      const std::string& newId) {
    db.execute("INSERT OR REPLACE INTO remade_record (entity_type, old_id, new_id) VALUES (?, ?, ?)",
               {raw(entityType), oldId, newId});
}

std::optional<std::string> remadeIdIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId) {
    std::optional<std::string> found;
    std::string id = entityId;
    // Each id leads on to the next; a loop, which no remake makes, ends the walk.
    for (int step = 0; step < 16; ++step) {
        auto next = db.fetchValue<std::string>("SELECT new_id FROM remade_record WHERE entity_type = ? AND old_id = ?",
                                               {raw(entityType), id});
        if (!next || *next == entityId) break;
        found = *next;
        id = std::move(*next);
    }
    return found;
}

}  // namespace brevanto
