#pragma once
// The two feature calls of the server that the session needs before the full
// set of feature calls exists in the API client: the mark-paid action that the
// queue of server actions replays, and the organisation's signed-in sessions
// (with whether the caller administers the organisation). They ride on the
// client's own request, authorisation and status rules.
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "APIClient/SyncAPIClient.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto {

struct OrgSession {
    std::string kind;
    std::string id;
    std::string userId;
    std::string userName;
    std::string userEmail;
    std::optional<std::string> label;
    std::optional<std::string> platform;
    std::optional<std::string> appVersion;
    std::optional<std::string> ip;
    std::optional<std::string> userAgent;
    std::string lastSeenAt;
    std::string createdAt;
    static const CodingFields<OrgSession>& codingFields();
    bool operator==(const OrgSession&) const = default;
};

struct OrgSessionsResponse {
    bool isAdmin = false;
    std::vector<OrgSession> sessions;
    static const CodingFields<OrgSessionsResponse>& codingFields();
};

namespace ServerActionCalls {
// POST "api/native/v1/invoices/<id>/mark-paid" with {paidAt} (the member left
// out when absent). The identifier travels as one percent-encoded path segment; "",
// "." and ".." are refused with invalidResponse before anything is sent.
void markInvoicePaid(const SyncAPIClient& client, const std::string& invoiceId,
                     const std::optional<std::string>& paidAt, std::stop_token stop = {});
// GET "api/native/v1/admin/sessions".
OrgSessionsResponse fetchAdminSessions(const SyncAPIClient& client, std::stop_token stop = {});

// One path segment: everything but the unreserved characters percent-encoded.
std::string pathSegment(std::string_view identifier);
}  // namespace ServerActionCalls

}  // namespace brevanto
