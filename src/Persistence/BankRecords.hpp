/*
 * Plain value structs carry bank rows between SQLite and the rest of the client. Each struct pairs
 * its data members with a table name and a recordFields tuple, and the shared templates of
 * RecordBinding.hpp work from that tuple, so the structs hold no SQL or mapping code of their own.
 * A row comes in through fromRow and goes out through encode, save, insert or update on a
 * connection the caller supplies. A column therefore has to appear both as a member and as an
 * entry in the tuple.
 */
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

// One bank account as stored locally. BankRepository::observeAccounts reads these by SELECT * and
// leaves out rows with a deletion moment. The text members without an optional have no null state,
// so a newly built record holds empty strings there until they are filled.
struct BankAccountRecord {
    std::string id;
    std::string organizationId;
    std::optional<std::string> iban;
    // Accounts are listed by this column ascending; SQLite sorts NULL before text, so accounts
    // without a name come first.
    std::optional<std::string> name;
    std::optional<std::string> type;
    std::optional<std::string> source;
    std::optional<std::int64_t> bunqAccountId;
    std::string createdAt;
    std::string updatedAt;
    // Absent while the account is live. Any value, whatever its text, hides the row from the
    // account list, which tests only for NULL.
    std::optional<std::string> deletedAt;
    // Starts at 0 in a newly built record. Together with syncState it is marked FieldSync::local
    // in the table below, unlike the other columns.
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "bank_account";
    // Ties each key to a member pointer, so generic code can reach the value as record.*member
    // without knowing the struct. The key and the member must name the same field: two swapped
    // optional strings would still compile and would silently exchange their values.
    static constexpr auto recordFields() {
        return std::tuple{
            recordField("id", &BankAccountRecord::id),
            recordField("organizationId", &BankAccountRecord::organizationId),
            recordField("iban", &BankAccountRecord::iban),
            recordField("name", &BankAccountRecord::name),
            recordField("type", &BankAccountRecord::type),
            recordField("source", &BankAccountRecord::source),
            recordField("bunqAccountId", &BankAccountRecord::bunqAccountId),
            recordField("createdAt", &BankAccountRecord::createdAt),
            recordField("updatedAt", &BankAccountRecord::updatedAt),
            recordField("deletedAt", &BankAccountRecord::deletedAt),
            recordField("revision", &BankAccountRecord::revision, FieldSync::local),
            recordField("syncState", &BankAccountRecord::syncState, FieldSync::local),
            recordField("serverModifiedAt", &BankAccountRecord::serverModifiedAt),
        };
    }

    static BankAccountRecord fromRow(const Row& row) { return decodeRecord<BankAccountRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    // Runs on the connection passed in, so several calls inside one AppDatabase::write share its
    // transaction and are rolled back together when the function throws.
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    // Compares every member, bookkeeping included: two accounts that differ only in revision or
    // syncState are unequal.
    bool operator==(const BankAccountRecord&) const = default;
};

// One bank movement as stored locally. Apart from its own data it carries links to an account and
// to invoices, and these links decide in which lists of BankRepository it shows up.
struct BankTransactionRecord {
    std::string id;
    std::string organizationId;
    std::optional<std::string> source;
    // Compared with "= ?" when a list is limited to one account. NULL equals nothing in SQL, so a
    // transaction without an account appears only when no account is chosen.
    std::optional<std::string> bankAccountId;
    std::optional<std::string> bankImportId;
    std::optional<std::string> externalRef;
    std::optional<std::int64_t> bunqTransactionId;
    std::optional<std::int64_t> bunqAccountId;
    std::optional<std::string> accountName;
    std::optional<std::string> accountIban;
    std::optional<std::string> direction;
    // Whole cents in an integer, so sums stay exact: 12.34 is held as 1234. The column takes no
    // NULL, and a newly built record starts at 0.
    std::int64_t amountCents = 0;
    std::optional<std::string> currency;
    std::optional<std::string> description;
    // The first sort key of the transaction lists, compared as text. That gives the order of time
    // only for a form such as yyyy-MM-dd, where "2025-02-01" sorts before "2025-10-01".
    std::string transactionDate;
    std::optional<std::string> counterpartyIban;
    std::optional<std::string> counterpartyName;
    std::optional<std::string> category;
    // A value here or in matchedIncomingInvoiceId takes the transaction out of the "onbekend"
    // filter; both must be absent for it to stay in.
    std::optional<std::string> matchedInvoiceId;
    std::optional<std::string> matchedIncomingInvoiceId;
    std::optional<std::string> matchConfidence;
    std::optional<std::string> matchedAt;
    // A suggestion does not count as a link: the "onbekend" filter does not look at this column,
    // so a transaction with only a suggestion is still listed there.
    std::optional<std::string> suggestedIncomingInvoiceId;
    std::optional<std::int64_t> vatRatePercent;
    // Breaks ties between transactions of the same date, latest first.
    std::string createdAt;
    std::string updatedAt;
    // A value hides the transaction from the lists, pages and counts, while observeTransaction
    // still finds it by id.
    std::optional<std::string> deletedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "bank_transaction";
    // Follows the same rule as the account's table: a new column needs a member above and an entry
    // here, with the key and the member pointer naming the same field.
    static constexpr auto recordFields() {
        return std::tuple{
            recordField("id", &BankTransactionRecord::id),
            recordField("organizationId", &BankTransactionRecord::organizationId),
            recordField("source", &BankTransactionRecord::source),
            recordField("bankAccountId", &BankTransactionRecord::bankAccountId),
            recordField("bankImportId", &BankTransactionRecord::bankImportId),
            recordField("externalRef", &BankTransactionRecord::externalRef),
            recordField("bunqTransactionId", &BankTransactionRecord::bunqTransactionId),
            recordField("bunqAccountId", &BankTransactionRecord::bunqAccountId),
            recordField("accountName", &BankTransactionRecord::accountName),
            recordField("accountIban", &BankTransactionRecord::accountIban),
            recordField("direction", &BankTransactionRecord::direction),
            recordField("amountCents", &BankTransactionRecord::amountCents),
            recordField("currency", &BankTransactionRecord::currency),
            recordField("description", &BankTransactionRecord::description),
            recordField("transactionDate", &BankTransactionRecord::transactionDate),
            recordField("counterpartyIban", &BankTransactionRecord::counterpartyIban),
            recordField("counterpartyName", &BankTransactionRecord::counterpartyName),
            recordField("category", &BankTransactionRecord::category),
            recordField("matchedInvoiceId", &BankTransactionRecord::matchedInvoiceId),
            recordField("matchedIncomingInvoiceId", &BankTransactionRecord::matchedIncomingInvoiceId),
            recordField("matchConfidence", &BankTransactionRecord::matchConfidence),
            recordField("matchedAt", &BankTransactionRecord::matchedAt),
            recordField("suggestedIncomingInvoiceId", &BankTransactionRecord::suggestedIncomingInvoiceId),
            recordField("vatRatePercent", &BankTransactionRecord::vatRatePercent),
            recordField("createdAt", &BankTransactionRecord::createdAt),
            recordField("updatedAt", &BankTransactionRecord::updatedAt),
            recordField("deletedAt", &BankTransactionRecord::deletedAt),
            recordField("revision", &BankTransactionRecord::revision, FieldSync::local),
            recordField("syncState", &BankTransactionRecord::syncState, FieldSync::local),
            recordField("serverModifiedAt", &BankTransactionRecord::serverModifiedAt),
        };
    }

    static BankTransactionRecord fromRow(const Row& row) { return decodeRecord<BankTransactionRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    // Also compares revision and syncState, so a change to the bookkeeping alone makes two
    // records, and any TransactionPage holding them, unequal.
    bool operator==(const BankTransactionRecord&) const = default;
};

}  // namespace brevanto
