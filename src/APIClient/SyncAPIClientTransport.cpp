// SyncAPIClient as the sync engine's transport.
#include "APIClient/SyncAPIClient.hpp"

#include "Support/Log.hpp"
#include "Sync/SyncErrors.hpp"

namespace brevanto {

namespace {

// Runs one exchange and turns the failures the engine treats specially into
// its own error types: rate limiting and being offline.
template <typename Exchange>
auto forSyncEngine(Exchange exchange) -> decltype(exchange()) {
    // Only APIError and TransportError are looked at; a CancellationError or DecodingError passes
    // through unchanged.
    try {
        return exchange();
    } catch (const SyncAPIClient::APIError& error) {
        if (error.errorCase() == SyncAPIClient::APIError::Case::rateLimited) {
            // The wait stays empty when the reply had no plain integer in "Retry-After", so the
            // receiver must handle a missing value.
            throw SyncRateLimitedError(error.retryAfterSeconds());
        }
        // The bare throw keeps the original APIError, which pull needs to recognise a forbidden
        // reply.
        throw;
    } catch (const TransportError& error) {
        if (error.kind() == TransportError::Kind::notConnected) {
            throw SyncOfflineError(SyncOfflineError::Reason::notConnectedToInternet);
        }
        if (error.kind() == TransportError::Kind::connectionLost) {
            throw SyncOfflineError(SyncOfflineError::Reason::networkConnectionLost);
        }
        // Other kinds, such as timedOut, keep their type, so isTransientFailure and userSentence
        // can still tell them apart.
        throw;
    }
}

constexpr const char* kForeignCursorMessage =
    "Pull 403 op een niet-lege cursor — cursor hoort bij een andere organisatie. Val terug op cursor=nil "
    "(volledige hersync) en probeer één keer opnieuw.";

}  // namespace

// Sorts by the dynamic type of the error: the pointer casts give null on a mismatch, so an
// unrelated type falls through to false.
bool SyncAPIClient::isTransientFailure(const std::exception& error) const {
    if (const auto* transport = dynamic_cast<const TransportError*>(&error)) {
        // An address the client will not use stays so however often it tries.
        switch (transport->kind()) {
            case TransportError::Kind::badURL:
            case TransportError::Kind::insecureURL:
            case TransportError::Kind::replyTooLarge:
                return false;
            // A kind added to TransportError later counts as transient unless it is listed above.
            default:
                return true;
        }
    }
    if (const auto* api = dynamic_cast<const APIError*>(&error)) {
        // A 503 gives true, a 400 false. Of the remaining cases only invalidResponse is transient;
        // unauthorized, forbidden, notFound, conflict and rateLimited give false.
        if (api->errorCase() == APIError::Case::httpError) return api->status() >= 500;
        return api->errorCase() == APIError::Case::invalidResponse;
    }
    return false;
}

PullResponse SyncAPIClient::pullRequest(const std::optional<std::string>& cursor, std::int64_t limit,
                                        const std::vector<SyncEntityType>& entityTypes, std::stop_token stop) const {
    std::vector<URLs::QueryItem> query;
    query.push_back({"limit", std::to_string(limit)});
    // Only a missing cursor is left out. A present but empty one is still sent, and pull also
    // treats it as a cursor.
    if (cursor) query.push_back({"cursor", *cursor});
    if (!entityTypes.empty()) {
        std::string joined;
        for (const auto type : entityTypes) {
            // The comma goes in before each name but the first, so three types become one query
            // item of the form "a,b,c". An empty list sends no item at all.
            if (!joined.empty()) joined += ',';
            joined += raw(type);
        }
        query.push_back({"entityTypes", joined});
    }
    auto request = makeRequest("GET", "api/sync/pull", query);
    // Has to be set before the exchange below, which sends this request. The limit applies to pull
    // pages only; push keeps what makeRequest gave.
    request.maximumReplyBytes = kPullPageReplyLimit;
    // The lambda may capture by reference because forSyncEngine runs it before returning.
    return forSyncEngine([&] { return get<PullResponse>(request, true, stop); });
}

PullResponse SyncAPIClient::pull(const std::optional<std::string>& cursor,
                                 const std::vector<SyncEntityType>& entityTypes, std::int64_t limit,
                                 const std::stop_token& stop) {
    try {
        return pullRequest(cursor, limit, entityTypes, stop);
    } catch (const APIError& error) {
        // A 403 with a cursor goes on to the second attempt. A 403 without one is a real refusal
        // and is rethrown, as is a 404 or 500 in either case.
        if (error.errorCase() != APIError::Case::forbidden || !cursor) throw;
    }
    Log::error(LogCategory::sync, kForeignCursorMessage);
    // This call stands outside the try block, so a second 403 reaches the caller and there are at
    // most two pulls. Without a cursor the server starts from the beginning, so the page can
    // repeat records the caller already has.
    return pullRequest(std::nullopt, limit, entityTypes, stop);
}

PushResponse SyncAPIClient::push(const PushRequest& request, const std::stop_token& stop) {
    auto http = makeRequest("POST", "api/sync/push");
    // encodeJSONText delivers finished text, while makeJSONRequest takes a JSONValue, so the
    // content type is set here by hand.
    http.headers.set("Content-Type", "application/json");
    http.body = encodeJSONText(request);
    // Every change carries its idempotency key: a second delivery is harmless.
    http.safeToResend = true;
    // The read mapping applies: a 409 on the whole push becomes httpError 409, not conflict.
    // Unlike pull, a 403 is not tried again.
    return forSyncEngine([&] { return get<PushResponse>(http, true, stop); });
}

}  // namespace brevanto

namespace brevanto {

// Gives the user's text for a TransportError or an APIError. For other types the result is empty
// and the caller needs words of its own.
std::optional<std::string> SyncAPIClient::userSentence(const std::exception& failure) const {
    if (const auto* transport = dynamic_cast<const TransportError*>(&failure)) {
        switch (transport->kind()) {
            case TransportError::Kind::notConnected:
            case TransportError::Kind::connectionLost:
                return "Er is geen verbinding met de server. Controleer je internetverbinding en synchroniseer "
                       "opnieuw; je wijzigingen blijven bewaard tot ze verstuurd zijn.";
            case TransportError::Kind::timedOut:
                return "De server antwoordde niet op tijd. Controleer je verbinding en synchroniseer opnieuw; je "
                       "wijzigingen blijven bewaard tot ze verstuurd zijn.";
            case TransportError::Kind::secureConnectionFailed:
                return "Er kon geen beveiligde verbinding met de server worden gemaakt. Controleer de datum en tijd "
                       "van je computer, en of het netwerk eerst een aanmelding vraagt (openbare wifi), en "
                       "synchroniseer opnieuw.";
            case TransportError::Kind::badURL:
            case TransportError::Kind::insecureURL:
                return "Het adres van de server is niet bruikbaar. Controleer het serveradres waarmee Brevanto is "
                       "gestart.";
            case TransportError::Kind::tooManyRedirects:
                return "De server stuurde het verzoek steeds door. Vraagt het netwerk eerst een aanmelding (openbare "
                       "wifi)? Meld je daar aan en synchroniseer opnieuw.";
            case TransportError::Kind::replyTooLarge:
                return "Het antwoord van de server was te groot om te verwerken. Probeer het later opnieuw; blijft het "
                       "misgaan, stuur dan een diagnoserapport naar de klantenservice.";
            // Leaves the switch for the general connection sentence below it.
            case TransportError::Kind::other:
                break;
        }
        return "De verbinding met de server is mislukt. Controleer je verbinding en synchroniseer opnieuw.";
    }
    const auto* api = dynamic_cast<const APIError*>(&failure);
    if (api == nullptr) return std::nullopt;
    switch (api->errorCase()) {
        case APIError::Case::rateLimited:
            return "De server vraagt om even te wachten. Synchroniseer over een paar minuten opnieuw.";
        case APIError::Case::httpError:
            // Splits a server fault from a refusal: a 502 promises that the changes are kept and
            // advises a new try in a few minutes, while a 400 points to customer service if it
            // persists.
            if (api->status() >= 500) {
                return "De server heeft een storing (HTTP " + std::to_string(api->status()) +
                       "). Je wijzigingen blijven bewaard; synchroniseer over een paar minuten opnieuw.";
            }
            return "De server weigerde het verzoek (HTTP " + std::to_string(api->status()) +
                   "). Probeer het later opnieuw; blijft het misgaan, stuur dan een diagnoserapport naar de "
                   "klantenservice.";
        case APIError::Case::conflict:
            // The server's own text is shown as it came; the fixed sentence prevents a blank
            // message when that text is empty.
            return api->message().empty() ? std::string("De server weigerde een wijziging.") : api->message();
        case APIError::Case::unauthorized:
            return "Je sessie is verlopen. Log opnieuw in; je wijzigingen blijven bewaard tot ze verstuurd zijn.";
        case APIError::Case::forbidden:
            return "Je hebt geen toegang (meer) tot deze organisatie. Vraag een beheerder je rechten na te kijken.";
        case APIError::Case::notFound:
            return "De server kent het synchronisatieadres niet. Controleer het serveradres of werk Brevanto bij.";
        case APIError::Case::invalidResponse:
            return "De server gaf een antwoord dat Brevanto niet kan lezen. Werk Brevanto bij, of probeer het later "
                   "opnieuw.";
    }
    // Each case of the switch returns, so this is reached only by a value outside the enumeration.
    return std::nullopt;
}

}  // namespace brevanto
