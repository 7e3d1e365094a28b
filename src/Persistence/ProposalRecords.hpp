#pragma once
// Records of the local database: Quotes, their recipients and share links.
// One field per column (column = field name in snake case); optional exactly
// where the column allows NULL. Dates, moments, enumerations and JSON stay text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Persistence/RecordBinding.hpp"

namespace brevanto {

struct ProposalRecord {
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
    std::optional<std::string> deletedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "proposal";
    static constexpr auto recordFields() {
        return std::tuple{
            field("id", &ProposalRecord::id),
            field("organizationId", &ProposalRecord::organizationId),
            field("title", &ProposalRecord::title),
            field("status", &ProposalRecord::status),
            field("isTemplate", &ProposalRecord::isTemplate),
            field("templateName", &ProposalRecord::templateName),
            field("templateDescription", &ProposalRecord::templateDescription),
            field("language", &ProposalRecord::language),
            field("thumbnailUrl", &ProposalRecord::thumbnailUrl),
            field("contactId", &ProposalRecord::contactId),
            field("folderId", &ProposalRecord::folderId),
            field("templateProposalId", &ProposalRecord::templateProposalId),
            field("brandLockedToTemplate", &ProposalRecord::brandLockedToTemplate),
            field("createdByUserId", &ProposalRecord::createdByUserId),
            field("expiryDate", &ProposalRecord::expiryDate),
            field("expiresAt", &ProposalRecord::expiresAt),
            field("allowPublicShare", &ProposalRecord::allowPublicShare),
            field("autoReminderEnabled", &ProposalRecord::autoReminderEnabled),
            field("reminderSentAt", &ProposalRecord::reminderSentAt),
            field("publishedAt", &ProposalRecord::publishedAt),
            field("signedAt", &ProposalRecord::signedAt),
            field("archivedAt", &ProposalRecord::archivedAt),
            field("createdAt", &ProposalRecord::createdAt),
            field("updatedAt", &ProposalRecord::updatedAt),
            field("deletedAt", &ProposalRecord::deletedAt),
            field("revision", &ProposalRecord::revision),
            field("syncState", &ProposalRecord::syncState),
            field("serverModifiedAt", &ProposalRecord::serverModifiedAt),
        };
    }

    static ProposalRecord fromRow(const Row& row) { return decodeRecord<ProposalRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    bool operator==(const ProposalRecord&) const = default;
};

struct ProposalRecipientRecord {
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
    std::optional<std::string> deletedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "proposal_recipient";
    static constexpr auto recordFields() {
        return std::tuple{
            field("id", &ProposalRecipientRecord::id),
            field("proposalId", &ProposalRecipientRecord::proposalId),
            field("contactId", &ProposalRecipientRecord::contactId),
            field("contactPersonId", &ProposalRecipientRecord::contactPersonId),
            field("name", &ProposalRecipientRecord::name),
            field("email", &ProposalRecipientRecord::email),
            field("role", &ProposalRecipientRecord::role),
            field("token", &ProposalRecipientRecord::token),
            field("invitedAt", &ProposalRecipientRecord::invitedAt),
            field("lastViewedAt", &ProposalRecipientRecord::lastViewedAt),
            field("signedAt", &ProposalRecipientRecord::signedAt),
            field("declinedAt", &ProposalRecipientRecord::declinedAt),
            field("createdAt", &ProposalRecipientRecord::createdAt),
            field("deletedAt", &ProposalRecipientRecord::deletedAt),
            field("revision", &ProposalRecipientRecord::revision),
            field("syncState", &ProposalRecipientRecord::syncState),
            field("serverModifiedAt", &ProposalRecipientRecord::serverModifiedAt),
        };
    }

    static ProposalRecipientRecord fromRow(const Row& row) { return decodeRecord<ProposalRecipientRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    bool operator==(const ProposalRecipientRecord&) const = default;
};

struct ProposalShareLinkRecord {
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
    std::optional<std::string> deletedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "proposal_share_link";
    static constexpr auto recordFields() {
        return std::tuple{
            field("id", &ProposalShareLinkRecord::id),
            field("proposalId", &ProposalShareLinkRecord::proposalId),
            field("token", &ProposalShareLinkRecord::token),
            field("createdByUserId", &ProposalShareLinkRecord::createdByUserId),
            field("source", &ProposalShareLinkRecord::source),
            field("label", &ProposalShareLinkRecord::label),
            field("createdAt", &ProposalShareLinkRecord::createdAt),
            field("revokedAt", &ProposalShareLinkRecord::revokedAt),
            field("lastUsedAt", &ProposalShareLinkRecord::lastUsedAt),
            field("useCount", &ProposalShareLinkRecord::useCount),
            field("deletedAt", &ProposalShareLinkRecord::deletedAt),
            field("revision", &ProposalShareLinkRecord::revision),
            field("syncState", &ProposalShareLinkRecord::syncState),
            field("serverModifiedAt", &ProposalShareLinkRecord::serverModifiedAt),
        };
    }

    static ProposalShareLinkRecord fromRow(const Row& row) { return decodeRecord<ProposalShareLinkRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    bool operator==(const ProposalShareLinkRecord&) const = default;
};

}  // namespace brevanto
