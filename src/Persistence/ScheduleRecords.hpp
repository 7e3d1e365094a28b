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
    std::string updatedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;
    std::optional<std::string> localModifiedAt;
    std::optional<std::string> deletedAt;
    std::string scheduleType;
    std::string billingMoment;
    std::string lines;
    bool autoSend = false;
    std::int64_t reviewWindowHours = 0;
    std::string indexationMode;
    std::optional<std::int64_t> indexationPercentBps;
    std::string indexationAnchor;
    std::optional<std::string> lastIndexedAt;

    static constexpr std::string_view databaseTableName = "invoice_schedule";
    static constexpr auto recordFields() {
        return std::tuple{
            field("id", &InvoiceScheduleRecord::id),
            field("organizationId", &InvoiceScheduleRecord::organizationId),
            field("customerId", &InvoiceScheduleRecord::customerId),
            field("billingMode", &InvoiceScheduleRecord::billingMode),
            field("unitsPerWeek", &InvoiceScheduleRecord::unitsPerWeek),
            field("rateCents", &InvoiceScheduleRecord::rateCents),
            field("workdays", &InvoiceScheduleRecord::workdays),
            field("billingFrequency", &InvoiceScheduleRecord::billingFrequency),
            field("billingDay", &InvoiceScheduleRecord::billingDay),
            field("billingTime", &InvoiceScheduleRecord::billingTime),
            field("invoiceDescriptionTemplate", &InvoiceScheduleRecord::invoiceDescriptionTemplate),
            field("descriptionTemplate", &InvoiceScheduleRecord::descriptionTemplate),
            field("startDate", &InvoiceScheduleRecord::startDate),
            field("active", &InvoiceScheduleRecord::active),
            field("createdAt", &InvoiceScheduleRecord::createdAt),
            field("updatedAt", &InvoiceScheduleRecord::updatedAt),
            field("revision", &InvoiceScheduleRecord::revision),
            field("syncState", &InvoiceScheduleRecord::syncState),
            field("serverModifiedAt", &InvoiceScheduleRecord::serverModifiedAt),
            field("localModifiedAt", &InvoiceScheduleRecord::localModifiedAt),
            field("deletedAt", &InvoiceScheduleRecord::deletedAt),
            field("scheduleType", &InvoiceScheduleRecord::scheduleType),
            field("billingMoment", &InvoiceScheduleRecord::billingMoment),
            field("lines", &InvoiceScheduleRecord::lines),
            field("autoSend", &InvoiceScheduleRecord::autoSend),
            field("reviewWindowHours", &InvoiceScheduleRecord::reviewWindowHours),
            field("indexationMode", &InvoiceScheduleRecord::indexationMode),
            field("indexationPercentBps", &InvoiceScheduleRecord::indexationPercentBps),
            field("indexationAnchor", &InvoiceScheduleRecord::indexationAnchor),
            field("lastIndexedAt", &InvoiceScheduleRecord::lastIndexedAt),
        };
    }

    static InvoiceScheduleRecord fromRow(const Row& row) { return decodeRecord<InvoiceScheduleRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    bool operator==(const InvoiceScheduleRecord&) const = default;
};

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
    static constexpr auto recordFields() {
        return std::tuple{
            field("id", &AppNotificationRecord::id),
            field("organizationId", &AppNotificationRecord::organizationId),
            field("userId", &AppNotificationRecord::userId),
            field("kind", &AppNotificationRecord::kind),
            field("title", &AppNotificationRecord::title),
            field("body", &AppNotificationRecord::body),
            field("link", &AppNotificationRecord::link),
            field("readAt", &AppNotificationRecord::readAt),
            field("createdAt", &AppNotificationRecord::createdAt),
            field("revision", &AppNotificationRecord::revision),
            field("syncState", &AppNotificationRecord::syncState),
            field("serverModifiedAt", &AppNotificationRecord::serverModifiedAt),
        };
    }

    static AppNotificationRecord fromRow(const Row& row) { return decodeRecord<AppNotificationRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    bool operator==(const AppNotificationRecord&) const = default;
};

}  // namespace brevanto
