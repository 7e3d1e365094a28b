#pragma once
// One in-app notification as a compact row: an unread dot, the title, how long
// ago it came and at most two lines of its body. The bell's popover and the
// notifications list both use it and add their own clicks and separators.
#include <QWidget>
#include <chrono>
#include <string>

#include "Persistence/ScheduleRecords.hpp"
#include "Support/Clock.hpp"

class QLabel;

namespace brevanto::shell {

class NotificationRowView final : public QWidget {
    Q_OBJECT
public:
    // The relative time is said from `clock` (the environment's), which outlives the row.
    NotificationRowView(AppNotificationRecord notification, const Clock& clock, QWidget* parent = nullptr);
    const AppNotificationRecord& notification() const { return notification_; }
    bool isUnread() const { return !notification_.readAt.has_value(); }
    // Says the relative time anew (the clock moved on).
    void refreshTime();

    // "5 min. geleden", "over 2 uur", ...; empty for a time that is not ISO 8601.
    static QString relativeTime(const std::string& createdAt, std::chrono::system_clock::time_point now);

private:
    AppNotificationRecord notification_;
    const Clock& clock_;
    QLabel* time_ = nullptr;
};

}  // namespace brevanto::shell
