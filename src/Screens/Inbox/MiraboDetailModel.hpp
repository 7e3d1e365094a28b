#pragma once
// The state of one receipt's detail screen: the live record, the data form
// and its save, the receipt actions (read again, archive, delete, categorise,
// document type), order-confirmation answers, linking and reverse billing.
//
// Every action is one server call on a worker, followed on success by a sync
// request; the new values come back through the record's live query. A busy
// flag guards each action; a failure leaves its text in `actionError`, which
// the screen shows in the alert "Fout". The model lives as long as its screen
// and drops any result that arrives after it is gone.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "APIClient/SessionWork.hpp"
#include "App/BackgroundWork.hpp"
#include "App/SingleShotTimer.hpp"
#include "Persistence/InboxRecords.hpp"
#include "Persistence/MiraboRepository.hpp"
#include "Persistence/OrgRecords.hpp"
#include "Persistence/OrgRepository.hpp"
#include "Support/Calendar.hpp"
#include "Support/Clock.hpp"
#include "Screens/Inbox/InboxEnvironment.hpp"

namespace brevanto {

template <typename T>
class LiveQuery;
class SyncAPIClient;

namespace mirabo {

struct VatLine {
    double rate = 0;    // percent
    double amount = 0;  // euros
    bool operator==(const VatLine&) const = default;
};
struct VatRow {
    QString label;
    std::int64_t cents = 0;
    bool operator==(const VatRow&) const = default;
};

// The breakdown's lines; none when absent or unreadable (never a part list).
std::optional<std::vector<VatLine>> vatLines(const std::optional<std::string>& breakdown);
// The rows of the VAT group for a total in cents: the breakdown as read,
// rescaled ("herberekend") only when the total cannot hold it (a VAT larger
// than the total, or of the other sign), whether the total was read, typed or
// saved.
std::vector<VatRow> vatRows(const std::optional<std::string>& breakdown, std::int64_t totalCents);
// "21" for 21.0, "5.5" for 5.5.
QString vatRateText(double rate);
// "inkomend" for none and "regular", "creditfactuur" for "credit", else as stored.
std::string normalizedInvoiceType(const std::optional<std::string>& invoiceType);
// A row of the link picker: another record of exactly this sender that is no order confirmation.
bool isLinkCandidate(const IncomingInvoiceRecord& row, const std::string& shownId, const std::string& senderEmail);

}  // namespace mirabo

class MiraboDetailModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSavedIndicator{2000};
    static inline const QString kOfflineNotice = QStringLiteral("Geen verbinding — acties op bonnen vereisen internet.");

    static inline const QString kUnseenFailure =
        QStringLiteral("Een wijziging aan een bon is niet gelukt. Open de bon en probeer het opnieuw.");

    MiraboDetailModel(InboxEnvironment environment, IncomingInvoiceRecord item, QObject* parent = nullptr);
    ~MiraboDetailModel() override;

    // The record shown: the live copy once it arrived, else the one opened.
    const IncomingInvoiceRecord& shown() const { return current_ ? *current_ : item_; }
    const IncomingInvoiceRecord& item() const { return item_; }
    const std::optional<OrgSettingsRecord>& orgSettings() const { return orgSettings_; }
    const std::vector<IncomingInvoiceRecord>& related() const { return related_; }
    bool isOffline() const { return environment_.isOffline && environment_.isOffline(); }
    TimePoint now() const { return clock_.now(); }

    // Busy flags and the last failure.
    bool isWorking() const { return working_; }
    bool isReextracting() const { return reextracting_; }
    bool isCreatingReverse() const { return creatingReverse_; }
    bool isSaving() const { return saving_; }
    bool showsSaved() const { return showSaved_; }
    const std::optional<QString>& actionError() const { return actionError_; }
    void clearActionError();

    // The data form.
    const QString& senderCompany() const { return senderCompany_; }
    const QString& senderEmail() const { return senderEmail_; }
    const QString& amountText() const { return amountText_; }
    const CalendarDay& invoiceDay() const { return invoiceDay_; }
    bool hasInvoiceDate() const { return hasInvoiceDate_; }
    bool didPopulate() const { return didPopulate_; }
    void setSenderCompany(const QString& text);
    void setSenderEmail(const QString& text);
    void setAmountText(const QString& text);
    // Choosing a day in the date field.
    void chooseInvoiceDay(const CalendarDay& day);
    bool hasChanges() const;
    // The VAT group, when the typed amount reads as one that is not zero.
    std::optional<std::vector<mirabo::VatRow>> vatRows() const;

    // Starts the observations of the record, its sender's other receipts and
    // the organisation settings (again, after the screen was hidden).
    void start();
    void stop();

    void save();
    void reextract();
    void archive();
    // After the user confirmed "Bon verwijderen?".
    void deleteReceipt();
    void categorize(const std::string& category);
    void setInvoiceType(const std::string& invoiceType);
    void dismissOrderConfirmation();
    void snoozeOrderConfirmation(const std::string& preset);
    // Reads the sender's other receipts and asks for the link picker.
    void loadLinkCandidates();
    const std::vector<IncomingInvoiceRecord>& linkCandidates() const { return linkCandidates_; }
    void linkOrderConfirmation(const std::string& linkedId);
    void createReverseBilling();

signals:
    void changed();
    // An action failed: show the alert with actionError().
    void actionFailed();
    // A delete went through: close the screen.
    void closeRequested();
    // Open the invoice editor for this invoice.
    void openInvoiceRequested(const QString& invoiceId);
    void linkPickerRequested();
    // The link call ended (either way): close the picker.
    void linkPickerFinished();

private:
    enum class Flag { working, reextracting, creatingReverse, saving };
    bool& flag(Flag which);
    template <typename Work, typename Then>
    void call(Work work, Then then);
    // One receipt action: busy flag, call, sync request or failure text.
    void runAction(Flag which, bool clearsError, std::function<void(const SyncAPIClient&, SessionWork, const std::string&)> work,
                   QString fallback, std::function<void()> after = {});
    void fail(const std::exception_ptr& error, const QString& fallback);
    void populate(const IncomingInvoiceRecord& record);
    void requestSync();

    InboxEnvironment environment_;
    const Clock& clock_;
    IncomingInvoiceRecord item_;
    std::optional<IncomingInvoiceRecord> current_;
    std::optional<OrgSettingsRecord> orgSettings_;
    std::vector<IncomingInvoiceRecord> related_;
    std::vector<IncomingInvoiceRecord> linkCandidates_;
    bool working_ = false;
    bool reextracting_ = false;
    bool creatingReverse_ = false;
    bool saving_ = false;
    bool showSaved_ = false;
    std::optional<QString> actionError_;
    QString senderCompany_;
    QString senderEmail_;
    QString amountText_;
    CalendarDay invoiceDay_;
    bool hasInvoiceDate_ = false;
    bool didPopulate_ = false;
    std::unique_ptr<SingleShotTimer> savedTimer_;
    LiveQuery<std::optional<IncomingInvoiceRecord>>* recordQuery_ = nullptr;
    LiveQuery<std::vector<IncomingInvoiceRecord>>* relatedQuery_ = nullptr;
    LiveQuery<std::optional<OrgSettingsRecord>>* orgQuery_ = nullptr;
    LiveQuery<std::vector<IncomingInvoiceRecord>>* candidatesQuery_ = nullptr;
    LatestOnly candidatesGeneration_;
    BackgroundWork work_;  // last: its jobs are cancelled before the rest goes
};

}  // namespace brevanto
