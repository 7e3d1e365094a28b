#pragma once
// The sheet that records a payment received for an invoice ("Betaling
// registreren"): the balance, then amount, day, method and an optional note.
// Online only: the server registers the payment, after which the environment
// synchronises; the sheet writes nothing locally. A window-modal dialog; open
// it with open(). While the payment is sent the sheet cannot be dismissed; the
// request runs as session work and ends the same when the sheet or its window
// goes first (the sync runs, a failure becomes a notice).
#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/BackgroundWork.hpp"
#include "Persistence/InvoiceRecords.hpp"
#include "Support/Clock.hpp"

class QAbstractButton;

namespace brevanto {

class SyncAPIClient;
struct InvoicesEnvironment;

namespace ui {
class BrevantoAlert;
class BrevantoDateField;
class SettingsFieldRow;
class SettingsSelectRow;
}  // namespace ui

class RegisterPaymentSheet : public QDialog {
    Q_OBJECT
public:
    using ClientSource = std::function<std::shared_ptr<const SyncAPIClient>()>;

    static inline const QString title = QStringLiteral("Betaling registreren");
    static inline const QString failedText =
        QStringLiteral("Betaling registreren is niet gelukt. Controleer je verbinding en probeer het opnieuw.");

    // `syncNow` runs once after the server took the payment.
    RegisterPaymentSheet(ClientSource client, std::function<void()> syncNow, std::string invoiceId,
                         std::int64_t totalCents, std::vector<InvoicePaymentRecord> payments,
                         const Clock& clock = SystemClock::shared(), QWidget* parent = nullptr);
    ~RegisterPaymentSheet() override;

    // MARK: State
    const QString& amountText() const { return amountText_; }
    TimePoint paymentDate() const { return paymentDate_; }
    const QString& method() const { return method_; }
    const QString& notes() const { return notes_; }
    bool isSending() const { return isSending_; }
    bool isOffline() const { return offline_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    std::int64_t paidCents() const;
    std::int64_t outstandingCents() const;
    bool canRegister() const;

    // MARK: Input (as the controls do)
    void setAmountText(const QString& text);
    void setPaymentDate(TimePoint moment);
    void setMethod(const QString& method);
    void setNotes(const QString& notes);
    // The displayed sync status is offline (any pending count) or not.
    void setOffline(bool offline);
    // The organisation's date notation ("en-us", "en-gb", "iso", ...).
    void setOrgDateFormat(const std::optional<std::string>& dateFormat);
    // Sends the payment; nothing while one is in flight or the amount is invalid.
    void registerPayment();
    // Runs the request on `work` (the session's), so that it outlives the
    // sheet; `unseenFailure` takes the error text when the sheet has gone by
    // then. Without it the sheet's own group.
    void runAsSessionWork(BackgroundWork& work, std::function<void(const QString&)> unseenFailure);

    // Nothing while a payment is being sent (Escape, "Annuleren").
    void reject() override;

    // MARK: Controls
    ui::SettingsFieldRow* amountField() const { return amount_; }
    ui::BrevantoDateField* dateField() const { return date_; }
    ui::SettingsSelectRow* methodField() const { return methodRow_; }
    ui::SettingsFieldRow* notesField() const { return notesRow_; }
    QAbstractButton* registerButton() const { return register_; }
    QAbstractButton* cancelButton() const { return cancel_; }

    // An amount by the one typed-number rule ("1.234,56", "€ 50") in cents, or
    // none when it is no amount from one cent up to the largest a field takes.
    static std::optional<std::int64_t> parsedAmountCents(const QString& text);
    static QString errorText(const std::exception_ptr& error);

signals:
    // The server took the payment (the sheet then closes).
    void registered();

protected:
    // The window's own close does nothing while a payment is being sent.
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();
    void finishSending(bool done, const std::exception_ptr& error);

    ClientSource client_;
    std::function<void()> syncNow_;
    std::string invoiceId_;
    std::int64_t totalCents_;
    std::vector<InvoicePaymentRecord> payments_;
    QString amountText_;
    TimePoint paymentDate_;
    QString method_ = QStringLiteral("bank_transfer");
    QString notes_;
    bool isSending_ = false;
    bool offline_ = false;
    std::optional<QString> errorMessage_;

    QWidget* form_;
    ui::BrevantoAlert* errorAlert_ = nullptr;
    QWidget* offlineAlert_;
    QWidget* errorHolder_;
    ui::SettingsFieldRow* amount_;
    ui::BrevantoDateField* date_;
    ui::SettingsSelectRow* methodRow_;
    ui::SettingsFieldRow* notesRow_;
    QAbstractButton* register_;
    QWidget* registerSpinner_;
    QAbstractButton* cancel_;
    BackgroundWork* sessionWork_ = nullptr;
    std::function<void(const QString&)> unseenFailure_;
    BackgroundWork work_;  // last: its jobs are cancelled before the rest goes
};

// The sheet on the environment: its client, sync-now, the displayed sync
// status and the organisation's date notation, followed live.
RegisterPaymentSheet* makeRegisterPaymentSheet(const InvoicesEnvironment& environment, const std::string& invoiceId,
                                               std::int64_t totalCents, std::vector<InvoicePaymentRecord> payments,
                                               QWidget* parent);

}  // namespace brevanto
