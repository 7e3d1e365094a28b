#pragma once

// Payloads of recurring invoice schedules ("Auto-factuur"). WorkdayConfig and the
// list of ScheduleLinePayload are also the JSON texts of the invoice_schedule table's
// workdays and lines columns.
//
// Each record is the typed schema of one JSON object; it decodes and encodes with
// decodeJSON / encodeJSON (Sync/JSONCoding.hpp): keys are the field names, required
// fields must be present and not null, a missing or null optional is absent and is
// left out when encoding, nothing gets a default, undeclared keys are ignored.
// Dates and moments are carried as the texts they came as.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Sync/JSONCoding.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto {

// The units billed on each weekday of an hourly schedule, in hundredths of the
// billing unit (800 is eight hours, 100 a whole day); 0 means not worked. All seven
// keys are required, so the empty object does not decode. Thursday's member is
// `do_` (a keyword otherwise); it travels under the key "do".
struct WorkdayConfig {
    std::int64_t ma = 0;
    std::int64_t di = 0;
    std::int64_t wo = 0;
    std::int64_t do_ = 0;
    std::int64_t vr = 0;
    std::int64_t za = 0;
    std::int64_t zo = 0;

    friend bool operator==(const WorkdayConfig&, const WorkdayConfig&) = default;

    static const CodingFields<WorkdayConfig>& codingFields();
};

// One fixed line of a fixed-amount schedule. `vatTreatment` is the raw text of a
// VatTreatment, carried unchecked.
struct ScheduleLinePayload {
    std::string id;
    std::string description;
    std::int64_t amountCents = 0;
    std::string vatTreatment;
    std::int64_t sortOrder = 0;

    friend bool operator==(const ScheduleLinePayload&, const ScheduleLinePayload&) = default;

    static const CodingFields<ScheduleLinePayload>& codingFields();
};

// A recurring invoice schedule (entity type invoiceSchedule, table
// invoice_schedule). The values given below are those of a schedule made in code
// (they equal the table's column defaults); decoding never applies them.
struct InvoiceSchedulePayload {
    std::string id;
    std::string organizationId;
    std::string customerId;
    std::string billingMode;
    std::int64_t unitsPerWeek = 0;
    std::int64_t rateCents = 0;
    WorkdayConfig workdays;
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
    std::optional<std::string> serverModifiedAt;
    std::optional<std::string> deletedAt;
    std::optional<std::string> scheduleType = "hourly";
    std::optional<std::string> billingMoment = "advance";
    std::optional<std::vector<ScheduleLinePayload>> lines = std::vector<ScheduleLinePayload>{};
    std::optional<bool> autoSend;
    std::optional<std::int64_t> reviewWindowHours = 0;
    std::optional<std::string> indexationMode = "none";
    std::optional<std::int64_t> indexationPercentBps;
    std::optional<std::string> indexationAnchor = "jan_1";
    std::optional<std::string> lastIndexedAt;

    static const CodingFields<InvoiceSchedulePayload>& codingFields();
};

}  // namespace brevanto
