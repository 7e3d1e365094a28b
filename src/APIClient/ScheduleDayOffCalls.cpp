// The day-off calls of SyncAPIClient for a recurring invoice schedule.
#include "APIClient/DayOffModels.hpp"
#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/PathSegment.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

namespace {
std::string daysOffPath(const std::string& scheduleId) {
    return "api/native/v1/schedules/" + PathSegment::encode(scheduleId) + "/days-off";
}
}  // namespace

std::vector<NativeDayOff> SyncAPIClient::fetchScheduleDaysOff(const std::string& scheduleId,
                                                              std::stop_token stop) const {
    // The reply is an object around the list; only its daysOff member is returned.
    return get<FetchScheduleDaysOffResponse>(makeRequest("GET", daysOffPath(scheduleId)), true, stop).daysOff;
}

NativeDayOff SyncAPIClient::addScheduleDayOff(const std::string& scheduleId, const std::string& date,
                                              const std::string& type, std::stop_token stop) const {
    const AddScheduleDayOffBody body{date, type};
    // Goes through get although it is a POST, and returns the day off as the server's reply
    // describes it, not one put together from the arguments.
    return get<AddScheduleDayOffResponse>(makeJSONRequest("POST", daysOffPath(scheduleId), encodeJSON(body)), true,
                                          stop)
        .dayOff;
}

void SyncAPIClient::removeScheduleDayOff(const std::string& scheduleId, const std::string& dayOffId,
                                         std::stop_token stop) const {
    // Both ids are encoded separately, so either one throws when it is empty, and the DELETE
    // cannot address the whole days-off list.
    performWithoutResult(makeRequest("DELETE", daysOffPath(scheduleId) + "/" + PathSegment::encode(dayOffId)), stop);
}

}  // namespace brevanto
