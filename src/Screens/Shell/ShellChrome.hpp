#pragma once
// The main window's chrome: the sync chip, the account menu at the foot of
// the sidebar (monogram, organisation name, sync status, account actions) and
// the notification bell with its popover.
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "App/SyncDisplayStatus.hpp"
#include "Persistence/ScheduleRecords.hpp"
#include "Screens/Shell/ShellLook.hpp"
#include "UI/SemanticTone.hpp"

class QTimer;
class QVBoxLayout;

namespace brevanto {
class AppEnvironment;
struct ScreenContext;
}

namespace brevanto::ui {
class Avatar;
class BrevantoButton;
class SyncChip;
}

namespace brevanto::shell {

class Alert;

// The sync status as the window's chrome shows it (the chip, the account
// menu's monogram and status line): the environment's, except that a pass
// shows as syncing only once it has lasted `passShownAfter`. A shorter pass
// goes from the status before it straight to the one after it, so a quick
// pass (the one at every start among them) shows no spinner that flashes up
// and away. One per environment, made on first use.
class ShownSyncStatus final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds passShownAfter{800};
    static ShownSyncStatus& of(AppEnvironment& environment);
    const SyncDisplayStatus& status() const { return shown_; }
    // Takes the environment's status as it changes (connected to it).
    void follow(const SyncDisplayStatus& now);

signals:
    void changed();

private:
    explicit ShownSyncStatus(AppEnvironment& environment);
    void show(const SyncDisplayStatus& status);

    SyncDisplayStatus now_;
    SyncDisplayStatus shown_;
    QTimer* passLasts_;
};

// The design system's sync chip showing the environment's status as it changes.
ui::SyncChip* syncChip(AppEnvironment& environment, QWidget* parent = nullptr);
// The sync details ("Synchronisatie") in a sheet over `over`'s window: what the
// account menu's "Synchronisatiedetails" and a click on the main window's chip open.
QDialog* openSyncDetails(QWidget* over, AppEnvironment& environment);

// The dot on the account monogram: none while everything is synced.
std::optional<ui::SemanticTone> monogramTone(const SyncDisplayStatus& status);

class AccountMenu final : public QPushButton {
    Q_OBJECT
public:
    AccountMenu(ScreenContext& context, QWidget* parent = nullptr);
    QString orgName() const { return orgName_; }
    bool signingOut() const { return signingOut_; }
    // The menu as it opens now (built fresh each time).
    QMenu* buildMenu();
    void confirmSignOut();

private:
    void refresh();
    void openSheet(QWidget* content, const QString& title);

    ScreenContext& context_;
    QString orgName_ = QStringLiteral("Brevanto");
    bool signingOut_ = false;
    ui::Avatar* monogram_;
    QLabel* name_;
    QLabel* status_;
    QPointer<QMenu> openMenu_;
};

// The sign-out confirmation ("Uitloggen?"), window-modal over `over`;
// `confirmed` runs when the user chooses "Uitloggen". Deletes itself on close.
// `waitingChanges` is the number of local changes the outbox still holds: the
// dialog names them, since signing out drops them.
QMessageBox* openSignOutConfirmation(QWidget* over, std::function<void()> confirmed,
                                     std::int64_t waitingChanges = 0);

// A window-modal sheet holding `content` in a navigation stack with one
// toolbar button (`closeText`) that closes it.
QDialog* presentSheet(QWidget* over, QWidget* content, const QString& title, const QString& closeText, QSize minimum);
// A sheet that shows an invoice (its editor with the status column and the
// inspector): at least 480 by 600, and as large as the page with both side
// columns needs where the screen has room, so the page stays readable.
QDialog* presentInvoiceEditorSheet(QWidget* over, QWidget* editor, const QString& closeText);
inline constexpr QSize invoiceEditorSheetMinimum{480, 600};
inline constexpr QSize invoiceEditorSheetIdeal{1120, 760};

class NotificationsPopover final : public QFrame {
    Q_OBJECT
public:
    NotificationsPopover(AppEnvironment& environment, QWidget* parent = nullptr);
    const std::vector<AppNotificationRecord>& items() const { return items_; }
    void setItems(std::vector<AppNotificationRecord> items);
    void handleTap(const AppNotificationRecord& notification);
    void markRead(const std::string& id);
    void markAllRead();
    QString errorMessage() const;

signals:
    void openAll();
    void openInvoice(const QString& invoiceId);

private:
    void showError(const QString& message);
    AppEnvironment& environment_;
    std::vector<AppNotificationRecord> items_;
    ui::BrevantoButton* allRead_;
    Alert* alert_;
    QVBoxLayout* list_;
    QWidget* listArea_;
    QWidget* empty_;
};

class BellButton final : public QPushButton {
    Q_OBJECT
public:
    BellButton(ScreenContext& context, QWidget* parent = nullptr);
    std::int64_t unreadCount() const { return unreadCount_; }
    void setUnreadCount(std::int64_t count);
    NotificationsPopover* popover() const { return popover_.data(); }
    void togglePopover();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openSheetFor(const std::optional<QString>& invoiceId);
    ScreenContext& context_;
    std::int64_t unreadCount_ = 0;
    QPointer<NotificationsPopover> popover_;
};

}  // namespace brevanto::shell
