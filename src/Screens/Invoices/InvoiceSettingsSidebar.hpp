#pragma once
// The settings panel beside a draft invoice: its customer, dates, payment
// term, VAT, layout template, texts, online payment and portal link, and
// (where the host asks for it) its lines with their totals. Every edit shows
// at once and is saved local-first through the invoice repository; only the
// template choice and the check of the payment connection reach the server.
//
// The saving itself lives in InvoiceHeaderCommit, which the invoice window
// owns: its 600 ms wait for the text fields and the names of the fields not
// yet saved outlive the panel, so a save still waiting when the panel closes
// (the invoice was sent, the window switched panels) still lands.
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Screens/Invoices/InvoicesEnvironment.hpp"
#include "App/BackgroundWork.hpp"
#include "App/SingleShotTimer.hpp"
#include "App/TypedFields.hpp"
#include "Domain/Money.hpp"
#include "Domain/VatTreatment.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Persistence/OrgRepository.hpp"
#include "Screens/Common/KeptChangeView.hpp"
#include "Support/Clock.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/InlineStatusBar.hpp"
#include "UI/TotalsBreakdown.hpp"

class QLabel;
class QVBoxLayout;

namespace brevanto {

class SyncAPIClient;
class InvoiceHeaderCommit;
class LineEditorRow;
namespace ui {
class BrevantoAdaptivePresentation;
class ConflictBanner;
class BrevantoButton;
class BrevantoDateField;
class PlainButton;
class SettingsFieldRow;
class SettingsGroup;
class SettingsSelectRow;
class SettingsToggleRow;
class TokenLabel;
class TotalsCard;
struct ColorToken;
}  // namespace ui

// The header save of one draft: names of edited fields pile up until a save
// takes them; a text edit waits 600 ms of quiet, every other edit saves at
// once (with the names still waiting). A newer edit replaces the waiting save.
class InvoiceHeaderCommit : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds textDebounce{600};
    static inline const QString failedText =
        QStringLiteral("De wijziging in de instellingen is niet opgeslagen. Probeer het opnieuw.");
    // The words of a failed save of these fields, naming the group of the
    // panel they are in ("in de gegevens" for the subject, "in de
    // instellingen" for the dates); failedText for the settings' fields.
    static QString failedTextFor(const std::vector<std::string>& fields);

    InvoiceHeaderCommit(InvoicesEnvironment environment, TimerFactory timers = qtTimerFactory(),
                        QObject* parent = nullptr);
    // A save still waiting is made now: closing the window loses no edit.
    ~InvoiceHeaderCommit() override;

    // `snapshot` is the draft as it is after the edit; it is what the save
    // writes. `shown` is the stored draft the sidebar showed before the edit:
    // a field's value in it, when the field's first edit is scheduled, is
    // what the save compares the stored value with (changed elsewhere since,
    // the field is not written but named by changedElsewhere).
    void schedule(const DraftInvoiceRecord& snapshot, const std::vector<std::string>& fields, bool debounce,
                  const std::optional<DraftInvoiceRecord>& shown = std::nullopt);
    // The user's choice for the draft's conflict, after the saves before it:
    // the kept values are applied again ("Lokale versie behouden") or let go.
    void settleConflict(const std::string& invoiceId, bool keepLocal);
    // The stored draft as delivered: a field whose own save has landed and
    // that now holds another value is shown as stored again, and so is what
    // the next edit of it starts from.
    void storedArrived(const DraftInvoiceRecord& stored);
    bool hasConflict() const { return conflict_.has_value(); }
    // Whether the stored draft (or a line of it) is in conflict, as
    // delivered: a conflict this commit met that the draft showed and no
    // longer shows was settled, wherever the user chose (the page's banner,
    // the sync details), and its banner goes.
    void conflictStateArrived(bool inConflict);
    // The fields of the save the last conflict held back (none without one).
    std::vector<std::string> conflictFields() const { return conflict_ ? conflict_->fields : std::vector<std::string>{}; }
    const std::vector<std::string>& pendingFields() const { return pending_; }
    bool isWaiting() const;

signals:
    // A save failed (after it the sync is asked for all the same).
    // failedTextFor(fields), with the cause when the disk gave one; `fields`
    // still show the values that were not kept.
    void saveFailed(const QString& text, const std::vector<std::string>& fields);
    // A save landed: `written` holds the values of `fields` it stored (or
    // found stored already).
    void saved(const DraftInvoiceRecord& written, const std::vector<std::string>& fields);
    // A save found fields changed elsewhere since the user began: nothing
    // was written over them, the user's values are kept with the draft
    // (settleConflict settles it).
    void changedElsewhere();

private:
    void commit();

    struct Queue;
    InvoicesEnvironment environment_;
    // Saves run one after the other, in the order they were made, also after
    // this object has gone.
    std::shared_ptr<Queue> queue_;
    std::unique_ptr<SingleShotTimer> timer_;
    std::optional<DraftInvoiceRecord> snapshot_;
    std::optional<DraftInvoiceRecord> started_;
    // What this commit's own saves wrote, by field, and how many saves of a
    // field are still on their way: an edit of such a field starts from the
    // own value (the sidebar may not show it yet).
    std::optional<DraftInvoiceRecord> own_;
    std::map<std::string, int> ownInFlight_;
    std::vector<std::string> pending_;
    struct Conflict {
        DraftInvoiceRecord started, snapshot;
        std::vector<std::string> fields;
    };
    std::optional<Conflict> conflict_;
    // Whether the stored draft has shown the conflict since it was met.
    bool conflictStored_ = false;
    void enqueue(DraftInvoiceRecord started, DraftInvoiceRecord snapshot, std::vector<std::string> fields,
                 std::optional<bool> settle = std::nullopt);
};

class InvoiceSettingsSidebar : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool showLines = false;
        std::function<void()> onDelete;
        // Before each edit of the user (a run of typing in one field once):
        // the invoice view's history takes its step, so that undo brings the
        // panel's edits back as it does the page's.
        std::function<void()> beforeEdit;
    };
    struct Option {
        QVariant value;
        QString label;
    };
    // The value a toggle shows and the level it comes from.
    struct Source {
        bool on = false;
        QString level;  // "voor deze factuur", "via klant" or "via organisatie"
        bool operator==(const Source&) const = default;
    };

    static inline const QString lineFailedText =
        QStringLiteral("De regelwijziging is niet opgeslagen. Probeer het opnieuw.");
    static inline const QString totalsTooLargeText =
        QStringLiteral("De totalen van deze factuur zijn te groot om te berekenen. Maak een bedrag of aantal kleiner.");
    static inline const QString lineDeleteFailedText =
        QStringLiteral("De regel is niet verwijderd. Probeer het opnieuw.");
    static inline const QString templateFailedText =
        QStringLiteral("Sjabloon wijzigen mislukt. Controleer je verbinding.");
    static inline const QString sentHint =
        QStringLiteral("Verstuurd \u2014 instellingen bevroren voor deze factuur.");
    static inline const QString activeHint = QStringLiteral("Wordt actief zodra de factuur verstuurd is.");
    static inline const QString noMollieHint = QStringLiteral(
        "Geen Mollie-koppeling \u2014 online betalen kan pas na koppelen (Instellingen \u203a Integraties).");

    // The commit stays the caller's and must outlive nothing: the panel holds it weakly.
    InvoiceSettingsSidebar(InvoiceHeaderCommit& commit, InvoicesEnvironment environment, std::string invoiceId,
                           Options options, QWidget* parent = nullptr);
    ~InvoiceSettingsSidebar() override;

    // MARK: State
    const std::optional<DraftInvoiceRecord>& record() const { return record_; }
    // The notice of a field changed elsewhere while the user edited it.
    ui::ConflictBanner* conflictBanner() const { return conflictBanner_; }
    const std::optional<CustomerRecord>& customer() const { return customer_; }
    const std::optional<OrgSettingsRecord>& org() const { return org_; }
    const std::vector<InvoiceLineRecord>& lines() const { return lines_; }
    const std::vector<InvoiceTemplateRecord>& invoiceTemplates() const { return templates_; }
    bool mollieConfigured() const { return mollieConfigured_; }
    const std::optional<QString>& templateError() const { return templateError_; }
    const ui::InlineStatusBar::State& statusBalk() const;
    bool isSent() const { return record_ && record_->sentAt.has_value(); }
    bool isCustomerPickerShown() const;

    // MARK: Input
    // A value of the live invoice query; nothing (loading, gone) changes nothing.
    // The fields whose save still waits keep the panel's own value.
    void applyDetail(const std::optional<InvoiceDetail>& detail);
    void setOrgSettings(std::optional<OrgSettingsRecord> org);
    void setInvoiceTemplates(std::vector<InvoiceTemplateRecord> templates);
    void setOffline(bool offline);

    // MARK: Edits, as the controls make them
    void pickCustomer(const CustomerRecord& customer);
    void showCustomerPicker(bool shown);
    void addLine();
    // A line row's edit, made over `started` (each field as the row showed it at the first key).
    void commitLine(const InvoiceLineRecord& line, InvoiceLineRecord started,
                    const std::vector<std::string>& fields);
    void deleteLine(const InvoiceLineRecord& line);
    void chooseIssueDate(TimePoint moment);
    void chooseDueDate(TimePoint moment);
    void choosePaymentTerm(int days);
    void chooseVat(VatTreatment treatment);
    void chooseTemplate(const QString& templateId);
    void setPortalLink(bool on);
    void setOnlinePayment(bool on);
    // "projectDescription", "referenceNumber", "invoiceEmail" or "internalNote".
    void editText(const std::string& field, const QString& text);
    void dismissTemplateError();

    // MARK: Rules
    VatTreatment invoiceTreatment() const;
    std::vector<CalcLine> totalsLines() const;
    // The breakdown of totalsLines(); an empty one, with the reason in the
    // status bar, when the sums leave 64 bits.
    ui::TotalsBreakdown shownTotals();
    TimePoint shownIssueDate() const;
    TimePoint shownDueDate() const;
    std::vector<Option> paymentTermOptions() const;
    std::vector<Option> templateOptions() const;
    QString shownTemplateId() const;
    Source portalLinkSource() const;
    Source onlinePaymentSource() const;
    QString paymentHint() const;

    static std::optional<TimePoint> parseDay(const std::string& text);
    // true when a comes before b for the kinds in `order`.
    static bool templateOrder(const InvoiceTemplateRecord& a, const InvoiceTemplateRecord& b,
                              const std::vector<std::string>& order);
    static QString templateOptionLabel(const InvoiceTemplateRecord& record);
    static std::vector<Option> vatOptions();
    // An icon of 16 and the title in bodyMd, 8 apart, in one colour: the label
    // of the panel's icon buttons.
    static QWidget* iconLabel(ui::BrevantoIcon icon, const QString& title, const ui::ColorToken& color,
                              QWidget* parent);

    // MARK: Controls
    ui::PlainButton* chooseCustomerButton() const { return chooseCustomer_; }
    ui::BrevantoAdaptivePresentation* customerPickerPresentation() const { return customerPicker_; }
    ui::PlainButton* switchCustomerButton() const { return switchCustomer_; }
    ui::BrevantoDateField* issueDateField() const { return issueDate_; }
    ui::BrevantoDateField* dueDateField() const { return dueDate_; }
    ui::SettingsSelectRow* paymentTermRow() const { return paymentTerm_; }
    ui::SettingsSelectRow* vatRow() const { return vat_; }
    ui::SettingsSelectRow* templateRow() const { return template_; }
    ui::SettingsFieldRow* textRow(const std::string& field) const;
    ui::SettingsToggleRow* portalLinkRow() const { return portalLink_; }
    ui::SettingsToggleRow* onlinePaymentRow() const { return onlinePayment_; }
    ui::TokenLabel* portalLinkCaption() const { return portalCaption_; }
    ui::TokenLabel* onlinePaymentCaption() const { return paymentCaption_; }
    ui::TokenLabel* hintLabel() const { return hint_; }
    ui::BrevantoButton* deleteButton() const { return delete_; }
    ui::InlineStatusBar* statusBar() const { return statusBar_; }
    QWidget* linesSection() const { return linesSection_; }
    ui::TotalsCard* totalsCard() const { return totals_; }
    QWidget* templateAlert() const;

private:
    void schedule(const std::vector<std::string>& fields, bool debounce);
    // The keys of the text fields.
    std::vector<std::string> textFieldNames() const;
    // The text field the keyboard is in, if any.
    std::optional<std::string> typingField() const;
    void showConflict();
    // The strip of a failed save was closed: its fields show the stored
    // values again (those edited since keep what was typed).
    void revertUnsavedFields();
    void setStatus(ui::InlineStatusBar::State state);
    void refresh();
    // The row of each line, in the order of the lines.
    struct LineSlot {
        std::string id;
        QWidget* row = nullptr;
        LineEditorRow* editor = nullptr;
    };
    void showLines();
    LineSlot makeLineRow(const InvoiceLineRecord& line);
    void showTemplateAlert();
    QWidget* makeCustomerSection();
    QWidget* makeSettingsSection();
    QWidget* makeDetailsSection();
    QWidget* makePaymentSection();
    QWidget* makeLinesSection();
    std::string documentKind() const;

    QPointer<InvoiceHeaderCommit> commit_;
    InvoicesEnvironment environment_;
    std::string invoiceId_;
    Options options_;
    std::optional<DraftInvoiceRecord> record_;
    // The stored draft as last delivered, before the typed values.
    std::optional<DraftInvoiceRecord> stored_;
    // The fields of failed saves that still show what was not kept.
    std::vector<std::string> unsavedFields_;
    ui::ConflictBanner* conflictBanner_ = nullptr;
    // Which text fields are typed in, and the base each one's typing is made over.
    TypedFields<DraftInvoiceRecord> typed_;
    // The draft as it was when the user chose, until the choice has landed.
    std::optional<DraftInvoiceRecord> settledAt_;
    // The draft's and its lines' kept change, as last read, and the kept
    // changes the user chose on until the choice has landed.
    KeptChangeView keptChange_;
    std::optional<std::vector<std::string>> settledKeys_;
    std::optional<CustomerRecord> customer_;
    std::optional<OrgSettingsRecord> org_;
    std::vector<InvoiceLineRecord> lines_;
    std::vector<InvoiceTemplateRecord> templates_;
    bool mollieConfigured_ = true;
    bool offline_ = false;
    std::optional<QString> templateError_;
    // The template chosen here while the server has not confirmed it yet.
    std::optional<std::optional<std::string>> pendingTemplate_;
    std::vector<LineSlot> lineRows_;
    QWidget* addLineRow_ = nullptr;

    QVBoxLayout* column_ = nullptr;
    QWidget* customerCard_ = nullptr;
    ui::TokenLabel* customerName_ = nullptr;
    ui::TokenLabel* customerAddress_ = nullptr;
    ui::PlainButton* switchCustomer_ = nullptr;
    ui::SettingsGroup* chooseCustomerGroup_ = nullptr;
    ui::PlainButton* chooseCustomer_ = nullptr;
    ui::BrevantoAdaptivePresentation* customerPicker_ = nullptr;
    ui::BrevantoDateField* issueDate_ = nullptr;
    ui::BrevantoDateField* dueDate_ = nullptr;
    ui::SettingsSelectRow* paymentTerm_ = nullptr;
    ui::SettingsSelectRow* vat_ = nullptr;
    ui::SettingsSelectRow* template_ = nullptr;
    std::vector<std::pair<std::string, ui::SettingsFieldRow*>> textRows_;
    ui::SettingsToggleRow* portalLink_ = nullptr;
    ui::SettingsToggleRow* onlinePayment_ = nullptr;
    ui::TokenLabel* portalCaption_ = nullptr;
    ui::TokenLabel* paymentCaption_ = nullptr;
    ui::TokenLabel* hint_ = nullptr;
    QWidget* linesSection_ = nullptr;
    ui::SettingsGroup* linesGroup_ = nullptr;
    ui::TotalsCard* totals_ = nullptr;
    ui::BrevantoButton* delete_ = nullptr;
    ui::InlineStatusBar* statusBar_ = nullptr;
    QPointer<QWidget> templateAlert_;
    std::vector<QObject*> queries_;
    BackgroundWork work_;  // last: its jobs are cancelled before the rest goes
};

}  // namespace brevanto
