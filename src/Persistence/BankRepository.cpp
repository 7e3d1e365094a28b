/*
 * Builds and runs the bank queries, either as live observations or as single reads. The list, the
 * page and the count take their conditions from one function, so they agree on which transactions
 * match, and the list and the page also share their sort order. Values reach SQL as bound
 * arguments, whose order must follow the placeholders in the text.
 */
#include "Persistence/BankRepository.hpp"

#include <limits>
#include <stdexcept>

#include "Persistence/DatabaseConnection.hpp"

namespace brevanto {

namespace {

// The leading line break separates it from the WHERE text it is appended to. Pages use the same
// order as the live list, so an offset counts along the rows in the order that list shows.
constexpr std::string_view kListOrder = "\nORDER BY transaction_date DESC, created_at DESC";

}  // namespace

std::string_view BankRepository::title(TransactionFilter filter) {
    switch (filter) {
        case TransactionFilter::alle: return "Alle";
        case TransactionFilter::onbekend: return "Onbekend";
    }
    // Reached only for a value that is none of the enumerators, such as one made by a cast; the
    // title is then empty.
    return {};
}

BankRepository::WhereClause BankRepository::whereClause(const std::optional<std::string>& accountId,
                                                        TransactionFilter filter) {
    // This condition is always present, so each later one can simply start with " AND ".
    WhereClause clause{"deleted_at IS NULL", {}};
    // With account "a1" and onbekend the text has three conditions but one placeholder, and the
    // arguments are just "a1". An empty string is still an account id and is compared as such;
    // only an absent one means all accounts.
    if (accountId) {
        clause.text += " AND bank_account_id = ?";
        clause.arguments.emplace_back(*accountId);
    }
    if (filter == TransactionFilter::onbekend) {
        clause.text += " AND (matched_invoice_id IS NULL AND matched_incoming_invoice_id IS NULL)";
    }
    return clause;
}

BankRepository::BankRepository(AppDatabase database) : database_(std::move(database)) {}

DatabaseObservation<std::vector<BankAccountRecord>> BankRepository::observeAccounts() const {
    return database_.observe<std::vector<BankAccountRecord>>([](DatabaseConnection& db) {
        return db.fetchRecords<BankAccountRecord>(
            "SELECT * FROM bank_account\nWHERE deleted_at IS NULL\nORDER BY name ASC");
    });
}

DatabaseObservation<std::vector<BankTransactionRecord>> BankRepository::observeTransactions(
    const std::optional<std::string>& accountId, TransactionFilter filter) const {
    // Built here and captured by value, because the observation may run its fetch after this call
    // has returned and the accountId reference is gone.
    const WhereClause clause = whereClause(accountId, filter);
    return database_.observe<std::vector<BankTransactionRecord>>([clause](DatabaseConnection& db) {
        return db.fetchRecords<BankTransactionRecord>(
            "SELECT * FROM bank_transaction\nWHERE " + clause.text + std::string(kListOrder), clause.arguments);
    });
}

BankRepository::TransactionPage BankRepository::transactionPage(const std::optional<std::string>& accountId,
                                                                TransactionFilter filter, std::int64_t limit,
                                                                std::int64_t offset) const {
    // The largest 64-bit value is refused because limit + 1 below would overflow. A limit of 0 is
    // allowed: it reads one row, returns no items and still tells whether there are any.
    if (limit < 0 || limit == std::numeric_limits<std::int64_t>::max() || offset < 0) {
        throw std::invalid_argument("A transaction page needs a limit and offset of at least 0");
    }
    WhereClause clause = whereClause(accountId, filter);
    // Appended after the conditions' arguments, and limit before offset, because LIMIT ? OFFSET ?
    // are the last placeholders in the text.
    clause.arguments.emplace_back(limit + 1);
    clause.arguments.emplace_back(offset);
    auto rows = database_.read([&](DatabaseConnection& db) {
        return db.fetchRecords<BankTransactionRecord>(
            "SELECT * FROM bank_transaction\nWHERE " + clause.text + std::string(kListOrder) + "\nLIMIT ? OFFSET ?",
            clause.arguments);
    });
    TransactionPage page;
    // With a limit of 50 the query asks for 51 rows: 51 mean that more follow and the extra one is
    // cut off, while 50 or fewer are returned whole.
    page.hasMore = static_cast<std::int64_t>(rows.size()) > limit;
    if (page.hasMore) rows.resize(static_cast<std::size_t>(limit));
    page.items = std::move(rows);
    return page;
}

std::int64_t BankRepository::transactionCount(const std::optional<std::string>& accountId,
                                              TransactionFilter filter) const {
    const WhereClause clause = whereClause(accountId, filter);
    return database_.read([&](DatabaseConnection& db) {
        return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM bank_transaction WHERE " + clause.text,
                                           clause.arguments)
            .value_or(0);
    });
}

DatabaseObservation<std::optional<BankTransactionRecord>> BankRepository::observeTransaction(
    const std::string& id) const {
    // The id is copied into the fetch so that it outlives the caller's string. No deleted_at
    // condition is added, so a deleted transaction is still returned; an unknown id gives an empty
    // optional.
    return database_.observe<std::optional<BankTransactionRecord>>([id](DatabaseConnection& db) {
        return db.fetchRecord<BankTransactionRecord>("SELECT * FROM bank_transaction WHERE id = ?", {id});
    });
}

}  // namespace brevanto
