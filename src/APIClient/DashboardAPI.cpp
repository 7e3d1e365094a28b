// The dashboard calls (DashboardAPI): the server's summary of a period, the
// briefing, and the decision on a suggested action.
#include "APIClient/BriefingModels.hpp"
#include "APIClient/DashboardAPI.hpp"
#include "APIClient/DashboardModels.hpp"
#include "APIClient/FeatureCallModels.hpp"

namespace brevanto {

// The period travels as its raw value, not its enumerator name: vorigJaar is sent as
// period=vorig_jaar. The client is only borrowed through a pointer, so it must outlive this object
// and the call.
NativeDashboardSummary DashboardAPI::fetchDashboardSummary(NativeDashboardPeriod period, std::stop_token stop) const {
    const auto request =
        client_->makeRequest("GET", "api/native/v1/dashboard/summary", {{"period", std::string(raw(period))}});
    return client_->get<NativeDashboardSummary>(request, true, stop);
}

NativeDashboardBriefing DashboardAPI::fetchDashboardBriefing(std::stop_token stop) const {
    return client_->get<NativeDashboardBriefing>(client_->makeRequest("GET", "api/native/v1/dashboard/briefing"), true,
                                                 stop);
}

// The unnamed SessionWork argument is not read here; it only obliges the caller to supply one. The
// reply is still decoded as DecideDashboardActionResp and then dropped, so the caller gets no
// result value.
void DashboardAPI::decideDashboardAction(SessionWork, const std::string& actionId, NativeAiActionDecision decision,
                                         const std::optional<std::string>& snoozeUntilDate,
                                         std::stop_token stop) const {
    // Aggregate initialisation goes by position, so this order must match the fields of the body.
    const DecideDashboardActionBody body{actionId, decision, snoozeUntilDate};
    (void)client_->send<DecideDashboardActionResp>(
        client_->makeJSONRequest("POST", "api/native/v1/dashboard/action", encodeJSON(body)), stop);
}

}  // namespace brevanto
