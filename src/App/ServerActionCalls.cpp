/*
 * Pairs the members of the session types with their JSON keys and makes two server calls, one that
 * marks an invoice paid and one that fetches the sessions. The functions hold no state: the client
 * comes in with each call. An identifier that goes into an address passes through pathSegment()
 * first.
 */
#include "App/ServerActionCalls.hpp"

namespace brevanto {

// The table is a local static, built once on the first call even with several threads; later calls
// return the same object.
const CodingFields<OrgSession>& OrgSession::codingFields() {
    static const CodingFields<OrgSession> fields{
        field::required<&OrgSession::kind>("kind"),
        field::required<&OrgSession::id>("id"),
        field::required<&OrgSession::userId>("userId"),
        field::required<&OrgSession::userName>("userName"),
        field::required<&OrgSession::userEmail>("userEmail"),
        field::optional<&OrgSession::label>("label"),
        field::optional<&OrgSession::platform>("platform"),
        field::optional<&OrgSession::appVersion>("appVersion"),
        field::optional<&OrgSession::ip>("ip"),
        field::optional<&OrgSession::userAgent>("userAgent"),
        field::required<&OrgSession::lastSeenAt>("lastSeenAt"),
        field::required<&OrgSession::createdAt>("createdAt"),
    };
    return fields;
}

const CodingFields<OrgSessionsResponse>& OrgSessionsResponse::codingFields() {
    static const CodingFields<OrgSessionsResponse> fields{
        field::required<&OrgSessionsResponse::isAdmin>("isAdmin"),
        field::required<&OrgSessionsResponse::sessions>("sessions"),
    };
    return fields;
}

namespace ServerActionCalls {

// Works byte by byte: "a/b" becomes "a%2Fb", and an "é" in UTF-8 becomes "%C3%A9".
std::string pathSegment(std::string_view identifier) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : identifier) {
        // A plain char may be signed, and a byte from 0x80 up would then give a negative index
        // into hex.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0f];
        }
    }
    return encoded;
}

void markInvoicePaid(const SyncAPIClient& client, const std::string& invoiceId,
                     const std::optional<std::string>& paidAt, std::stop_token stop) {
    // Dots pass through pathSegment() unchanged, so "." or ".." would act as a step in the path,
    // and an empty id would leave an empty segment. All three are refused before a request is
    // built.
    if (invoiceId.empty() || invoiceId == "." || invoiceId == "..") throw SyncAPIClient::APIError::invalidResponse();
    JSONValue::Object body;
    // Without a date the key is left out and the body is an empty object, not a null.
    if (paidAt) body.emplace("paidAt", *paidAt);
    const auto request = client.makeJSONRequest(
        "POST", "api/native/v1/invoices/" + pathSegment(invoiceId) + "/mark-paid", JSONValue(std::move(body)));
    (void)client.send<EmptyResponse>(request, stop);
}

OrgSessionsResponse fetchAdminSessions(const SyncAPIClient& client, std::stop_token stop) {
    // The path is fixed, so nothing here needs encoding.
    return client.get<OrgSessionsResponse>(client.makeRequest("GET", "api/native/v1/admin/sessions"), true, stop);
}

}  // namespace ServerActionCalls

}  // namespace brevanto
