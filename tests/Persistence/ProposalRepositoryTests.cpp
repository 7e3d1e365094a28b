// Quotes, their recipients and share links as pulls leave them.
#include <gtest/gtest.h>

#include "Persistence/ProposalRepository.hpp"
#include "RepositoryTestDatabase.hpp"

namespace brevanto::testing::stores {
namespace {

// Checks which quotes, recipients and share links the repository shows, and in what order, from
// rows written straight into the tables as a pull would leave them. Each test opens its
// observations, changes rows and reads the next value from the same stream. A filled deleted_at
// hides a row from the lists but not from the observation of one quote, which follows the row
// itself.
class ProposalRepositoryTest : public StoreTest {
protected:
    // An empty isTemplate stores NULL, which is a case of its own beside 0 and 1. The creation
    // time matters only where two quotes share an update time.
    void insertProposal(const std::string& id, const std::optional<std::int64_t>& isTemplate,
                        const std::string& updatedAt, const std::string& createdAt = "2025-01-01T00:00:00Z",
                        const std::optional<std::string>& deletedAt = std::nullopt) {
        exec(
            "INSERT INTO proposal (id, organization_id, title, status, is_template, deleted_at, created_at, updated_at) "
            "VALUES (?, 'org-1', 'Offerte', 'concept', ?, ?, ?, ?)",
            {id, isTemplate, deletedAt, createdAt, updatedAt});
    }
    // Takes the optional as nextOf returns it; value() throws when the stream delivered nothing,
    // so that cannot pass for an empty list.
    template <typename R>
    static std::vector<std::string> ids(const std::optional<std::vector<R>>& records) {
        std::vector<std::string> out;
        for (const auto& r : records.value()) out.push_back(r.id);
        return out;
    }

    ProposalRepository proposals{database};
};

TEST_F(ProposalRepositoryTest, TheListLeavesOutTemplatesAndDeletedQuotes) {
    insertProposal("null-template", std::nullopt, "2025-06-01T00:00:00Z");
    insertProposal("zero-template", 0, "2025-06-02T00:00:00Z", "2025-01-01T00:00:00Z");
    insertProposal("same-updated-newer", 0, "2025-06-02T00:00:00Z", "2025-02-01T00:00:00Z");
    insertProposal("template", 1, "2025-06-03T00:00:00Z");
    // The template and the deleted quote have the latest update times, so they would head the list
    // if they were not left out.
    insertProposal("deleted", 0, "2025-06-04T00:00:00Z", "2025-01-01T00:00:00Z", "2025-06-05T00:00:00Z");
    auto list = proposals.observeProposals();
    // The latest update comes first. The two quotes of 2 June tie, and the one created in February
    // precedes the one from January. NULL counts as not a template.
    EXPECT_EQ(ids(nextOf(list)), (std::vector<std::string>{"same-updated-newer", "zero-template", "null-template"}));
}

TEST_F(ProposalRepositoryTest, OneQuoteStaysVisibleWhenDeletedUntilItsRowIsGone) {
    // The quote is a template as well, which keeps it off the list but not out of reach by its id.
    insertProposal("q-1", 1, "2025-06-01T00:00:00Z");
    auto quote = proposals.observeProposal("q-1");
    EXPECT_EQ(nextOf(quote)->value().id, "q-1");
    exec("UPDATE proposal SET deleted_at = '2025-06-02T00:00:00Z'");
    EXPECT_TRUE(nextOf(quote)->has_value());
    exec("DELETE FROM proposal");
    // The stream still delivers a value here; it is the inner optional that is empty once the row
    // is gone.
    EXPECT_FALSE(nextOf(quote)->has_value());
}

TEST_F(ProposalRepositoryTest, RecipientsOldestFirstAndShareLinksNewestFirst) {
    insertProposal("q-1", 0, "2025-06-01T00:00:00Z");
    auto recipients = proposals.observeRecipients("q-1");
    auto links = proposals.observeShareLinks("q-1");
    EXPECT_TRUE(nextOf(recipients)->empty());
    EXPECT_TRUE(nextOf(links)->empty());

    // The newer recipient is inserted first, so the expected order has to come from created_at.
    // The row of q-2 must not appear under q-1.
    exec("INSERT INTO proposal_recipient (id, proposal_id, created_at) VALUES "
         "('r-new', 'q-1', '2025-06-03'), ('r-old', 'q-1', '2025-06-01'), ('r-other', 'q-2', '2025-06-01')");
    EXPECT_EQ(ids(nextOf(recipients)), (std::vector<std::string>{"r-old", "r-new"}));
    exec("UPDATE proposal_recipient SET deleted_at = '2025-06-04' WHERE id = 'r-old'");
    EXPECT_EQ(ids(nextOf(recipients)), (std::vector<std::string>{"r-new"}));

    // A revoked link stays in the list, a deleted one does not: l-gone is the newest of the three
    // and would otherwise come first.
    exec("INSERT INTO proposal_share_link (id, proposal_id, token, created_at, revoked_at, deleted_at) VALUES "
         "('l-old', 'q-1', 't1', '2025-06-01', '2025-06-02', NULL), ('l-new', 'q-1', 't2', '2025-06-03', NULL, NULL), "
         "('l-gone', 'q-1', 't3', '2025-06-04', NULL, '2025-06-05')");
    EXPECT_EQ(ids(nextOf(links)), (std::vector<std::string>{"l-new", "l-old"}));
}

}  // namespace
}  // namespace brevanto::testing::stores
