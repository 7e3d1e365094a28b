// The day-off calls of ScheduleDayOffAPI for a recurring invoice schedule.
#include "APIClient/ScheduleDayOffModels.hpp"
#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/PathSegment.hpp"
#include "APIClient/ScheduleDayOffAPI.hpp"

namespace brevanto {

namespace {
// Encoding keeps the schedule id to one segment: "s/1" gives
// "api/native/v1/schedules/s%2F1/days-off". An empty, "." or ".." id throws
// InvalidPathSegmentError before any request is built.
std::string daysOffPath(const std::string& scheduleId) {
    return "api/native/v1/schedules/" + PathSegment::encode(scheduleId) + "/days-off";
}
}  // namespace

std::vector<NativeDayOff> ScheduleDayOffAPI::fetchScheduleDaysOff(const std::string& scheduleId,
                                                                  std::stop_token stop) const {
    return client_->get<FetchScheduleDaysOffResponse>(client_->makeRequest("GET", daysOffPath(scheduleId)), true, stop)
        .daysOff;
}

NativeDayOff ScheduleDayOffAPI::addScheduleDayOff(SessionWork, const std::string& scheduleId, const std::string& date,
                                                  const std::string& type, std::stop_token stop) const {
    // Filled by position: the date comes first, then the type.
    const AddScheduleDayOffBody body{date, type};
    // Under the read rule 403 and 404 keep their own cases, and 409 or 422 arrives as httpError
    // with its number, without the server's text.
    return client_
        ->get<AddScheduleDayOffResponse>(client_->makeJSONRequest("POST", daysOffPath(scheduleId), encodeJSON(body)),
                                         true, stop)
        .dayOff;
}

void ScheduleDayOffAPI::removeScheduleDayOff(SessionWork, const std::string& scheduleId, const std::string& dayOffId,
                                             std::stop_token stop) const {
    // The day-off id is encoded on its own, after the joining slash, so that slash stays a
    // separator.
    client_->performWithoutResult(
        client_->makeRequest("DELETE", daysOffPath(scheduleId) + "/" + PathSegment::encode(dayOffId)), stop);
}

}  // namespace brevanto
