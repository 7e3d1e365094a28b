#pragma once
// The team member calls: the team, invitations, a member's details, name, role,
// password and sessions.
//
// Reached as client.team() on a SyncAPIClient, which runs every request
// (see the rules at the top of SyncAPIClient.hpp); defined in TeamAPI.cpp.
// The records are declared in FeatureCallTypes.hpp; include the headers of
// those a caller reads.
#include <stop_token>
#include <string>

#include "APIClient/FeatureCallTypes.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

class TeamAPI {
public:
    explicit TeamAPI(const SyncAPIClient& client) : client_(&client) {}

    NativeTeam fetchTeam(std::stop_token stop = {}) const;
    void inviteMember(SessionWork, const std::string& email, const std::string& role, const std::string& firstName,
                      const std::string& lastName, std::stop_token stop = {}) const;
    NativeMemberDetail fetchMemberDetail(const std::string& userId, std::stop_token stop = {}) const;
    void renameMember(SessionWork, const std::string& userId, const std::string& name, std::stop_token stop = {}) const;
    void resetMemberPassword(SessionWork, const std::string& userId, std::stop_token stop = {}) const;
    void revokeMemberSessions(SessionWork, const std::string& userId, std::stop_token stop = {}) const;
    void revokeMemberSession(SessionWork, const std::string& userId, const std::string& sessionId, std::stop_token stop = {}) const;
    void updateMemberRole(SessionWork, const std::string& userId, const std::string& role, std::stop_token stop = {}) const;
    void removeMember(SessionWork, const std::string& userId, std::stop_token stop = {}) const;
    void resendMemberInvite(SessionWork, const std::string& inviteId, std::stop_token stop = {}) const;
    void revokeMemberInvite(SessionWork, const std::string& inviteId, std::stop_token stop = {}) const;

private:
    const SyncAPIClient* client_;
};

inline TeamAPI SyncAPIClient::team() const { return TeamAPI(*this); }

}  // namespace brevanto
