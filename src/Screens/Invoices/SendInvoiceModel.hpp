#pragma once
// The state and rules of the e-mail send sheet, without a widget: loading the
// organisation's settings and templates once, composing the first message,
// switching templates, the sender address of a Gmail account, attachments,
// the preview request, and sending now, later, again or as a reminder.
//
// Every blocking step runs on a worker; its result is applied on the main
// thread. The model is not owned by the sheet's widget: a send keeps running
// when the widget goes, asks for a sync on success and then lets the model go
// (releaseWhenIdle).
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "APIClient/InvoiceActionModels.hpp"
#include "App/BackgroundWork.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/OrgRepository.hpp"
#include "Screens/Invoices/EmailVariables.hpp"
#include "Screens/Invoices/InvoicesEnvironment.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

class SyncAPIClient;

class SendInvoiceModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxAttachments = 3;
    static constexpr std::int64_t kMaxAttachmentBytes = 10LL * 1024 * 1024;

    static inline const QString tooManyAttachmentsText = QStringLiteral("Maximaal 3 bijlagen toegestaan");
    static inline const QString tooLargeText =
        QStringLiteral("Totale bestandsgrootte mag niet groter zijn dan 10 MB");
    static inline const QString uploadFailedText = QStringLiteral("Uploaden mislukt. Probeer het opnieuw.");
    static inline const QString sendFailedText =
        QStringLiteral("Versturen is niet gelukt. Controleer je verbinding en probeer het opnieuw.");
    static inline const QString scheduleFailedText =
        QStringLiteral("Inplannen is niet gelukt. Controleer je verbinding en probeer het opnieuw.");
    static inline const QString previewFailedText =
        QStringLiteral("Voorbeeld laden is niet gelukt. Controleer je verbinding.");

    // Uses the environment's client, org, customers (the contact persons for
    // "contactpersoon"), isOffline and its changes, syncNow, clock, and its
    // `work` and `reportNotice`: the send runs there and ends (a sync, or a
    // notice of its failure) also after the sheet and its window have gone.
    SendInvoiceModel(InvoicesEnvironment environment, std::string invoiceId, std::optional<DraftInvoiceRecord> invoice,
                     std::optional<CustomerRecord> customer, email::SendMode mode, QObject* parent = nullptr);
    ~SendInvoiceModel() override;

    // MARK: What the sheet was opened with
    const std::string& invoiceId() const { return invoiceId_; }
    const std::optional<DraftInvoiceRecord>& invoice() const { return invoice_; }
    const std::optional<CustomerRecord>& customer() const { return customer_; }
    const email::SendMode& mode() const { return mode_; }

    // MARK: Composing
    const std::string& recipientEmail() const { return recipientEmail_; }
    const std::string& subject() const { return subject_; }
    const std::string& messageBody() const { return messageBody_; }
    bool bodyEdited() const { return bodyEdited_; }
    const std::vector<EmailTemplateRecord>& allTemplates() const { return allTemplates_; }
    const std::vector<EmailTemplateRecord>& templates() const { return templates_; }
    const std::string& selectedTemplateId() const { return selectedTemplateId_; }
    const std::optional<OrgSettingsRecord>& org() const { return org_; }
    const std::vector<InvoiceTemplateRecord>& invoiceTemplates() const { return invoiceTemplates_; }
    bool loaded() const { return loaded_; }
    // The message was composed from the loaded records.
    bool isPrepared() const { return prepared_; }
    // The name "contactpersoon" fills, once the customer's persons are read.
    const std::optional<std::string>& contactPerson() const { return contactPerson_; }
    // Placeholders still in the subject or body that nobody fills: they would
    // go out as typed, so the form warns and sending asks first.
    std::vector<std::string> unfilledVariables() const;
    // Placeholders still in the texts that the server fills when it sends
    // (a draft's number, the payment link).
    std::vector<std::string> variablesFilledWhenSent() const;
    bool showOverwriteConfirm() const { return showOverwriteConfirm_; }
    const std::optional<std::string>& pendingTemplateId() const { return pendingTemplateId_; }
    const std::optional<NativeGmailAliasInfo>& gmailInfo() const { return gmailInfo_; }
    const std::string& selectedAlias() const { return selectedAlias_; }
    // The Gmail request has answered or failed.
    bool aliasesSettled() const { return aliasesSettled_; }
    // The sender section is shown.
    bool showsSender() const { return gmailInfo_ && gmailInfo_->isGmail; }
    // The request's fromEmail: none unless the organisation sends through Gmail.
    std::optional<std::string> resolvedFromEmail() const;

    // MARK: Attachments
    const std::vector<UploadedAttachment>& attachedFiles() const { return attachedFiles_; }
    bool isUploading() const { return isUploading_; }
    std::int64_t totalAttachmentBytes() const;
    // "1 KB", "102 KB", "0.1 MB", "10.0 MB".
    static QString attachmentSizeText(std::int64_t bytes);
    // By extension, any letter case: pdf, jpg/jpeg, png, gif, else octet-stream.
    static std::string contentTypeFor(const QString& fileName);
    bool canAddAttachment() const { return !isUploading_ && !isOffline(); }
    bool showsAddAttachment() const { return attachedFiles_.size() < static_cast<std::size_t>(kMaxAttachments); }
    // Attachments go with a send now; a scheduled send carries none, so the
    // section is not shown while "Later versturen" is on.
    bool showsAttachmentsSection() const { return mode_.showsAttachments() && !showSchedule_; }

    // MARK: Schedule, sending, outcome
    bool showSchedule() const { return showSchedule_; }
    TimePoint scheduleAt() const { return scheduleAt_; }
    bool isSending() const { return isSending_; }
    bool sent() const { return sent_; }
    bool scheduled() const { return scheduled_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool isOffline() const;
    TimePoint now() const { return environment_.clock->now(); }
    bool canSubmit() const { return !isSending_ && !recipientEmail_.empty() && !isOffline(); }
    // The confirm button's text; none while sending (a spinner).
    std::optional<QString> submitLabel() const;
    // The outcome alert's title and message.
    QString outcomeTitle() const;
    QString outcomeMessage() const;

    // MARK: Preview
    const std::optional<NativeInvoiceEmailPreview>& previewResult() const { return previewResult_; }
    bool isLoadingPreview() const { return isLoadingPreview_; }
    const std::optional<QString>& previewError() const { return previewError_; }
    bool showPreview() const { return showPreview_; }
    bool canPreview() const { return !isLoadingPreview_ && !isOffline(); }

    // MARK: Actions
    // Once per model: the three local reads, the message, then the Gmail aliases.
    void loadInitialData();
    void setRecipientEmail(std::string text);
    void setSubject(std::string text);
    // A write of the body editor: an edit, whatever the text.
    void editBody(std::string text);
    void selectTemplate(const std::string& templateId);
    void keepEditedBody();
    void overwriteBody();
    void setSelectedAlias(std::string alias);
    void setShowSchedule(bool on);
    void setScheduleAt(TimePoint moment);
    // The chosen files: sizes and limits first, then read on a worker, checked
    // again and uploaded in one request.
    void addAttachments(const QStringList& paths);
    void removeAttachment(const std::string& key);
    void loadPreview();
    void closePreview();
    // Sends; with placeholders nobody fills it first asks
    // (unfilledConfirmRequested) unless the user already chose to send anyway.
    void submit(bool sendUnfilled = false);
    // The application's sync status changed.
    void syncStatusChanged();
    // The sheet is gone: delete the model now, or after the running send.
    void releaseWhenIdle();

    static QString errorText(const std::exception_ptr& error, const QString& fallback);

signals:
    void changed();
    // The model wrote recipient, subject or body itself: editors show them anew.
    void textsReplaced();
    // A template switch found an edited body: ask whether to overwrite it.
    void overwriteConfirmRequested();
    // The texts hold placeholders nobody fills: ask before sending them.
    void unfilledConfirmRequested();
    // A preview reply arrived: show the preview sheet.
    void previewReady();

private:
    void prepareMessage();
    email::EmailVariables variables() const;
    void applyTemplate(const EmailTemplateRecord& emailTemplate, bool force);
    const EmailTemplateRecord* offeredTemplate(const std::string& templateId) const;
    void fetchGmailAliases();
    void finishSend(bool succeeded, bool schedule, const std::string& invoiceNumber, std::exception_ptr error);

    InvoicesEnvironment environment_;
    std::string invoiceId_;
    std::optional<DraftInvoiceRecord> invoice_;
    std::optional<CustomerRecord> customer_;
    email::SendMode mode_;

    std::string recipientEmail_;
    std::string subject_;
    std::string messageBody_;
    bool bodyEdited_ = false;
    std::vector<EmailTemplateRecord> allTemplates_;
    std::vector<EmailTemplateRecord> templates_;
    std::string selectedTemplateId_;
    std::optional<OrgSettingsRecord> org_;
    std::vector<InvoiceTemplateRecord> invoiceTemplates_;
    bool loaded_ = false;
    bool prepared_ = false;
    bool isSending_ = false;
    bool sent_ = false;
    std::optional<QString> errorMessage_;
    bool showOverwriteConfirm_ = false;
    std::optional<std::string> pendingTemplateId_;
    // What the picker and subject were before a switch that asks about the body.
    std::string subjectBeforeSwitch_;
    std::string templateBeforeSwitch_;
    std::optional<std::string> contactPerson_;
    std::vector<UploadedAttachment> attachedFiles_;
    bool isUploading_ = false;
    std::optional<NativeGmailAliasInfo> gmailInfo_;
    std::string selectedAlias_;
    bool showSchedule_ = false;
    TimePoint scheduleAt_;
    bool scheduled_ = false;
    std::string sentSubject_;  // the subject with the number the send gave
    bool showPreview_ = false;
    std::optional<NativeInvoiceEmailPreview> previewResult_;
    bool isLoadingPreview_ = false;
    std::optional<QString> previewError_;
    LatestOnly previewSequence_;
    bool released_ = false;
    bool aliasesSettled_ = false;
    BackgroundWork work_;  // last: its jobs are cancelled before the rest goes
};

}  // namespace brevanto
