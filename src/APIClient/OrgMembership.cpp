/*
 * Ties the members of the sign-in, onboarding and organisation replies to their JSON keys. Each
 * record has one table, built on the first call of its codingFields() and then shared by reference
 * for later calls; C++ makes that first build safe between threads. A member and its key meet only
 * in these tables, so a renamed key is changed here and not in the header.
 */
#include "APIClient/OrgMembership.hpp"

namespace brevanto {

// Only logo is optional here, matching its std::optional member; the other members have no absent
// state of their own.
const CodingFields<OrgMembership>& OrgMembership::codingFields() {
    static const CodingFields<OrgMembership> fields{
        field::required<&OrgMembership::organizationId>("organizationId"),
        field::required<&OrgMembership::name>("name"),
        field::required<&OrgMembership::role>("role"),
        field::optional<&OrgMembership::logo>("logo"),
        field::required<&OrgMembership::isCurrent>("isCurrent"),
    };
    return fields;
}

// The list's elements are OrgMembership records, which have their own table above.
const CodingFields<OrgMembershipsResponse>& OrgMembershipsResponse::codingFields() {
    static const CodingFields<OrgMembershipsResponse> fields{
        field::required<&OrgMembershipsResponse::organizations>("organizations"),
    };
    return fields;
}

const CodingFields<OnboardingOrgResponse>& OnboardingOrgResponse::codingFields() {
    static const CodingFields<OnboardingOrgResponse> fields{
        field::required<&OnboardingOrgResponse::organizationId>("organizationId"),
        field::required<&OnboardingOrgResponse::accessToken>("accessToken"),
        field::required<&OnboardingOrgResponse::refreshToken>("refreshToken"),
        field::required<&OnboardingOrgResponse::expiresIn>("expiresIn"),
    };
    return fields;
}

// requiresLocalWipe is listed as required although the member starts as false, so the table itself
// does not offer false as the meaning of a missing key.
const CodingFields<SwitchOrgResponse>& SwitchOrgResponse::codingFields() {
    static const CodingFields<SwitchOrgResponse> fields{
        field::required<&SwitchOrgResponse::accessToken>("accessToken"),
        field::required<&SwitchOrgResponse::refreshToken>("refreshToken"),
        field::required<&SwitchOrgResponse::expiresIn>("expiresIn"),
        field::required<&SwitchOrgResponse::organizationId>("organizationId"),
        field::required<&SwitchOrgResponse::requiresLocalWipe>("requiresLocalWipe"),
    };
    return fields;
}

const CodingFields<WebSessionResponse>& WebSessionResponse::codingFields() {
    static const CodingFields<WebSessionResponse> fields{
        field::required<&WebSessionResponse::url>("url"),
    };
    return fields;
}

}  // namespace brevanto
