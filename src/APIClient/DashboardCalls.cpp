// The dashboard calls of SyncAPIClient: the server's summary of a period, the
// briefing, and the decision on a suggested action.
#include "APIClient/BriefingModels.hpp"
#include "APIClient/DashboardModels.hpp"
#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

// Builds the query from the period's raw value, so vorigJaar asks for period=vorig_jaar, and has
// the reply decoded into the summary record. The stop token is handed on to get().
NativeDashboardSummary SyncAPIClient::fetchDashboardSummary(NativeDashboardPeriod period,
                                                            std::stop_token stop) const {
    const auto request = makeRequest("GET", "api/native/v1/dashboard/summary", {{"period", std::string(raw(period))}});
    return get<NativeDashboardSummary>(request, true, stop);
}

NativeDashboardBriefing SyncAPIClient::fetchDashboardBriefing(std::stop_token stop) const {
    return get<NativeDashboardBriefing>(makeRequest("GET", "api/native/v1/dashboard/briefing"), true, stop);
}

// Sends the decision as a JSON body and drops the decoded reply, so the caller gets no result
// value. The snooze date is passed on as given, whatever the decision is; nothing here checks that
// the two belong together.
void SyncAPIClient::decideDashboardAction(const std::string& actionId, NativeAiActionDecision decision,
                                          const std::optional<std::string>& snoozeUntilDate,
                                          std::stop_token stop) const {
    // Filled by position: the order must match the fields of the body.
    const DecideDashboardActionBody body{actionId, decision, snoozeUntilDate};
    (void)send<DecideDashboardActionResp>(makeJSONRequest("POST", "api/native/v1/dashboard/action", encodeJSON(body)),
                                          stop);
}

}  // namespace brevanto
