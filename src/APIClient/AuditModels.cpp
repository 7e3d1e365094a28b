/*
 * Ties three server replies to their JSON keys and turns the raw codes of an audit entry into an
 * icon group and a readable label. The key tables are function-local statics: built on the first
 * call, then handed out by reference, so that reference stays valid while the program runs. The
 * text functions depend on nothing but their argument.
 */
#include "APIClient/AuditModels.hpp"

namespace brevanto {

const CodingFields<NativeAuditEntry>& NativeAuditEntry::codingFields() {
    static const CodingFields<NativeAuditEntry> fields{
        field::required<&NativeAuditEntry::id>("id"),
        field::required<&NativeAuditEntry::timestamp>("timestamp"),
        field::required<&NativeAuditEntry::userId>("userId"),
        field::optional<&NativeAuditEntry::userName>("userName"),
        field::optional<&NativeAuditEntry::userEmail>("userEmail"),
        field::required<&NativeAuditEntry::action>("action"),
        field::required<&NativeAuditEntry::entityType>("entityType"),
        field::required<&NativeAuditEntry::entityId>("entityId"),
        field::optional<&NativeAuditEntry::detailsJson>("detailsJson"),
        field::optional<&NativeAuditEntry::ipAddress>("ipAddress"),
    };
    return fields;
}

const CodingFields<MarkReadResponse>& MarkReadResponse::codingFields() {
    static const CodingFields<MarkReadResponse> fields{
        field::required<&MarkReadResponse::updated>("updated"),
    };
    return fields;
}

const CodingFields<AvatarUploadResponse>& AvatarUploadResponse::codingFields() {
    static const CodingFields<AvatarUploadResponse> fields{
        field::required<&AvatarUploadResponse::avatarUrl>("avatarUrl"),
        field::required<&AvatarUploadResponse::serverRevision>("serverRevision"),
    };
    return fields;
}


namespace AuditTexts {

// Matches the whole text and its case, so "Invoice", an empty type or one not listed falls through
// to general. A new entity type therefore shows the general icon until it gets a line here.
EntityIcon entityIcon(std::string_view entityType) noexcept {
    if (entityType == "invoice") return EntityIcon::invoice;
    if (entityType == "customer") return EntityIcon::customer;
    if (entityType == "incoming_invoice") return EntityIcon::incomingInvoice;
    if (entityType == "bank_transaction") return EntityIcon::bankTransaction;
    if (entityType == "schedule" || entityType == "day_off") return EntityIcon::schedule;
    if (entityType == "organization" || entityType == "user") return EntityIcon::account;
    return EntityIcon::general;
}

// Edits its own copy in place, so length and letter case stay as they were: "invoice.mark_paid"
// becomes "invoice mark paid", and two separators in a row become two spaces.
std::string fallbackActionLabel(std::string_view action) {
    std::string label(action);
    for (char& c : label) {
        if (c == '.' || c == '_') c = ' ';
    }
    return label;
}

}  // namespace AuditTexts

}  // namespace brevanto
