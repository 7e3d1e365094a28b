/*
 * Lists, counts and marks the rows of app_notification, where a NULL read_at is what makes a row
 * unread. Both marking methods set the column that the unread count tests, so a marked row drops
 * out of that count.
 */
#include "Persistence/NotificationsRepository.hpp"

#include "Persistence/DatabaseConnection.hpp"

namespace brevanto {

namespace {

constexpr std::string_view kUnreadCountSQL = "SELECT COUNT(*) FROM app_notification WHERE read_at IS NULL";

}  // namespace

NotificationsRepository::NotificationsRepository(AppDatabase database) : database_(std::move(database)) {}

DatabaseObservation<std::vector<AppNotificationRecord>> NotificationsRepository::observeNotifications() const {
    return database_.observe<std::vector<AppNotificationRecord>>([](DatabaseConnection& db) {
        return db.fetchRecords<AppNotificationRecord>("SELECT * FROM app_notification\nORDER BY created_at DESC");
    });
}

DatabaseObservation<std::int64_t> NotificationsRepository::observeUnreadCount() const {
    // COUNT(*) gives a row even for an empty table, so value_or mainly unwraps the optional.
    return database_.observe<std::int64_t>(
        [](DatabaseConnection& db) { return db.fetchValue<std::int64_t>(kUnreadCountSQL).value_or(0); });
}

// Overwrites a read time that is already set, unlike markAllRead. An id listed twice just gets the
// same value again.
void NotificationsRepository::markRead(const std::vector<std::string>& ids, const std::string& readAt) const {
    if (ids.empty()) return;
    database_.write([&](DatabaseConnection& db) {
        for (const auto& id : ids) db.execute("UPDATE app_notification SET read_at = ? WHERE id = ?", {readAt, id});
    });
}

void NotificationsRepository::markAllRead(const std::string& readAt) const {
    database_.write([&](DatabaseConnection& db) {
        db.execute("UPDATE app_notification SET read_at = ? WHERE read_at IS NULL", {readAt});
    });
}

}  // namespace brevanto
