#include "Screens/Shell/NotificationsScreen.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "App/AppEnvironment.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Shell/LiveQuery.hpp"
#include "Screens/Shell/NotificationMarking.hpp"
#include "Screens/Shell/NotificationRowView.hpp"
#include "Screens/Shell/ShellLook.hpp"
#include "Screens/Shell/ShellTasks.hpp"
#include "Sync/SyncEngine.hpp"

namespace brevanto::shell {
namespace {
bool isOffline(const AppEnvironment& environment) {
    return environment.syncStatus().kind() == SyncDisplayStatus::Case::offline;
}
}  // namespace

NotificationsScreen::NotificationsScreen(ScreenContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("notificationsScreen"));
    setProperty("navigationTitle", QStringLiteral("Notificaties"));
    paintBackground(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 12, 24, 24);
    auto* toolbar = new QHBoxLayout;
    toolbar->addWidget(label(QStringLiteral("Notificaties"), TextStyle::title, ColorRole::ink, this));
    toolbar->addStretch(1);
    allRead_ = new QPushButton(QStringLiteral("Alles gelezen"), this);
    allRead_->setObjectName(QStringLiteral("notificationsAllRead"));
    allRead_->setFlat(true);
    toolbar->addWidget(allRead_);
    column->addLayout(toolbar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    card_ = scroll;
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("notificationsCard"));
    holder->setStyleSheet(QStringLiteral("#notificationsCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                              .arg(color(ColorRole::surface).name(), color(ColorRole::border).name()));
    rows_ = new QVBoxLayout(holder);
    rows_->setContentsMargins(0, 4, 0, 4);
    rows_->setSpacing(0);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);

    empty_ = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->addStretch(1);
    for (auto* l : {label(QStringLiteral("Geen notificaties"), TextStyle::cardTitle, ColorRole::ink, empty_),
                    label(QStringLiteral("Je hebt nog geen notificaties ontvangen."), TextStyle::bodySm,
                          ColorRole::inkMuted, empty_)}) {
        l->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(l);
    }
    emptyColumn->addStretch(1);
    column->addWidget(empty_, 1);

    connect(allRead_, &QPushButton::clicked, this, &NotificationsScreen::markAllRead);
    connect(&context_.environment, &AppEnvironment::syncStatusChanged, this, &NotificationsScreen::refreshButton);
    // The list's refresh command: one manual sync pass.
    auto* refresh = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh, &QShortcut::activated, this, &NotificationsScreen::refreshNow);
    setNotifications({});
    startLiveQuery<std::vector<AppNotificationRecord>>(
        this, context_.environment.notifications(),
        [](const NotificationsRepository& repository) { return repository.observeNotifications(); },
        [this](std::vector<AppNotificationRecord> items) { setNotifications(std::move(items)); });
    startLiveQuery<std::int64_t>(
        this, context_.environment.notifications(),
        [](const NotificationsRepository& repository) { return repository.observeUnreadCount(); },
        [this](std::int64_t count) {
            unreadCount_ = count;
            refreshButton();
        });
}

void NotificationsScreen::setNotifications(std::vector<AppNotificationRecord> notifications) {
    notifications_ = std::move(notifications);
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& notification : notifications_) {
        auto* button = new QPushButton;
        button->setObjectName(QStringLiteral("notification-") + QString::fromStdString(notification.id));
        button->setFlat(true);
        button->setProperty("unread", !notification.readAt.has_value());
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; text-align: left; }")
                                  .arg(notification.readAt ? QStringLiteral("transparent") : color(ColorRole::surfaceHover).name()));
        auto* inner = new QHBoxLayout(button);
        inner->setContentsMargins(12, 6, 12, 6);
        auto* row = new NotificationRowView(notification, button);
        inner->addWidget(row, 1);
        auto* chevron = label(QStringLiteral("›"), TextStyle::bodyMd, ColorRole::inkMuted, button);
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(chevron);
        button->setMinimumHeight(row->sizeHint().height() + 12);
        connect(button, &QPushButton::clicked, this, [this, notification] { openNotification(notification); });
        rows_->addWidget(button);
    }
    rows_->addStretch(1);
    card_->setVisible(!notifications_.empty());
    empty_->setVisible(notifications_.empty());
    refreshButton();
}

void NotificationsScreen::refreshButton() {
    allRead_->setEnabled(unreadCount_ > 0 && !isOffline(context_.environment));
}

void NotificationsScreen::openNotification(const AppNotificationRecord& notification) {
    if (isOffline(context_.environment)) return;
    if (!notification.readAt) markRead({notification});
    if (const auto invoiceId = invoiceIdOfLink(notification.link)) {
        context_.navigator.pushInvoiceEditor(this, InvoiceRoute{*invoiceId});
    }
}

void NotificationsScreen::markRead(const std::vector<AppNotificationRecord>& notifications) {
    std::vector<std::string> ids;
    for (const auto& notification : notifications) {
        if (!notification.readAt) ids.push_back(notification.id);
    }
    if (ids.empty()) return;
    markNotificationsRead(context_.environment, std::move(ids), nullptr, {});
}

void NotificationsScreen::markAllRead() { markAllNotificationsRead(context_.environment, nullptr, {}); }

void NotificationsScreen::refreshNow() {
    auto engine = context_.environment.syncEngine();
    if (!engine) return;
    runInBackground(
        this,
        [engine](std::stop_token stop) {
            engine->sync(SyncTrigger::manual, stop);
            return true;
        },
        [](std::optional<bool>, std::exception_ptr) {});
}

}  // namespace brevanto::shell
