// The JSON forms of the two local queues' records; apart from the row
// binding, as the JSON coding tables and the record binding cannot share a file.
#include "Persistence/ActionQueueRepository.hpp"
#include "Persistence/PendingUploadRepository.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto {

// Keys are the field names, not the column names: "fileName" here, file_name in the table.
// Renaming a key changes the JSON form, so text written earlier no longer matches.
const CodingFields<PendingUploadRecord>& PendingUploadRecord::codingFields() {
    // Built once, on the first call; C++ makes that initialization thread-safe, and the returned
    // reference stays valid until the program ends. lastError alone is optional, matching its
    // std::optional member.
    static const CodingFields<PendingUploadRecord> fields{
        field::required<&PendingUploadRecord::id>("id"),
        field::required<&PendingUploadRecord::fileName>("fileName"),
        field::required<&PendingUploadRecord::mimeType>("mimeType"),
        field::required<&PendingUploadRecord::source>("source"),
        field::required<&PendingUploadRecord::relativePath>("relativePath"),
        field::required<&PendingUploadRecord::idempotencyKey>("idempotencyKey"),
        field::required<&PendingUploadRecord::status>("status"),
        field::required<&PendingUploadRecord::attempts>("attempts"),
        field::required<&PendingUploadRecord::submitDone>("submitDone"),
        field::required<&PendingUploadRecord::createdAt>("createdAt"),
        field::optional<&PendingUploadRecord::lastError>("lastError"),
    };
    return fields;
}

// Follows the same pattern for queued actions. A new member needs its own entry here, with
// field::optional if it may be absent; the table does not pick up members by itself.
const CodingFields<PendingAction>& PendingAction::codingFields() {
    static const CodingFields<PendingAction> fields{
        field::required<&PendingAction::id>("id"),
        field::required<&PendingAction::kind>("kind"),
        field::required<&PendingAction::invoiceId>("invoiceId"),
        field::required<&PendingAction::payload>("payload"),
        field::required<&PendingAction::attempts>("attempts"),
        field::optional<&PendingAction::lastError>("lastError"),
        field::required<&PendingAction::createdAt>("createdAt"),
    };
    return fields;
}

}  // namespace brevanto
