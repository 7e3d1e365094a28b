#pragma once
// The two JSON text columns of invoice_schedule: workdays holds one
// WorkdayConfig, lines a list of ScheduleLinePayload (Sync/SchedulePayloads.hpp).
// Texts are compact JSON; decoding is strict (all seven weekdays, all five
// members of a line), so the column default "{}" is no valid workdays text,
// while "[]" is the empty list of lines.
//
// This header names the payload types without including them, so that it can
// sit beside the record types (whose binding cannot share a file with the JSON
// coding tables); include Sync/SchedulePayloads.hpp to build or read them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sync/JSONValue.hpp"

namespace brevanto {

struct WorkdayConfig;
struct ScheduleLinePayload;

// The value of a stored text; absent when it does not decode. Never fails.
std::optional<WorkdayConfig> workdayConfig(std::string_view workdaysText);
std::optional<std::vector<ScheduleLinePayload>> scheduleLines(std::string_view linesText);

// The stored texts; "{}" and "[]" should encoding ever fail.
std::string jsonText(const WorkdayConfig& workdays);
std::string jsonText(const std::vector<ScheduleLinePayload>& lines);

// The JSON values that travel in an outbox payload: an object with the seven
// weekday members, an array of line objects with their five members.
JSONValue jsonValue(const WorkdayConfig& workdays);
JSONValue jsonValue(const std::vector<ScheduleLinePayload>& lines);

// jsonValue of a stored text's value, absent when the text does not decode;
// for code that handles the texts without the payload types.
std::optional<JSONValue> workdaysJSONValue(std::string_view workdaysText);
std::optional<JSONValue> linesJSONValue(std::string_view linesText);

}  // namespace brevanto
