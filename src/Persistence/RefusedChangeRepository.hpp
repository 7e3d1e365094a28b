#pragma once
// Local changes the server refused as conflicts (table refused_change). The
// sync store keeps them when the reply refuses them, with the server's
// revision and message; the row itself takes the server's version with the
// next pull and stays marked as a conflict until the user chooses: apply the
// kept values again (one new change, based on the newest revision known) or
// let them go (the server's version comes). The invoice repository's keep
// and discard take the same two roads.
//
// Every call blocks on the database; run it off the main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Domain/ServerMessage.hpp"
#include "Domain/SyncVocabulary.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Support/Clock.hpp"
#include "Sync/JSONValue.hpp"
#include "Sync/SyncWire.hpp"

namespace brevanto {

class DatabaseConnection;

struct RefusedChange {
    std::string idempotencyKey;
    SyncEntityType entityType{};
    std::string entityId;
    SyncOperation operation{};
    std::vector<std::string> changedFields;  // empty for a whole record
    JSONValue payload;
    std::string queuedAt;
    std::int64_t serverRevision = 0;
    std::string message;
    // Why it is kept, whatever the message says: "refused" (the server
    // refused it, `message` its words), "changedElsewhere" (an editor's
    // value that met a newer version) or "deletedElsewhere".
    std::string reason;
};

class RefusedChangeRepository {
public:
    explicit RefusedChangeRepository(AppDatabase database, const Clock& clock = SystemClock::shared());

    const AppDatabase& database() const { return database_; }
    const Clock& clock() const { return *clock_; }

    // Every kept change, oldest first.
    std::vector<RefusedChange> all() const;
    // The kept changes of one record, oldest first.
    std::vector<RefusedChange> of(SyncEntityType entityType, const std::string& entityId) const;

    // notEditable: the record takes no more edits (an invoice, or a line of
    // one, no longer a draft); its kept changes stay to be read and let go.
    enum class Outcome { queued, nothingKept, recordGone, notEditable };
    // Whether the editors may still write the record: an invoice and its
    // lines only while the invoice is a draft that is not deleted.
    static bool takesEditsIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId);
    // "Lokale versie behouden": puts the kept values on the row again and
    // queues them (a record the server deleted meanwhile is created again,
    // whole, with them), with the record's changes queued since, as one change
    // based on the newest revision known of the record, in one write; the
    // kept changes leave, so the record settles once the server takes it. A
    // record no longer stored keeps its changes (recordGone).
    Outcome applyAgain(SyncEntityType entityType, const std::string& entityId);
    // "Serverversie laden": lets the kept changes and every queued change of
    // the record go. A record the server has never had keeps its create and
    // the changes after it (there is no server version to take); one the
    // server deleted goes. A row that held the let-go values keeps showing
    // them, as waiting, until the server's version lands (a deletion among
    // them is undone at once); one whose refused change was only kept beside
    // it shows the server's version already and is synced.
    void drop(SyncEntityType entityType, const std::string& entityId);

    // The same, on the caller's write (the invoice repository's keep and
    // discard go through them).
    static Outcome applyAgainIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                                const Clock& clock);
    static void dropIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId);

    // The reason an editor's kept change gives (see keepEditIn).
    static constexpr const char* kChangedElsewhereMessage = "Een veld dat je wijzigde is intussen elders gewijzigd";
    // An editor's values of `fields` that it could not write because the
    // stored record changed one of them since the user began (a colleague's
    // change pulled meanwhile), kept as a change of the record at the stored
    // `revision`, so that leaving the editor loses nothing: the record shows
    // as a conflict (a synced row turns "conflict", with the reason) until
    // the user applies the kept values or lets them go. On the caller's write.
    static void keepEditIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                           const std::vector<std::string>& fields, const JSONValue& payload, std::int64_t revision,
                           const Clock& clock);
    // The fields that the kept changes of a record hold, in the order kept.
    static std::vector<std::string> keptFieldsIn(DatabaseConnection& db, SyncEntityType entityType,
                                                 const std::string& entityId);
    // Keeps what the row holds now as a kept change of the record, as if the
    // server had refused it with `message` (the record's sendable fields, or
    // its deletion when the row is deleted), on the caller's write, and marks
    // the row as a conflict; the user chooses as for any kept change. False,
    // with nothing written, when there is no such row or nothing of it this
    // device sends.
    static bool keepRowValuesIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                                const std::string& message, const Clock& clock);
    // A row in "conflict" with nothing queued and nothing kept (older versions
    // left it so: its values are a local edit the server refused) offers no
    // choice: its values become a kept change (keepRowValuesIn), and the
    // server's version is asked for. One that holds nothing to send is
    // synced. Returns how many rows were put right.
    static std::int64_t keepLeftOverConflictsIn(DatabaseConnection& db, const Clock& clock);
    // The server deleted a record while edits of it waited (`deletionRevision`):
    // the row stays with the user's values, the queued edits become kept
    // changes with kDeletedElsewhereMessage, and the user chooses (keeping
    // them makes the record again, letting them go lets it go). A row
    // without waiting edits, or whose create still waits, is left (false);
    // one whose only kept change is a deletion goes with its kept change.
    static bool keepEditOfRecordDeletedElsewhereIn(DatabaseConnection& db, SyncEntityType entityType,
                                                   const std::string& entityId, std::int64_t deletionRevision);
    static constexpr const char* kDeletedElsewhereMessage = kDeletedElsewhereReason;
    // The reason a kept change of a left-over conflict gives.
    static constexpr const char* kLeftOverConflictMessage =
        "Het record is op de server gewijzigd terwijl je wijziging nog wachtte.";

    // The server's version of a record whose refused changes are kept beside
    // it was pulled onto its row (`payload`): a field those changes touched
    // that the version leaves out, which the server holds empty, is emptied,
    // and a refused deletion undone, so that the row shows the server's
    // version whole. The kept changes hold the user's values of the fields
    // changed elsewhere only: a field the server still holds as this device
    // left it (its own value, or the base its edit was made over) is written
    // and queued again, one that holds the kept value is let go. On the
    // caller's write.
    static void takeServerVersionOverKeptIn(DatabaseConnection& db, SyncEntityType entityType,
                                            const std::string& entityId, const JSONValue::Object& payload,
                                            const Clock& clock);

private:
    // Takes the fields of `kept` out of the record's `queued` updates (an
    // update left with no field goes); what is left is based on the newest
    // revision `kept` names. True when a queued change is left; false, with
    // nothing written, when a kept or queued deletion lets the whole record go.
    static bool keepOtherQueuedFieldsIn(DatabaseConnection& db, const std::vector<RefusedChange>& kept,
                                        const std::vector<PushChange>& queued);
    // "Lokale versie behouden" of a record the server deleted: the user's
    // version is made again as a new record (remakeIn).
    static Outcome makeAgainIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                               const std::vector<PushChange>& changes, const Clock& clock);
    // Makes the row's values a new record under a new id (created here, its
    // create queued), in one write with what refers to it here following it:
    // a draft invoice or schedule of a customer takes the new customer in an
    // update, a contact of the customer and a line of the invoice, which only
    // their create names, are made again under it. The old row stays a
    // settled tombstone. The new id; none when there is no such row.
    static std::optional<std::string> remakeIn(DatabaseConnection& db, SyncEntityType entityType,
                                               const std::string& entityId, const Clock& clock);
    static void settleRemadeIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                               const std::string& now);
    // Empties the fields `changes` touched (but those `present` holds) and
    // undoes a deletion among them, for the server's version to fill; true
    // when a deletion was undone.
    static bool makeRoomForServerVersionIn(DatabaseConnection& db, SyncEntityType entityType,
                                           const std::string& entityId, const std::vector<PushChange>& changes,
                                           const JSONValue::Object* present = nullptr);

    AppDatabase database_;
    const Clock* clock_;
};

}  // namespace brevanto
