#pragma once
// Reply records of the sign-in, onboarding and organisation calls.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Sync/JSONCoding.hpp"

namespace brevanto {

// One organisation the user belongs to.
struct OrgMembership {
    std::string organizationId;  // identity in lists
    std::string name;
    std::string role;  // as the server names it
    std::optional<std::string> logo;
    bool isCurrent = false;

    static const CodingFields<OrgMembership>& codingFields();
    bool operator==(const OrgMembership&) const = default;
};

struct OrgMembershipsResponse {
    std::vector<OrgMembership> organizations;
    static const CodingFields<OrgMembershipsResponse>& codingFields();
};

struct OnboardingOrgResponse {
    std::string organizationId;
    std::string accessToken;
    std::string refreshToken;
    std::int64_t expiresIn = 0;
    static const CodingFields<OnboardingOrgResponse>& codingFields();
};

struct SwitchOrgResponse {
    std::string accessToken;
    std::string refreshToken;
    std::int64_t expiresIn = 0;
    std::string organizationId;
    bool requiresLocalWipe = false;  // the caller decides whether to wipe
    static const CodingFields<SwitchOrgResponse>& codingFields();
};

struct WebSessionResponse {
    std::string url;
    static const CodingFields<WebSessionResponse>& codingFields();
};

}  // namespace brevanto
