#include "support/StandInServer.hpp"

#include <httplib.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>

#include "Domain/SyncVocabulary.hpp"
#include "Support/Calendar.hpp"
#include "Support/Clock.hpp"
#include "support/Days.hpp"
#include "support/StandInFigures.hpp"

namespace brevanto::testing {

namespace {

using nlohmann::json;

// Compares header names without regard to case. The casts matter: std::tolower is undefined for a
// negative char, which a byte above 0x7F is where char is signed.
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Turns "%41" into "A". A percent sign without two hex digits after it stays as it stands, so
// "a%2" and "%zz" come through unchanged, and so does "+", which is not read as a space.
std::string percentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // The check above has let through two hex digits, so std::stoi cannot throw here.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Keeps letters, digits and "-._~" and writes any other byte as a percent sign and two upper-case
// hex digits: ":" is 0x3A and becomes "%3A". It works byte by byte, so a UTF-8 letter of two bytes
// gives two such groups.
std::string percentEncode(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

// The index of a character is its six-bit value. Both directions below read this one string, so
// its order must not change.
const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Base64 in the URL alphabet without "=" padding. `bits` is the number of unread bits in `value`
// less six, so a character is due whenever it is zero or more. For "M" (77) the loop writes 77 >>
// 2 = 19, "T", and leaves bits at -4.
std::string base64URL(const std::string& bytes) {
    std::string out;
    unsigned value = 0;
    int bits = -6;
    for (unsigned char c : bytes) {
        // Older bytes run off the top of the unsigned value as it shifts. That is defined for
        // unsigned types and harmless, because the mask below reads six bits near the bottom.
        value = (value << 8) + c;
        bits += 8;
        while (bits >= 0) {
            out += kAlphabet[(value >> bits) & 0x3F];
            bits -= 6;
        }
    }
    // Two or four bits may be left over; they are filled up with zeros to one more character.
    // After "M" this is (77 << 8) >> 4 = 1232, of which the low six bits are 16, "Q", so the
    // result is "TQ".
    if (bits > -6) out += kAlphabet[((value << 8) >> (bits + 8)) & 0x3F];
    return out;
}

// The reverse of base64URL(), with `bits` now counted from minus eight. "TQ" gives 19 * 64 + 16 =
// 1232 with four spare bits, and 1232 >> 4 = 77 is "M". A character outside the alphabet, padding
// included, makes the whole text invalid; spare bits at the end are dropped unchecked.
std::optional<std::string> fromBase64URL(const std::string& text) {
    std::string out;
    unsigned value = 0;
    int bits = -8;
    for (char c : text) {
        const auto index = kAlphabet.find(c);
        if (index == std::string::npos) return std::nullopt;
        value = (value << 6) + static_cast<unsigned>(index);
        bits += 6;
        if (bits >= 0) {
            out += static_cast<char>((value >> bits) & 0xFF);
            bits -= 8;
        }
    }
    return out;
}

// Gives two characters for each byte asked for, so randomHex(16) is 32 characters long. The values
// differ from run to run, and tests have to read tokens and codes from the replies rather than
// expect fixed ones.
std::string randomHex(std::size_t bytes) {
    // One engine per thread, seeded on that thread's first call, so drawing needs no lock of its
    // own.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) {
        const auto b = static_cast<unsigned>(engine() & 0xFF);
        out += hex[b >> 4];
        out += hex[b & 0x0F];
    }
    return out;
}

// The key under which queued replies, handlers, holds and the built-in routes are looked up, such
// as "GET /api/sync/pull". The path must come without its query, as request.path does, or nothing
// will match.
std::string routeKey(const std::string& method, const std::string& path) { return method + " " + path; }

StandInReply errorReply(int status, const std::string& message) { return StandInReply::json(status, {{"error", message}}); }

}  // namespace

// MARK: Recorded requests and replies

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    // The first header of that name wins when a request sends it more than once.
    for (const auto& [n, v] : headers) {
        if (sameName(n, name)) return v;
    }
    return std::nullopt;
}

std::optional<std::string> RecordedRequest::query() const {
    const auto mark = target.find('?');
    if (mark == std::string::npos) return std::nullopt;
    // An empty query ("/path?") gives an empty string, which differs from the nothing returned
    // when there is no question mark.
    return target.substr(mark + 1);
}

// Splits the raw query and decodes afterwards, so that an encoded "&" or "=" inside a value does
// not split it. "a=1&&b" gives ("a", "1") and ("b", ""); order and duplicates are kept, and
// callers pick the first of a name themselves.
std::vector<std::pair<std::string, std::string>> RecordedRequest::queryItems() const {
    std::vector<std::pair<std::string, std::string>> items;
    const auto text = query();
    if (!text) return items;
    std::size_t start = 0;
    // The test is "<=" because `start` becomes size + 1 after the last piece, and that ends the
    // loop.
    while (start <= text->size()) {
        auto end = text->find('&', start);
        if (end == std::string::npos) end = text->size();
        const std::string piece = text->substr(start, end - start);
        if (!piece.empty()) {
            // Splits at the first "=", so a value may contain more of them: "t=a=b" gives "t" and
            // "a=b".
            const auto eq = piece.find('=');
            if (eq == std::string::npos) {
                items.emplace_back(percentDecode(piece), "");
            } else {
                items.emplace_back(percentDecode(piece.substr(0, eq)), percentDecode(piece.substr(eq + 1)));
            }
        }
        start = end + 1;
    }
    return items;
}

// Throws nlohmann's parse error when the body is not JSON. The built-in routes go through
// State::parsed() instead, which turns that into nothing.
json RecordedRequest::json() const { return nlohmann::json::parse(body); }

StandInReply StandInReply::json(int status, const nlohmann::json& body) {
    StandInReply reply;
    reply.status = status;
    reply.body = body.dump();
    return reply;
}

StandInReply StandInReply::text(int status, std::string body, std::string contentType) {
    StandInReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

// Works on a temporary, so that a header can be added in the expression that makes the reply. What
// comes back refers to that same temporary and must be used or moved from before the full
// expression ends.
StandInReply&& StandInReply::withHeader(std::string name, std::string value) && {
    headers.emplace_back(std::move(name), std::move(value));
    return std::move(*this);
}

// MARK: State

struct StandInServer::State {
    // What a token or code stands for: one device signed in to one organisation. Refreshing and
    // redeeming check the device, while the signed-in routes take the organisation from here and
    // not from the request.
    struct Grant {
        std::string organizationId;
        std::string deviceId;
    };
    // One change as pull hands it out. It holds its own copy of the payload as it was then, so a
    // later write to the entity does not alter earlier entries.
    struct LogEntry {
        std::int64_t position;
        std::string entityType;
        std::string entityId;
        std::string operation;
        std::int64_t serverRevision;
        std::string changedAt;
        nlohmann::json payload;
    };
    struct Outcome {
        std::string list;  // "accepted", "conflicts" or "errors"
        nlohmann::json item;
    };
    struct OrgData {
        // Keyed by entity type and id, so two types may use the same id. Deleted entities stay in
        // the map as tombstones with their revision, and readers have to test `deleted`.
        std::map<std::pair<std::string, std::string>, StandInEntity> entities;
        std::vector<LogEntry> log;
        // Positions start at 1 and rise by one for each entry, which leaves 0 free to mean "before
        // everything" for a pull without a cursor.
        std::int64_t nextPosition = 1;
        // The figures' reading of the records, kept while nothing was written
        // since (every write is logged: the log's next position and the number
        // of records say whether it still holds).
        std::shared_ptr<const StandInBooks> books;
        std::int64_t booksAt = 0;
        std::size_t booksOf = 0;

        // Reads the records afresh only when the log or the number of records has moved on. The
        // reference points into `books` and may dangle after the next rebuild, so it has to be
        // used under the same lock.
        const StandInBooks& currentBooks() {
            if (!books || booksAt != nextPosition || booksOf != entities.size()) {
                books = readBooks(entities);
                booksAt = nextPosition;
                booksOf = entities.size();
            }
            return *books;
        }
    };

    mutable std::mutex mutex;
    // Requests held, delayed or parked and tests waiting on the record all sleep on this one
    // variable with different conditions. Wake-ups therefore use notify_all; notify_one could wake
    // a waiter whose condition does not hold and leave the right one asleep.
    mutable std::condition_variable changed;
    std::vector<RecordedRequest> recorded;
    // Replies for one use, first in first out, by routeKey(). A list that has run empty stays in
    // the map and counts as no list.
    std::map<std::string, std::vector<StandInReply>> queued;
    std::map<std::string, Handler> handlers;
    std::set<std::string> held;
    StandInServer::Delay delay;
    StandInServer::Park park;
    std::size_t parked = 0;  // requests waiting on their park condition
    // A multiset, so that a request leaving takes out its own entry and not that of another one
    // parked with the same port.
    std::multiset<int> parkedPorts;
    // True while stop() is waiting for the handler threads to end; delays and parks give up when
    // they see it.
    bool stopping = false;

    std::vector<StandInOrganization> organizations{{"org-1", "Studio Noord", "owner", std::nullopt}};
    std::map<std::string, Grant> accessTokens;
    std::map<std::string, Grant> refreshTokens;
    std::map<std::string, Grant> handoffCodes;
    std::map<std::string, std::string> onboardingTokens;  // token -> device
    std::map<std::string, std::vector<StandInFontVariant>> fonts;  // absent: the standard fonts
    std::string signInOrganization = "org-1";
    bool handoffToOnboarding = false;
    json teamInvites = json::array();
    std::int64_t tokenCounter = 0;
    std::int64_t lastOnboardingStep = 0;

    std::map<std::string, OrgData> orgs;
    // Idempotency key to the outcome its change got, so that a change sent again is answered but
    // not applied again.
    std::map<std::string, Outcome> processedKeys;
    // Entity id to the error a push of it gets, whatever the entity's type.
    std::map<std::string, std::string> rejected;
    bool strictRevisions = false;
    std::string changedOnServerMessage = "Het record is op de server gewijzigd.";
    bool oneAcceptedItemPerEntity = false;
    bool refuseDeletedIds = false;
    // Held by address: the clock given to setClock() must live as long as requests can come in.
    const Clock* clock = &seedDayClock();

    // Makes a token pair and registers both halves. The access token has the three dotted parts of
    // a JWT so that claimsOf() and the client can read the claims, but authorise() looks up the
    // whole text and reads none of them. The caller must hold the mutex.
    StandInTokens issue(const std::string& organizationId, const std::string& deviceId) {
        ++tokenCounter;
        const json header{{"alg", "none"}, {"typ", "JWT"}};
        // The counter is part of the claims, so two tokens for the same organisation and device
        // differ in their claims too.
        const json claims{{"org", organizationId}, {"did", deviceId}, {"sub", "user-1"}, {"n", tokenCounter}};
        StandInTokens tokens;
        tokens.accessToken = base64URL(header.dump()) + "." + base64URL(claims.dump()) + "." + randomHex(16);
        tokens.refreshToken = "rt-" + std::to_string(tokenCounter) + "-" + randomHex(16);
        // Told to the client but not counted here: an access token works until
        // expireAccessTokens() clears the map.
        tokens.expiresIn = 900;
        accessTokens[tokens.accessToken] = {organizationId, deviceId};
        refreshTokens[tokens.refreshToken] = {organizationId, deviceId};
        return tokens;
    }

    static json tokensJSON(const StandInTokens& tokens) {
        return {{"accessToken", tokens.accessToken}, {"refreshToken", tokens.refreshToken},
                {"expiresIn", tokens.expiresIn}};
    }

    // Says whether the id is on the server's list of organisations. There is one list for the
    // whole server, not one per user.
    bool isMember(const std::string& organizationId) const {
        return std::any_of(organizations.begin(), organizations.end(),
                           [&](const auto& org) { return org.id == organizationId; });
    }

    // Finds the grant behind the access token, or nothing when the header is missing, has another
    // scheme or names an unknown token. It does not answer the request itself; the caller chooses
    // between 401 and another reply.
    std::optional<Grant> authorise(const RecordedRequest& request) const {
        const auto header = request.header("Authorization");
        if (!header || !header->starts_with("Bearer ")) return std::nullopt;
        // Seven is the length of "Bearer " with its space.
        const auto found = accessTokens.find(header->substr(7));
        if (found == accessTokens.end()) return std::nullopt;
        return found->second;
    }

    // Names the last log position a client has seen. The organisation is encoded with it so that
    // pull() and push() can refuse a cursor taken from another one.
    std::string cursor(const std::string& organizationId, std::int64_t position) const {
        return "c1." + base64URL(organizationId + "|" + std::to_string(position));
    }

    // Takes apart what cursor() made, "org-1|42" under the encoding giving "org-1" and 42. Nothing
    // comes back for any text that does not have that form, and the callers answer it with 400.
    std::optional<std::pair<std::string, std::int64_t>> parseCursor(const std::string& text) const {
        if (!text.starts_with("c1.")) return std::nullopt;
        const auto decoded = fromBase64URL(text.substr(3));
        if (!decoded) return std::nullopt;
        // Searches from the end, since the position holds no bar while the organisation's id
        // might.
        const auto bar = decoded->rfind('|');
        if (bar == std::string::npos) return std::nullopt;
        try {
            std::size_t used = 0;
            const std::string digits = decoded->substr(bar + 1);
            const auto position = std::stoll(digits, &used);
            // `used` is where std::stoll stopped reading. Without this comparison "42x" would pass
            // as 42.
            if (used != digits.size() || position < 0) return std::nullopt;
            return std::make_pair(decoded->substr(0, bar), static_cast<std::int64_t>(position));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // Appends the entity's present state to the log. Revision, deleted flag and payload must be
    // set before the call, as they are copied here; a write that skips it would not reach clients
    // by pull and would leave the cached books standing.
    void record(OrgData& org, const StandInEntity& entity, const std::string& operation) {
        // A deletion goes out with a null payload even though the store still has the last one.
        org.log.push_back({org.nextPosition++, entity.entityType, entity.entityId, operation, entity.serverRevision,
                           formatMoment(clock->now()), entity.deleted ? json(nullptr) : entity.payload});
    }

    // MARK: Built-in routes

    // The public-holiday service of the schedules (outside the system, no
    // sign-in): "/api/v3/publicholidays/<year>/NL", a few days of that year.
    static StandInReply publicHolidays(const RecordedRequest& request) {
        constexpr std::string_view prefix = "/api/v3/publicholidays/";
        const std::string rest = request.path.substr(prefix.size());
        const std::size_t slash = rest.find('/');
        // For "2026/NL" this is "2026". Without a slash it is the whole rest, and the test below
        // then stops at its first condition, before rest.substr(slash) could throw.
        const std::string year = rest.substr(0, slash);
        if (slash == std::string::npos || rest.substr(slash) != "/NL" || year.size() != 4 ||
            year.find_first_not_of("0123456789") != std::string::npos)
            return errorReply(404, "Onbekend land of jaar.");
        // The entries vary on purpose in what a client has to cope with: an optional day, an empty
        // local name and a day with two types.
        auto day = [&](const char* monthDay, const char* local, const char* name, std::vector<std::string> types) {
            return nlohmann::json{{"date", year + "-" + monthDay}, {"localName", local}, {"name", name},
                                  {"countryCode", "NL"}, {"types", types}};
        };
        return StandInReply::json(200, nlohmann::json::array({
                                           day("01-01", "Nieuwjaarsdag", "New Year's Day", {"Public"}),
                                           day("04-27", "Koningsdag", "King's Day", {"Public"}),
                                           day("05-05", "Bevrijdingsdag", "Liberation Day", {"Optional"}),
                                           day("12-25", "", "Christmas Day", {"Bank", "Public"}),
                                       }));
    }

    // The organisation's team: the signed-in owner and one colleague, so that
    // the team pane shows its rows as a real organisation's does.
    StandInReply teamMembers(const Grant& grant) const {
        // Stands when the grant's organisation is not on the list; otherwise the role of the
        // listed organisation is used, and it also decides callerIsAdmin below.
        std::string role = "owner";
        for (const StandInOrganization& organization : organizations)
            if (organization.id == grant.organizationId) role = organization.role;
        const json members = json::array({
            {{"userId", "user-owner"}, {"name", "Sanne Visser"}, {"email", "sanne@studionoord.nl"}, {"role", role},
             {"lastActive", "2026-12-16T09:30:00Z"}},
            {{"userId", "user-colleague"}, {"name", "Daan Bakker"}, {"email", "daan@studionoord.nl"}, {"role", "member"},
             {"lastActive", "2026-12-10T14:05:00Z"}},
        });
        return StandInReply::json(200, {{"members", members},
                                        {"invites", teamInvites},
                                        {"callerUserId", "user-owner"},
                                        {"callerRole", role},
                                        {"callerIsAdmin", role == "owner" || role == "admin"}});
    }

    // Chooses the built-in route. dispatch() calls it with the mutex held, so nothing reached from
    // here may lock it again or wait. Routes that need no sign-in come first, then those with a
    // variable path or figures, and last the fixed list of signed-in routes.
    StandInReply handle(const RecordedRequest& request, const std::string& baseURL) {
        const std::string key = routeKey(request.method, request.path);
        // These routes carry their own proof of identity, or need none, and so are matched before
        // the access token is looked at.
        if (key == "POST /api/auth/native/refresh") return refresh(request);
        if (key == "POST /api/auth/native/redeem") return redeem(request);
        if (key == "GET /native/handoff") return handoffPage(request);
        if (key == "POST /api/auth/sign-in/magic-link") return magicLink(request);
        if (key == "POST /api/native/onboarding/create-org") return createOrganization(request);
        if (request.method == "GET" && request.path.starts_with("/api/v3/publicholidays/")) {
            return publicHolidays(request);
        }
        // The page that the address from the web-session route leads to. Any token in the path is
        // accepted.
        if (request.method == "GET" && request.path.starts_with("/web/session/")) {
            return StandInReply::text(200, "<html><body>Brevanto</body></html>", "text/html");
        }

        // Looked up once here, but a missing grant is reported by the routes below, so that an
        // unknown path gets 404 and not 401.
        const auto grant = authorise(request);
        if (request.method == "GET" && request.path.starts_with("/api/native/v1/fonts")) {
            if (!grant) return errorReply(401, "Niet aangemeld.");
            return fontsRoute(request, *grant);
        }
        if (request.method == "GET" && request.path.starts_with(kInvoicesPrefix) && request.path.ends_with("/timeline")) {
            if (!grant) return errorReply(401, "Niet aangemeld.");
            return invoiceTimeline(request, *grant);
        }
        if (key == "GET /api/native/v1/dashboard/summary" || key == "GET /api/native/v1/dashboard/briefing" ||
            key == "GET /api/native/v1/btw/summary") {
            if (!grant) return errorReply(401, "Niet aangemeld.");
            // operator[] makes an empty organisation on first use, so one without records gives
            // empty books and not an error.
            const StandInBooks& books = orgs[grant->organizationId].currentBooks();
            if (key.ends_with("/dashboard/summary")) return dashboardSummary(request, books);
            if (key.ends_with("/dashboard/briefing")) return StandInReply::json(200, dashboardBriefingJSON(books, clock->now()));
            return btwSummary(request, books);
        }
        if (key == "GET /api/native/v1/members") {
            if (!grant) return errorReply(401, "Niet aangemeld.");
            return teamMembers(*grant);
        }
        // A fixed signed-in route must be named in this list as well as handled below; otherwise
        // it ends in the 404. One that is listed but has no branch of its own would fall through
        // to push() at the end.
        if (key == "POST /api/native/onboarding/step" || key == "POST /api/native/onboarding/first-customer" ||
            key == "POST /api/native/web-session" || key == "GET /api/native/v1/org/memberships" ||
            key == "POST /api/auth/native/switch-org" || key == "POST /api/native/v1/admin/sessions/revoke" ||
            key == "GET /api/sync/pull" || key == "POST /api/sync/push" ||
            key == "POST /api/native/v1/notifications/mark-read" ||
            key == "POST /api/native/v1/notifications/mark-all-read") {
            if (!grant) return errorReply(401, "Niet aangemeld.");
        } else {
            return errorReply(404, "Onbekende route.");
        }

        if (key == "POST /api/native/onboarding/step") {
            auto body = parsed(request);
            if (!body || !body->contains("step") || !(*body)["step"].is_number_integer()) {
                return errorReply(400, "step ontbreekt.");
            }
            lastOnboardingStep = (*body)["step"].get<std::int64_t>();
            return StandInReply::json(200, json::object());
        }
        if (key == "POST /api/native/onboarding/first-customer") {
            auto body = parsed(request);
            if (!body || !body->contains("companyName") || !(*body)["companyName"].is_string()) {
                return errorReply(422, "Bedrijfsnaam ontbreekt.");
            }
            return StandInReply::json(200, json::object());
        }
        if (key == "POST /api/native/web-session") {
            auto body = parsed(request);
            if (!body || !body->contains("next") || !(*body)["next"].is_string()) return errorReply(400, "next ontbreekt.");
            // The base URL is passed in because State does not know the port. The address is made
            // up afresh for each call and is served by the "/web/session/" route above.
            return StandInReply::json(200, {{"url", baseURL + "/web/session/" + randomHex(8)}});
        }
        if (key == "GET /api/native/v1/org/memberships") {
            json list = json::array();
            for (const auto& org : organizations) {
                json item{{"organizationId", org.id}, {"name", org.name}, {"role", org.role},
                          {"isCurrent", org.id == grant->organizationId}};
                if (org.logo) item["logo"] = *org.logo;
                list.push_back(item);
            }
            return StandInReply::json(200, {{"organizations", list}});
        }
        if (key == "POST /api/native/v1/notifications/mark-read" ||
            key == "POST /api/native/v1/notifications/mark-all-read") {
            return markNotificationsRead(request, *grant, key.ends_with("mark-all-read"));
        }
        if (key == "POST /api/auth/native/switch-org") return switchOrganization(request, *grant);
        if (key == "POST /api/native/v1/admin/sessions/revoke") {
            auto body = parsed(request);
            // operator[] on this non-const object adds a null for a missing key, which is_string()
            // then refuses, so absent and wrongly typed fields get the same 400. The other routes
            // lean on this too.
            if (!body || !(*body)["kind"].is_string() || !(*body)["id"].is_string()) {
                return errorReply(400, "kind en id ontbreken.");
            }
            return StandInReply::json(200, {{"revoked", true}});
        }
        if (key == "GET /api/sync/pull") return pull(request, *grant);
        // Push is the one route of the list left at this point.
        return push(request, *grant);
    }

    // "GET /api/native/v1/fonts" and "GET /api/native/v1/fonts/<id>/file".
    static constexpr std::string_view kInvoicesPrefix = "/api/native/v1/invoices/";

    // An invoice's timeline as the service tells it, from what it stores: the
    // invoice made and sent, its reminders and its payments, oldest first.
    StandInReply invoiceTimeline(const RecordedRequest& request, const Grant& grant) {
        const std::string rest = request.path.substr(kInvoicesPrefix.size());
        // For ".../invoices/inv-7/timeline" the rest is "inv-7/timeline" and the id is "inv-7".
        const std::string invoiceId = rest.substr(0, rest.find('/'));
        OrgData& org = orgs[grant.organizationId];
        const auto found = org.entities.find({"draftInvoice", invoiceId});
        if (found == org.entities.end() || found->second.deleted) return errorReply(404, "Factuur niet gevonden.");
        const json& invoice = found->second.payload;
        json events = json::array();
        // Adds an event only if its time is a string. An invoice that was not sent has no
        // "sentAt", the lookup gives null, and no event is made; a null detail is likewise left
        // out of the entry.
        const auto event = [&](const std::string& id, const std::string& kind, const json& at, std::string description,
                               json detail = nullptr) {
            if (!at.is_string()) return;
            json entry{{"id", id}, {"kind", kind}, {"occurredAt", at}, {"description", std::move(description)}};
            if (!detail.is_null()) entry["detail"] = std::move(detail);
            events.push_back(std::move(entry));
        };
        event(invoiceId + "-created", "created", invoice.value("createdAt", json()), "Factuur aangemaakt");
        event(invoiceId + "-sent", "sent", invoice.value("sentAt", json()), "Factuur verzonden",
              invoice.value("invoiceEmail", json()));
        // Walks every record of the organisation, as payments and reminders point to the invoice
        // and not the other way round.
        for (const auto& [key, entity] : org.entities) {
            if (entity.deleted || !entity.payload.is_object() || entity.payload.value("invoiceId", "") != invoiceId) continue;
            if (key.first == "invoiceReminder") {
                event(key.second, "reminder", entity.payload.value("sentAt", json()), "Herinnering verstuurd",
                      entity.payload.value("recipientEmail", json()));
            } else if (key.first == "invoicePayment") {
                event(key.second, "payment", entity.payload.value("createdAt", json()), "Betaling ontvangen",
                      euroText(entity.payload.value("amountCents", std::int64_t{0})));
            }
        }
        // The times are compared as text, which gives the order in time as long as they share one
        // format. The sort is stable, so events of the same moment keep the order they were added
        // in: created, sent, then payments before reminders, as the map orders their types.
        std::stable_sort(events.begin(), events.end(), [](const json& a, const json& b) {
            return a["occurredAt"].get<std::string>() < b["occurredAt"].get<std::string>();
        });
        return StandInReply::json(200, {{"events", events}});
    }

    // The first value of a query item, or nothing.
    static std::optional<std::string> queryValue(const RecordedRequest& request, const std::string& name) {
        for (const auto& [item, value] : request.queryItems()) {
            if (item == name) return value;
        }
        return std::nullopt;
    }

    // A whole number in [low, high] written in plain digits, or nothing.
    static std::optional<int> wholeNumber(const std::optional<std::string>& text, int low, int high) {
        // The limit of four characters keeps std::stoi from overflowing, and the digits-only test
        // rules out signs and spaces. So "2026" passes for a year and "+4" is refused for a
        // quarter.
        if (!text || text->empty() || text->size() > 4 || text->find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const int value = std::stoi(*text);
        if (value < low || value > high) return std::nullopt;
        return value;
    }

    // "?period=kwartaal" (the default), "jaar", "vorig_jaar", "alles" or
    // "aangepast"; the figures the client shows do not depend on it.
    StandInReply dashboardSummary(const RecordedRequest& request, const StandInBooks& books) const {
        static const std::set<std::string> periods{"kwartaal", "jaar", "vorig_jaar", "alles", "aangepast"};
        // The period is checked so that a misspelt one shows up as 422, though the figures below
        // are the same for all of them.
        if (!periods.contains(queryValue(request, "period").value_or("kwartaal"))) return errorReply(422, "Ongeldige periode.");
        return StandInReply::json(200, dashboardSummaryJSON(books, clock->now()));
    }

    // "?year=2026&quarter=4"
    StandInReply btwSummary(const RecordedRequest& request, const StandInBooks& books) const {
        const auto year = wholeNumber(queryValue(request, "year"), 1900, 2100);
        const auto quarter = wholeNumber(queryValue(request, "quarter"), 1, 4);
        if (!year || !quarter) return errorReply(422, "Ongeldige periode.");
        return StandInReply::json(200, btwQuarterJSON(books, *year, *quarter));
    }

    StandInReply fontsRoute(const RecordedRequest& request, const Grant& grant) {
        const auto found = fonts.find(grant.organizationId);
        // An organisation given an empty list by setFonts() has no fonts at all; the standard ones
        // are for organisations without an entry.
        const auto variants = found != fonts.end() ? found->second : StandInServer::standardFonts();
        constexpr std::string_view prefix = "/api/native/v1/fonts";
        const std::string rest = request.path.substr(prefix.size());
        if (rest.empty()) {
            json families = json::array();
            for (const auto& variant : variants) {
                // Groups the flat list by family in order of first appearance. The search is
                // linear, which is enough for a handful of fonts.
                auto family = std::find_if(families.begin(), families.end(),
                                           [&](const json& f) { return f["family"] == variant.family; });
                if (family == families.end()) {
                    families.push_back({{"family", variant.family}, {"variants", json::array()}});
                    // push_back may move the array's elements, so the iterator is taken anew.
                    family = families.end() - 1;
                }
                json item{{"id", variant.id},           {"weight", variant.weight},
                          {"style", variant.style},     {"displayName", variant.displayName},
                          {"storageKey", variant.storageKey}};
                if (variant.postscriptName) item["postscriptName"] = *variant.postscriptName;
                (*family)["variants"].push_back(item);
            }
            return StandInReply::json(200, {{"families", families}});
        }
        constexpr std::string_view suffix = "/file";
        // The size test asks for at least one character of id between the slash and the suffix.
        // For "/fv-mono-400/file", 17 characters, the id is the 11 from index 1 on: 17 - 1 - 5.
        if (rest.size() > 1 + suffix.size() && rest.front() == '/' && rest.ends_with(suffix)) {
            const std::string id = rest.substr(1, rest.size() - 1 - suffix.size());
            for (const auto& variant : variants)
                if (variant.id == id)
                    return StandInReply::text(200, variant.bytes,
                                              variant.storageKey.ends_with(".otf") ? "font/otf" : "font/ttf");
            return errorReply(404, "Lettertype niet gevonden.");
        }
        return errorReply(404, "Onbekende route.");
    }

    // Sets readAt on the organisation's unread notifications (all, or the ids
    // given), so that the next pull brings the change.
    StandInReply markNotificationsRead(const RecordedRequest& request, const Grant& grant, bool all) {
        std::set<std::string> ids;
        if (!all) {
            auto body = parsed(request);
            if (!body || !(*body)["ids"].is_array()) return errorReply(400, "ids ontbreekt.");
            for (const auto& id : (*body)["ids"]) {
                if (id.is_string()) ids.insert(id.get<std::string>());
            }
        }
        auto& org = orgs[grant.organizationId];
        const std::string now = formatMoment(clock->now());
        std::int64_t updated = 0;
        for (auto& [key, entity] : org.entities) {
            if (entity.entityType != "appNotification" || entity.deleted) continue;
            if (!all && !ids.contains(entity.entityId)) continue;
            // A notification already read keeps its time and gets no new revision. Marking twice
            // therefore counts zero the second time and gives clients nothing to pull.
            if (entity.payload.contains("readAt") && !entity.payload["readAt"].is_null()) continue;
            entity.payload["readAt"] = now;
            entity.serverRevision += 1;
            record(org, entity, "update");
            ++updated;
        }
        return StandInReply::json(200, {{"updated", updated}});
    }

    // The request's body if it is a JSON object. Broken JSON and other JSON values such as arrays
    // both give nothing, so the routes need one test before they look up fields.
    static std::optional<json> parsed(const RecordedRequest& request) {
        try {
            auto body = json::parse(request.body);
            if (body.is_object()) return body;
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }

    // Exchanges a refresh token for a new pair. A token sent with the wrong device id gets 401 and
    // is not used up.
    StandInReply refresh(const RecordedRequest& request) {
        auto body = parsed(request);
        if (!body || !(*body)["deviceId"].is_string() || !(*body)["refreshToken"].is_string()) {
            return errorReply(400, "deviceId en refreshToken ontbreken.");
        }
        const auto found = refreshTokens.find((*body)["refreshToken"].get<std::string>());
        if (found == refreshTokens.end() || found->second.deviceId != (*body)["deviceId"].get<std::string>()) {
            return errorReply(401, "Sessie verlopen.");
        }
        // A copy, because erasing the entry on the next line would leave a reference dangling.
        const Grant grant = found->second;
        refreshTokens.erase(found);  // refresh tokens rotate
        return StandInReply::json(200, tokensJSON(issue(grant.organizationId, grant.deviceId)));
    }

    // Exchanges the code from handoffPage() for the first token pair. The device must be the one
    // that opened the page; a mismatch leaves the code in place.
    StandInReply redeem(const RecordedRequest& request) {
        auto body = parsed(request);
        if (!body || !(*body)["deviceId"].is_string() || !(*body)["code"].is_string()) {
            return errorReply(400, "deviceId en code ontbreken.");
        }
        const auto found = handoffCodes.find((*body)["code"].get<std::string>());
        if (found == handoffCodes.end() || found->second.deviceId != (*body)["deviceId"].get<std::string>()) {
            return errorReply(401, "Code ongeldig of al gebruikt.");
        }
        const Grant grant = found->second;
        handoffCodes.erase(found);  // one use only
        return StandInReply::json(200, tokensJSON(issue(grant.organizationId, grant.deviceId)));
    }

    // Plays the browser's part of signing in: it redirects at once to the app's own URL scheme,
    // without asking for a login. Depending on handoffToOnboarding the address carries a code for
    // redeem() or a token for createOrganization().
    StandInReply handoffPage(const RecordedRequest& request) {
        std::optional<std::string> deviceId;
        for (const auto& [name, value] : request.queryItems()) {
            if (name == "device_id" && !deviceId) deviceId = value;
        }
        if (!deviceId || deviceId->empty()) return StandInReply::text(400, "device_id ontbreekt.");
        std::string location;
        if (handoffToOnboarding) {
            const std::string token = "ot-" + randomHex(16);
            onboardingTokens[token] = *deviceId;
            location = "brevanto://onboarding#token=" + token + "&device_id=" + percentEncode(*deviceId);
        } else {
            const std::string code = randomHex(12);
            handoffCodes[code] = {signInOrganization, *deviceId};
            location = "brevanto://callback?code=" + code + "&device_id=" + percentEncode(*deviceId);
        }
        StandInReply reply = StandInReply::text(302, "", "text/plain");
        reply.headers.emplace_back("Location", location);
        return reply;
    }

    StandInReply magicLink(const RecordedRequest& request) {
        auto body = parsed(request);
        if (!body || !(*body)["email"].is_string() || (*body)["email"].get<std::string>().find('@') == std::string::npos) {
            return errorReply(422, "Ongeldig e-mailadres.");
        }
        return StandInReply::json(200, json::object());
    }

    // Takes an onboarding token where other routes take an access token. The token is spent only
    // once the body has parsed as an object, so a request with broken JSON can be repeated with
    // the same token.
    StandInReply createOrganization(const RecordedRequest& request) {
        const auto header = request.header("Authorization");
        if (!header || !header->starts_with("Bearer ") || !onboardingTokens.contains(header->substr(7))) {
            return errorReply(401, "Onboarding verlopen.");
        }
        auto body = parsed(request);
        if (!body) return errorReply(400, "Geen JSON.");
        const std::string deviceId = onboardingTokens[header->substr(7)];
        onboardingTokens.erase(header->substr(7));
        const std::string id = "org-" + randomHex(4);
        const std::string name = (*body).value("companyName", std::string("Nieuwe organisatie"));
        // Joining the list is what makes the new organisation count as one the user belongs to, in
        // the memberships and for switchOrganization().
        organizations.push_back({id, name, "owner", std::nullopt});
        auto tokens = issue(id, deviceId);
        json reply = tokensJSON(tokens);
        reply["organizationId"] = id;
        return StandInReply::json(200, reply);
    }

    StandInReply switchOrganization(const RecordedRequest& request, const Grant& grant) {
        auto body = parsed(request);
        if (!body || !(*body)["organizationId"].is_string()) return errorReply(400, "organizationId ontbreekt.");
        const std::string target = (*body)["organizationId"].get<std::string>();
        if (!isMember(target)) return errorReply(403, "Geen lid van deze organisatie.");
        // The grant of the calling token does not change; the client gets a new pair for the
        // target and has to use that from here on.
        json reply = tokensJSON(issue(target, grant.deviceId));
        reply["organizationId"] = target;
        // Switching to the organisation already in use issues tokens as well but leaves the
        // client's data valid.
        reply["requiresLocalWipe"] = target != grant.organizationId;
        return StandInReply::json(200, reply);
    }

    // Hands out log entries after the cursor's position, oldest first, at most `limit` of them. It
    // reads the log and not the entities, so a record written three times appears three times.
    StandInReply pull(const RecordedRequest& request, const Grant& grant) {
        std::optional<std::string> limitText, cursorText, typesText;
        for (const auto& [name, value] : request.queryItems()) {
            if (name == "limit" && !limitText) limitText = value;
            if (name == "cursor" && !cursorText) cursorText = value;
            if (name == "entityTypes" && !typesText) typesText = value;
        }
        std::int64_t limit = 0;
        try {
            std::size_t used = 0;
            limit = limitText ? std::stoll(*limitText, &used) : 0;
            // A missing limit and one with other characters behind the number, such as "50x", both
            // become 0, which the range test below refuses. The catch handles text without digits
            // and numbers too large for the type.
            if (!limitText || used != limitText->size()) limit = 0;
        } catch (const std::exception&) {
            limit = 0;
        }
        if (limit < 1 || limit > 1000) return errorReply(400, "limit ongeldig.");
        std::int64_t after = 0;
        // An empty cursor counts as none and starts at the beginning of the log.
        if (cursorText && !cursorText->empty()) {
            const auto cursor = parseCursor(*cursorText);
            if (!cursor) return errorReply(400, "cursor ongeldig.");
            if (cursor->first != grant.organizationId) return errorReply(403, "Cursor hoort bij een andere organisatie.");
            after = cursor->second;
        }
        std::set<std::string> types;
        if (typesText) {
            std::size_t start = 0;
            while (start <= typesText->size()) {
                auto end = typesText->find(',', start);
                if (end == std::string::npos) end = typesText->size();
                const std::string name = typesText->substr(start, end - start);
                // One unknown type refuses the whole request, so that a misspelt name does not
                // pass for a type without changes.
                if (!fromRaw<SyncEntityType>(name)) return errorReply(400, "Onbekend entiteittype: " + name);
                types.insert(name);
                start = end + 1;
            }
        }
        OrgData& org = orgs[grant.organizationId];
        json changes = json::array();
        // The last position the next pull need not look at again; it becomes nextCursor. When
        // nothing new is found it stays at `after`, and the client gets its own position back.
        std::int64_t examined = after;
        bool hasMore = false;
        for (const auto& entry : org.log) {
            if (entry.position <= after) continue;
            if (!types.empty() && !types.contains(entry.entityType)) {
                // Skipped entries move the cursor only while the page has room. With limit 2,
                // wanted entries at 1, 3 and 5 and others at 2 and 4, the page holds 1 and 3 and
                // the cursor stays at 3; the next pull skips 4 and brings 5.
                if (static_cast<std::int64_t>(changes.size()) < limit) examined = entry.position;
                continue;
            }
            // The page is full and another wanted entry exists, so hasMore is true. It is set here
            // and not when the page fills up, as a log that ends exactly at the limit has no more
            // to give.
            if (static_cast<std::int64_t>(changes.size()) == limit) {
                hasMore = true;
                break;
            }
            changes.push_back({{"entityType", entry.entityType},
                               {"entityId", entry.entityId},
                               {"operation", entry.operation},
                               {"serverRevision", entry.serverRevision},
                               {"changedAt", entry.changedAt},
                               {"payload", entry.payload}});
            examined = entry.position;
        }
        return StandInReply::json(200, {{"nextCursor", cursor(grant.organizationId, examined)},
                                        {"serverTime", formatMoment(clock->now())},
                                        {"hasMore", hasMore},
                                        {"changes", changes}});
    }

    // Applies a device's changes one by one in the order sent, so a record can be created and
    // updated in one request. A malformed envelope refuses everything before any change is
    // applied; after that each change gets its own verdict and the status is 200.
    StandInReply push(const RecordedRequest& request, const Grant& grant) {
        auto body = parsed(request);
        if (!body || !(*body)["deviceId"].is_string() || !(*body)["changes"].is_array()) {
            return errorReply(400, "deviceId en changes ontbreken.");
        }
        if (body->contains("baseCursor") && !(*body)["baseCursor"].is_null()) {
            // The base cursor is checked for form and organisation and then plays no further part;
            // conflicts are decided by each change's own base revision.
            const auto cursor = (*body)["baseCursor"].is_string() ? parseCursor((*body)["baseCursor"]) : std::nullopt;
            if (!cursor) return errorReply(400, "baseCursor ongeldig.");
            if (cursor->first != grant.organizationId) return errorReply(403, "Cursor hoort bij een andere organisatie.");
        }
        OrgData& org = orgs[grant.organizationId];
        json accepted = json::array(), conflicts = json::array(), errors = json::array();
        for (const auto& change : (*body)["changes"]) {
            const Outcome outcome = apply(org, grant.organizationId, change);
            if (outcome.list == "accepted" && oneAcceptedItemPerEntity) {
                // One item for the entity, with the revision its last accepted change made.
                auto same = std::find_if(accepted.begin(), accepted.end(), [&](const json& item) {
                    // Compares type and id, since an id alone may belong to records of different
                    // types.
                    return item["entityType"] == outcome.item["entityType"] && item["entityId"] == outcome.item["entityId"];
                });
                if (same != accepted.end()) {
                    *same = outcome.item;
                    // The earlier item has been overwritten in its place, so the entity is not
                    // added a second time.
                    continue;
                }
            }
            if (outcome.list == "accepted") accepted.push_back(outcome.item);
            if (outcome.list == "conflicts") conflicts.push_back(outcome.item);
            if (outcome.list == "errors") errors.push_back(outcome.item);
        }
        return StandInReply::json(200, {{"accepted", accepted}, {"conflicts", conflicts}, {"errors", errors}});
    }

    // Decides on one change and carries it out if accepted. The order of the checks counts: form,
    // then an earlier outcome for the key, then type, operation and rejection, and last the
    // revisions. `change` is a copy because looking up a missing key with operator[] adds a null
    // to it.
    Outcome apply(OrgData& org, const std::string& organizationId, json change) {
        const std::string id =
            change.is_object() && change["entityId"].is_string() ? change["entityId"].get<std::string>() : "";
        // Failures return before the outcome is stored under the key, so the same change may be
        // sent again and judged afresh. Conflicts and acceptances are remembered.
        auto failure = [&](const std::string& message) { return Outcome{"errors", {{"entityId", id}, {"error", message}}}; };
        if (!change.is_object() || !change["entityId"].is_string() || !change["entityType"].is_string() ||
            !change["operation"].is_string() || !change["idempotencyKey"].is_string() ||
            !change["clientRevision"].is_number_integer() || !change["clientTimestamp"].is_string() ||
            !change.contains("payload")) {
            return failure("Wijziging onvolledig.");
        }
        const std::string key = change["idempotencyKey"];
        // A repeat, such as after a lost reply, gets its first outcome back, with no new revision
        // or log entry even if the record has changed since.
        if (const auto seen = processedKeys.find(key); seen != processedKeys.end()) return seen->second;

        const std::string type = change["entityType"];
        const std::string operation = change["operation"];
        if (!fromRaw<SyncEntityType>(type)) return failure("Onbekend entiteittype.");
        if (operation != "create" && operation != "update" && operation != "delete") return failure("Onbekende operatie.");
        if (const auto reason = rejected.find(id); reason != rejected.end()) return failure(reason->second);
        // A deletion may carry any payload, null included, but the field itself must be there, as
        // tested above.
        if (operation != "delete" && !change["payload"].is_object()) return failure("Payload moet een object zijn.");

        // Stays empty when the client names no revision or sends null. The change is then not
        // compared with the server's revision.
        std::optional<std::int64_t> base;
        if (change.contains("baseServerRevision") && change["baseServerRevision"].is_number_integer()) {
            base = change["baseServerRevision"].get<std::int64_t>();
        }
        auto existing = org.entities.find({type, id});
        const bool exists = existing != org.entities.end();
        auto conflict = [&](std::int64_t revision, const std::string& message) {
            return Outcome{"conflicts",
                           {{"entityType", type}, {"entityId", id}, {"serverRevision", revision}, {"message", message}}};
        };
        Outcome outcome;
        // With strict revisions a client may be one step ahead of its base: base 3 goes with
        // client revision 4, and 5 is a conflict. Without a base there is nothing to measure
        // against.
        const bool revisionSkips = strictRevisions && base && change["clientRevision"].get<std::int64_t>() != *base + 1;
        // With the server at revision 3, a change based on 2 is a conflict, and the reply names 3
        // so that the client knows what it missed.
        if (exists && ((base && *base != existing->second.serverRevision) || revisionSkips)) {
            outcome = conflict(existing->second.serverRevision, changedOnServerMessage);
        } else if (exists && operation == "create" && existing->second.deleted && refuseDeletedIds) {
            outcome = conflict(existing->second.serverRevision, "entity was deleted on the server");
        } else if (exists && !base && operation == "create" && !existing->second.deleted) {
            outcome = conflict(existing->second.serverRevision, "Het record bestaat al op de server.");
        } else if (!exists && operation != "create") {
            // Revision 0 tells the client that the server has no such record.
            outcome = conflict(0, "Het record bestaat niet op de server.");
        } else {
            // Finds the entity or makes an empty one, so a create and a change to an existing
            // record share this path.
            StandInEntity& entity = org.entities[{type, id}];
            entity.entityType = type;
            entity.entityId = id;
            entity.serverRevision += 1;
            entity.deleted = operation == "delete";
            // An update carries the changed fields only; the server keeps the
            // whole entity and sends it whole with later pulls.
            if (operation == "update" && entity.payload.is_object()) {
                // Merges at the top level: {"a": 1, "b": 2} updated with {"b": 3} becomes {"a": 1,
                // "b": 3}. A nested object or a list is replaced whole, and a null is stored as a
                // null.
                entity.payload.update(change["payload"]);
            } else if (!entity.deleted) {
                // A create replaces the whole payload. A deletion passes both branches and leaves
                // the last payload on the tombstone.
                entity.payload = change["payload"];
            }
            // The service keeps what a device does not send with a record: the
            // organisation of the sign-in for the records that belong to one,
            // a new draft's status, the record's id and its times. So a route that
            // hands the stored record out again hands it out whole.
            if (!entity.deleted && entity.payload.is_object()) {
                json& stored = entity.payload;
                static const std::set<std::string> owned{"customer", "draftInvoice", "creditNote", "invoiceSchedule"};
                if (owned.contains(type) && !stored.contains("organizationId")) stored["organizationId"] = organizationId;
                if (type == "draftInvoice" && !stored.contains("status")) stored["status"] = "draft";
                // Every record it hands out names itself, so that a device's own
                // change comes back to it whole with a later pull.
                stored["id"] = id;
                const std::string now = formatMoment(clock->now());
                // Set once, from the device's clock; later updates find it in the stored record
                // and leave it.
                if (!stored.contains("createdAt")) stored["createdAt"] = change.value("clientTimestamp", now);
                // Read from the change and not from the stored record, whose "updatedAt" may date
                // from an earlier change. The server's time is used when the device sent none.
                stored["updatedAt"] = change["payload"].value("updatedAt", now);
            }
            // Comes after the fields are filled in, so that the log carries the record as the
            // store has it.
            record(org, entity, operation);
            outcome = Outcome{"accepted", {{"entityType", type}, {"entityId", id}, {"serverRevision", entity.serverRevision}}};
        }
        processedKeys[key] = outcome;
        return outcome;
    }
};

// MARK: Listener

struct StandInServer::Listener {
    // Lives on the heap inside listener_, so its address stays the same while the thread and the
    // handlers use it.
    httplib::Server server;
    std::thread thread;
};

// State is made before listening begins, because a request may reach dispatch() before the
// constructor has returned.
StandInServer::StandInServer(int port) : state_(std::make_unique<State>()) { listen(port); }

// Binds the port, starts the accepting thread and returns once the server is running, so that a
// client may connect right after. Port 0 lets the system pick a free one.
void StandInServer::listen(int port) {
    listener_ = std::make_unique<Listener>();
    auto& server = listener_->server;
    // A request that is held, delayed or parked keeps its thread for as long as it waits, so the
    // size of the pool limits how many can wait while others are still answered.
    server.new_task_queue = [] { return new httplib::ThreadPool(kHandlerThreads); };
    // In seconds. An idle connection kept open occupies a handler thread, and stop() has to wait
    // for those threads.
    server.set_keep_alive_timeout(1);
    // Every method and path comes here once its body has been read; routing is
    // done by dispatch().
    auto answer = [this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest request;
        request.method = req.method;
        request.path = req.path;
        request.target = req.target;
        request.remotePort = req.remote_port;
        request.body = req.body;
        for (const auto& [name, part] : req.files) {
            request.formParts.push_back({part.name, part.content, part.filename, part.content_type});
        }
        for (const auto& [name, value] : req.headers) {
            // httplib adds these for its own bookkeeping; they were not sent.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
            request.headers.emplace_back(name, value);
        }
        StandInReply reply = dispatch(request);
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers) res.set_header(name, value);
        if (reply.dropConnection) {
            // The reply promises a body of at least 64 bytes and the provider then fails without
            // writing any, so the client sees the status and headers and then a broken transfer.
            // The minimum makes this work for an empty body too.
            const std::size_t length = std::max<std::size_t>(reply.body.size(), 64);
            res.set_content_provider(length, reply.contentType,
                                     [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        } else if (!reply.body.empty()) {
            res.set_content(reply.body, reply.contentType);
        }
    };
    const std::string everything = ".*";
    server.Get(everything, answer);
    server.Post(everything, answer);
    server.Put(everything, answer);
    server.Patch(everything, answer);
    server.Delete(everything, answer);
    server.Options(everything, answer);
    if (port == 0) {
        port_ = server.bind_to_any_port("127.0.0.1");
    } else if (server.bind_to_port("127.0.0.1", port)) {
        port_ = port;
    } else {
        port_ = -1;
    }
    // Thrown before the thread starts; stop() copes with such a listener, as its thread is not
    // joinable.
    if (port_ <= 0) throw std::runtime_error("the stand-in server could not listen on 127.0.0.1");
    listener_->thread = std::thread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

StandInServer::~StandInServer() { stop(); }

// Comes back on the same port, so clients can keep their base URL. Records, tokens, handlers and
// queued replies are kept; holds are gone and have to be set again.
void StandInServer::restart() {
    stop();
    listen(port_);
}

void StandInServer::stop() {
    {
        // Let held requests go so that their threads can end.
        std::lock_guard lock(state_->mutex);
        // A held request waits for its key to leave this set and does not look at `stopping`, so
        // the set has to be emptied.
        state_->held.clear();
        state_->stopping = true;
    }
    state_->changed.notify_all();
    if (listener_->thread.joinable()) {
        listener_->server.stop();
        // The mutex is free at this point, and it must be: the handlers need it to finish, and
        // joining while holding it would hang.
        listener_->thread.join();
    }
    std::lock_guard lock(state_->mutex);
    // Reset for a following listen(); otherwise delays and parks would end at once after a
    // restart.
    state_->stopping = false;
}

void StandInServer::setClock(const Clock& clock) {
    std::lock_guard lock(state_->mutex);
    state_->clock = &clock;
}

std::string StandInServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Takes one request from arrival to reply. Recording comes before any waiting, so a test can see
// that a request has arrived while it is held. A hold, a delay and a park may apply to the same
// request, in that order.
StandInReply StandInServer::dispatch(RecordedRequest& request) {
    const std::string key = routeKey(request.method, request.path);
    std::unique_lock lock(state_->mutex);
    state_->recorded.push_back(request);
    const std::size_t index = state_->recorded.size() - 1;
    state_->changed.notify_all();
    // Waiting gives up the mutex, so other requests and the test go on meanwhile.
    state_->changed.wait(lock, [&] { return !state_->held.contains(key); });
    if (state_->delay) {
        // The delay and park functions of the test run with the mutex held. They must not call the
        // server's own methods, which would lock it a second time.
        const std::chrono::milliseconds wait = state_->delay(request);
        if (wait.count() > 0) state_->changed.wait_for(lock, wait, [&] { return state_->stopping; });
    }
    if (state_->park) {
        // An empty function from park() means that this request is not parked.
        if (const std::function<bool()> until = state_->park(request)) {
            ++state_->parked;
            const auto port = state_->parkedPorts.insert(request.remotePort);
            // The condition is tested on each wake-up and not by polling. If it depends on
            // something outside the server, nudge() is needed to have it looked at again. Taking
            // the park function away lets parked requests go as well.
            state_->changed.wait(lock, [&] { return state_->stopping || !state_->park || until(); });
            state_->parkedPorts.erase(port);
            --state_->parked;
        }
    }

    StandInReply reply;
    // A queued reply is used once and goes before a handler, which goes before the built-in
    // routes. A test can so script the next answers and have the normal behaviour return by
    // itself.
    if (auto queued = state_->queued.find(key); queued != state_->queued.end() && !queued->second.empty()) {
        reply = std::move(queued->second.front());
        queued->second.erase(queued->second.begin());
    } else if (auto handler = state_->handlers.find(key); handler != state_->handlers.end() && handler->second) {
        // Copied and then called without the mutex, so the handler may use the server's methods,
        // and route() may replace it while it runs.
        Handler copy = handler->second;
        lock.unlock();
        reply = copy(request);
        lock.lock();
    } else {
        reply = state_->handle(request, baseURL());
    }
    // A status other than 0 is the mark of an answered request, which waitForReplies() and
    // openRequests() count by.
    state_->recorded[index].replyStatus = reply.status;
    state_->changed.notify_all();
    return reply;
}

// MARK: Recording

std::vector<RecordedRequest> StandInServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->recorded;
}

std::vector<RecordedRequest> StandInServer::requests(const std::string& method, const std::string& path) const {
    std::lock_guard lock(state_->mutex);
    std::vector<RecordedRequest> out;
    for (const auto& request : state_->recorded) {
        if (request.method == method && request.path == path) out.push_back(request);
    }
    return out;
}

std::size_t StandInServer::count(const std::string& method, const std::string& path) const {
    return requests(method, path).size();
}

void StandInServer::clearRequests() {
    std::lock_guard lock(state_->mutex);
    state_->recorded.clear();
}

namespace {

// Waits on the server's record. Called on the thread of a running Qt
// application, that thread's event loop keeps turning while it waits: what
// the client does between two requests often hops through the main thread,
// and a blocked main thread would hold the very request waited for.
template <class Holds>
bool waitOnRecord(std::mutex& mutex, std::condition_variable& changed, std::chrono::milliseconds timeout,
                  const Holds& holds) {
    auto* application = QCoreApplication::instance();
    // Any other thread, or a program without a Qt application, can simply sleep until the
    // condition holds or the time is up.
    if (application == nullptr || QThread::currentThread() != application->thread()) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, holds);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        {
            // The lock ends with this block, before the events are processed. Event handlers may
            // use the server and its threads need the mutex to answer.
            std::unique_lock lock(mutex);
            if (changed.wait_for(lock, std::chrono::milliseconds(2), holds)) return true;
        }
        // Looked at after the condition, so that it is tested at least once even with a timeout of
        // zero. The call may outlast the timeout by the length of one round.
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

}  // namespace

// Counts requests that have their reply status, over everything recorded since the last
// clearRequests(), not from the moment of the call. The status is set before httplib sends the
// reply, so the client may not have read it yet.
bool StandInServer::waitForReplies(const std::string& method, const std::string& path, std::size_t count,
                                   std::chrono::milliseconds timeout) const {
    return waitOnRecord(state_->mutex, state_->changed, timeout, [&] {
        return static_cast<std::size_t>(std::count_if(state_->recorded.begin(), state_->recorded.end(), [&](const auto& r) {
                   return r.method == method && r.path == path && r.replyStatus != 0;
               })) >= count;
    });
}

// Unlike waitForReplies() this also counts requests still held or parked, which makes it the one
// to use between hold() and release().
bool StandInServer::waitForRequests(const std::string& method, const std::string& path, std::size_t count,
                                    std::chrono::milliseconds timeout) const {
    return waitOnRecord(state_->mutex, state_->changed, timeout, [&] {
        return static_cast<std::size_t>(std::count_if(state_->recorded.begin(), state_->recorded.end(), [&](const auto& r) {
                   return r.method == method && r.path == path;
               })) >= count;
    });
}

// MARK: Scripting

void StandInServer::enqueue(const std::string& method, const std::string& path, StandInReply reply) {
    std::lock_guard lock(state_->mutex);
    state_->queued[routeKey(method, path)].push_back(std::move(reply));
}

// Replaces an earlier handler for the route. An empty handler gives the route back to the built-in
// behaviour.
void StandInServer::route(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(state_->mutex);
    state_->handlers[routeKey(method, path)] = std::move(handler);
}

// Holds requests that arrive from now on, until release() or stop(). Calling it twice for a route
// still needs one release.
void StandInServer::hold(const std::string& method, const std::string& path) {
    std::lock_guard lock(state_->mutex);
    state_->held.insert(routeKey(method, path));
}

void StandInServer::release(const std::string& method, const std::string& path) {
    {
        std::lock_guard lock(state_->mutex);
        state_->held.erase(routeKey(method, path));
    }
    state_->changed.notify_all();
}

// Applies to requests that reach the delay from now on; one already sleeping serves out the time
// it was given.
void StandInServer::delayReplies(Delay delay) {
    std::lock_guard lock(state_->mutex);
    state_->delay = std::move(delay);
}

// A new function affects requests yet to be parked, while those waiting keep the condition they
// have. An empty one frees them all, for which the wake-up below is needed.
void StandInServer::parkReplies(Park park) {
    {
        std::lock_guard lock(state_->mutex);
        state_->park = std::move(park);
    }
    state_->changed.notify_all();
}

void StandInServer::nudge() {
    { std::lock_guard lock(state_->mutex); }
    state_->changed.notify_all();
}

std::size_t StandInServer::openRequests() const {
    std::lock_guard lock(state_->mutex);
    const auto open = static_cast<std::size_t>(std::count_if(state_->recorded.begin(), state_->recorded.end(),
                                                             [](const RecordedRequest& r) { return r.replyStatus == 0; }));
    // Requests not yet answered, less those parked: three open with one parked give 2. std::min
    // keeps the unsigned difference from wrapping below zero.
    return open - std::min(open, state_->parked);
}

std::size_t StandInServer::parkedRequests() const {
    std::lock_guard lock(state_->mutex);
    return state_->parked;
}

std::vector<int> StandInServer::parkedPorts() const {
    std::lock_guard lock(state_->mutex);
    return {state_->parkedPorts.begin(), state_->parkedPorts.end()};
}

// MARK: Accounts and tokens

std::vector<StandInFontVariant> StandInServer::standardFonts() {
    // The files are read once, on the first call. If one is missing, the exception leaves the
    // variable uninitialised and the next call tries again.
    static const std::vector<StandInFontVariant> standard = [] {
        auto file = [](const std::string& name) {
            std::ifstream in(std::string(BREVANTO_STANDIN_FONTS_DIR) + "/" + name, std::ios::binary);
            if (!in) throw std::runtime_error("stand-in font missing: " + name);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        };
        auto variant = [&](std::string id, std::string family, std::int64_t weight, std::string style,
                           std::string fileName, std::string postscriptName) {
            return StandInFontVariant{std::move(id), std::move(family), weight, std::move(style), fileName,
                                      "org-fonts/" + fileName, std::move(postscriptName), file(fileName)};
        };
        return std::vector<StandInFontVariant>{
            variant("fv-serif-400", "Liberation Serif", 400, "normal", "LiberationSerif-Regular.ttf",
                    "LiberationSerif"),
            variant("fv-serif-700", "Liberation Serif", 700, "normal", "LiberationSerif-Bold.ttf",
                    "LiberationSerif-Bold"),
            variant("fv-mono-400", "Liberation Mono", 400, "normal", "LiberationMono-Regular.ttf", "LiberationMono"),
            variant("fv-mono-400i", "Liberation Mono", 400, "italic", "LiberationMono-Italic.ttf",
                    "LiberationMono-Italic"),
        };
    }();
    return standard;
}

void StandInServer::setFonts(const std::string& organizationId, std::vector<StandInFontVariant> variants) {
    std::lock_guard lock(state_->mutex);
    state_->fonts[organizationId] = std::move(variants);
}

// Puts the organisation on the list for memberships and switching. Its records start out empty and
// are made on first use.
void StandInServer::addOrganization(StandInOrganization organization) {
    std::lock_guard lock(state_->mutex);
    state_->organizations.push_back(std::move(organization));
}

// Signs a device in without the handoff. The organisation is not checked against the list.
StandInTokens StandInServer::issueTokens(const std::string& organizationId, const std::string& deviceId) {
    std::lock_guard lock(state_->mutex);
    return state_->issue(organizationId, deviceId);
}

// The next signed-in request gets 401, while refresh tokens still work, so this exercises a
// client's refresh. With revokeRefreshTokens() as well the client has to sign in again.
void StandInServer::expireAccessTokens() {
    std::lock_guard lock(state_->mutex);
    state_->accessTokens.clear();
}

void StandInServer::revokeRefreshTokens() {
    std::lock_guard lock(state_->mutex);
    state_->refreshTokens.clear();
}

// Takes effect for codes made after the call; a code already given out keeps its organisation.
void StandInServer::setSignInOrganization(const std::string& organizationId) {
    std::lock_guard lock(state_->mutex);
    state_->signInOrganization = organizationId;
}

void StandInServer::addTeamInvite(nlohmann::json invite) {
    std::lock_guard lock(state_->mutex);
    state_->teamInvites.push_back(std::move(invite));
}

void StandInServer::setHandoffToOnboarding(bool onboarding) {
    std::lock_guard lock(state_->mutex);
    state_->handoffToOnboarding = onboarding;
}

std::string StandInServer::issueOnboardingToken(const std::string& deviceId) {
    std::lock_guard lock(state_->mutex);
    const std::string token = "ot-" + randomHex(16);
    state_->onboardingTokens[token] = deviceId;
    return token;
}

// Reads the middle part of a token without asking whether it was issued or still works. In
// "aa.bbb.cc" the dots are at 2 and 6, and the three characters from 3 on are decoded. Anything
// that is not such a token gives nothing.
std::optional<nlohmann::json> StandInServer::claimsOf(const std::string& accessToken) {
    const auto first = accessToken.find('.');
    // Searching from npos finds nothing, so a text without any dot is caught by the test below.
    const auto second = accessToken.find('.', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) return std::nullopt;
    const auto payload = fromBase64URL(accessToken.substr(first + 1, second - first - 1));
    if (!payload) return std::nullopt;
    try {
        return nlohmann::json::parse(*payload);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// MARK: Entity store

void StandInServer::putEntity(const std::string& organizationId, const std::string& entityType,
                              const std::string& entityId, nlohmann::json payload) {
    std::lock_guard lock(state_->mutex);
    auto& org = state_->orgs[organizationId];
    StandInEntity& entity = org.entities[{entityType, entityId}];
    // Has to be read before the fields are set. Revision 0 means the entry was made just now by
    // the lookup; a deleted record counts as created anew, though its revision goes on rising.
    const bool created = entity.serverRevision == 0 || entity.deleted;
    entity.entityType = entityType;
    entity.entityId = entityId;
    entity.serverRevision += 1;
    entity.deleted = false;
    entity.payload = std::move(payload);
    state_->record(org, entity, created ? "create" : "update");
}

void StandInServer::deleteEntity(const std::string& organizationId, const std::string& entityType,
                                 const std::string& entityId) {
    std::lock_guard lock(state_->mutex);
    auto& org = state_->orgs[organizationId];
    const auto found = org.entities.find({entityType, entityId});
    // An unknown record is left alone: no tombstone and no log entry.
    if (found == org.entities.end()) return;
    found->second.serverRevision += 1;
    found->second.deleted = true;
    state_->record(org, found->second, "delete");
}

std::vector<StandInEntity> StandInServer::entities(const std::string& organizationId) const {
    std::lock_guard lock(state_->mutex);
    std::vector<StandInEntity> list;
    const auto org = state_->orgs.find(organizationId);
    if (org == state_->orgs.end()) return list;
    for (const auto& [key, entity] : org->second.entities)
        if (!entity.deleted) list.push_back(entity);
    return list;
}

std::optional<StandInEntity> StandInServer::entity(const std::string& organizationId, const std::string& entityType,
                                                   const std::string& entityId) const {
    std::lock_guard lock(state_->mutex);
    const auto org = state_->orgs.find(organizationId);
    if (org == state_->orgs.end()) return std::nullopt;
    const auto found = org->second.entities.find({entityType, entityId});
    if (found == org->second.entities.end()) return std::nullopt;
    // Gives tombstones too, with `deleted` set and the last payload, whereas entities() leaves
    // them out.
    return found->second;
}

// Pushes of this id fail with the message from now on. As failures are not remembered by
// idempotency key, and earlier outcomes are, a change already accepted still answers as accepted.
void StandInServer::rejectEntity(const std::string& entityId, std::string error) {
    std::lock_guard lock(state_->mutex);
    state_->rejected[entityId] = std::move(error);
}

void StandInServer::requireNextClientRevision(bool strict) {
    std::lock_guard lock(state_->mutex);
    state_->strictRevisions = strict;
}

void StandInServer::setChangedOnServerMessage(std::string message) {
    std::lock_guard lock(state_->mutex);
    state_->changedOnServerMessage = std::move(message);
}

void StandInServer::answerOneAcceptedItemPerEntity(bool one) {
    std::lock_guard lock(state_->mutex);
    state_->oneAcceptedItemPerEntity = one;
}

void StandInServer::refuseCreateOfDeletedId(bool refuse) {
    std::lock_guard lock(state_->mutex);
    state_->refuseDeletedIds = refuse;
}

// Makes a cursor for any position, whether the log reaches it or not. Position 0 pulls everything;
// one at or past the end brings no changes.
std::string StandInServer::cursorFor(const std::string& organizationId, std::int64_t position) const {
    std::lock_guard lock(state_->mutex);
    return state_->cursor(organizationId, position);
}

}  // namespace brevanto::testing
