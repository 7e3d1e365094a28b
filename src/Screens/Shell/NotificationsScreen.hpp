#pragma once
// Every in-app notification of the organisation, newest first, the unread
// ones highlighted. Opening one marks it read (server, local, sync) and
// follows an invoice link; "Alles gelezen" marks everything. Nothing happens
// while the sync status is offline.
#include <QWidget>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Persistence/ScheduleRecords.hpp"

class QAbstractButton;
class QVBoxLayout;

namespace brevanto {
struct ScreenContext;
}

namespace brevanto::shell {

class NotificationsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit NotificationsScreen(ScreenContext& context, QWidget* parent = nullptr);
    void openNotification(const AppNotificationRecord& notification);
    void markRead(const std::vector<AppNotificationRecord>& notifications);
    void markAllRead();
    void refreshNow();
    const std::vector<AppNotificationRecord>& notifications() const { return notifications_; }
    std::int64_t unreadCount() const { return unreadCount_; }
    QAbstractButton* allReadButton() const { return allRead_; }

private:
    void setNotifications(std::vector<AppNotificationRecord> notifications);
    QWidget* makeRow(const AppNotificationRecord& notification);
    void refreshButton();

    ScreenContext& context_;
    std::vector<AppNotificationRecord> notifications_;
    std::int64_t unreadCount_ = 0;
    QAbstractButton* allRead_;
    QWidget* card_;
    QVBoxLayout* rows_;
    // The row of each notification shown, with what it shows.
    struct ShownRow {
        AppNotificationRecord shown;
        QWidget* panel;
    };
    std::map<std::string, ShownRow> shownRows_;
    QWidget* empty_;
};

}  // namespace brevanto::shell
