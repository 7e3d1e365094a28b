// The receipt inbox: status and category filters, order and unread count.
#include <gtest/gtest.h>

#include "Persistence/MiraboRepository.hpp"
#include "RepositoryTestDatabase.hpp"

namespace brevanto::testing::stores {
namespace {

using InboxFilter = MiraboRepository::InboxFilter;
using Category = MiraboRepository::CategoryFilter;

class MiraboRepositoryTest : public StoreTest {
protected:
    void insertItem(const std::string& id, const std::string& status, const std::optional<std::string>& category,
                    const std::optional<std::string>& receivedAt, const std::string& createdAt,
                    const std::optional<std::string>& deletedAt = {}) {
        exec(
            "INSERT INTO incoming_invoice (id, organization_id, status, category, received_at, deleted_at, created_at, "
            "updated_at) VALUES (?, 'org-1', ?, ?, ?, ?, ?, ?)",
            {id, status, category, receivedAt, deletedAt, createdAt, createdAt});
    }
    std::vector<std::string> inbox(InboxFilter status, Category category) {
        auto live = mirabo.observeInbox(status, category);
        const auto items = nextOf(live).value();
        std::vector<std::string> out;
        for (const auto& item : items) out.push_back(item.id);
        return out;
    }

    MiraboRepository mirabo{database};
};

TEST_F(MiraboRepositoryTest, FilterTextsJoinFixedConditions) {
    EXPECT_EQ(MiraboRepository::filterText(InboxFilter::alle, Category::alle), "deleted_at IS NULL");
    EXPECT_EQ(MiraboRepository::filterText(InboxFilter::nieuw, Category::prive),
              "deleted_at IS NULL AND status = 'nieuw' AND category = 'prive'");
    EXPECT_EQ(MiraboRepository::title(Category::alle), "Alle categorieën");
    EXPECT_EQ(MiraboRepository::title(Category::prive), "Privé");
    EXPECT_EQ(MiraboRepository::title(InboxFilter::gecategoriseerd), "Gecategoriseerd");
    EXPECT_EQ(fromRaw<Category>("gemengd"), Category::gemengd);
    EXPECT_FALSE(fromRaw<InboxFilter>("archief"));
}

TEST_F(MiraboRepositoryTest, InboxOrderAndFilters) {
    insertItem("received-old", "nieuw", "zakelijk", "2025-06-01T08:00:00Z", "2025-06-01T08:00:00Z");
    insertItem("received-new", "gecategoriseerd", "prive", "2025-06-03T08:00:00Z", "2025-06-03T08:00:00Z");
    insertItem("unreceived-old", "nieuw", std::nullopt, std::nullopt, "2025-06-02T08:00:00Z");
    insertItem("unreceived-new", "nieuw", "prive", std::nullopt, "2025-06-04T08:00:00Z");
    insertItem("deleted", "nieuw", "prive", "2025-06-05T08:00:00Z", "2025-06-05T08:00:00Z", "2025-06-06T00:00:00Z");

    EXPECT_EQ(inbox(InboxFilter::alle, Category::alle),
              (std::vector<std::string>{"received-new", "received-old", "unreceived-new", "unreceived-old"}));
    EXPECT_EQ(inbox(InboxFilter::nieuw, Category::prive), std::vector<std::string>{"unreceived-new"});
    EXPECT_EQ(inbox(InboxFilter::alle, Category::prive), (std::vector<std::string>{"received-new", "unreceived-new"}));
    EXPECT_TRUE(inbox(InboxFilter::gearchiveerd, Category::alle).empty());
}

TEST_F(MiraboRepositoryTest, UnreadCountAndDeletedItems) {
    insertItem("a", "nieuw", "zakelijk", std::nullopt, "2025-06-01");
    insertItem("b", "nieuw", std::nullopt, std::nullopt, "2025-06-02");
    insertItem("c", "verwerken", "prive", std::nullopt, "2025-06-03");
    insertItem("d", "nieuw", "prive", std::nullopt, "2025-06-04", "2025-06-05");
    auto unread = mirabo.observeUnreadCount();
    EXPECT_EQ(nextOf(unread), 2);

    EXPECT_FALSE(mirabo.fetchIncomingInvoice("d"));
    EXPECT_EQ(mirabo.fetchIncomingInvoice("a")->id, "a");
    EXPECT_FALSE(mirabo.fetchIncomingInvoice("zz"));
    auto deleted = mirabo.observeIncomingInvoice("d");
    EXPECT_EQ(nextOf(deleted)->value().id, "d");

    exec("UPDATE incoming_invoice SET status = 'gecategoriseerd' WHERE id = 'a'");
    EXPECT_EQ(nextOf(unread), 1);
}

}  // namespace
}  // namespace brevanto::testing::stores
