/*
 * Holds the tables that tie each record of the sync protocol to its JSON keys. Each codingFields()
 * returns one table, whose entries pair a member with its key and mark it required or optional.
 * The records nest: a push request holds changes, a push reply holds three lists of items and a
 * pulled page holds its own changes, and each of those element types has its own table here.
 */
#include "Sync/SyncWire.hpp"

namespace brevanto {

const CodingFields<PushChange>& PushChange::codingFields() {
    using R = PushChange;
    // A function-local static is built once, on the first call, even when several threads arrive
    // together. It then lives until the program exits, so callers may keep the returned reference.
    static const CodingFields<R> fields{
        field::required<&R::entityType>("entityType"),
        field::required<&R::entityId>("entityId"),
        field::required<&R::operation>("operation"),
        field::required<&R::clientRevision>("clientRevision"),
        field::optional<&R::baseServerRevision>("baseServerRevision"),
        field::optional<&R::changedFields>("changedFields"),
        field::required<&R::payload>("payload"),
        field::required<&R::clientTimestamp>("clientTimestamp"),
        field::required<&R::idempotencyKey>("idempotencyKey"),
    };
    return fields;
}

const CodingFields<PushRequest>& PushRequest::codingFields() {
    using R = PushRequest;
    // The compiler checks the member pointers but not the key texts: a misspelt key still builds
    // and changes the wire format.
    static const CodingFields<R> fields{
        field::required<&R::deviceId>("deviceId"),
        field::optional<&R::baseCursor>("baseCursor"),
        field::required<&R::changes>("changes"),
    };
    return fields;
}

const CodingFields<PushAcceptedItem>& PushAcceptedItem::codingFields() {
    using R = PushAcceptedItem;
    static const CodingFields<R> fields{
        field::required<&R::entityType>("entityType"),
        field::required<&R::entityId>("entityId"),
        field::required<&R::serverRevision>("serverRevision"),
    };
    return fields;
}

const CodingFields<PushConflictItem>& PushConflictItem::codingFields() {
    using R = PushConflictItem;
    // Without a message the optional stays empty, and applyPushOutcome passes it on like that to
    // markConflict, which then words its own text.
    static const CodingFields<R> fields{
        field::required<&R::entityType>("entityType"),
        field::required<&R::entityId>("entityId"),
        field::required<&R::serverRevision>("serverRevision"),
        field::optional<&R::message>("message"),
    };
    return fields;
}

const CodingFields<PushErrorItem>& PushErrorItem::codingFields() {
    using R = PushErrorItem;
    static const CodingFields<R> fields{
        field::required<&R::entityId>("entityId"),
        field::required<&R::error>("error"),
    };
    return fields;
}

const CodingFields<PushResponse>& PushResponse::codingFields() {
    using R = PushResponse;
    static const CodingFields<R> fields{
        field::required<&R::accepted>("accepted"),
        field::required<&R::conflicts>("conflicts"),
        field::required<&R::errors>("errors"),
    };
    return fields;
}

const CodingFields<PullChange>& PullChange::codingFields() {
    using R = PullChange;
    static const CodingFields<R> fields{
        field::required<&R::entityType>("entityType"),
        field::required<&R::entityId>("entityId"),
        field::required<&R::operation>("operation"),
        field::required<&R::serverRevision>("serverRevision"),
        field::required<&R::changedAt>("changedAt"),
        field::required<&R::payload>("payload"),
    };
    return fields;
}

const CodingFields<PullResponse>& PullResponse::codingFields() {
    using R = PullResponse;
    // nextCursor is required on the last page too: applyPulledPages passes on each page's cursor
    // without looking at hasMore.
    static const CodingFields<R> fields{
        field::required<&R::nextCursor>("nextCursor"),
        field::required<&R::serverTime>("serverTime"),
        field::required<&R::hasMore>("hasMore"),
        field::required<&R::changes>("changes"),
    };
    return fields;
}

}  // namespace brevanto
