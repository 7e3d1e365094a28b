/*
 * Converts the two JSON columns of a schedule between stored text, payload types and JSON values.
 * Decoding turns any exception into an absent value, and encoding to text falls back to a fixed
 * text. The functions from text to JSON value go through the payload type, so what they return has
 * passed the strict decoding.
 */
#include "Persistence/ScheduleRepositoryTexts.hpp"

#include <exception>

#include "Sync/JSONCoding.hpp"
#include "Sync/SchedulePayloads.hpp"

namespace brevanto {

namespace {

template <typename T>
std::optional<T> decodeText(std::string_view text) {
    try {
        return decodeJSONText<T>(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

template <typename T>
std::string encodeText(const T& value, const char* fallback) {
    try {
        return encodeJSONText(value);
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace

std::optional<WorkdayConfig> workdayConfig(std::string_view workdaysText) {
    return decodeText<WorkdayConfig>(workdaysText);
}

std::optional<std::vector<ScheduleLinePayload>> scheduleLines(std::string_view linesText) {
    return decodeText<std::vector<ScheduleLinePayload>>(linesText);
}

std::string jsonText(const WorkdayConfig& workdays) { return encodeText(workdays, "{}"); }

std::string jsonText(const std::vector<ScheduleLinePayload>& lines) { return encodeText(lines, "[]"); }

// Has no fallback, unlike jsonText: a failed encoding reaches the caller as an exception, which in
// createSchedule comes before anything is stored.
JSONValue jsonValue(const WorkdayConfig& workdays) { return encodeJSON(workdays); }

JSONValue jsonValue(const std::vector<ScheduleLinePayload>& lines) { return encodeJSON(lines); }

std::optional<JSONValue> workdaysJSONValue(std::string_view workdaysText) {
    const auto workdays = workdayConfig(workdaysText);
    if (!workdays) return std::nullopt;
    return jsonValue(*workdays);
}

std::optional<JSONValue> linesJSONValue(std::string_view linesText) {
    const auto lines = scheduleLines(linesText);
    if (!lines) return std::nullopt;
    return jsonValue(*lines);
}

}  // namespace brevanto
