/*
 * Describes three tables as plain structs that the shared record templates can read and write.
 * Each struct offers a table name and recordFields(), a list pairing every field name with its
 * member; decoding, encoding and saving are then one-line calls into those templates. Rows come in
 * through fromRow and go out through save, insert or update on a connection the caller supplies,
 * so the caller decides the transaction. Recipients and share links point to their quote by
 * proposalId. A new column needs both a member and a list entry.
 */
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

// Quotes and templates share this table, so code that lists quotes has to filter on isTemplate
// itself.
struct ProposalRecord {
    std::string id;
    std::string organizationId;
    std::string title;
    std::string status;
    // Has three states: NULL, false and true. ProposalRepository::observeProposals counts NULL as
    // "not a template", so other readers should use value_or(false) to agree with it.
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
    // This and expiresAt are separate columns; nothing here derives one from the other or keeps
    // them equal.
    std::optional<std::string> expiryDate;
    std::optional<std::string> expiresAt;
    std::optional<bool> allowPublicShare;
    std::optional<bool> autoReminderEnabled;
    std::optional<std::string> reminderSentAt;
    std::optional<std::string> publishedAt;
    std::optional<std::string> signedAt;
    std::optional<std::string> archivedAt;
    // Breaks ties in the quote list when two rows have the same updatedAt.
    std::string createdAt;
    // The leading sort key of the quote list. It is compared as stored, so moments written in
    // differing text forms would sort wrongly.
    std::string updatedAt;
    // Deletion is a mark: the row stays and can still be loaded by id, while the quote list leaves
    // it out.
    std::optional<std::string> deletedAt;
    // Starts at 0 in a record built in code. Together with syncState it is marked FieldSync::local
    // in the list below.
    std::int64_t revision = 0;
    std::string syncState;
    // Stands beside the local fields but is listed without FieldSync::local, so it gets the same
    // treatment as the ordinary fields.
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "proposal";
    // Names are in camel case and stand for snake case columns: "updatedAt" is updated_at. A
    // member left out here still compiles, as nothing in this struct compares the list with the
    // members, so check both when changing either.
    static constexpr auto recordFields() {
        return std::tuple{
            recordField("id", &ProposalRecord::id),
            recordField("organizationId", &ProposalRecord::organizationId),
            recordField("title", &ProposalRecord::title),
            recordField("status", &ProposalRecord::status),
            recordField("isTemplate", &ProposalRecord::isTemplate),
            recordField("templateName", &ProposalRecord::templateName),
            recordField("templateDescription", &ProposalRecord::templateDescription),
            recordField("language", &ProposalRecord::language),
            recordField("thumbnailUrl", &ProposalRecord::thumbnailUrl),
            recordField("contactId", &ProposalRecord::contactId),
            recordField("folderId", &ProposalRecord::folderId),
            recordField("templateProposalId", &ProposalRecord::templateProposalId),
            recordField("brandLockedToTemplate", &ProposalRecord::brandLockedToTemplate),
            recordField("createdByUserId", &ProposalRecord::createdByUserId),
            recordField("expiryDate", &ProposalRecord::expiryDate),
            recordField("expiresAt", &ProposalRecord::expiresAt),
            recordField("allowPublicShare", &ProposalRecord::allowPublicShare),
            recordField("autoReminderEnabled", &ProposalRecord::autoReminderEnabled),
            recordField("reminderSentAt", &ProposalRecord::reminderSentAt),
            recordField("publishedAt", &ProposalRecord::publishedAt),
            recordField("signedAt", &ProposalRecord::signedAt),
            recordField("archivedAt", &ProposalRecord::archivedAt),
            recordField("createdAt", &ProposalRecord::createdAt),
            recordField("updatedAt", &ProposalRecord::updatedAt),
            recordField("deletedAt", &ProposalRecord::deletedAt),
            recordField("revision", &ProposalRecord::revision, FieldSync::local),
            recordField("syncState", &ProposalRecord::syncState, FieldSync::local),
            recordField("serverModifiedAt", &ProposalRecord::serverModifiedAt),
        };
    }

    // The record type is given explicitly because it cannot be deduced from a Row.
    static ProposalRecord fromRow(const Row& row) { return decodeRecord<ProposalRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    // Like insert and update, works on the caller's connection and opens no write itself, so
    // several records can be saved in one transaction.
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    // The only one of the three writing calls that returns a result; a caller that needs the row
    // to exist should look at it.
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    // Compares every member, revision and syncState included, so two records with the same content
    // but a different sync state are unequal.
    bool operator==(const ProposalRecord&) const = default;
};

// A recipient can be stored without contact, name or email: only the quote is required, so code
// that shows or addresses one must handle each of these being absent.
struct ProposalRecipientRecord {
    std::string id;
    std::string proposalId;
    std::optional<std::string> contactId;
    std::optional<std::string> contactPersonId;
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> role;
    // Optional here, unlike the token of a share link, so a recipient without one is a valid row.
    std::optional<std::string> token;
    // This and the three moments after it are independent columns. No status field sums them up: a
    // recipient's state is read from which of them are set, and nothing here stops signedAt and
    // declinedAt from both being set.
    std::optional<std::string> invitedAt;
    std::optional<std::string> lastViewedAt;
    std::optional<std::string> signedAt;
    std::optional<std::string> declinedAt;
    // Orders the recipients of a quote, oldest first; this table has no updatedAt to sort by.
    std::string createdAt;
    std::optional<std::string> deletedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "proposal_recipient";
    // Each entry must point into this struct. The names largely repeat those of ProposalRecord, so
    // an entry copied from there needs its member pointer changed too.
    static constexpr auto recordFields() {
        return std::tuple{
            recordField("id", &ProposalRecipientRecord::id),
            recordField("proposalId", &ProposalRecipientRecord::proposalId),
            recordField("contactId", &ProposalRecipientRecord::contactId),
            recordField("contactPersonId", &ProposalRecipientRecord::contactPersonId),
            recordField("name", &ProposalRecipientRecord::name),
            recordField("email", &ProposalRecipientRecord::email),
            recordField("role", &ProposalRecipientRecord::role),
            recordField("token", &ProposalRecipientRecord::token),
            recordField("invitedAt", &ProposalRecipientRecord::invitedAt),
            recordField("lastViewedAt", &ProposalRecipientRecord::lastViewedAt),
            recordField("signedAt", &ProposalRecipientRecord::signedAt),
            recordField("declinedAt", &ProposalRecipientRecord::declinedAt),
            recordField("createdAt", &ProposalRecipientRecord::createdAt),
            recordField("deletedAt", &ProposalRecipientRecord::deletedAt),
            recordField("revision", &ProposalRecipientRecord::revision, FieldSync::local),
            recordField("syncState", &ProposalRecipientRecord::syncState, FieldSync::local),
            recordField("serverModifiedAt", &ProposalRecipientRecord::serverModifiedAt),
        };
    }

    static ProposalRecipientRecord fromRow(const Row& row) { return decodeRecord<ProposalRecipientRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    bool operator==(const ProposalRecipientRecord&) const = default;
};

// Revoking and deleting are separate marks. ProposalRepository::observeShareLinks filters on
// deletion only, so whoever shows its result must test revokedAt to tell a live link from a
// revoked one.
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
    // NULL and 0 are different values here: an absent count is not turned into zero when read.
    std::optional<std::int64_t> useCount;
    std::optional<std::string> deletedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "proposal_share_link";
    // Only revision and syncState are marked local; useCount and lastUsedAt are listed as ordinary
    // fields, although they record use of the link rather than its content.
    static constexpr auto recordFields() {
        return std::tuple{
            recordField("id", &ProposalShareLinkRecord::id),
            recordField("proposalId", &ProposalShareLinkRecord::proposalId),
            recordField("token", &ProposalShareLinkRecord::token),
            recordField("createdByUserId", &ProposalShareLinkRecord::createdByUserId),
            recordField("source", &ProposalShareLinkRecord::source),
            recordField("label", &ProposalShareLinkRecord::label),
            recordField("createdAt", &ProposalShareLinkRecord::createdAt),
            recordField("revokedAt", &ProposalShareLinkRecord::revokedAt),
            recordField("lastUsedAt", &ProposalShareLinkRecord::lastUsedAt),
            recordField("useCount", &ProposalShareLinkRecord::useCount),
            recordField("deletedAt", &ProposalShareLinkRecord::deletedAt),
            recordField("revision", &ProposalShareLinkRecord::revision, FieldSync::local),
            recordField("syncState", &ProposalShareLinkRecord::syncState, FieldSync::local),
            recordField("serverModifiedAt", &ProposalShareLinkRecord::serverModifiedAt),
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
