#pragma once
// The dashboard calls: the server's summary of a period, the briefing, and the
// decision on a suggested action.
//
// Reached as client.dashboard() on a SyncAPIClient, which runs every request
// (see the rules at the top of SyncAPIClient.hpp); defined in DashboardAPI.cpp.
// The records are declared in FeatureCallTypes.hpp; include the headers of
// those a caller reads.
#include <optional>
#include <stop_token>
#include <string>

#include "APIClient/FeatureCallTypes.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

class DashboardAPI {
public:
    explicit DashboardAPI(const SyncAPIClient& client) : client_(&client) {}

    NativeDashboardSummary fetchDashboardSummary(NativeDashboardPeriod period, std::stop_token stop = {}) const;
    NativeDashboardBriefing fetchDashboardBriefing(std::stop_token stop = {}) const;
    void decideDashboardAction(SessionWork, const std::string& actionId, NativeAiActionDecision decision,
                               const std::optional<std::string>& snoozeUntilDate, std::stop_token stop = {}) const;

private:
    const SyncAPIClient* client_;
};

inline DashboardAPI SyncAPIClient::dashboard() const { return DashboardAPI(*this); }

}  // namespace brevanto
