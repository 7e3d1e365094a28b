#pragma once
// The in-app notifications (table app_notification). The server makes them
// and pulls bring them in; marking one read is local only: it sets read_at and
// nothing else, and queues no outbox change.
//
// Every call blocks on the database; run it off the main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "Persistence/AppDatabase.hpp"
#include "Persistence/ScheduleRecords.hpp"

namespace brevanto {

class NotificationsRepository {
public:
    explicit NotificationsRepository(AppDatabase database);

    // Every notification, read or not, newest first.
    DatabaseObservation<std::vector<AppNotificationRecord>> observeNotifications() const;
    // The number of notifications without a read time.
    DatabaseObservation<std::int64_t> observeUnreadCount() const;

    // Sets read_at to `readAt` on each id, in one write: one failing statement
    // marks none. An empty list opens no write. Ids without a row are skipped.
    void markRead(const std::vector<std::string>& ids, const std::string& readAt) const;
    // Sets read_at on every unread notification; read ones keep their time.
    void markAllRead(const std::string& readAt) const;

private:
    AppDatabase database_;
};

}  // namespace brevanto
