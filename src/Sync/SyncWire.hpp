#pragma once

// The envelope of the sync protocol: the body of a push (PushRequest with its
// PushChange entries), the server's answer to it (PushResponse), and one page of
// server changes (PullResponse). Payloads travel unchanged as JSONValue.
//
// Every field travels under its own name as key. Encoding and decoding go through
// encodeJSON / decodeJSON (Sync/JSONCoding.hpp); a failure anywhere inside a list
// fails the whole enclosing record.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Domain/SyncVocabulary.hpp"
#include "Sync/JSONCoding.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto {

// One outgoing local change, built from one outbox row.
struct PushChange {
    SyncEntityType entityType{};
    std::string entityId;
    SyncOperation operation{};
    std::int64_t clientRevision = 0;
    std::optional<std::int64_t> baseServerRevision;
    std::optional<std::vector<std::string>> changedFields;
    JSONValue payload;
    std::string clientTimestamp;
    std::string idempotencyKey;

    static const CodingFields<PushChange>& codingFields();
};

// The body of one push (POST "api/sync/push").
struct PushRequest {
    // The largest number of changes one request carries.
    static constexpr std::size_t batchSize = 200;

    std::string deviceId;
    std::optional<std::string> baseCursor;
    std::vector<PushChange> changes;

    static const CodingFields<PushRequest>& codingFields();
};

// One change the server applied.
struct PushAcceptedItem {
    SyncEntityType entityType{};
    std::string entityId;
    std::int64_t serverRevision = 0;

    static const CodingFields<PushAcceptedItem>& codingFields();
};

// One change the server refused because of a conflict.
struct PushConflictItem {
    SyncEntityType entityType{};
    std::string entityId;
    std::int64_t serverRevision = 0;
    std::optional<std::string> message;

    static const CodingFields<PushConflictItem>& codingFields();
};

// One change the server could not process; it names no entity type, so it relates
// to the pushed change only by entityId.
struct PushErrorItem {
    std::string entityId;
    std::string error;

    static const CodingFields<PushErrorItem>& codingFields();
};

// The reply to a push.
struct PushResponse {
    std::vector<PushAcceptedItem> accepted;
    std::vector<PushConflictItem> conflicts;
    std::vector<PushErrorItem> errors;

    static const CodingFields<PushResponse>& codingFields();
};

// One server change.
struct PullChange {
    SyncEntityType entityType{};
    std::string entityId;
    SyncOperation operation{};
    std::int64_t serverRevision = 0;
    std::string changedAt;
    JSONValue payload;

    static const CodingFields<PullChange>& codingFields();
};

// One page of a pull (GET "api/sync/pull").
struct PullResponse {
    std::string nextCursor;
    std::string serverTime;
    bool hasMore = false;
    std::vector<PullChange> changes;

    static const CodingFields<PullResponse>& codingFields();
};

}  // namespace brevanto
