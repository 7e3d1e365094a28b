/*
 * Fetches the organisation's sessions through the shared client, maps their JSON keys to members
 * and works out the text that names each one. A session of kind "device" is named from its own
 * label, or else its platform and version. Another kind goes by its user agent, which is searched
 * for known system and browser markers. Both searches stop at the first match, so the order of the
 * markers is part of the result.
 */
#include "APIClient/OrgSessionModels.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <memory>
#include <utility>

#include "APIClient/OrgSessionAPI.hpp"
#include "Support/Graphemes.hpp"

namespace brevanto {

// The fields that describe the device or browser are optional, which is why title() has a fallback
// for each one it reads.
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

std::string OrgSession::title() const {
    // This test comes first, so a browser session's label and platform are ignored even when they
    // are set.
    if (kind != "device") return UserAgentParser::parse(userAgent).label;
    // An empty label counts as none. Without one, platform "ios" and version "2.1" give "Brevanto
    // iOS 2.1", and no platform gives "Brevanto Apparaat 2.1".
    if (label && !label->empty()) return *label;
    std::string title = "Brevanto ";
    if (!platform) {
        title += "Apparaat";
    } else if (*platform == "ios") {
        title += "iOS";
    } else if (*platform == "macos") {
        title += "macOS";
    } else {
        title += *platform;
    }
    if (appVersion) title += " " + *appVersion;
    return title;
}

namespace UserAgentParser {

namespace {

// Unicode classes the tab as a control character, not a space separator, so it needs its own test.
// A line break is in neither group and does not count as blank.
bool isBlank(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

bool onlyBlanks(std::string_view text) {
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        UChar32 c = 0;
        // U8_NEXT moves i past the character it reads, so the loop has no increment. Malformed
        // UTF-8 gives a negative c and counts as text; an empty string never enters the loop and
        // is blank.
        U8_NEXT(text.data(), i, length, c);
        if (c < 0 || !isBlank(c)) return false;
    }
    return true;
}

bool contains(std::string_view text, std::string_view marker) { return text.find(marker) != std::string_view::npos; }

}  // namespace

Parsed parse(const std::optional<std::string>& userAgent) {
    if (!userAgent || onlyBlanks(*userAgent)) return {std::nullopt, std::nullopt, "Onbekende browser"};
    const std::string_view text = *userAgent;

    // An iPhone's user agent also says "like Mac OS X", and Android's usually says "Linux", so the
    // more specific markers must stay ahead of the general ones.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> systems{{
        {"iPhone", "iPhone"},
        {"iPad", "iPad"},
        {"Android", "Android"},
        {"Macintosh", "macOS"},
        {"Mac OS X", "macOS"},
        {"Windows", "Windows"},
        {"Linux", "Linux"},
    }};
    Parsed parsed;
    for (const auto& [marker, name] : systems) {
        if (contains(text, marker)) {
            parsed.os = std::string(name);
            break;
        }
    }

    // Edge and Opera also carry "Chrome/" and "Safari/", so they are tested before Chrome. Text
    // with "Chrome/120 Safari/537 Edg/120" stops here as Edge; tested later, it would be called
    // Chrome.
    if (contains(text, "Edg/")) {
        parsed.browser = "Edge";
    } else if (contains(text, "OPR/") || contains(text, "Opera")) {
        parsed.browser = "Opera";
    } else if (contains(text, "Firefox/")) {
        parsed.browser = "Firefox";
    } else if (contains(text, "Chrome/")) {
        parsed.browser = "Chrome";
    } else if (contains(text, "Version/") && contains(text, "Safari/")) {
        // "Safari/" alone proves little, since Chrome sends it too; "Version/" must be there as
        // well.
        parsed.browser = "Safari";
    } else if (contains(text, "Brevanto/")) {
        parsed.browser = "Brevanto-app";
    }

    if (parsed.browser && parsed.os) {
        parsed.label = *parsed.browser + " op " + *parsed.os;
    } else if (parsed.browser) {
        parsed.label = *parsed.browser;
    } else if (parsed.os) {
        parsed.label = *parsed.os;
    } else {
        // Cutting by grapheme keeps an accented letter or emoji whole. browser and os stay empty
        // in this case.
        parsed.label = std::string(graphemePrefix(text, 40));
    }
    return parsed;
}

}  // namespace UserAgentParser

// client_ is borrowed, so the SyncAPIClient must outlive this object.
OrgSessionsResponse OrgSessionAPI::fetchAdminSessions(std::stop_token stop) const {
    return client_->get<OrgSessionsResponse>(client_->makeRequest("GET", "api/native/v1/admin/sessions"), true, stop);
}

}  // namespace brevanto
