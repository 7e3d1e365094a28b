#pragma once
// The organisation's signed-in sessions (apps on devices and web browsers),
// which an administrator can list and end, and the short Dutch label of a
// browser session's user agent ("Chrome op macOS").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sync/JSONCoding.hpp"

namespace brevanto {

// One signed-in session; identified by id.
struct OrgSession {
    std::string kind;  // "device" for the app on a device; anything else is a browser
    std::string id;
    std::string userId;
    std::string userName;
    std::string userEmail;
    std::optional<std::string> label;
    std::optional<std::string> platform;  // "ios", "macos", ...
    std::optional<std::string> appVersion;
    std::optional<std::string> ip;
    std::optional<std::string> userAgent;
    std::string lastSeenAt;
    std::string createdAt;

    // The row title of the sessions pane: a device's own label, or "Brevanto "
    // with the platform's name ("Apparaat" without one) and the version; a
    // browser session's user-agent label.
    std::string title() const;

    static const CodingFields<OrgSession>& codingFields();
    bool operator==(const OrgSession&) const = default;
};

struct OrgSessionsResponse {
    bool isAdmin = false;
    std::vector<OrgSession> sessions;

    static const CodingFields<OrgSessionsResponse>& codingFields();
    bool operator==(const OrgSessionsResponse&) const = default;
};

namespace UserAgentParser {

struct Parsed {
    std::optional<std::string> browser;
    std::optional<std::string> os;
    std::string label;  // never empty
    bool operator==(const Parsed&) const = default;
};

// Case-sensitive marker tests on the text as it arrives. No text, or only
// blanks (spaces of any width, tabs): "Onbekende browser". Neither browser
// nor system found: the first 40 user-perceived characters of the text.
Parsed parse(const std::optional<std::string>& userAgent);

}  // namespace UserAgentParser

namespace OrgSessionTexts {
inline constexpr std::string_view loadFailed = "Sessies laden mislukt. Probeer het opnieuw.";
inline constexpr std::string_view revokeFailed = "Intrekken mislukt. Probeer het opnieuw.";
}  // namespace OrgSessionTexts

}  // namespace brevanto
