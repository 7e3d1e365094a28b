/*
 * Builds the window furniture around the screens: the sync chip, the account button with its menu,
 * the notification bell with its popover, and the sheets these open. Sync status runs from
 * AppEnvironment through one shared ShownSyncStatus, which holds back short passes, to the chip,
 * the monogram and the menu. Live queries feed the organisation name, the notification list and
 * the unread count. A tap on a notification travels as a signal from popover to bell, which closes
 * the popover and opens a sheet. Sheets and message boxes open without blocking, and answers that
 * come later check that their widget still exists.
 */
#include "Screens/Shell/ShellChrome.hpp"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "App/AppEnvironment.hpp"
#include "App/BackgroundServices.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "App/LiveQuery.hpp"
#include "Screens/Shell/NotificationMarking.hpp"
#include "Screens/Shell/NotificationRowView.hpp"
#include "Screens/Shell/NotificationsScreen.hpp"
#include "Screens/Shell/ShellWidgets.hpp"
#include "Screens/Shell/SyncDetailScreen.hpp"
#include "UI/WindowCommands.hpp"
#include "UI/Avatar.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoMenuLabel.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SheetGeometry.hpp"
#include "UI/SyncChip.hpp"
#include "UI/PlainMessageBox.hpp"
#include "UI/LayoutBuilder.hpp"

namespace brevanto::shell {

namespace Spacing = ui::BrevantoTokens::Spacing;

// MARK: Sync chip

ShownSyncStatus::ShownSyncStatus(AppEnvironment& environment)
    : QObject(&environment), now_(environment.syncStatus()), shown_(now_), passLasts_(new QTimer(this)) {
    passLasts_->setSingleShot(true);
    connect(passLasts_, &QTimer::timeout, this, [this] {
        // Shows now_ as it stands when the timer ends, so progress reported during the wait is
        // included.
        if (now_.kind() == SyncDisplayStatus::Case::syncing) show(now_);
    });
    connect(&environment, &AppEnvironment::syncStatusChanged, this,
            [this, &environment] { follow(environment.syncStatus()); });
}

// Finds the one instance by type among the environment's direct children, or makes it on the first
// call; as a child it is then owned by the environment. Chip and account button must share it:
// with a timer each, they could show different statuses at the same moment.
ShownSyncStatus& ShownSyncStatus::of(AppEnvironment& environment) {
    auto* shown = environment.findChild<ShownSyncStatus*>(QString(), Qt::FindDirectChildrenOnly);
    return shown != nullptr ? *shown : *new ShownSyncStatus(environment);
}

// Takes in a new status and decides whether it shows now or has to wait. Example: "synced" is
// shown and a pass begins, so the timer starts and "synced" stays. If the pass ends before
// passShownAfter, the new result shows directly and "syncing" is never seen; if it lasts longer,
// the timer shows it.
void ShownSyncStatus::follow(const SyncDisplayStatus& now) {
    now_ = now;
    // A device that has not synced in this session (synced without a time)
    // shows a pass at once: there is no earlier status worth keeping.
    const auto* synced = shown_.as<SyncDisplayStatus::Synced>();
    // True only for a synced status without a time; in any other case `synced` is null and the
    // delay applies.
    const bool neverSynced = synced != nullptr && !synced->lastSyncedAt;
    if (now_.kind() == SyncDisplayStatus::Case::syncing && shown_.kind() != SyncDisplayStatus::Case::syncing &&
        !neverSynced) {
        // The status before the pass stays until the pass has lasted a while.
        if (!passLasts_->isActive()) passLasts_->start(passShownAfter);
        // Nothing is emitted here. Further syncing reports during the wait do not restart the
        // timer, so the delay counts from the start of the pass. Once syncing is on show, later
        // reports skip this branch and appear at once.
        return;
    }
    // A timer left running would carry over into the next pass, because only an inactive timer is
    // started, and that pass would then show too early.
    passLasts_->stop();
    show(now_);
}

void ShownSyncStatus::show(const SyncDisplayStatus& status) {
    if (shown_ == status) return;
    // Stored before the signal, since the listeners read status() again in their slots.
    shown_ = status;
    emit changed();
}

// The displayed status with the outbox as it is now: changes that wait show,
// also while the last pass said "Gesynchroniseerd" or the network is gone.
ui::SyncChip::Status chipStatus(AppEnvironment& environment) {
    // Reads the delayed status, not the environment's own, so the chip changes together with the
    // account button.
    const SyncDisplayStatus& status = ShownSyncStatus::of(environment).status();
    const std::int64_t pending = environment.pendingChangeCount();
    auto shown = ui::SyncChip::Status::from(status);
    shown.title = QString::fromStdString(status.titleWithPending(pending));
    // Waiting changes are about to go out: the chip turns as while syncing.
    if (status.isSyncedWithPending(pending)) shown.kind = ui::SyncChip::Case::waitingForServer;
    return shown;
}

// Makes a chip that keeps itself up to date. It listens to two signals because its title depends
// on both the shown status and the number of waiting changes; either one works out the whole
// status afresh. The chip is the context of both connections, so they end when it is deleted.
ui::SyncChip* syncChip(AppEnvironment& environment, QWidget* parent) {
    auto* chip = new ui::SyncChip(chipStatus(environment), parent);
    chip->setObjectName(QStringLiteral("syncChip"));
    const auto follow = [chip, &environment] { chip->setStatus(chipStatus(environment)); };
    QObject::connect(&ShownSyncStatus::of(environment), &ShownSyncStatus::changed, chip, follow);
    QObject::connect(&environment, &AppEnvironment::pendingChangeCountChanged, chip, follow);
    return chip;
}

// MARK: Monogram

std::optional<ui::SemanticTone> monogramTone(const SyncDisplayStatus& status) {
    switch (status.kind()) {
        // No tone at all when synced; the other cases each give one.
        case SyncDisplayStatus::Case::synced: return std::nullopt;
        case SyncDisplayStatus::Case::offline:
        case SyncDisplayStatus::Case::conflicts: return ui::SemanticTone::warn;
        case SyncDisplayStatus::Case::failed: return ui::SemanticTone::danger;
        case SyncDisplayStatus::Case::syncing:
        case SyncDisplayStatus::Case::waitingForServer: return ui::SemanticTone::info;
    }
    // Reached only by a value outside the listed cases. With no default in the switch, a compiler
    // can warn when a new case is left out.
    return std::nullopt;
}

// MARK: Sheets

QDialog* presentSheet(QWidget* over, QWidget* content, const QString& title, const QString& closeText, QSize minimum) {
    // Uses the top-level window of `over` as parent, so any widget inside a window may be passed.
    // A null `over` gives a dialog without a parent.
    auto* sheet = new QDialog(over != nullptr ? over->window() : nullptr);
    // The sheet deletes itself on closing, so a caller that keeps the returned pointer beyond this
    // needs a QPointer.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(title);
    sheet->setMinimumSize(minimum);
    paintBackground(sheet);
    using ui::layout::Column, ui::layout::Margins, ui::layout::Row, ui::layout::Stretch, ui::layout::Stretched;
    auto* close = new ui::BrevantoButton(closeText, ui::ButtonTreatment::ghost, sheet);
    close->setObjectName(QStringLiteral("sheetClose"));
    // The close row lies outside the NavigationStack and so stays in place whatever the stack
    // shows.
    Column{
        Row{Margins(Spacing::md, Spacing::sm, Spacing::md, Spacing::xs), close, Stretch},
        Stretched(new NavigationStack(content, sheet)),
    }.attachTo(sheet);
    QObject::connect(close, &QAbstractButton::clicked, sheet, &QDialog::accept);
    // Undo and redo of what the sheet shows, with the focus anywhere in it.
    ui::WindowCommands::of(sheet);
    // open() returns at once, unlike exec(), which is why callers can still set the object name
    // and size on the returned sheet.
    sheet->open();
    return sheet;
}

QDialog* openSyncDetails(QWidget* over, AppEnvironment& environment) {
    QDialog* sheet = presentSheet(over, new SyncDetailScreen(environment), QStringLiteral("Synchronisatie"),
                                  QStringLiteral("Klaar"), QSize(480, 420));
    sheet->setObjectName(QStringLiteral("syncDetailsSheet"));
    return sheet;
}

QDialog* presentInvoiceEditorSheet(QWidget* over, QWidget* editor, const QString& closeText) {
    QDialog* sheet = presentSheet(over, editor, QStringLiteral("Factuur"), closeText, invoiceEditorSheetMinimum);
    sheet->setObjectName(QStringLiteral("invoiceSheet"));
    // Comes after presentSheet, which knows only the minimum size; the ideal size and the widget
    // whose screen counts are given here.
    ui::fitSheetToScreen(sheet, invoiceEditorSheetMinimum, invoiceEditorSheetIdeal, over);
    return sheet;
}

// MARK: Account menu

AccountMenu::AccountMenu(ScreenContext& context, QWidget* parent)
    : QPushButton(parent), context_(context),
      monogram_(new ui::Avatar(orgName_, std::nullopt, QUrl(), 28, std::nullopt, false, this)),
      name_(label({}, TextStyle::bodySm, ColorRole::ink, this)), status_(label({}, TextStyle::caption, ColorRole::ink, this)) {
    setObjectName(QStringLiteral("accountMenu"));
    setFlat(true);
    setMinimumHeight(ui::BrevantoTokens::Size::rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::Stretched;
    auto* chevrons = new ui::TokenIconView(ui::BrevantoIcon::chevronsUpDown, 14, ui::BrevantoTokens::Colors::fgMuted, this);
    Row{
        Margins(Spacing::sm, Spacing::xs), Gap(Spacing::sm),
        monogram_,
        Stretched(Column{Gap(Spacing::hairline), name_, status_}.create()),
        chevrons,
    }.attachTo(this);
    // The labels and icons lie on top of the button and would otherwise receive the mouse
    // themselves; this way a press anywhere reaches the button.
    for (QWidget* w : {static_cast<QWidget*>(monogram_), static_cast<QWidget*>(name_), static_cast<QWidget*>(status_),
                       static_cast<QWidget*>(chevrons)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The menu opens on the press (of the mouse, of Space, of Return: a
    // click presses too), above the button at the window's foot; the release
    // that ends a mouse click goes to the open menu and picks nothing. When
    // it closes the focus goes back to the button. Its items are made anew
    // each time.
    connect(this, &QAbstractButton::pressed, this, [this] {
        if (openMenu_ && openMenu_->isVisible()) return;
        QMenu* menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        openMenu_ = menu;
        // The menu has not been shown yet, so its height comes from sizeHint. With a height of 200
        // its top left corner lands 200 pixels above the button's, and its lower edge meets the
        // button's upper edge.
        menu->popup(mapToGlobal(QPoint(0, -menu->sizeHint().height())));
        // The mouse release goes to the menu, so the button would stay drawn as pressed without
        // this.
        setDown(false);
    });
    connect(&ShownSyncStatus::of(context_.environment), &ShownSyncStatus::changed, this, &AccountMenu::refresh);
    // The name the environment knows (the switcher's, at once after a switch),
    // then the settings row's.
    const auto followName = [this] {
        const std::string& known = context_.environment.organizationName();
        // The product name stands in while no organisation name is known, so the button is never
        // blank.
        orgName_ = known.empty() ? QStringLiteral("Brevanto") : QString::fromStdString(known);
        refresh();
    };
    connect(&context_.environment, &AppEnvironment::organizationNameChanged, this, followName);
    startLiveQuery<std::optional<OrgSettingsRecord>>(
        this, context_.environment.org(), [](const OrgRepository& org) { return org.observeOrgSettings(); },
        [this](std::optional<OrgSettingsRecord> row) {
            // The name goes into the environment rather than straight into orgName_, so followName
            // has one source to read. A missing row or an empty name is ignored and leaves the
            // known name standing.
            if (row && row->orgName && !row->orgName->empty()) context_.environment.setOrganizationName(*row->orgName);
        });
    // The signals report changes only, so the first fill is done by hand. It must be followName,
    // not refresh alone, because refresh draws from orgName_.
    followName();
}

// Redraws the button from orgName_ and the shown status. The status line uses the plain title,
// without the count of waiting changes that the chip adds.
void AccountMenu::refresh() {
    const auto& status = ShownSyncStatus::of(context_.environment).status();
    monogram_->setName(orgName_);
    monogram_->setSyncTone(monogramTone(status));
    // Cut off at 150 pixels for display only; the accessible name below keeps the full name.
    name_->setText(fontMetrics().elidedText(orgName_, Qt::ElideRight, 150));
    status_->setText(QString::fromStdString(status.title()));
    setAccessibleName(orgName_ + QStringLiteral(", ") + QString::fromStdString(status.title()));
}

// Builds a menu for one opening. The enabled states of the update and sign-out entries are read
// here once and do not change while the menu is open; the next opening reads them again. Actions
// have the button as receiver, not the menu, which is deleted on closing.
QMenu* AccountMenu::buildMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("accountMenuPopup"));
    menu->setAccessibleName(QStringLiteral("Accountmenu"));
    // The section says what the button's line says, also when it changes while the menu is open.
    auto& shown = ShownSyncStatus::of(context_.environment);
    QAction* section = ui::BrevantoMenuLabel::addSection(menu, QString::fromStdString(shown.status().title()));
    // The menu is the context of the connection, so it ends with the menu and never touches a
    // section that is gone.
    if (section)
        connect(&shown, &ShownSyncStatus::changed, menu, [section, &shown] {
            section->setText(ui::BrevantoMenuLabel::literalMenuText(QString::fromStdString(shown.status().title())));
        });
    const QColor ink = ui::BrevantoTokens::Colors::fg.color();
    menu->addAction(ui::brevantoIcon(ui::BrevantoIcon::refresh, ink), QStringLiteral("Nu synchroniseren"), this, [this] { context_.environment.syncNow(); });
    menu->addAction(ui::brevantoIcon(ui::BrevantoIcon::cloud, ink), QStringLiteral("Synchronisatiedetails"), this, [this] {
        openSyncDetails(this, context_.environment);
    });
    menu->addSeparator();
    menu->addAction(ui::brevantoIcon(ui::BrevantoIcon::shuffle, ink), QStringLiteral("Organisatie wisselen"), this, [this] {
        openSheet(context_.navigator.makeOrgSwitcher(), QStringLiteral("Organisatie wisselen"));
    });
    menu->addSeparator();
    auto* update = menu->addAction(ui::brevantoIcon(ui::BrevantoIcon::download, ink), QStringLiteral("Controleer op updates"), this,
                                   [this] {
        // The answer may arrive after the account button has been deleted, for instance with its
        // window, so the callback holds a guarded pointer instead of `this`.
        QPointer<AccountMenu> self(this);
        context_.services.checkForUpdates([self](UpdateCheckResult result) {
            if (!self) return;
            if (result.kind == UpdateCheckResult::Case::updateAvailable) {
                self->context_.services.updater().openReleasePage(result);
                return;
            }
            // Only results without an update get here: upToDate has its own text, and any other
            // kind is told as a failed check.
            auto* box = ui::plainMessageBox(
                QMessageBox::Information, QStringLiteral("Controleer op updates"),
                result.kind == UpdateCheckResult::Case::upToDate
                    ? QStringLiteral("Je hebt de nieuwste versie van Brevanto.")
                    : QStringLiteral("Controleren op updates is niet gelukt. Probeer het later opnieuw."),
                QMessageBox::Ok, self->window());
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            box->open();
        });
    });
    update->setEnabled(context_.services.updater().canCheckForUpdates());
    menu->addAction(ui::brevantoIcon(ui::BrevantoIcon::instellingen, ink), QStringLiteral("Instellingen"), this, [this] { context_.navigator.openSettingsWindow(); });
    // Drawn as the destructive entry.
    auto* signOut = menu->addAction(ui::brevantoIcon(ui::BrevantoIcon::uitloggen, ui::BrevantoTokens::Colors::dangerFg.color()),
                                    QStringLiteral("Uitloggen"), this, &AccountMenu::confirmSignOut);
    signOut->setObjectName(QStringLiteral("signOutAction"));
    // Greyed out while a sign-out is under way, so a second one cannot be started from the menu.
    signOut->setEnabled(!signingOut_);
    return menu;
}

void AccountMenu::openSheet(QWidget* content, const QString& title) {
    presentSheet(this, content, title, QStringLiteral("Klaar"), QSize(480, 420));
}

// Asks first and signs out only in the confirmed callback. The number of waiting changes is read
// when the question opens and is not renewed while it stands.
void AccountMenu::confirmSignOut() {
    QPointer<AccountMenu> self(this);
    openSignOutConfirmation(
        window(),
        [self] {
            if (!self) return;
            self->signingOut_ = true;
            // Signing out can take this button away before it finishes, hence the second check.
            // When the button survives, the flag is cleared so the entry can be used again.
            self->context_.environment.signOut([self] {
                if (self) self->signingOut_ = false;
            });
        },
        context_.environment.pendingChangeCount());
}

QMessageBox* openSignOutConfirmation(QWidget* over, std::function<void()> confirmed,
                                     std::int64_t waitingChanges) {
    ui::DestructiveQuestion question{QStringLiteral("Uitloggen?"),
                                     QStringLiteral("Niet-gesynchroniseerde wijzigingen op dit toestel gaan verloren."),
                                     std::nullopt, QStringLiteral("Uitloggen")};
    // The general warning above is the fallback; when waitingChangesText gives a text for this
    // count, that replaces it.
    if (const auto waiting = waitingChangesText(waitingChanges)) question.informative = QString::fromStdString(*waiting);
    // `confirmed` is moved away here and must not be used afterwards.
    auto* box = ui::askDestructive(over, question, std::move(confirmed));
    box->setObjectName(QStringLiteral("signOutConfirmation"));
    return box;
}

// MARK: Popover

NotificationsPopover::NotificationsPopover(AppEnvironment& environment, QWidget* parent)
    : QFrame(parent, Qt::Popup), environment_(environment) {
    setObjectName(QStringLiteral("notificationsPopover"));
    // Closing deletes the popover, so BellButton builds a new one for each opening and the replies
    // in markRead and markAllRead need a guarded pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    paintBackground(this, ColorRole::surface);
    setFrameShape(QFrame::StyledPanel);
    using ui::layout::Column, ui::layout::Margins, ui::layout::Row, ui::layout::Stretch;
    allRead_ = ghostButton(QStringLiteral("Alles gelezen"), this);
    allRead_->setObjectName(QStringLiteral("popoverAllRead"));
    allRead_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    allRead_->setMinimumHeight(24);
    alert_ = new Alert(ui::SemanticTone::danger, this, true);
    empty_ = new ui::EmptyState(QStringLiteral("Geen notificaties"), ui::BrevantoIcon::bell,
                                QStringLiteral("Je bent helemaal bij."), std::nullopt, this);
    // The same 320 pixels as the list and the footer, so the popover keeps its width when the
    // empty state and the list change places.
    empty_->setFixedSize(320, 200);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFixedWidth(320);
    scroll->setMaximumHeight(360);
    // A bar that is always there keeps the rows equally wide, whether or not the list outgrows its
    // 360 pixels.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    listArea_ = scroll;
    auto* listHolder = new QWidget;
    paintBackground(listHolder, ColorRole::surface);
    list_ = Column{}.attachTo(listHolder);
    scroll->setWidget(listHolder);
    auto* footer = ghostButton(QStringLiteral("Alle notificaties"), this);
    footer->setObjectName(QStringLiteral("popoverOpenAll"));
    footer->setFixedWidth(320);
    Column{
        Row{Margins(Spacing::md), label(QStringLiteral("Notificaties"), TextStyle::cardTitle, ColorRole::ink, this),
            Stretch, allRead_},
        Row{Margins(Spacing::md, Spacing::none, Spacing::md, Spacing::sm), alert_},
        new ui::SettingsDivider(this),
        empty_,
        scroll,
        new ui::SettingsDivider(this),
        footer,
    }.attachTo(this);
    connect(allRead_, &QAbstractButton::clicked, this, &NotificationsPopover::markAllRead);
    connect(footer, &QAbstractButton::clicked, this, &NotificationsPopover::openAll);
    // Shows the empty state until the query delivers. It has to follow the creation of allRead_,
    // empty_, listArea_ and list_, all of which setItems uses.
    setItems({});
    startLiveQuery<std::vector<AppNotificationRecord>>(
        this, environment_.notifications(),
        [](const NotificationsRepository& repository) { return repository.observeNotifications(); },
        [this](std::vector<AppNotificationRecord> items) { setItems(std::move(items)); });
}

// Replaces the whole list on each delivery instead of comparing it with the old one. Example:
// three items of which one is unread show the list and "Alles gelezen"; no items show the empty
// state and hide both.
void NotificationsPopover::setItems(std::vector<AppNotificationRecord> items) {
    items_ = std::move(items);
    // takeAt hands ownership to the caller, so both the item and its widget are deleted here. The
    // closing stretch has no widget; deleting that null pointer does nothing.
    while (QLayoutItem* item = list_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    bool anyUnread = false;
    for (const auto& notification : items_) {
        anyUnread = anyUnread || !notification.readAt;
        auto* button = new ui::PlainButton(Spacing::none);
        button->setObjectName(QStringLiteral("notification-") + QString::fromStdString(notification.id));
        button->row()->setContentsMargins(Spacing::listRowH, Spacing::xs, Spacing::listRowH, Spacing::xs);
        auto* row = new NotificationRowView(notification, environment_.clock(), button);
        button->add(row, 1);
        button->setAccessibleName(QString::fromStdString(notification.title));
        // Captures a copy of the record, since items_ is replaced by the next delivery.
        connect(button, &QAbstractButton::clicked, this, [this, notification] { handleTap(notification); });
        list_->addWidget(button);
        list_->addWidget(new ui::SettingsDivider);
    }
    // Keeps a short list at the top instead of spreading the rows over the height.
    list_->addStretch(1);
    allRead_->setVisible(anyUnread);
    empty_->setVisible(items_.empty());
    listArea_->setVisible(!items_.empty());
    // A popup is not resized by a parent layout, so it has to fit itself to the rows it now holds.
    adjustSize();
}

// Marks first and emits last, because the bell answers openInvoice by closing this popover. A
// notification whose link holds no invoice is only marked, and one already read without such a
// link does nothing.
void NotificationsPopover::handleTap(const AppNotificationRecord& notification) {
    if (!notification.readAt) markRead(notification.id);
    if (const auto invoiceId = invoiceIdOfLink(notification.link)) emit openInvoice(QString::fromStdString(*invoiceId));
}

// Reports failure only. On success nothing is changed here; the rows are redrawn when the live
// query delivers the list again.
void NotificationsPopover::markRead(const std::string& id) {
    QPointer<NotificationsPopover> self(this);
    markNotificationsRead(environment_, {id}, nullptr, [self](bool ok) {
        if (!ok && self) self->showError(QStringLiteral("Markeren als gelezen is niet gelukt."));
    });
}

void NotificationsPopover::markAllRead() {
    QPointer<NotificationsPopover> self(this);
    markAllNotificationsRead(environment_, nullptr, [self](bool ok) {
        if (!ok && self) self->showError(QStringLiteral("Alles-gelezen markeren is niet gelukt."));
    });
}

// The alert takes up room in the layout, so the popover is fitted again after it appears.
void NotificationsPopover::showError(const QString& message) {
    alert_->show(message);
    adjustSize();
}

// isVisible is also false while the popover itself is hidden, so the message is then empty even if
// an error was set.
QString NotificationsPopover::errorMessage() const { return alert_->isVisible() ? alert_->title() : QString(); }

// MARK: Bell

BellButton::BellButton(ScreenContext& context, QWidget* parent) : QPushButton(parent), context_(context) {
    setObjectName(QStringLiteral("notificationBell"));
    setFlat(true);
    setFixedSize(32, 28);
    connect(this, &QAbstractButton::clicked, this, &BellButton::togglePopover);
    startLiveQuery<std::int64_t>(
        this, context_.environment.notifications(),
        [](const NotificationsRepository& repository) { return repository.observeUnreadCount(); },
        [this](std::int64_t count) { setUnreadCount(count); });
    setUnreadCount(0);
}

void BellButton::paintEvent(QPaintEvent* event) {
    // The button draws itself first; the icon and dot go on top and would be covered in the
    // reverse order.
    QPushButton::paintEvent(event);
    // The bell, with a dot while anything is unread; colours as of now.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything is placed from the centre. At 32 by 28 that is (16, 14): the icon fills (8, 6) to
    // (24, 22) and the dot sits at (21, 9) with radius 3.5, over the bell's upper right. Its
    // outline in the surface colour sets it apart from the bell.
    const QPointF c(width() / 2.0, height() / 2.0);
    ui::paintBrevantoIcon(painter, QRectF(c.x() - 8, c.y() - 8, 16, 16), ui::BrevantoIcon::bell,
                          ui::BrevantoTokens::Colors::fg.color());
    if (unreadCount_ >= 1) {
        painter.setPen(QPen(ui::BrevantoTokens::Colors::bgSurface.color(), 1.5));
        painter.setBrush(ui::BrevantoTokens::Colors::dangerDot.color());
        painter.drawEllipse(QPointF(c.x() + 5, c.y() - 5), 3.5, 3.5);
    }
}

// The dot tells only that something is unread; the number itself is given in the accessible name
// and the tooltip. Zero or less counts as nothing unread, the same limit paintEvent uses.
void BellButton::setUnreadCount(std::int64_t count) {
    unreadCount_ = count;
    update();
    setAccessibleName(count < 1 ? QStringLiteral("Notificaties")
                                : QStringLiteral("Notificaties, %1 ongelezen").arg(count));
    setToolTip(accessibleName());
}

// A click opens the popover, or closes the one that is open. The popover only signals what was
// chosen; the sheets are opened from here because they must outlive it.
void BellButton::togglePopover() {
    if (popover_) {
        popover_->close();
        return;
    }
    popover_ = new NotificationsPopover(context_.environment, this);
    connect(popover_, &NotificationsPopover::openAll, this, [this] {
        // Closed before the sheet opens, since an open popup holds the mouse and keyboard input.
        // Qt defers the deletion, so the popover can still finish the signal it is sending.
        popover_->close();
        openSheetFor(std::nullopt);
    });
    connect(popover_, &NotificationsPopover::openInvoice, this, [this](const QString& id) {
        popover_->close();
        openSheetFor(id);
    });
    // Fits the size before width() is read below; a popover not yet shown may not have its final
    // width.
    popover_->adjustSize();
    // Lines up the right edges, just under the bell. With a button 32 wide and a popover 322 wide,
    // the popover starts 290 pixels to the left of the button.
    const QPoint below = mapToGlobal(QPoint(width() - popover_->width(), height()));
    popover_->move(below);
    popover_->show();
}

// Without an id the full notification list opens; with one, the editor of that invoice. The sheet
// belongs to the bell's window, not to the popover that asked for it.
void BellButton::openSheetFor(const std::optional<QString>& invoiceId) {
    if (invoiceId) {
        presentInvoiceEditorSheet(this, context_.navigator.makeInvoiceEditor(invoiceId->toStdString()),
                                  QStringLiteral("Klaar"));
        return;
    }
    presentSheet(this, new NotificationsScreen(context_), QStringLiteral("Notificaties"), QStringLiteral("Klaar"),
                 QSize(720, 560));
}

}  // namespace brevanto::shell
