#pragma once
// The day-off calls of a recurring invoice schedule.
//
// Reached as client.scheduleDaysOff() on a SyncAPIClient, which runs every request
// (see the rules at the top of SyncAPIClient.hpp); defined in ScheduleDayOffAPI.cpp.
// The records are declared in FeatureCallTypes.hpp; include the headers of
// those a caller reads.
#include <stop_token>
#include <string>
#include <vector>

#include "APIClient/FeatureCallTypes.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

class ScheduleDayOffAPI {
public:
    explicit ScheduleDayOffAPI(const SyncAPIClient& client) : client_(&client) {}

    std::vector<NativeDayOff> fetchScheduleDaysOff(const std::string& scheduleId, std::stop_token stop = {}) const;
    // A POST with the read rule: never conflict.
    NativeDayOff addScheduleDayOff(SessionWork, const std::string& scheduleId, const std::string& date, const std::string& type,
                                   std::stop_token stop = {}) const;
    void removeScheduleDayOff(SessionWork, const std::string& scheduleId, const std::string& dayOffId,
                              std::stop_token stop = {}) const;

private:
    const SyncAPIClient* client_;
};

inline ScheduleDayOffAPI SyncAPIClient::scheduleDaysOff() const { return ScheduleDayOffAPI(*this); }

}  // namespace brevanto
