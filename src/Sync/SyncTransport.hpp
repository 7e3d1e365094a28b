#pragma once
// The sync engine's view of the server's two sync endpoints. Implementations
// must be safe to call from any thread.
//
// What the engine relies on:
// - a 429 answer throws SyncRateLimitedError (Sync/SyncErrors.hpp) with the
//   Retry-After seconds, or none when the header was missing or unreadable;
// - no connection at all, or a connection lost mid-request, throws
//   SyncOfflineError; the engine then reports the pass as offline;
// - every other failure (a time-out, a refused token, a server error, an
//   undecodable answer) throws the transport's own error; the engine shows
//   the transport's userSentence for it (a generic sentence when it has none)
//   with what() below it as the technical text;
// - a stop requested on `stop` ends the request with CancellationError
//   (Support/Cancellation.hpp).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "Domain/SyncVocabulary.hpp"
#include "Sync/SyncWire.hpp"

namespace brevanto {

// The device has no connection, or the connection was lost during the request.
// A time-out is not offline: it is an ordinary failure.
class SyncOfflineError : public std::runtime_error {
public:
    enum class Reason { notConnectedToInternet, networkConnectionLost };

    explicit SyncOfflineError(Reason reason) : SyncOfflineError(reason, defaultMessage(reason)) {}
    SyncOfflineError(Reason reason, const std::string& message) : std::runtime_error(message), reason_(reason) {}

    Reason reason() const noexcept { return reason_; }

    static std::string defaultMessage(Reason reason) {
        return reason == Reason::notConnectedToInternet ? "Geen internetverbinding."
                                                        : "De netwerkverbinding is verbroken.";
    }

private:
    Reason reason_;
};

class SyncTransport {
public:
    virtual ~SyncTransport() = default;

    // One POST of the request to the push endpoint; the server's answer, decoded.
    virtual PushResponse push(const PushRequest& request, const std::stop_token& stop) = 0;

    // One page from the pull endpoint: the cursor (left out when absent), the
    // entity types and the page size.
    virtual PullResponse pull(const std::optional<std::string>& cursor, const std::vector<SyncEntityType>& entityTypes,
                              std::int64_t limit, const std::stop_token& stop) = 0;

    // The sentence for the user (what went wrong and what to do, in Dutch) of
    // a failure this transport threw; nothing for a failure it does not know.
    virtual std::optional<std::string> userSentence(const std::exception& /*failure*/) const { return std::nullopt; }

    // Whether an error this transport threw is a passing failure of the way
    // to the server or of the server itself (no answer, a broken connection,
    // a 5xx, a reply that is no reply of the server), as opposed to a refusal:
    // a pass that ended so is worth trying again soon. None by default.
    virtual bool isTransientFailure(const std::exception& /*error*/) const { return false; }
};

}  // namespace brevanto
