// Bank accounts and transaction lists: filters, pages and counts.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Persistence/BankRepository.hpp"
#include "RepositoryTestDatabase.hpp"

namespace brevanto::testing::stores {
namespace {

using Filter = BankRepository::TransactionFilter;

// Rows go into the database as raw SQL through insertTransaction and exec, and are then read back
// through the repository, so the expected lists rest on no write method of the repository. Each
// test compares ids in order, which checks sorting and filtering together. The first test needs no
// rows, since it looks at the clause text and its bound arguments. The others cover the live
// lists, the counts and the pages, and seed one soft-deleted row where it must stay out of a list.
class BankRepositoryTest : public StoreTest {
protected:
    // Leaving out both matched ids stores an unmatched row, which is what Filter::onbekend
    // selects. createdAt is written to updated_at as well, so a test sets one time per row.
    void insertTransaction(const std::string& id, const std::string& account, const std::string& date,
                           const std::string& createdAt, const std::optional<std::string>& matchedInvoice = {},
                           const std::optional<std::string>& matchedIncoming = {},
                           const std::optional<std::string>& deletedAt = {}) {
        exec(
            "INSERT INTO bank_transaction (id, organization_id, bank_account_id, transaction_date, amount_cents, "
            "matched_invoice_id, matched_incoming_invoice_id, deleted_at, created_at, updated_at) "
            "VALUES (?, 'org-1', ?, ?, 100, ?, ?, ?, ?, ?)",
            {id, account, date, matchedInvoice, matchedIncoming, deletedAt, createdAt, createdAt});
    }
    // Keeps the order of the records, so comparing two id lists fails on a wrong sort as well as
    // on a wrong row.
    static std::vector<std::string> ids(const std::vector<BankTransactionRecord>& records) {
        std::vector<std::string> out;
        for (const auto& r : records) out.push_back(r.id);
        return out;
    }

    BankRepository bank{database};
};

TEST_F(BankRepositoryTest, FilterTextsAreFixedWithTheAccountBound) {
    EXPECT_EQ(BankRepository::whereClause(std::nullopt, Filter::alle).text, "deleted_at IS NULL");
    EXPECT_TRUE(BankRepository::whereClause(std::nullopt, Filter::alle).arguments.empty());
    // The quote and dashes would change the SQL if the account were pasted into it. The expected
    // text holds just a question mark, and the value turns up unchanged in the arguments.
    const auto clause = BankRepository::whereClause(std::string("acc'--"), Filter::onbekend);
    EXPECT_EQ(clause.text,
              "deleted_at IS NULL AND bank_account_id = ? AND (matched_invoice_id IS NULL AND "
              "matched_incoming_invoice_id IS NULL)");
    EXPECT_EQ(clause.arguments, StatementArguments{DatabaseValue("acc'--")});
    EXPECT_EQ(BankRepository::title(Filter::onbekend), "Onbekend");
    EXPECT_EQ(fromRaw<Filter>("alle"), Filter::alle);
    // Raw values are matched with their case, so a capital letter gives an empty result instead of
    // a filter.
    EXPECT_FALSE(fromRaw<Filter>("Alle"));
}

TEST_F(BankRepositoryTest, ListsOrderByDateThenCreatedAndHonourTheFilter) {
    insertTransaction("t-old", "acc-1", "2025-06-01", "2025-06-01T08:00:00Z");
    // This row and the next share a date and differ in creation time, so the later one must be
    // listed first. One is matched to an invoice and the other to an incoming invoice; either
    // match is enough to drop a row from onbekend.
    insertTransaction("t-same-early", "acc-1", "2025-06-02", "2025-06-02T08:00:00Z", std::string("inv-1"));
    insertTransaction("t-same-late", "acc-1", "2025-06-02", "2025-06-02T09:00:00Z", {}, std::string("in-1"));
    insertTransaction("t-other", "acc-2", "2025-06-03", "2025-06-03T08:00:00Z");
    // Has the newest date, so it would head the list if deleted rows were let through.
    insertTransaction("t-deleted", "acc-1", "2025-06-04", "2025-06-04T08:00:00Z", {}, {}, std::string("2025-06-05"));

    auto all = bank.observeTransactions(std::nullopt, Filter::alle);
    EXPECT_EQ(ids(*nextOf(all)), (std::vector<std::string>{"t-other", "t-same-late", "t-same-early", "t-old"}));
    auto unknown = bank.observeTransactions(std::string("acc-1"), Filter::onbekend);
    EXPECT_EQ(ids(*nextOf(unknown)), std::vector<std::string>{"t-old"});
    EXPECT_EQ(bank.transactionCount(std::nullopt, Filter::alle), 4);
    EXPECT_EQ(bank.transactionCount(std::string("acc-1"), Filter::alle), 3);
    // Without an account the unmatched rows are t-old and t-other, one from each account.
    EXPECT_EQ(bank.transactionCount(std::nullopt, Filter::onbekend), 2);

    // Reading by id does not apply the deleted filter that lists and counts use, so a soft-deleted
    // transaction is still found.
    auto one = bank.observeTransaction("t-deleted");
    EXPECT_EQ(nextOf(one)->value().id, "t-deleted");
}

TEST_F(BankRepositoryTest, PagesReadOneMoreRowToTellWhetherMoreFollow) {
    for (int i = 0; i < 5; ++i) {
        // Gives 2025-06-01 up to 2025-06-05, so t-4 is the newest. The single digit after the zero
        // holds for at most nine rows.
        const std::string day = "2025-06-0" + std::to_string(i + 1);
        insertTransaction("t-" + std::to_string(i), "acc-1", day, day + "T08:00:00Z");
    }
    struct Case {
        std::int64_t limit, offset;
        std::vector<std::string> ids;
        bool hasMore;
    };
    // There are five rows. Limit 5 fills the page but finds no sixth row, so hasMore is false,
    // while limit 4 finds a fifth. Limit 2 at offset 3 ends exactly on the last row. Limit 0
    // returns no items and still reports that more follow.
    for (const auto& c : std::vector<Case>{{5, 0, {"t-4", "t-3", "t-2", "t-1", "t-0"}, false},
                                           {4, 0, {"t-4", "t-3", "t-2", "t-1"}, true},
                                           {2, 2, {"t-2", "t-1"}, true},
                                           {2, 3, {"t-1", "t-0"}, false},
                                           {2, 5, {}, false},
                                           {2, 9, {}, false},
                                           {0, 0, {}, true}}) {
        const auto page = bank.transactionPage(std::nullopt, Filter::alle, c.limit, c.offset);
        EXPECT_EQ(ids(page.items), c.ids) << c.limit << "/" << c.offset;
        EXPECT_EQ(page.hasMore, c.hasMore) << c.limit << "/" << c.offset;
    }
    EXPECT_THROW(bank.transactionPage(std::nullopt, Filter::alle, -1, 0), std::invalid_argument);
    // One row more than the limit is read, and adding one to INT64_MAX would overflow, so this
    // limit is refused just as a negative one is.
    EXPECT_THROW(bank.transactionPage(std::nullopt, Filter::alle, INT64_MAX, 0), std::invalid_argument);
    EXPECT_THROW(bank.transactionPage(std::nullopt, Filter::alle, 10, -1), std::invalid_argument);
}

TEST_F(BankRepositoryTest, AccountsWithoutANameComeFirstThenByBytes) {
    // The rows are inserted in another order than the expected one, and their equal timestamps
    // cannot decide it. The account without a name leads, then Spaar before zakelijk because S has
    // the lower byte value; the deleted account is left out.
    exec("INSERT INTO bank_account (id, organization_id, name, deleted_at, created_at, updated_at) VALUES "
         "('a-lower', 'org-1', 'zakelijk', NULL, 'x', 'x'), ('a-upper', 'org-1', 'Spaar', NULL, 'x', 'x'), "
         "('a-none', 'org-1', NULL, NULL, 'x', 'x'), ('a-deleted', 'org-1', 'Oud', '2025-01-01', 'x', 'x')");
    auto accounts = bank.observeAccounts();
    const auto listed = nextOf(accounts).value();
    std::vector<std::string> order;
    for (const auto& a : listed) order.push_back(a.id);
    EXPECT_EQ(order, (std::vector<std::string>{"a-none", "a-upper", "a-lower"}));
}

}  // namespace
}  // namespace brevanto::testing::stores
