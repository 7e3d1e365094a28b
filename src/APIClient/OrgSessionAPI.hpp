#pragma once
// The organisation's signed-in sessions as an administrator sees them; ending
// one is SyncAPIClient::revokeAdminSession.
//
// Reached as client.orgSessions() on a SyncAPIClient, which runs every request
// (see the rules at the top of SyncAPIClient.hpp); defined in OrgSessionAPI.cpp.
// The records are declared in FeatureCallTypes.hpp; include the headers of
// those a caller reads.
#include <stop_token>

#include "APIClient/FeatureCallTypes.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

class OrgSessionAPI {
public:
    explicit OrgSessionAPI(const SyncAPIClient& client) : client_(&client) {}

    OrgSessionsResponse fetchAdminSessions(std::stop_token stop = {}) const;

private:
    const SyncAPIClient* client_;
};

inline OrgSessionAPI SyncAPIClient::orgSessions() const { return OrgSessionAPI(*this); }

}  // namespace brevanto
