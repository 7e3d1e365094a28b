#pragma once
// The status panel beside an issued invoice: the last failed action in a
// banner, the status with the total and a summary, the server's timeline (or,
// for a cancelled invoice, when and why it was cancelled), the reminders sent,
// and "Gevorderde acties": the reminder buttons (the one the next action
// proposes drawn as primary), reopening and cancelling for administrators.
//
// The invoice and the organisation's settings are live queries; the timeline
// is asked for when the panel opens, again when the invoice's status or its
// number of reminders changes, and after a reopen or cancel went through.
#include "Support/LatestOnly.hpp"
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "APIClient/InvoiceActionModels.hpp"
#include "App/BackgroundWork.hpp"
#include "Domain/NextAction.hpp"
#include "Screens/Invoices/EmailVariables.hpp"
#include "Screens/Invoices/InvoiceLifecycleActions.hpp"
#include "Screens/Invoices/InvoiceSettingsSidebar.hpp"
#include "UI/BrevantoTimeline.hpp"
#include "UI/ControlSupport.hpp"

class QVBoxLayout;

namespace brevanto {

class InvoiceActionConfirmDialog;
namespace ui {
class AmountText;
class BrevantoButton;
class StatusBadge;
class TokenLabel;
}  // namespace ui

class InvoiceStatusSidebar : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // Opens the send sheet for a reminder; nothing without.
        std::function<void(const email::SendMode& mode, const std::optional<InvoiceDetail>& detail)> presentSend;
    };

    static inline const QString timelineFailedText = QStringLiteral("Kan tijdlijn niet laden.");
    static inline const QString noActivityText = QStringLiteral("Nog geen activiteit");

    InvoiceStatusSidebar(InvoicesEnvironment environment, std::string invoiceId, Options options = {},
                         QWidget* parent = nullptr);
    ~InvoiceStatusSidebar() override;

    // MARK: State
    const std::optional<InvoiceDetail>& detail() const { return detail_; }
    const std::vector<NativeTimelineEvent>& timeline() const { return timeline_; }
    bool timelineError() const { return timelineError_; }
    bool isLoadingTimeline() const { return timelineRequests_ > 0; }
    int timelineRequestCount() const { return static_cast<int>(timelineTickets_.newest()); }
    InvoiceLifecycleActions& actions() { return *actions_; }
    const email::SendMode& sendMode() const { return sendMode_; }

    // A value of the live invoice query (nothing: the invoice is not, or no longer, here).
    void setDetail(std::optional<InvoiceDetail> detail);
    void setOrgSettings(std::optional<OrgSettingsRecord> org);
    // Asks the server for the timeline again.
    void reloadTimeline();
    // Redraws from the state (the role may have changed).
    void refresh();

    // MARK: Derived values
    std::string status() const;
    // The status the card shows today: an open invoice past its due day
    // reads "overdue", as it does in the invoice list.
    std::string shownStatus() const;
    std::int64_t paidCents() const;
    bool isCreditNote() const;
    bool canCancel() const;
    std::optional<TimePoint> dueDate() const;
    std::vector<InvoiceReminderRecord> reminders() const;
    std::vector<NextActionReminder> nextActionReminders() const;
    std::optional<NextAction> nextAction() const;
    QStringList summaryLines() const;
    std::optional<NativeTimelineEvent> cancellationEvent() const;
    QString formatOrgDate(TimePoint moment) const;
    // How long ago: "vandaag", "gisteren", "n dagen geleden", "n weken
    // geleden", else the organisation's date; "" for an unreadable text.
    static QString relativeTime(const std::string& moment, TimePoint now, const std::optional<std::string>& orgFormat);
    static ui::TimelineKind timelineKind(const std::string& kind);

    // MARK: Actions
    void presentReminder(const std::string& level);
    // The confirmations; window-modal, opened with open().
    InvoiceActionConfirmDialog* openReopen();
    InvoiceActionConfirmDialog* openCancel();

    // MARK: Controls
    QWidget* errorBanner() const { return errorBanner_; }
    ui::StatusBadge* statusBadge() const { return badge_; }
    ui::AmountText* totalText() const { return total_; }
    QWidget* timelineCard() const { return timelineCard_; }
    ui::BrevantoTimeline* timelineView() const { return timelineView_; }
    ui::TokenLabel* timelineMessage() const { return timelineMessage_; }
    QWidget* cancellationCard() const { return cancellationCard_; }
    QWidget* remindersCard() const { return remindersCard_; }
    ui::BrevantoButton* reminderButton(int index) const { return reminderButtons_.at(std::size_t(index)); }
    ui::BrevantoButton* reopenButton() const { return reopen_; }
    ui::BrevantoButton* cancelButton() const { return cancel_; }
    QStringList shownTexts(QWidget* card) const;

private:
    void startTimeline();
    ui::FilledPanel* card();
    QString alertText() const;

    InvoicesEnvironment environment_;
    std::string invoiceId_;
    Options options_;
    std::optional<InvoiceDetail> detail_;
    std::optional<OrgSettingsRecord> org_;
    std::vector<NativeTimelineEvent> timeline_;
    bool timelineError_ = false;
    LatestOnly timelineTickets_;
    int timelineRequests_ = 0;
    email::SendMode sendMode_ = email::SendMode::invoice();
    InvoiceLifecycleActions* actions_;

    QVBoxLayout* column_ = nullptr;
    QWidget* errorBanner_ = nullptr;
    QString shownError_;
    ui::StatusBadge* badge_ = nullptr;
    ui::AmountText* total_ = nullptr;
    QVBoxLayout* summary_ = nullptr;
    ui::FilledPanel* timelineCard_ = nullptr;
    ui::BrevantoTimeline* timelineView_ = nullptr;
    ui::TokenLabel* timelineMessage_ = nullptr;
    ui::FilledPanel* cancellationCard_ = nullptr;
    QVBoxLayout* cancellation_ = nullptr;
    ui::FilledPanel* remindersCard_ = nullptr;
    QVBoxLayout* reminderRows_ = nullptr;
    std::vector<ui::BrevantoButton*> reminderButtons_;
    ui::BrevantoButton* reopen_ = nullptr;
    ui::BrevantoButton* cancel_ = nullptr;
    QPointer<InvoiceActionConfirmDialog> confirmation_;
    std::vector<QObject*> queries_;
    BackgroundWork work_;  // last: its jobs are cancelled before the rest goes
};

}  // namespace brevanto
