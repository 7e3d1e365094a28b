/*
 * Holds the state behind the send sheet: recipient, subject, body, template choice, sender,
 * attachments, preview and schedule. loadInitialData reads the organisation's records in the
 * background, composes the first message from them and then fetches the sender addresses. Slow
 * work runs off the calling thread on copies of the data, and its result is put into the members
 * by a landing callback that emits changed. textsReplaced is emitted as well when the model itself
 * has rewritten the texts, so that a view can reload its fields. submit sends or schedules the
 * message as session work, and finishSend records the outcome. A model that is let go through
 * releaseWhenIdle stays alive until a running send has landed.
 */
#include "Screens/Invoices/SendInvoiceModel.hpp"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <utility>

#include "APIClient/InvoiceActionAPI.hpp"
#include "App/ActionErrorMessage.hpp"
#include "APIClient/MultipartFormBuilder.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/BackgroundCall.hpp"
#include "Screens/Invoices/SendComposing.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/QtText.hpp"

namespace brevanto {

namespace {


}  // namespace

SendInvoiceModel::SendInvoiceModel(InvoicesEnvironment environment, std::string invoiceId,
                                   std::optional<DraftInvoiceRecord> invoice, std::optional<CustomerRecord> customer,
                                   email::SendMode mode, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      invoiceId_(std::move(invoiceId)),
      invoice_(std::move(invoice)),
      customer_(std::move(customer)),
      mode_(std::move(mode)) {
    // The proposed moment is one hour ahead: a sheet opened at 14:20 proposes 15:20. It has an
    // effect only once scheduling is switched on.
    scheduleAt_ = this->now() + std::chrono::seconds(3600);
    if (environment_.onSyncStatusChanged) environment_.onSyncStatusChanged(this, [this] { syncStatusChanged(); });
}

SendInvoiceModel::~SendInvoiceModel() = default;

// Without a status source the model counts as online.
bool SendInvoiceModel::isOffline() const { return environment_.isOffline && environment_.isOffline(); }

// Nothing is stored, as isOffline asks the environment each time; listeners only need to be told
// to look again.
void SendInvoiceModel::syncStatusChanged() { emit changed(); }

QString SendInvoiceModel::errorText(const std::exception_ptr& error, const QString& fallback) {
    return actionErrorMessage(error, ActionErrorTexts{fallback, std::nullopt, std::nullopt});
}

// MARK: Loading and composing

void SendInvoiceModel::loadInitialData() {
    // Runs once per model. A second load would compose the message again and overwrite what the
    // user has typed.
    if (loaded_) return;
    loaded_ = true;
    // Carries the results from the background to the landing. An empty field means that this read
    // gave nothing, and the model's own value is then left alone.
    struct Loaded {
        // The two levels differ: the outer one is empty when the read gave no result, the inner
        // one when the read succeeded but there is no settings record.
        std::optional<std::optional<OrgSettingsRecord>> settings;
        std::optional<std::vector<EmailTemplateRecord>> emailTemplates;
        std::optional<std::vector<InvoiceTemplateRecord>> invoiceTemplates;
        std::optional<std::vector<ContactPersonRecord>> persons;
    };
    // The repositories are obtained here and moved into the work, so the background part does not
    // touch the model.
    auto repository = environment_.org ? environment_.org() : std::nullopt;
    // Contact persons are read only for a known customer; the empty customer id captured below is
    // then not used.
    auto people = customer_ && environment_.customers ? environment_.customers() : std::nullopt;
    runInBackground(work_, this, [repository = std::move(repository), people = std::move(people),
                                  customerId = customer_ ? customer_->id : std::string()](std::stop_token stop) {
        auto loaded = std::make_shared<Loaded>();
        if (people) {
            try {
                // One value is taken from the observation instead of following it, so a later
                // change in the records does not alter a message the user is working on. The reads
                // below do the same.
                auto observation = people->observeContactPersons(customerId);
                loaded->persons = observation.next(stop);
            } catch (...) {
            }
        }
        if (repository) {
            // Each read on its own: a failing one leaves its field as it was.
            try {
                auto observation = repository->observeOrgSettings();
                loaded->settings = observation.next(stop);
            } catch (...) {
            }
            try {
                auto observation = repository->observeEmailTemplates();
                loaded->emailTemplates = observation.next(stop);
            } catch (...) {
            }
            try {
                auto observation = repository->observeInvoiceTemplates();
                loaded->invoiceTemplates = observation.next(stop);
            } catch (...) {
            }
        }
        return loaded;
    }, [this](std::optional<std::shared_ptr<Loaded>> loaded, std::exception_ptr) {
        // Without a result nothing is composed and prepared_ stays as it was.
        if (!loaded) return;
        if ((*loaded)->settings) org_ = *(*loaded)->settings;
        if ((*loaded)->emailTemplates) allTemplates_ = *(*loaded)->emailTemplates;
        if ((*loaded)->invoiceTemplates) invoiceTemplates_ = *(*loaded)->invoiceTemplates;
        if ((*loaded)->persons) contactPerson_ = email::invoiceContactName(*(*loaded)->persons);
        // Must follow the assignments above, since the template choice and the variables are drawn
        // from those members.
        prepareMessage();
        prepared_ = true;
        emit textsReplaced();
        emit changed();
        // Started after the message is ready, so a slow or failing request for sender addresses
        // does not hold up the texts.
        fetchGmailAliases();
    });
}

// Sets the recipient and the offered templates anew, then fills the texts either from the chosen
// template or, without templates, from the built-in defaults.
void SendInvoiceModel::prepareMessage() {
    recipientEmail_ = email::defaultRecipient(invoice_, customer_);
    templates_ = email::offeredTemplates(allTemplates_, mode_);
    if (templates_.empty()) {
        // The built-in texts fill gaps only; a subject or body that is already there stays.
        if (subject_.empty()) subject_ = mode_.title();
        if (messageBody_.empty()) messageBody_ = email::defaultBody(customer_);
        return;
    }
    const auto chosen = email::chooseTemplate(templates_, invoice_, customer_, invoiceTemplates_, org_);
    if (!chosen) return;
    selectedTemplateId_ = chosen->id;
    // Forced, so the first template also fills the body when it has been marked as edited.
    applyTemplate(*chosen, true);
}

// Built from the current records on each call, so the values follow whatever the load has brought
// in.
email::EmailVariables SendInvoiceModel::variables() const {
    return email::invoiceEmailVariables(invoice_, customer_, org_, contactPerson_);
}

// Collects the placeholders still in the texts that the server will not fill in either, subject
// first and each key once. If the subject holds a and b, and the body b and c, the result is a, b,
// c. submit uses it to ask before sending.
std::vector<std::string> SendInvoiceModel::unfilledVariables() const {
    std::vector<std::string> keys;
    for (const std::string* text : {&subject_, &messageBody_})
        for (std::string& key : email::placeholdersIn(*text))
            if (!email::filledWhenSent(key) && std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(std::move(key));
    return keys;
}

// The counterpart of unfilledVariables: the same scan, keeping the keys that are filled in on
// sending. A key is in one of the two lists, not in both.
std::vector<std::string> SendInvoiceModel::variablesFilledWhenSent() const {
    std::vector<std::string> keys;
    for (const std::string* text : {&subject_, &messageBody_})
        for (std::string& key : email::placeholdersIn(*text))
            if (email::filledWhenSent(key) && std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(std::move(key));
    return keys;
}

// The subject is replaced in any case, the body only when forced or not yet edited. A template
// without a subject or body gives an empty text.
void SendInvoiceModel::applyTemplate(const EmailTemplateRecord& emailTemplate, bool force) {
    const auto variables = this->variables();
    subject_ = email::fillTemplateVariables(emailTemplate.subject.value_or(""), variables);
    if (!force && bodyEdited_) return;
    messageBody_ = email::fillTemplateVariables(emailTemplate.body.value_or(""), variables);
    // The body is the template's again, so the next switch may replace it without asking.
    bodyEdited_ = false;
}

// The pointer leads into templates_ and is valid only until that list changes; it is null for an
// id that is not offered.
const EmailTemplateRecord* SendInvoiceModel::offeredTemplate(const std::string& templateId) const {
    const auto found = std::find_if(templates_.begin(), templates_.end(),
                                    [&](const EmailTemplateRecord& t) { return t.id == templateId; });
    return found == templates_.end() ? nullptr : &*found;
}

// Switches the choice and the subject at once. An untouched body follows directly, but for an
// edited one the switch stays pending until keepEditedBody or overwriteBody settles it.
void SendInvoiceModel::selectTemplate(const std::string& templateId) {
    const EmailTemplateRecord* chosen = offeredTemplate(templateId);
    if (!chosen) return;
    // Saved before anything changes, because keepEditedBody needs both values to undo the switch.
    templateBeforeSwitch_ = selectedTemplateId_;
    subjectBeforeSwitch_ = subject_;
    selectedTemplateId_ = templateId;
    const auto variables = this->variables();
    subject_ = email::fillTemplateVariables(chosen->subject.value_or(""), variables);
    if (!bodyEdited_) {
        messageBody_ = email::fillTemplateVariables(chosen->body.value_or(""), variables);
        emit textsReplaced();
        emit changed();
        return;
    }
    // Set before the signals go out, so a listener that answers the question straight away finds
    // the pending template in place.
    pendingTemplateId_ = templateId;
    showOverwriteConfirm_ = true;
    emit textsReplaced();
    emit changed();
    emit overwriteConfirmRequested();
}

void SendInvoiceModel::keepEditedBody() {
    // The edited body keeps the subject and template it was written with, so
    // the subject of another template (another language) never heads it.
    if (pendingTemplateId_) {
        // Only a pending switch is undone. Without one the saved values may belong to an earlier,
        // completed switch and would bring back an old subject.
        selectedTemplateId_ = templateBeforeSwitch_;
        subject_ = subjectBeforeSwitch_;
        emit textsReplaced();
    }
    pendingTemplateId_.reset();
    showOverwriteConfirm_ = false;
    emit changed();
}

void SendInvoiceModel::overwriteBody() {
    showOverwriteConfirm_ = false;
    // Looked up before the pending id is cleared. The pointer refers to the list and not to that
    // id, so it remains valid after the reset.
    const EmailTemplateRecord* chosen = pendingTemplateId_ ? offeredTemplate(*pendingTemplateId_) : nullptr;
    pendingTemplateId_.reset();
    // If the template is no longer offered, the edited body stays and only the question is
    // withdrawn.
    if (chosen) {
        messageBody_ = email::fillTemplateVariables(chosen->body.value_or(""), variables());
        bodyEdited_ = false;
        emit textsReplaced();
    }
    emit changed();
}

void SendInvoiceModel::setRecipientEmail(std::string text) {
    // An unchanged address raises no signal, which saves needless updates when a view writes back
    // what it was given.
    if (text == recipientEmail_) return;
    recipientEmail_ = std::move(text);
    emit changed();
}

void SendInvoiceModel::setSubject(std::string text) {
    subject_ = std::move(text);
    emit changed();
}

// Meant for edits by the user: any call marks the body as edited, even with the same text. A view
// that reloads its field after textsReplaced must not pass that text through here, or the next
// template switch will ask for confirmation.
void SendInvoiceModel::editBody(std::string text) {
    messageBody_ = std::move(text);
    bodyEdited_ = true;
    emit changed();
}

// MARK: Sender

void SendInvoiceModel::fetchGmailAliases() {
    runApiCall(work_, this, clientFrom(environment_.client), 
        [](const SyncAPIClient& client, std::stop_token stop) {
            return client.invoiceActions().fetchGmailAliases(stop);
        },
        [this](std::optional<NativeGmailAliasInfo> info, std::exception_ptr) {
            // Set on failure too, so that anything waiting for the addresses can tell that the
            // request is over.
            aliasesSettled_ = true;
            if (!info) {  // no sender section, no sender address
                emit changed();
                return;
            }
            gmailInfo_ = std::move(*info);
            const auto& aliases = gmailInfo_->aliases;
            const auto preferred = std::find_if(aliases.begin(), aliases.end(),
                                                [](const NativeGmailAlias& alias) { return alias.isDefault; });
            // The first alias marked as default is chosen, otherwise the account's own address,
            // otherwise an empty text. The empty case is handled again in resolvedFromEmail.
            selectedAlias_ = preferred != aliases.end() ? preferred->email
                                                        : gmailInfo_->gmailAddress.value_or("");
            emit changed();
        });
}

void SendInvoiceModel::setSelectedAlias(std::string alias) {
    selectedAlias_ = std::move(alias);
    emit changed();
}

// Gives a sender only for a Gmail account whose details have arrived. With no alias selected it
// returns the account's address, which may itself be missing.
std::optional<std::string> SendInvoiceModel::resolvedFromEmail() const {
    if (!gmailInfo_ || !gmailInfo_->isGmail) return std::nullopt;
    if (selectedAlias_.empty()) return gmailInfo_->gmailAddress;
    return selectedAlias_;
}

// MARK: Attachments

std::int64_t SendInvoiceModel::totalAttachmentBytes() const {
    // Counts what has been uploaded and is still listed; files of an upload under way are not in
    // it yet.
    std::int64_t total = 0;
    for (const auto& file : attachedFiles_) total += file.size;
    return total;
}

QString SendInvoiceModel::attachmentSizeText(std::int64_t bytes) {
    const double megabytes = static_cast<double>(bytes) / 1048576.0;
    // The switch to megabytes lies at a tenth, the smallest value that one decimal can show.
    // 1572864 bytes give "1.5 MB", while 104857 bytes fall just below the limit and give "102 KB".
    if (megabytes >= 0.1) return QString::asprintf("%.1f MB", megabytes);
    // Whole kilobytes, rounded down, with a minimum of 1: 2000 bytes and 10 bytes both show as "1
    // KB".
    const std::int64_t kilobytes = bytes > 1023 ? bytes / 1024 : 1;
    return QString::number(kilobytes) + QStringLiteral(" KB");
}

// Goes by the last extension of the name, in either case, and does not look at the content:
// "scan.PDF" is a PDF, and an unknown or missing extension gives the general binary type.
std::string SendInvoiceModel::contentTypeFor(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("pdf")) return "application/pdf";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) return "image/jpeg";
    if (suffix == QLatin1String("png")) return "image/png";
    if (suffix == QLatin1String("gif")) return "image/gif";
    return "application/octet-stream";
}

void SendInvoiceModel::addAttachments(const QStringList& paths) {
    // One upload at a time. The limits below count only the files already listed, so a second
    // batch started meanwhile would not see the first.
    if (isUploading_) return;
    struct Chosen {
        QString path;
        QString name;
    };
    std::vector<Chosen> chosen;
    std::int64_t chosenBytes = 0;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile() || !info.isReadable()) continue;  // left out without a message
        chosen.push_back({path, info.fileName()});
        chosenBytes += info.size();
    }
    // If every path was left out, nothing changes and no signal is sent.
    if (chosen.empty()) return;
    // The count first, then the size, both before any byte is read.
    if (attachedFiles_.size() + chosen.size() > static_cast<std::size_t>(kMaxAttachments)) {
        errorMessage_ = tooManyAttachmentsText;
        emit changed();
        return;
    }
    // Kept for the background part as well. The total cannot grow before the upload lands, because
    // isUploading_ blocks new additions; removing a file only makes the check stricter than
    // needed.
    const std::int64_t listed = totalAttachmentBytes();
    if (listed + chosenBytes > kMaxAttachmentBytes) {
        errorMessage_ = tooLargeText;
        emit changed();
        return;
    }
    isUploading_ = true;
    emit changed();

    // The landing needs to tell four endings apart, since an unreadable choice ends silently while
    // the size limit and a failed upload each have their own message.
    enum class Outcome { nothingRead, tooLarge, uploaded, failed };
    struct Result {
        Outcome outcome = Outcome::nothingRead;
        std::vector<UploadedAttachment> attachments;
        std::exception_ptr error;
    };
    // Taken on the calling thread, so the work does not reach into the environment.
    auto client = environment_.client ? environment_.client() : nullptr;
    runInBackground(work_, this, [client, chosen = std::move(chosen), listed](std::stop_token stop) {
        auto result = std::make_shared<Result>();
        std::vector<AttachmentFile> files;
        std::int64_t readBytes = 0;
        for (const auto& file : chosen) {
            QFile handle(file.path);
            // A file that can no longer be opened is skipped without a message, as in the first
            // selection, and the others still go.
            if (!handle.open(QIODevice::ReadOnly)) continue;
            // A file that grew since it was measured is read no further than
            // what would break the limit.
            const QByteArray bytes = handle.read(kMaxAttachmentBytes - listed - readBytes + 1);
            if (handle.error() != QFileDevice::NoError) continue;
            readBytes += bytes.size();
            files.push_back({bytes.toStdString(), file.name.toStdString(), contentTypeFor(file.name)});
            // The single extra byte allowed in the read makes an excess visible. With a limit of
            // 100, 60 listed and 30 read, the next read may take 11 bytes; getting all of them
            // makes 101, and the loop stops. Stopping here also keeps the next read length at 1 or
            // more.
            if (listed + readBytes > kMaxAttachmentBytes) break;
        }
        if (files.empty()) {
            result->outcome = Outcome::nothingRead;
        } else if (listed + readBytes > kMaxAttachmentBytes) {
            result->outcome = Outcome::tooLarge;
        } else {
            try {
                // Thrown inside the try block, so a missing client ends like any other failed
                // upload and gets an error text.
                if (!client) throw SyncAPIClient::APIError::unauthorized();
                result->attachments = client->invoiceActions().uploadInvoiceAttachments(files, stop);
                result->outcome = Outcome::uploaded;
            } catch (...) {
                result->error = std::current_exception();
                result->outcome = Outcome::failed;
            }
        }
        return result;
    }, [this](std::optional<std::shared_ptr<Result>> result, std::exception_ptr) {
        isUploading_ = false;
        // Work that ended without a result is treated like an empty selection: the upload state is
        // cleared and no message appears.
        switch (result ? (*result)->outcome : Outcome::nothingRead) {
        case Outcome::nothingRead: break;
        case Outcome::tooLarge: errorMessage_ = tooLargeText; break;
        case Outcome::uploaded:
            // The list grows only after the upload of the whole batch succeeded, and earlier
            // attachments keep their place.
            attachedFiles_.insert(attachedFiles_.end(), (*result)->attachments.begin(), (*result)->attachments.end());
            break;
        case Outcome::failed: errorMessage_ = errorText((*result)->error, uploadFailedText); break;
        }
        emit changed();
    });
}

// Takes the file off this model's list only; no request goes to the server.
void SendInvoiceModel::removeAttachment(const std::string& key) {
    const auto before = attachedFiles_.size();
    std::erase_if(attachedFiles_, [&](const UploadedAttachment& file) { return file.key == key; });
    if (attachedFiles_.size() != before) emit changed();
}

// MARK: Preview

void SendInvoiceModel::loadPreview() {
    if (!canPreview()) return;
    previewError_.reset();
    isLoadingPreview_ = true;
    // Each request gets its own number, so that replies arriving out of order can be told apart.
    const std::uint64_t sequence = previewSequence_.next();
    emit changed();
    runApiCall(work_, this, clientFrom(environment_.client), 
        [id = invoiceId_, message = messageBody_](const SyncAPIClient& client, std::stop_token stop) {
            return client.invoiceActions().previewInvoiceEmail(id, message, stop);
        },
        [this, sequence](std::optional<NativeInvoiceEmailPreview> reply, std::exception_ptr) {
            // A reply to an older request is dropped without touching the loading state. If 1 is
            // answered after 2 was started, the preview keeps loading until 2 arrives, and the
            // outdated text is not shown.
            if (!previewSequence_.isNewest(sequence)) return;
            if (reply) {
                previewResult_ = std::move(*reply);
                showPreview_ = true;
                // The state is complete before either signal goes out, so a listener that opens
                // the preview finds the result and no loading state.
                isLoadingPreview_ = false;
                emit changed();
                emit previewReady();
                return;
            }
            // One fixed text serves for every failure; the last good preview is left in
            // previewResult_.
            previewError_ = previewFailedText;
            isLoadingPreview_ = false;
            emit changed();
        });
}

void SendInvoiceModel::closePreview() {
    if (!showPreview_) return;
    showPreview_ = false;
    emit changed();
}

// MARK: Schedule and send

void SendInvoiceModel::setShowSchedule(bool on) {
    // Switching on is refused for a mode without scheduling, so submit cannot take the scheduling
    // path for it.
    if (!mode_.showsSchedule() || on == showSchedule_) return;
    showSchedule_ = on;
    emit changed();
}

void SendInvoiceModel::setScheduleAt(TimePoint moment) {
    scheduleAt_ = moment;
    emit changed();
}

std::optional<QString> SendInvoiceModel::submitLabel() const {
    if (isSending_) return std::nullopt;
    // Scheduling decides the label before the kind of message does, just as submit checks it
    // first.
    if (showSchedule_) return QStringLiteral("Inplannen");
    switch (mode_.kind()) {
    case email::SendMode::Kind::invoice:
    case email::SendMode::Kind::creditnote: return QStringLiteral("Verstuur nu");
    case email::SendMode::Kind::resend: return QStringLiteral("Opnieuw versturen");
    case email::SendMode::Kind::reminder: break;
    }
    return QStringLiteral("Herinnering versturen");
}

void SendInvoiceModel::submit(bool sendUnfilled) {
    // A message that has been sent cannot be sent again from the same model.
    if (!canSubmit() || sent_) return;
    // With open placeholders nothing is sent yet: the listener asks the user and calls
    // submit(true) to go ahead.
    if (!sendUnfilled && !unfilledVariables().empty()) {
        emit unfilledConfirmRequested();
        return;
    }
    // Fixed at this point, because the switch could be changed while the request runs and the
    // outcome must be reported for what was asked.
    const bool schedule = showSchedule_;
    isSending_ = true;
    errorMessage_.reset();
    emit changed();

    const std::optional<std::string> from = resolvedFromEmail();
    // The work answers with the invoice's number as the server gave it (a
    // draft gets its number with the send), empty where the answer has none.
    auto done = [this, schedule](std::optional<std::string> number, std::exception_ptr error) {
        // Success is the presence of a value, not its content: an empty number still means that
        // the message was accepted.
        finishSend(number.has_value(), schedule, number.value_or(std::string()), error);
    };
    // Session work: the send finishes, and its outcome lands, whatever
    // happens to the sheet or its window meanwhile.
    const auto landed =
        landWithoutScreen(environment_.syncNow, environment_.reportNotice, [schedule](const std::exception_ptr& error) {
            // Uses no member, so it can still word the failure when the model is gone.
            return errorText(error, schedule ? scheduleFailedText : sendFailedText);
        });
    if (schedule) {
        runSessionApiCall(environment_.work, work_, this, clientFrom(environment_.client),
            [id = invoiceId_, to = recipientEmail_, subject = subject_, body = messageBody_, at = scheduleAt_,
             from](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
                return client.invoiceActions().scheduleInvoiceSend(session, id, to, subject, body, at, from, stop)
                    .invoiceNumber.value_or(std::string());
            },
            done, landed);
        return;
    }
    SendBody body{recipientEmail_, subject_, messageBody_, from, SendBody::keysOf(attachedFiles_)};
    runSessionApiCall(environment_.work, work_, this, clientFrom(environment_.client),
        [id = invoiceId_, mode = mode_, body = std::move(body)](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            switch (mode.kind()) {
            case email::SendMode::Kind::invoice:
            case email::SendMode::Kind::creditnote:
                return client.invoiceActions().sendInvoice(session, id, body, stop).invoiceNumber.value_or(std::string());
            case email::SendMode::Kind::resend:
                return client.invoiceActions().resendInvoice(session, id, body, stop).invoiceNumber.value_or(std::string());
            case email::SendMode::Kind::reminder:
                (void)client.invoiceActions().sendReminder(session, id, mode.level(), body.recipientEmail, body.subject,
                                                           body.body, body.fromEmail, stop);
                break;
            }
            // A reminder reports no number; the empty text marks success, and finishSend then
            // falls back on the number in the invoice record.
            return std::string();
        },
        done, landed);
}

// Reached only while the model still exists; otherwise the landing without a screen takes over. A
// failure leaves the texts and attachments as they were, so the user can submit again.
void SendInvoiceModel::finishSend(bool succeeded, bool schedule, const std::string& invoiceNumber,
                                  std::exception_ptr error) {
    if (succeeded) {
        if (environment_.syncNow) environment_.syncNow();
        scheduled_ = schedule;
        // The subject as the recipient got it: the server filled in the
        // number the send gave the invoice (or the one it had).
        const std::string number =
            !invoiceNumber.empty() ? invoiceNumber : (invoice_ ? invoice_->invoiceNumber.value_or("") : std::string());
        std::string subject = email::fillTemplateVariables(subject_, email::EmailVariables{{"factuurnummer", number}});
        // What the server fills in and the answer did not give is said in
        // words, never shown as its placeholder.
        email::EmailVariables words;
        // Replaces each placeholder that is still left by a short phrase. For a noun x, a
        // scheduled message shows "(x volgt bij het versturen)" and a sent one "(x ingevuld bij
        // het versturen)".
        for (const std::string& key : email::placeholdersIn(subject))
            if (email::filledWhenSent(key))
                words[key] = "(" + email::filledWhenSentNoun(key) +
                             (schedule ? " volgt bij het versturen)" : " ingevuld bij het versturen)");
        sentSubject_ = email::fillTemplateVariables(std::move(subject), words);
        sent_ = true;
        isSending_ = false;
    } else {
        errorMessage_ = errorText(error, schedule ? scheduleFailedText : sendFailedText);
        isSending_ = false;
    }
    emit changed();
    // Last, after listeners have heard the outcome. deleteLater waits for the event loop, so the
    // signal handlers above are not cut short.
    if (released_) deleteLater();
}

QString SendInvoiceModel::outcomeTitle() const {
    return scheduled_ ? QStringLiteral("Ingepland!") : QStringLiteral("Verstuurd!");
}

QString SendInvoiceModel::outcomeMessage() const {
    // Before a send there is no final subject, so the text being edited is shown.
    QString message = QStringLiteral("Aan ") + qs(recipientEmail_) + QStringLiteral("\nOnderwerp: ") +
                      qs(sent_ ? sentSubject_ : subject_);
    if (scheduled_) {
        message += QStringLiteral("\nVerzenddatum: ") + ui::BrevantoFormat::shortDate(scheduleAt_) +
                   QLatin1Char(' ') + ui::BrevantoFormat::shortTime(scheduleAt_);
    }
    return message;
}

// Hands the model's lifetime over to itself. During a send it only notes the wish, and finishSend
// deletes the model afterwards; the owner must not delete it as well.
void SendInvoiceModel::releaseWhenIdle() {
    released_ = true;
    if (!isSending_) deleteLater();
}

}  // namespace brevanto
