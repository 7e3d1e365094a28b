/*
 * Shows the notifications of the local database as clickable rows, fed by two live queries: one
 * for the list, one for the unread count. setNotifications() matches a new list to the rows on
 * screen by id and rebuilds just what differs. Marking as read does not touch the rows here; it
 * goes through the shared marking functions, and the changed records come back through the
 * queries. The offline state disables the button for marking and stops rows from opening.
 */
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
#include "UI/LayoutBuilder.hpp"
#include "App/AppEnvironment.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "App/LiveQuery.hpp"
#include "Screens/Shell/NotificationMarking.hpp"
#include "Screens/Shell/NotificationRowView.hpp"
#include "Screens/Shell/ShellLook.hpp"
#include "UI/WindowCommands.hpp"

namespace brevanto::shell {

namespace Spacing = ui::BrevantoTokens::Spacing;

namespace {
bool isOffline(const AppEnvironment& environment) {
    return environment.syncStatus().kind() == SyncDisplayStatus::Case::offline;
}

// What a notification's row shows; a row whose notification still shows the
// same keeps its widgets.
bool showsTheSame(const AppNotificationRecord& a, const AppNotificationRecord& b) {
    // Of the read time only its presence counts, as the row shows read or unread and no time: a
    // readAt that moves by a second keeps the widgets.
    return a.id == b.id && a.title == b.title && a.body == b.body && a.link == b.link &&
           a.readAt.has_value() == b.readAt.has_value() && a.createdAt == b.createdAt;
}
}  // namespace

NotificationsScreen::NotificationsScreen(ScreenContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("notificationsScreen"));
    setProperty("navigationTitle", QStringLiteral("Notificaties"));
    paintBackground(this);
    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::Stretch,
        ui::layout::Stretched;
    auto* title = label(QStringLiteral("Notificaties"), TextStyle::title, ColorRole::ink, this);
    allRead_ = new ui::BrevantoButton(QStringLiteral("Alles gelezen"), ui::ButtonTreatment::ghost, this);
    allRead_->setObjectName(QStringLiteral("notificationsAllRead"));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // What is kept is the scroll area and not the panel inside it, so hiding it takes the whole
    // list away.
    card_ = scroll;
    scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new ui::FilledPanel(ui::BrevantoTokens::Colors::bgSurface, ui::BrevantoTokens::Radius::lg, Spacing::none);
    holder->setObjectName(QStringLiteral("notificationsCard"));
    // setNotifications() empties and refills this layout; the panels themselves are children of
    // the holder.
    rows_ = Column{Margins(Spacing::none, Spacing::xs)}.attachTo(holder);
    scroll->setWidget(holder);

    empty_ = new ui::EmptyState(QStringLiteral("Geen notificaties"), ui::BrevantoIcon::bell,
                                QStringLiteral("Je hebt nog geen notificaties ontvangen."), std::nullopt, this);
    // The list and the empty state both stretch, but one of them is hidden at a time, so the
    // visible one gets the room.
    Column{
        Margins(Spacing::xl, Spacing::md, Spacing::xl, Spacing::xl), Gap(Spacing::sm),
        Row{Gap(Spacing::sm), title, Stretch, allRead_},
        Stretched(scroll),
        Stretched(empty_),
    }.attachTo(this);

    connect(allRead_, &QAbstractButton::clicked, this, &NotificationsScreen::markAllRead);
    connect(&context_.environment, &AppEnvironment::syncStatusChanged, this, &NotificationsScreen::refreshButton);
    // The list's refresh command: one manual sync pass.
    connect(ui::addRefreshAction(this), &QAction::triggered, this, &NotificationsScreen::refreshNow);
    // The rows' relative times ("5 min. geleden") move on with the minute
    // tick; the rows stay (and the keyboard's focus on them).
    connect(&context_.environment.minuteTick(), &MinuteTick::minuteChanged, this, [this] {
        for (auto* row : findChildren<NotificationRowView*>()) row->refreshTime();
    });
    // Gives the screen its empty state until the first query result comes. It needs the rows'
    // layout, the card, the empty state and the button, so it has to stay below their creation.
    setNotifications({});
    startLiveQuery<std::vector<AppNotificationRecord>>(
        this, context_.environment.notifications(),
        [](const NotificationsRepository& repository) { return repository.observeNotifications(); },
        [this](std::vector<AppNotificationRecord> items) { setNotifications(std::move(items)); });
    // The count has its own query, and the button follows that number and not the rows in the
    // list.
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
    // A row whose notification shows the same keeps its widgets (and the
    // keyboard's focus, and the list its scroll position); a changed one is
    // made anew in its place and takes over the focus; a gone one goes.
    std::map<std::string, ShownRow> before = std::move(shownRows_);
    // A map that was moved from may hold anything by the standard's rules, so it is emptied before
    // it is filled again.
    shownRows_.clear();
    while (QLayoutItem* item = rows_->takeAt(0)) delete item;  // the panels stay, in `before`
    // Remembered before rows are replaced, because it decides below whether a new row takes over
    // the keyboard.
    QWidget* focused = focusWidget();
    for (const auto& notification : notifications_) {
        const auto found = before.find(notification.id);
        if (found != before.end() && showsTheSame(found->second.shown, notification)) {
            rows_->addWidget(found->second.panel);
            shownRows_.emplace(notification.id, found->second);
            // What stays in `before` is deleted at the end, so a kept panel has to leave it. Its
            // entry was copied into `shownRows_` first, as erasing makes `found` invalid.
            before.erase(found);
            continue;
        }
        QWidget* panel = makeRow(notification);
        rows_->addWidget(panel);
        shownRows_.emplace(notification.id, ShownRow{notification, panel});
        if (found != before.end() && focused != nullptr && found->second.panel->isAncestorOf(focused)) {
            // A panel just added to a visible parent is not visible yet, and a hidden widget
            // cannot take the focus at once.
            panel->show();
            panel->findChild<QAbstractButton*>()->setFocus(Qt::OtherFocusReason);
        }
    }
    // These are the panels of notifications that are gone and those replaced by a new one.
    // Deleting them after the loop keeps the old panel alive for the focus check above.
    for (const auto& gone : before) delete gone.second.panel;
    // The former stretch went with the other layout items, so it is added anew; it keeps a short
    // list at the top of the card.
    rows_->addStretch(1);
    card_->setVisible(!notifications_.empty());
    empty_->setVisible(notifications_.empty());
    refreshButton();
}

// The panel gives the background and the button in it the click and the focus. The colour and the
// "unread" property are fixed here, which is why a change from unread to read needs a new row.
QWidget* NotificationsScreen::makeRow(const AppNotificationRecord& notification) {
    // Unread rows stand out on the sunken colour.
    auto* panel = new ui::FilledPanel(notification.readAt ? ui::BrevantoTokens::Colors::bgSurface
                                                          : ui::BrevantoTokens::Colors::bgSunken,
                                      0, Spacing::none);  // square, no inset
    auto* button = new ui::PlainButton(Spacing::sm, panel);
    button->setObjectName(QStringLiteral("notification-") + QString::fromStdString(notification.id));
    button->setProperty("unread", !notification.readAt.has_value());
    button->setAccessibleName(QString::fromStdString(notification.title));
    button->row()->setContentsMargins(Spacing::listRowH, Spacing::xsm, Spacing::listRowH, Spacing::xsm);
    button->add(new NotificationRowView(notification, context_.environment.clock()), 1);
    button->add(new ui::TokenIconView(ui::BrevantoIcon::chevronRight, 14, ui::BrevantoTokens::Colors::fgSubtle));
    // The row opens the notification as it is now (a kept row may outlive a change it does not show).
    const std::string id = notification.id;
    // The click holds the id and looks the record up in the current list; an id that is no longer
    // there does nothing.
    connect(button, &QAbstractButton::clicked, this, [this, id] {
        for (const auto& current : notifications_) {
            // Handed over as a copy, so it stays valid if opening it leads to a new list that
            // replaces `notifications_`.
            if (current.id == id) return openNotification(AppNotificationRecord(current));
        }
    });
    ui::layout::Column{button}.attachTo(panel);
    return panel;
}

void NotificationsScreen::refreshButton() {
    // Called for a new count, a new list and a changed sync status, as the answer rests on both
    // the count and the connection.
    allRead_->setEnabled(unreadCount_ > 0 && !isOffline(context_.environment));
}

// Offline the click does nothing, so the invoice does not open either. Online, an unread
// notification is marked first, without waiting for the result, and then the invoice opens if the
// link names one; other links just get the mark.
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
    // Without a receiver the run does not depend on this screen and goes on after it closes. No
    // result is asked for.
    markNotificationsRead(context_.environment, std::move(ids), nullptr, {});
}

void NotificationsScreen::markAllRead() { markAllNotificationsRead(context_.environment, nullptr, {}); }

void NotificationsScreen::refreshNow() { context_.environment.syncNow(); }

}  // namespace brevanto::shell
