#pragma once
// The sheet in which the user e-mails an invoice or credit note, sends it
// again or sends a payment reminder: sender, recipient, template, subject and
// body, a preview as the server renders it, attachments, a later send moment,
// and the outcome. A window-modal dialog, opened with open(); its state lives
// in a SendInvoiceModel that outlives it while a send runs.
#include <QDialog>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Screens/Invoices/EmailVariables.hpp"
#include "Screens/Invoices/SendInvoiceModel.hpp"

class QAbstractButton;
class QDate;
class QTime;
class QTimeEdit;
class QLabel;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;

namespace brevanto {


namespace ui {
class ActivitySpinner;
class BrevantoButton;
class BrevantoDateField;
class FileDialogs;
class HTMLPreviewView;
class PlainButton;
class SectionSlot;
class SettingsFieldRow;
class SettingsGroup;
class SettingsSelectRow;
class SettingsToggleRow;
class TokenLabel;
class VariableTextEditor;
}  // namespace ui

// The "Voorbeeld" sheet over the send sheet: the HTML of the reply, or its text.
class SendPreviewSheet : public QDialog {
    Q_OBJECT
public:
    SendPreviewSheet(const NativeInvoiceEmailPreview& preview, QWidget* parent);
    // The HTML view when the reply has HTML (also an empty one), else none.
    ui::HTMLPreviewView* htmlView() const { return html_; }
    // The text shown when the reply has no HTML.
    QLabel* textLabel() const { return text_; }
    QAbstractButton* closeButton() const { return close_; }

private:
    ui::HTMLPreviewView* html_ = nullptr;
    QLabel* text_ = nullptr;
    QAbstractButton* close_ = nullptr;
};

class SendInvoiceSheet : public QDialog {
    Q_OBJECT
public:
    // For the invoice window: the model belongs to the environment's
    // `lifetime` while the sheet is open and while a send it started runs.
    SendInvoiceSheet(const InvoicesEnvironment& environment, std::string invoiceId,
                     std::optional<DraftInvoiceRecord> invoice,
                     std::optional<CustomerRecord> customer, email::SendMode mode, QWidget* parent = nullptr,
                     ui::FileDialogs* fileDialogs = nullptr);
    // Over a model made elsewhere; the sheet releases it when it goes.
    SendInvoiceSheet(SendInvoiceModel* model, ui::FileDialogs* fileDialogs, QWidget* parent = nullptr);
    ~SendInvoiceSheet() override;

    // Opens the sheet over the window of `from` (window-modal, deleted when
    // closed) and returns it.
    static SendInvoiceSheet* present(const InvoicesEnvironment& environment, QWidget* from, std::string invoiceId,
                                     std::optional<DraftInvoiceRecord> invoice,
                                     std::optional<CustomerRecord> customer, email::SendMode mode);

    SendInvoiceModel* model() const { return model_; }

    // Parts a test or an accessibility tool reaches.
    ui::SettingsFieldRow* recipientField() const { return recipient_; }
    ui::VariableTextEditor* subjectEditor() const { return subject_; }
    ui::VariableTextEditor* bodyEditor() const { return body_; }
    ui::SettingsSelectRow* templatePicker() const { return templatePicker_; }
    ui::SettingsSelectRow* aliasPicker() const { return aliasPicker_; }
    QWidget* senderSection() const { return senderSection_; }
    QWidget* attachmentsSection() const { return attachmentsSection_; }
    QWidget* scheduleSection() const { return scheduleSection_; }
    QWidget* scheduleDateRow() const { return dateRow_; }
    ui::SettingsToggleRow* scheduleToggle() const { return scheduleToggle_; }
    // The day of a later send (the program's month grid) and its hour and minute.
    ui::BrevantoDateField* scheduleDayField() const { return scheduleDay_; }
    QTimeEdit* scheduleTimeEdit() const { return scheduleTime_; }
    ui::PlainButton* previewButton() const { return previewButton_; }
    ui::PlainButton* addAttachmentButton() const { return addButton_; }
    // One remove button per listed attachment, in list order.
    QList<QAbstractButton*> removeButtons() const;
    ui::BrevantoButton* submitButton() const { return submit_; }
    ui::BrevantoButton* cancelButton() const { return cancel_; }
    ui::BrevantoButton* closeButton() const { return close_; }
    QMessageBox* overwriteConfirmation() const { return confirm_; }
    // The question before sending placeholders nobody fills.
    QMessageBox* unfilledConfirmation() const { return unfilledConfirm_; }
    SendPreviewSheet* previewSheet() const { return preview_; }
    // The texts of the visible labels and alerts, top to bottom.
    QStringList visibleTexts() const;

    // Escape does nothing while a send runs.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refresh();
    void refreshTexts();
    void refreshBanners();
    void refreshSender();
    void refreshTemplates();
    void refreshAttachments();
    void refreshSchedule();
    void pickSchedule(const QDate& day, const QTime& time);
    void refreshFooter();
    void chooseAttachments();
    void askOverwrite();
    void askSendUnfilled();
    void refreshVariableNotes();
    void showPreviewSheet();

    QPointer<SendInvoiceModel> model_;
    ui::FileDialogs* fileDialogs_;

    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    QWidget* form_ = nullptr;
    ui::SectionSlot* banners_ = nullptr;
    QVBoxLayout* outcome_ = nullptr;
    QWidget* senderSection_ = nullptr;
    ui::SettingsGroup* senderGroup_ = nullptr;
    ui::SettingsSelectRow* aliasPicker_ = nullptr;
    ui::SettingsFieldRow* recipient_ = nullptr;
    ui::SettingsGroup* templateGroup_ = nullptr;
    ui::SettingsSelectRow* templatePicker_ = nullptr;
    ui::VariableTextEditor* subject_ = nullptr;
    ui::VariableTextEditor* body_ = nullptr;
    ui::SectionSlot* previewErrorSlot_ = nullptr;
    ui::PlainButton* previewButton_ = nullptr;
    ui::TokenLabel* previewLabel_ = nullptr;
    QWidget* previewIcon_ = nullptr;
    ui::ActivitySpinner* previewSpinner_ = nullptr;
    QWidget* attachmentsSection_ = nullptr;
    ui::SettingsGroup* attachmentGroup_ = nullptr;
    ui::PlainButton* addButton_ = nullptr;
    ui::TokenLabel* addLabel_ = nullptr;
    QWidget* addIcon_ = nullptr;
    ui::ActivitySpinner* addSpinner_ = nullptr;
    QWidget* scheduleSection_ = nullptr;
    ui::SettingsToggleRow* scheduleToggle_ = nullptr;
    QWidget* dateRow_ = nullptr;
    ui::BrevantoDateField* scheduleDay_ = nullptr;
    QTimeEdit* scheduleTime_ = nullptr;
    std::unique_ptr<Clock> gridClock_;  // the model's clock, for the month grid's today
    ui::BrevantoButton* cancel_ = nullptr;
    ui::BrevantoButton* submit_ = nullptr;
    ui::ActivitySpinner* submitSpinner_ = nullptr;
    ui::BrevantoButton* close_ = nullptr;
    QPointer<QMessageBox> confirm_;
    QPointer<QMessageBox> unfilledConfirm_;
    ui::SectionSlot* variablesSlot_ = nullptr;
    QPointer<SendPreviewSheet> preview_;

    // What the dynamic parts were last built from.
    std::optional<NativeGmailAliasInfo> shownGmail_;
    bool senderBuilt_ = false;
    std::vector<std::string> shownTemplateIds_;
    std::vector<std::string> shownAttachmentKeys_;
    bool outcomeBuilt_ = false;
};

}  // namespace brevanto
