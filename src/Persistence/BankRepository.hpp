#pragma once
// Read-only views of the bank accounts and transactions that pulls bring in.
// Nothing here writes.
//
// Every call blocks on the database; run it off the main thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Domain/RawValue.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/BankRecords.hpp"

namespace brevanto {

class BankRepository {
public:
    // Which transactions a list shows.
    enum class TransactionFilter {
        alle,
        // Linked to neither an outgoing nor an incoming invoice.
        onbekend,
    };
    // "Alle", "Onbekend".
    static std::string_view title(TransactionFilter filter);

    struct TransactionPage {
        std::vector<BankTransactionRecord> items;
        bool hasMore = false;
        bool operator==(const TransactionPage&) const = default;
    };

    // The WHERE text (fixed pieces only) and its bound arguments.
    struct WhereClause {
        std::string text;
        StatementArguments arguments;
    };
    // "deleted_at IS NULL", then the account and the filter's conditions,
    // joined by " AND "; the account id is always a bound argument.
    static WhereClause whereClause(const std::optional<std::string>& accountId, TransactionFilter filter);

    explicit BankRepository(AppDatabase database);

    // Accounts that are not deleted, by name (no name first, bytes order).
    DatabaseObservation<std::vector<BankAccountRecord>> observeAccounts() const;
    // Matching transactions, newest transaction date first, then newest created.
    // `accountId` absent means all accounts.
    DatabaseObservation<std::vector<BankTransactionRecord>> observeTransactions(
        const std::optional<std::string>& accountId, TransactionFilter filter) const;
    // At most `limit` rows after `offset`, in list order; reads limit + 1 to
    // tell whether more follow. Throws std::invalid_argument for a negative
    // limit or offset or a limit too large to add one to.
    TransactionPage transactionPage(const std::optional<std::string>& accountId, TransactionFilter filter,
                                    std::int64_t limit, std::int64_t offset) const;
    std::int64_t transactionCount(const std::optional<std::string>& accountId, TransactionFilter filter) const;
    // One transaction by id, deleted ones included.
    DatabaseObservation<std::optional<BankTransactionRecord>> observeTransaction(const std::string& id) const;

private:
    AppDatabase database_;
};

template <>
struct RawValues<BankRepository::TransactionFilter> {
    static constexpr std::array<RawCase<BankRepository::TransactionFilter>, 2> cases{{
        {BankRepository::TransactionFilter::alle, "alle"},
        {BankRepository::TransactionFilter::onbekend, "onbekend"},
    }};
};

}  // namespace brevanto
