/*
 * Binds two tables to plain structs whose recordFields tuple ties each member to its record key
 * and, where given, a sync mark. That tuple is what generic code walks: applyChangedFields and
 * differingFields find members through it by key, and the struct's own methods hand the record to
 * the shared templates of RecordBinding. The structs hold no connection; each write takes the one
 * the caller passes.
 */
#pragma once
// Records of the local database: Recurring invoice schedules and in-app notifications.
// invoice_schedule.last_sync_error has no field: only the sync store writes it.
// One field per column (column = field name in snake case); optional exactly
// where the column allows NULL. Dates, moments, enumerations and JSON stay text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Persistence/RecordBinding.hpp"

namespace brevanto {

// For an update, fetchStoredRecord can read the row, applyChangedFields copies the edited fields
// named by key, and save writes the result. A newly built value starts with zeros, false and empty
// texts, which compare as real values and not as absent ones.
struct InvoiceScheduleRecord {
    std::string id;
    std::string organizationId;
    std::string customerId;
    std::string billingMode;
    std::int64_t unitsPerWeek = 0;
    std::int64_t rateCents = 0;
    std::string workdays;
    std::string billingFrequency;
    std::int64_t billingDay = 0;
    std::string billingTime;
    std::string invoiceDescriptionTemplate;
    std::string descriptionTemplate;
    std::optional<std::string> startDate;
    bool active = false;
    std::string createdAt;
    // A bookkeeping key, so applyChangedFields keeps the stored value even when the caller names
    // it; code that edits a row has to set it itself.
    std::string updatedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;
    std::optional<std::string> localModifiedAt;
    // Once this has a value, fetchStoredRecord throws RecordGoneError for the row, so an edit that
    // starts there cannot revive a deleted schedule.
    std::optional<std::string> deletedAt;
    std::string scheduleType;
    std::string billingMoment;
    // Compared as text: the same content written with other spacing counts as a difference in
    // differingFields, and so as an edit.
    std::string lines;
    bool autoSend = false;
    std::int64_t reviewWindowHours = 0;
    std::string indexationMode;
    // Absent and 0 are different values here, so going from 0 to absent is seen as a change.
    std::optional<std::int64_t> indexationPercentBps;
    std::string indexationAnchor;
    std::optional<std::string> lastIndexedAt;

    // fetchStoredRecord puts this name into its SQL without quotes, so it has to stay a plain
    // identifier. RecordGoneError reports it too.
    static constexpr std::string_view databaseTableName = "invoice_schedule";
    // A member left out here, or listed under a misspelled key, goes unnoticed: applyChangedFields
    // would keep its stored value and differingFields would report no difference. Keys are the
    // JSON names, in camel case. scheduleType is the one field marked pushedOnCreate; revision,
    // syncState and localModifiedAt are marked local.
    static constexpr auto recordFields() {
        return std::tuple{
            recordField("id", &InvoiceScheduleRecord::id),
            recordField("organizationId", &InvoiceScheduleRecord::organizationId),
            recordField("customerId", &InvoiceScheduleRecord::customerId, FieldSync::pushed),
            recordField("billingMode", &InvoiceScheduleRecord::billingMode, FieldSync::pushed),
            recordField("unitsPerWeek", &InvoiceScheduleRecord::unitsPerWeek, FieldSync::pushed),
            recordField("rateCents", &InvoiceScheduleRecord::rateCents, FieldSync::pushed),
            recordField("workdays", &InvoiceScheduleRecord::workdays, FieldSync::pushed),
            recordField("billingFrequency", &InvoiceScheduleRecord::billingFrequency, FieldSync::pushed),
            recordField("billingDay", &InvoiceScheduleRecord::billingDay, FieldSync::pushed),
            recordField("billingTime", &InvoiceScheduleRecord::billingTime, FieldSync::pushed),
            recordField("invoiceDescriptionTemplate", &InvoiceScheduleRecord::invoiceDescriptionTemplate,
                        FieldSync::pushed),
            recordField("descriptionTemplate", &InvoiceScheduleRecord::descriptionTemplate, FieldSync::pushed),
            recordField("startDate", &InvoiceScheduleRecord::startDate, FieldSync::pushed),
            recordField("active", &InvoiceScheduleRecord::active, FieldSync::pushed),
            recordField("createdAt", &InvoiceScheduleRecord::createdAt),
            recordField("updatedAt", &InvoiceScheduleRecord::updatedAt),
            recordField("revision", &InvoiceScheduleRecord::revision, FieldSync::local),
            recordField("syncState", &InvoiceScheduleRecord::syncState, FieldSync::local),
            recordField("serverModifiedAt", &InvoiceScheduleRecord::serverModifiedAt),
            recordField("localModifiedAt", &InvoiceScheduleRecord::localModifiedAt, FieldSync::local),
            recordField("deletedAt", &InvoiceScheduleRecord::deletedAt),
            recordField("scheduleType", &InvoiceScheduleRecord::scheduleType, FieldSync::pushedOnCreate),
            recordField("billingMoment", &InvoiceScheduleRecord::billingMoment, FieldSync::pushed),
            recordField("lines", &InvoiceScheduleRecord::lines, FieldSync::pushed),
            recordField("autoSend", &InvoiceScheduleRecord::autoSend, FieldSync::pushed),
            recordField("reviewWindowHours", &InvoiceScheduleRecord::reviewWindowHours, FieldSync::pushed),
            recordField("indexationMode", &InvoiceScheduleRecord::indexationMode, FieldSync::pushed),
            recordField("indexationPercentBps", &InvoiceScheduleRecord::indexationPercentBps, FieldSync::pushed),
            recordField("indexationAnchor", &InvoiceScheduleRecord::indexationAnchor, FieldSync::pushed),
            recordField("lastIndexedAt", &InvoiceScheduleRecord::lastIndexedAt),
        };
    }

    static InvoiceScheduleRecord fromRow(const Row& row) { return decodeRecord<InvoiceScheduleRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    // Compares every member, bookkeeping included, so two copies with the same content but another
    // revision or syncState are unequal. To compare content alone, give differingFields the keys
    // that matter.
    bool operator==(const InvoiceScheduleRecord&) const = default;
};

// Has no deletedAt, so the tombstone check in fetchStoredRecord is left out at compile time for
// this type, and only a missing row counts as gone.
struct AppNotificationRecord {
    std::string id;
    std::string organizationId;
    std::optional<std::string> userId;
    std::string kind;
    std::string title;
    std::optional<std::string> body;
    std::optional<std::string> link;
    std::optional<std::string> readAt;
    std::string createdAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "app_notification";
    // No field is marked as pushed, readAt included; only revision and syncState carry a mark, and
    // it is local. The other fields take the default of recordField.
    static constexpr auto recordFields() {
        return std::tuple{
            recordField("id", &AppNotificationRecord::id),
            recordField("organizationId", &AppNotificationRecord::organizationId),
            recordField("userId", &AppNotificationRecord::userId),
            recordField("kind", &AppNotificationRecord::kind),
            recordField("title", &AppNotificationRecord::title),
            recordField("body", &AppNotificationRecord::body),
            recordField("link", &AppNotificationRecord::link),
            recordField("readAt", &AppNotificationRecord::readAt),
            recordField("createdAt", &AppNotificationRecord::createdAt),
            recordField("revision", &AppNotificationRecord::revision, FieldSync::local),
            recordField("syncState", &AppNotificationRecord::syncState, FieldSync::local),
            recordField("serverModifiedAt", &AppNotificationRecord::serverModifiedAt),
        };
    }

    static AppNotificationRecord fromRow(const Row& row) { return decodeRecord<AppNotificationRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    // Writes on the connection it is given, so it belongs to the transaction the caller has open
    // there and is undone with it.
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    bool operator==(const AppNotificationRecord&) const = default;
};

}  // namespace brevanto
