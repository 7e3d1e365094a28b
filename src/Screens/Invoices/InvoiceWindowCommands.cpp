/*
 * Carries out the PDF preview, the credit note and the draft deletion for one invoice window. Each
 * command checks its preconditions on the main thread, hands copies of what it needs to the
 * session's work group and gets its result back on the main thread, where it updates the sheet, an
 * alert or the status bar and emits its finished signal. A sequence number lets the newest preview
 * win, while creatingCreditNote_ and deleting_ refuse a second run of the same command. Callbacks
 * that can outlive the window hold a guarded pointer to this object.
 */
#include "Screens/Invoices/InvoiceWindowCommands.hpp"

#include <QApplication>

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "APIClient/InvoiceActionAPI.hpp"
#include "APIClient/InvoiceActionModels.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/ActionErrorMessage.hpp"
#include "App/BackgroundCall.hpp"
#include "App/DocumentImages.hpp"
#include "Sync/JSONCoding.hpp"
#include "Screens/Invoices/DeleteDraftDialog.hpp"
#include "Screens/Invoices/InvoiceCreditNoteDialog.hpp"
#include "Screens/Invoices/InvoiceEditorShellToolbar.hpp"
#include "Screens/Invoices/InvoiceLocalPdf.hpp"
#include "Screens/Invoices/InvoicePdfPreviewSheet.hpp"
#include "UI/InlineStatusBar.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

// The object is a child of `host` and goes with it. `fileDialogs` is kept as a reference, so it
// must live at least as long.
InvoiceWindowCommands::InvoiceWindowCommands(QWidget& host, InvoicesEnvironment environment, std::string invoiceId,
                                             DetailSource detail, ui::FileDialogs& fileDialogs,
                                             std::function<void()> dismiss)
    : QObject(&host),
      host_(host),
      environment_(std::move(environment)),
      invoiceId_(std::move(invoiceId)),
      detail_(std::move(detail)),
      fileDialogs_(fileDialogs),
      dismiss_(std::move(dismiss)) {
    statusBar_ = new ui::InlineStatusBar(&host);
    statusBar_->setObjectName(QStringLiteral("invoiceStatusBar"));
    statusBar_->setAccessibleName(QStringLiteral("Status"));
    statusBar_->setDismissible(true);
    connect(statusBar_, &ui::InlineStatusBar::dismissRequested, this,
            [this] { statusBar_->setState(ui::InlineStatusBar::State::idle()); });
}

InvoiceWindowCommands::~InvoiceWindowCommands() = default;

// Asked again at the start of each command, because the record shown can have another id than the
// one the window opened on; that first id is used only while no detail is there.
std::string InvoiceWindowCommands::shownInvoiceId() const {
    auto detail = detail_ ? detail_() : std::nullopt;
    return detail ? detail->invoice.id : invoiceId_;
}

// --- "Bekijk PDF" ------------------------------------------------------------

void InvoiceWindowCommands::showLocalPdf() {
    // Every start clears the last outcome, so the sheet never shows an older PDF.
    const std::uint64_t sequence = previewSequence_.next();
    previewLoading_ = true;
    previewData_.reset();
    previewError_.reset();
    // The sheet is reused as long as it exists; the guarded pointer turns null once it is deleted,
    // and the next call makes a new one.
    if (!preview_) {
        preview_ = new InvoicePdfPreviewSheet(invoiceId_, fileDialogs_, &host_);
        preview_->setObjectName(QStringLiteral("invoicePdfPreview"));
        preview_->setAccessibleName(QStringLiteral("Voorbeeld"));
    }
    // The loading state is put in before the sheet opens, so an earlier result is not seen for a
    // moment. A sheet already on screen simply changes to loading.
    applyPreview();
    if (!preview_->isVisible()) preview_->open();

    // The sources are collected here, on the calling thread, and move into the job, which then
    // needs nothing from this object.
    invoicepdf::LocalPdfSources sources;
    if (environment_.invoices) sources.invoices = environment_.invoices();
    if (environment_.org) sources.org = environment_.org();
    if (auto load = environment_.loadImages) {
        sources.loadImages = [load](const std::vector<LaidOutPage>& pages) { return load(pages, {}); };
    }
    // Shared by the early end and the real build. If build 1 is still running when build 2 starts,
    // the result of 1 is dropped here and the loading state stays until 2 is done.
    auto finish = [self = QPointer<InvoiceWindowCommands>(this), sequence](std::optional<invoicepdf::LocalInvoicePdf> pdf) {
        if (!self || !self->previewSequence_.isNewest(sequence)) return;  // a newer build is on its way
        if (pdf) {
            self->previewData_ = QByteArray::fromStdString(pdf->bytes);
            self->previewNumber_ = std::move(pdf->number);
        } else {
            self->previewError_ = invoicepdf::localPdfFailedText;
        }
        self->previewLoading_ = false;
        self->applyPreview();
        emit self->previewFinished();
    };
    if (!environment_.work || !sources.invoices) {
        // Nothing to read from: the build ends at once, after this call returns.
        QMetaObject::invokeMethod(this, [finish] { finish(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    // The receiver is this object, since a preview has no use once the window is gone. The invoice
    // id is read now and not when the job gets its turn.
    runInBackground(
        *environment_.work, this,
        [id = shownInvoiceId(), sources = std::move(sources)](std::stop_token stop) {
            return invoicepdf::buildLocalInvoicePdf(id, sources, stop);
        },
        [finish](std::optional<std::optional<invoicepdf::LocalInvoicePdf>> result, std::exception_ptr) {
            // The outer optional is empty when the job gave no result, the inner one when no PDF
            // could be built; both become the same failure text.
            finish(result ? std::move(*result) : std::nullopt);
        });
}

// Pushes the whole state from the members into the sheet. The members keep the outcome when the
// sheet is already gone.
void InvoiceWindowCommands::applyPreview() {
    if (!preview_) return;
    preview_->setLoading(previewLoading_);
    preview_->setErrorMessage(previewError_);
    preview_->setDocumentNumber(previewNumber_);
    preview_->setPdfData(previewData_);
}

// --- Credit note ---------------------------------------------------------------

void InvoiceWindowCommands::openCreditDialog() {
    // One dialog at a time: asking again brings the open one to the front with what was typed.
    if (creditDialog_) {
        creditDialog_->raise();
        return;
    }
    QPointer<InvoiceWindowCommands> self(this);
    auto* dialog = new InvoiceCreditNoteDialog(
        creditAmount_,
        [self](const QString& text) {
            // The text is kept here and not in the dialog, so it outlives the dialog and
            // createCreditNote can read it.
            if (self) self->creditAmount_ = text;
        },
        [self] {
            if (self) self->createCreditNote();
        },
        &host_);
    creditDialog_ = dialog;
    dialog->open();
}

// The checks that can end the command come before the flag is set, so an early return does not
// leave it standing and block the next try.
void InvoiceWindowCommands::createCreditNote() {
    if (creatingCreditNote_) return;
    const auto cents = InvoiceCreditNoteDialog::creditAmountCents(creditAmount_);
    if (!cents) {
        showCreditAlert(QStringLiteral("Creditnota maken"), InvoiceCreditNoteDialog::invalidAmountText);
        emit creditNoteFinished(false);
        return;
    }
    if (!environment_.work) {
        showCreditAlert(QStringLiteral("Creditnota maken"), InvoiceCreditNoteDialog::failedText);
        emit creditNoteFinished(false);
        return;
    }
    creatingCreditNote_ = true;
    const auto failureText = [](const std::exception_ptr& error) {
        // The server's refusal word for word; every other failure the fixed text.
        return conflictMessage(error).value_or(InvoiceCreditNoteDialog::failedText);
    };
    // Session work: the call and the sync after it finish even when the
    // window has closed, and a failure is then told as a notice.
    runSessionApiCall(
        environment_.work, *environment_.work, this, clientFrom(environment_.client),
        [id = shownInvoiceId(), amount = *cents](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            try {
                (void)client.invoiceActions().createCreditNote(session, id, amount, stop);
            } catch (const DecodingError&) {
                // A 2xx: the server made the credit note. The reply is not used,
                // and calling it a failure would invite a second credit note.
            }
            // Reached after an unreadable reply too, so that case also counts as done: the sync
            // runs and the typed amount is cleared.
            return true;
        },
        [this, syncNow = environment_.syncNow, failureText](std::optional<bool> done, std::exception_ptr error) {
            // The sync is asked for first, since the new credit note exists on the server and this
            // device has yet to fetch it.
            if (done && syncNow) syncNow();
            creatingCreditNote_ = false;
            if (done) {
                // Cleared only on success; after a failure the amount is still there for another
                // try.
                creditAmount_.clear();
                showCreditAlert(QStringLiteral("Creditnota aangemaakt"), InvoiceCreditNoteDialog::createdText);
            } else {
                showCreditAlert(QStringLiteral("Creditnota maken"), failureText(error));
            }
            emit creditNoteFinished(done.has_value());
        },
        landWithoutScreen(environment_.syncNow, environment_.reportNotice, failureText));
}

// At most one alert is open: an earlier one is closed first. Boxes delete themselves on closing,
// which also empties creditAlert_.
void InvoiceWindowCommands::showCreditAlert(const QString& title, const QString& message) {
    if (creditAlert_) creditAlert_->close();
    auto* box = ui::plainMessageBox(QMessageBox::NoIcon, title, message, QMessageBox::NoButton, &host_);
    box->setObjectName(QStringLiteral("creditAlert"));
    // The message can be the server's own words, so it is shown literally and not read as rich
    // text.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    ok->setObjectName(QStringLiteral("creditAlertOK"));
    box->setDefaultButton(ok);
    // With OK as both default and escape button, Return and Escape end the box in the same way.
    box->setEscapeButton(ok);
    creditAlert_ = box;
    // Returns at once and does not wait for an answer, so the focus can still be arranged below.
    box->open();
    // The answer comes after the request, when the focus is back in the
    // window the box now blocks: the box takes the keyboard (Return, Space
    // and Escape close it) while the program is the one in front.
    if (QApplication::activeWindow() != nullptr) {
        box->activateWindow();
        box->raise();
    }
    // Also set when the program is in the background: the button then has the focus as soon as the
    // box becomes the active window.
    ok->setFocus(Qt::OtherFocusReason);
}

// --- Draft deletion ------------------------------------------------------------

void InvoiceWindowCommands::confirmDeleteDraft() {
    // Looks at the status as it is now, so an invoice that has stopped being a draft gets no
    // confirmation.
    const auto detail = detail_ ? detail_() : std::nullopt;
    if (!detail || !invoicewindow::isDraftStatus(detail->invoice.status)) return;
    if (deleteDialog_) deleteDialog_->close();
    QPointer<InvoiceWindowCommands> self(this);
    deleteDialog_ = openDeleteDraftDialog(
        &host_, deleteDraftDialogLabel(detail->invoice.invoiceNumber, detail->invoice.localDraftNumber), [self] {
            // deleteDraft fetches the detail again, because the invoice may have changed while the
            // question was open.
            if (self) self->deleteDraft();
        });
}

// Needs a loaded invoice and no deletion under way; otherwise it returns without a signal. The
// draft status is left to the write, which checks the stored row.
void InvoiceWindowCommands::deleteDraft() {
    const auto detail = detail_ ? detail_() : std::nullopt;
    if (!detail || deleting_) return;
    auto repository = environment_.invoices && environment_.work ? environment_.invoices() : std::nullopt;
    QPointer<InvoiceWindowCommands> self(this);
    // Both ways out pass through here, so the flag is lowered before the window hears of the
    // result.
    auto finish = [self](bool deleted, std::exception_ptr error = {}) {
        if (!self) return;
        self->deleting_ = false;
        if (deleted) {
            // Takes away the failure of an earlier try before the window is dismissed.
            self->statusBar_->setState(ui::InlineStatusBar::State::idle());
            if (self->dismiss_) self->dismiss_();
        } else {
            self->statusBar_->setState(ui::InlineStatusBar::State::failure(localSaveFailureText(deleteFailedText, error)));
        }
        emit self->deleteFinished(deleted);
    };
    // Without a repository or work group the failure comes at once, before this call returns,
    // unlike the queued end of the preview.
    if (!repository) {
        finish(false);
        return;
    }
    // Set only when a job really starts; `finish` lowers it again.
    deleting_ = true;
    // The row is read again inside the write: an invoice that was finalised or
    // sent since the window last saw it is not deleted.
    runInBackground(
        *environment_.work, environment_.lifetime,
        [repository = *repository, id = shownInvoiceId()](std::stop_token) mutable {
            // The answer has more than two outcomes: only `notADraft` keeps the window open with a
            // failure, as does a job that gave no result.
            return repository.deleteDraftIfStillDraft(id);
        },
        [finish](std::optional<InvoiceRepository::DraftDeletion> result, std::exception_ptr error) {
            // A draft that is already gone needs no second deletion: the window closes too.
            finish(result && *result != InvoiceRepository::DraftDeletion::notADraft, error);
        });
}

}  // namespace brevanto
