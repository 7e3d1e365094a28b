// Notifications: the live list and unread count, and marking read locally.
#include <gtest/gtest.h>

#include <chrono>

#include "Persistence/NotificationsRepository.hpp"
#include "RepositoryTestDatabase.hpp"

namespace brevanto::testing::stores {
namespace {

class NotificationsRepositoryTest : public StoreTest {
protected:
    void insertNotification(const std::string& id, const std::string& createdAt,
                            const std::optional<std::string>& readAt = std::nullopt) {
        exec(
            "INSERT INTO app_notification (id, organization_id, kind, title, read_at, created_at, revision, sync_state) "
            "VALUES (?, 'org-1', 'invoice_paid', 'Factuur betaald', ?, ?, 4, 'synced')",
            {id, readAt, createdAt});
    }
    std::optional<std::string> readAt(const std::string& id) {
        return value<std::string>("SELECT read_at FROM app_notification WHERE id = ?", {id});
    }

    NotificationsRepository notifications{database};
};

TEST_F(NotificationsRepositoryTest, TheListIsNewestFirstWithReadAndUnread) {
    insertNotification("old", "2025-06-01T08:00:00Z", "2025-06-02T08:00:00Z");
    insertNotification("new", "2025-06-03T08:00:00Z");
    auto list = notifications.observeNotifications();
    const auto first = nextOf(list);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 2u);
    EXPECT_EQ((*first)[0].id, "new");
    EXPECT_EQ((*first)[1].id, "old");
}

TEST_F(NotificationsRepositoryTest, MarkReadSetsTheGivenTimeOnExistingIdsOnly) {
    insertNotification("a", "2025-06-01T08:00:00Z");
    insertNotification("b", "2025-06-01T09:00:00Z", "2025-06-01T10:00:00Z");
    insertNotification("c", "2025-06-01T10:00:00Z");
    notifications.markRead({"a", "missing", "b"}, "2025-06-15T10:00:00Z");
    EXPECT_EQ(readAt("a"), "2025-06-15T10:00:00Z");
    EXPECT_EQ(readAt("b"), "2025-06-15T10:00:00Z");  // an earlier read time is replaced
    EXPECT_FALSE(readAt("c"));
    auto unread = notifications.observeUnreadCount();
    EXPECT_EQ(nextOf(unread), 1);
    // Local only: no outbox entry, the sync bookkeeping untouched.
    EXPECT_EQ(count("outbox_change"), 0);
    EXPECT_EQ(value<std::string>("SELECT sync_state FROM app_notification WHERE id = 'a'"), "synced");
    EXPECT_EQ(value<std::int64_t>("SELECT revision FROM app_notification WHERE id = 'a'"), 4);
}

TEST_F(NotificationsRepositoryTest, MarkAllReadKeepsEarlierReadTimes) {
    insertNotification("a", "2025-06-01T08:00:00Z");
    insertNotification("b", "2025-06-01T09:00:00Z", "2025-06-01T10:00:00Z");
    auto unread = notifications.observeUnreadCount();
    EXPECT_EQ(nextOf(unread), 1);
    notifications.markAllRead("2025-06-15T10:00:00Z");
    EXPECT_EQ(nextOf(unread), 0);
    EXPECT_EQ(readAt("a"), "2025-06-15T10:00:00Z");
    EXPECT_EQ(readAt("b"), "2025-06-01T10:00:00Z");
}

TEST_F(NotificationsRepositoryTest, AnEmptyMarkReadWritesNothing) {
    insertNotification("a", "2025-06-01T08:00:00Z");
    auto unread = notifications.observeUnreadCount();
    EXPECT_EQ(nextOf(unread), 1);
    notifications.markRead({}, "2025-06-15T10:00:00Z");
    EXPECT_FALSE(unread.nextFor(std::chrono::milliseconds(200)));
    EXPECT_FALSE(readAt("a"));
}

}  // namespace
}  // namespace brevanto::testing::stores
