#include "Screens/Shell/NotificationsScreen.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ControlSupport.hpp"
#include "App/AppEnvironment.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "App/LiveQuery.hpp"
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
    allRead_ = new ui::BrevantoButton(QStringLiteral("Alles gelezen"), ui::ButtonTreatment::ghost, this);
    allRead_->setObjectName(QStringLiteral("notificationsAllRead"));
    toolbar->addWidget(allRead_);
    column->addLayout(toolbar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    card_ = scroll;
    scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new ui::FilledPanel(ui::BrevantoTokens::Colors::bgSurface, ui::BrevantoTokens::Radius::lg, 0);
    holder->setObjectName(QStringLiteral("notificationsCard"));
    rows_ = new QVBoxLayout(holder);
    rows_->setContentsMargins(0, 4, 0, 4);
    rows_->setSpacing(0);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);

    empty_ = new ui::EmptyState(QStringLiteral("Geen notificaties"), ui::BrevantoIcon::bell,
                                QStringLiteral("Je hebt nog geen notificaties ontvangen."), std::nullopt, this);
    column->addWidget(empty_, 1);

    connect(allRead_, &QAbstractButton::clicked, this, &NotificationsScreen::markAllRead);
    connect(&context_.environment, &AppEnvironment::syncStatusChanged, this, &NotificationsScreen::refreshButton);
    // The list's refresh command: one manual sync pass.
    auto* refresh = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh, &QShortcut::activated, this, &NotificationsScreen::refreshNow);
    // The rows' relative times ("5 min. geleden") move on with the minute
    // tick; the rows stay (and the keyboard's focus on them).
    connect(&context_.environment.minuteTick(), &MinuteTick::minuteChanged, this, [this] {
        for (auto* row : findChildren<NotificationRowView*>()) row->refreshTime();
    });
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
        // Unread rows stand out on the sunken colour.
        auto* panel = new ui::FilledPanel(notification.readAt ? ui::BrevantoTokens::Colors::bgSurface
                                                              : ui::BrevantoTokens::Colors::bgSunken, 0, 0);
        auto* panelLayout = new QVBoxLayout(panel);
        panelLayout->setContentsMargins(0, 0, 0, 0);
        auto* button = new ui::PlainButton(8, panel);
        button->setObjectName(QStringLiteral("notification-") + QString::fromStdString(notification.id));
        button->setProperty("unread", !notification.readAt.has_value());
        button->setAccessibleName(QString::fromStdString(notification.title));
        button->row()->setContentsMargins(12, 6, 12, 6);
        button->add(new NotificationRowView(notification), 1);
        button->add(new ui::TokenIconView(ui::BrevantoIcon::chevronRight, 14, ui::BrevantoTokens::Colors::fgSubtle));
        connect(button, &QAbstractButton::clicked, this, [this, notification] { openNotification(notification); });
        panelLayout->addWidget(button);
        rows_->addWidget(panel);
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
