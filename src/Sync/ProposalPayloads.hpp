#pragma once

// Payloads of quotes, their recipients and their share links.
//
// Each record is the typed schema of one JSON object; it decodes and encodes with
// decodeJSON / encodeJSON (Sync/JSONCoding.hpp): keys are the field names, required
// fields must be present and not null, a missing or null optional is absent and is
// left out when encoding, nothing gets a default, undeclared keys are ignored.
// Dates and moments are carried as the texts they came as.

#include <cstdint>
#include <optional>
#include <string>

#include "Sync/JSONCoding.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto {

// A quote or quote template (entity type proposal, table proposal). `status` is
// plain text.
struct ProposalPayload {
    std::string id;
    std::string organizationId;
    std::string title;
    std::string status;
    std::optional<bool> isTemplate;
    std::optional<std::string> templateName;
    std::optional<std::string> templateDescription;
    std::optional<std::string> language;
    std::optional<std::string> thumbnailUrl;
    std::optional<std::string> contactId;
    std::optional<std::string> folderId;
    std::optional<std::string> templateProposalId;
    std::optional<bool> brandLockedToTemplate;
    std::optional<std::string> createdByUserId;
    std::optional<std::string> expiryDate;
    std::optional<std::string> expiresAt;
    std::optional<bool> allowPublicShare;
    std::optional<bool> autoReminderEnabled;
    std::optional<std::string> reminderSentAt;
    std::optional<std::string> publishedAt;
    std::optional<std::string> signedAt;
    std::optional<std::string> archivedAt;
    std::string createdAt;
    std::string updatedAt;
    std::int64_t revision = 0;
    std::optional<std::string> serverModifiedAt;
    std::optional<std::string> deletedAt;

    static const CodingFields<ProposalPayload>& codingFields();
};

// One person invited to view and sign a quote (entity type proposalRecipient,
// table proposal_recipient).
struct ProposalRecipientPayload {
    std::string id;
    std::string proposalId;
    std::optional<std::string> contactId;
    std::optional<std::string> contactPersonId;
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> role;
    std::optional<std::string> token;
    std::optional<std::string> invitedAt;
    std::optional<std::string> lastViewedAt;
    std::optional<std::string> signedAt;
    std::optional<std::string> declinedAt;
    std::string createdAt;
    std::int64_t revision = 0;
    std::optional<std::string> serverModifiedAt;
    std::optional<std::string> deletedAt;

    static const CodingFields<ProposalRecipientPayload>& codingFields();
};

// One share link of a quote (entity type proposalShareLink, table
// proposal_share_link).
struct ProposalShareLinkPayload {
    std::string id;
    std::string proposalId;
    std::string token;
    std::optional<std::string> createdByUserId;
    std::optional<std::string> source;
    std::optional<std::string> label;
    std::string createdAt;
    std::optional<std::string> revokedAt;
    std::optional<std::string> lastUsedAt;
    std::optional<std::int64_t> useCount;
    std::int64_t revision = 0;
    std::optional<std::string> serverModifiedAt;
    std::optional<std::string> deletedAt;

    static const CodingFields<ProposalShareLinkPayload>& codingFields();
};

}  // namespace brevanto
