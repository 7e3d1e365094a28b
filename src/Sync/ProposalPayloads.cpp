/*
 * Defines the JSON mapping of three related records: a proposal, its recipients and its share
 * links. Each record type has its own independent table of member and key pairs, which decoding
 * and encoding both consult. Recipients and share links point to their proposal through a required
 * proposalId, and nothing here checks that such a proposal exists.
 */
#include "Sync/ProposalPayloads.hpp"

namespace brevanto {

const CodingFields<ProposalPayload>& ProposalPayload::codingFields() {
    using R = ProposalPayload;
    // Initialisation of a function-local static runs once, even when several threads make the
    // first call together; later calls reuse the table. Seven keys must be present and not null:
    // id, organizationId, title, status, createdAt, updatedAt and revision. Making another entry
    // required would reject objects that lack that key and are accepted now.
    static const CodingFields<R> fields{
        field::required<&R::id>("id"),
        field::required<&R::organizationId>("organizationId"),
        field::required<&R::title>("title"),
        field::required<&R::status>("status"),
        field::optional<&R::isTemplate>("isTemplate"),
        field::optional<&R::templateName>("templateName"),
        field::optional<&R::templateDescription>("templateDescription"),
        field::optional<&R::language>("language"),
        field::optional<&R::thumbnailUrl>("thumbnailUrl"),
        field::optional<&R::contactId>("contactId"),
        field::optional<&R::folderId>("folderId"),
        field::optional<&R::templateProposalId>("templateProposalId"),
        field::optional<&R::brandLockedToTemplate>("brandLockedToTemplate"),
        field::optional<&R::createdByUserId>("createdByUserId"),
        field::optional<&R::expiryDate>("expiryDate"),
        field::optional<&R::expiresAt>("expiresAt"),
        field::optional<&R::allowPublicShare>("allowPublicShare"),
        field::optional<&R::autoReminderEnabled>("autoReminderEnabled"),
        field::optional<&R::reminderSentAt>("reminderSentAt"),
        field::optional<&R::publishedAt>("publishedAt"),
        field::optional<&R::signedAt>("signedAt"),
        field::optional<&R::archivedAt>("archivedAt"),
        field::required<&R::createdAt>("createdAt"),
        field::required<&R::updatedAt>("updatedAt"),
        field::required<&R::revision>("revision"),
        field::optional<&R::serverModifiedAt>("serverModifiedAt"),
        field::optional<&R::deletedAt>("deletedAt"),
    };
    return fields;
}

const CodingFields<ProposalRecipientPayload>& ProposalRecipientPayload::codingFields() {
    using R = ProposalRecipientPayload;
    // Only id, proposalId, createdAt and revision are required, so a recipient may arrive without
    // contactId, name, email or token, and readers must handle each being absent. Unlike a
    // proposal, it has no organizationId entry, so the organisation has to be found through
    // proposalId.
    static const CodingFields<R> fields{
        field::required<&R::id>("id"),
        field::required<&R::proposalId>("proposalId"),
        field::optional<&R::contactId>("contactId"),
        field::optional<&R::contactPersonId>("contactPersonId"),
        field::optional<&R::name>("name"),
        field::optional<&R::email>("email"),
        field::optional<&R::role>("role"),
        field::optional<&R::token>("token"),
        field::optional<&R::invitedAt>("invitedAt"),
        field::optional<&R::lastViewedAt>("lastViewedAt"),
        field::optional<&R::signedAt>("signedAt"),
        field::optional<&R::declinedAt>("declinedAt"),
        field::required<&R::createdAt>("createdAt"),
        field::required<&R::revision>("revision"),
        field::optional<&R::serverModifiedAt>("serverModifiedAt"),
        field::optional<&R::deletedAt>("deletedAt"),
    };
    return fields;
}

const CodingFields<ProposalShareLinkPayload>& ProposalShareLinkPayload::codingFields() {
    using R = ProposalShareLinkPayload;
    // Here token is required, whereas a recipient's is optional: a link object with a null token
    // fails to decode. A missing useCount stays absent and does not become 0, so code that counts
    // uses must choose its own starting value.
    static const CodingFields<R> fields{
        field::required<&R::id>("id"),
        field::required<&R::proposalId>("proposalId"),
        field::required<&R::token>("token"),
        field::optional<&R::createdByUserId>("createdByUserId"),
        field::optional<&R::source>("source"),
        field::optional<&R::label>("label"),
        field::required<&R::createdAt>("createdAt"),
        field::optional<&R::revokedAt>("revokedAt"),
        field::optional<&R::lastUsedAt>("lastUsedAt"),
        field::optional<&R::useCount>("useCount"),
        field::required<&R::revision>("revision"),
        field::optional<&R::serverModifiedAt>("serverModifiedAt"),
        field::optional<&R::deletedAt>("deletedAt"),
    };
    return fields;
}

}  // namespace brevanto
