#pragma once
// Records of the local database: Bank accounts and transactions.
// One field per column (column = field name in snake case); optional exactly
// where the column allows NULL. Dates, moments, enumerations and JSON stay text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Persistence/RecordBinding.hpp"

namespace brevanto {

struct BankAccountRecord {
    std::string id;
    std::string organizationId;
    std::optional<std::string> iban;
    std::optional<std::string> name;
    std::optional<std::string> type;
    std::optional<std::string> source;
    std::optional<std::int64_t> bunqAccountId;
    std::string createdAt;
    std::string updatedAt;
    std::optional<std::string> deletedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "bank_account";
    static constexpr auto recordFields() {
        return std::tuple{
            field("id", &BankAccountRecord::id),
            field("organizationId", &BankAccountRecord::organizationId),
            field("iban", &BankAccountRecord::iban),
            field("name", &BankAccountRecord::name),
            field("type", &BankAccountRecord::type),
            field("source", &BankAccountRecord::source),
            field("bunqAccountId", &BankAccountRecord::bunqAccountId),
            field("createdAt", &BankAccountRecord::createdAt),
            field("updatedAt", &BankAccountRecord::updatedAt),
            field("deletedAt", &BankAccountRecord::deletedAt),
            field("revision", &BankAccountRecord::revision),
            field("syncState", &BankAccountRecord::syncState),
            field("serverModifiedAt", &BankAccountRecord::serverModifiedAt),
        };
    }

    static BankAccountRecord fromRow(const Row& row) { return decodeRecord<BankAccountRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    bool operator==(const BankAccountRecord&) const = default;
};

struct BankTransactionRecord {
    std::string id;
    std::string organizationId;
    std::optional<std::string> source;
    std::optional<std::string> bankAccountId;
    std::optional<std::string> bankImportId;
    std::optional<std::string> externalRef;
    std::optional<std::int64_t> bunqTransactionId;
    std::optional<std::int64_t> bunqAccountId;
    std::optional<std::string> accountName;
    std::optional<std::string> accountIban;
    std::optional<std::string> direction;
    std::int64_t amountCents = 0;
    std::optional<std::string> currency;
    std::optional<std::string> description;
    std::string transactionDate;
    std::optional<std::string> counterpartyIban;
    std::optional<std::string> counterpartyName;
    std::optional<std::string> category;
    std::optional<std::string> matchedInvoiceId;
    std::optional<std::string> matchedIncomingInvoiceId;
    std::optional<std::string> matchConfidence;
    std::optional<std::string> matchedAt;
    std::optional<std::string> suggestedIncomingInvoiceId;
    std::optional<std::int64_t> vatRatePercent;
    std::string createdAt;
    std::string updatedAt;
    std::optional<std::string> deletedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "bank_transaction";
    static constexpr auto recordFields() {
        return std::tuple{
            field("id", &BankTransactionRecord::id),
            field("organizationId", &BankTransactionRecord::organizationId),
            field("source", &BankTransactionRecord::source),
            field("bankAccountId", &BankTransactionRecord::bankAccountId),
            field("bankImportId", &BankTransactionRecord::bankImportId),
            field("externalRef", &BankTransactionRecord::externalRef),
            field("bunqTransactionId", &BankTransactionRecord::bunqTransactionId),
            field("bunqAccountId", &BankTransactionRecord::bunqAccountId),
            field("accountName", &BankTransactionRecord::accountName),
            field("accountIban", &BankTransactionRecord::accountIban),
            field("direction", &BankTransactionRecord::direction),
            field("amountCents", &BankTransactionRecord::amountCents),
            field("currency", &BankTransactionRecord::currency),
            field("description", &BankTransactionRecord::description),
            field("transactionDate", &BankTransactionRecord::transactionDate),
            field("counterpartyIban", &BankTransactionRecord::counterpartyIban),
            field("counterpartyName", &BankTransactionRecord::counterpartyName),
            field("category", &BankTransactionRecord::category),
            field("matchedInvoiceId", &BankTransactionRecord::matchedInvoiceId),
            field("matchedIncomingInvoiceId", &BankTransactionRecord::matchedIncomingInvoiceId),
            field("matchConfidence", &BankTransactionRecord::matchConfidence),
            field("matchedAt", &BankTransactionRecord::matchedAt),
            field("suggestedIncomingInvoiceId", &BankTransactionRecord::suggestedIncomingInvoiceId),
            field("vatRatePercent", &BankTransactionRecord::vatRatePercent),
            field("createdAt", &BankTransactionRecord::createdAt),
            field("updatedAt", &BankTransactionRecord::updatedAt),
            field("deletedAt", &BankTransactionRecord::deletedAt),
            field("revision", &BankTransactionRecord::revision),
            field("syncState", &BankTransactionRecord::syncState),
            field("serverModifiedAt", &BankTransactionRecord::serverModifiedAt),
        };
    }

    static BankTransactionRecord fromRow(const Row& row) { return decodeRecord<BankTransactionRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    bool operator==(const BankTransactionRecord&) const = default;
};

}  // namespace brevanto
