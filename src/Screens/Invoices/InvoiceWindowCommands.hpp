#pragma once
// What the invoice window's toolbar starts beyond the sheets: "Bekijk PDF"
// (the PDF composed on the device, shown in the preview sheet, which follows
// the build while it is open), the credit note (online) and the deletion of
// a draft (local-first). The blocking work runs on the session's work group
// with the environment as receiver, so a credit note or a deletion started
// in a window that closes meanwhile still finishes; its outcome reaches the
// window only while the window is there.
#include "Support/LatestOnly.hpp"
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Persistence/InvoiceRepository.hpp"
#include "Screens/Invoices/InvoiceCreditNoteDialog.hpp"
#include "Screens/Invoices/InvoicePdfPreviewSheet.hpp"
#include "Screens/Invoices/InvoicesEnvironment.hpp"

namespace brevanto {

namespace ui {
class FileDialogs;
class InlineStatusBar;
}  // namespace ui

class InvoiceWindowCommands final : public QObject {
    Q_OBJECT
public:
    using DetailSource = std::function<std::optional<InvoiceDetail>()>;

    static inline const QString deleteFailedText = QStringLiteral("De factuur is niet verwijderd. Probeer het opnieuw.");

    // `host` carries the sheets and dialogs; `dismiss` closes what shows the
    // invoice after its draft was deleted. The actions run on the
    // environment's `work`, the session's; with an empty environment every
    // action ends as it would without a connection or database.
    InvoiceWindowCommands(QWidget& host, InvoicesEnvironment environment, std::string invoiceId, DetailSource detail,
                          ui::FileDialogs& fileDialogs, std::function<void()> dismiss);
    ~InvoiceWindowCommands() override;

    // The strip at the bottom of the window with the failure of a deletion.
    ui::InlineStatusBar* statusBar() const { return statusBar_; }

    // --- "Bekijk PDF" ----------------------------------------------------------
    // Opens the preview sheet in its loading state and starts a build; when a
    // build is started while another runs, only the newest one is shown.
    void showLocalPdf();
    InvoicePdfPreviewSheet* previewSheet() const { return preview_.data(); }
    bool previewLoading() const { return previewLoading_; }
    const std::optional<QString>& previewError() const { return previewError_; }
    const std::optional<QByteArray>& previewData() const { return previewData_; }

    // --- Credit note -----------------------------------------------------------
    void openCreditDialog();
    InvoiceCreditNoteDialog* creditDialog() const { return creditDialog_.data(); }
    // The amount typed, kept between openings until a credit note is made.
    const QString& creditAmount() const { return creditAmount_; }
    // Checks the amount and sends it; an invalid amount sends nothing.
    // Refused while a credit note is being made.
    void createCreditNote();
    bool isCreatingCreditNote() const { return creatingCreditNote_; }
    // The alert with the failure or the confirmation, while it is open.
    QMessageBox* creditAlert() const { return creditAlert_.data(); }

    // --- Draft deletion --------------------------------------------------------
    // The confirmation, naming the draft; nothing without a loaded draft.
    void confirmDeleteDraft();
    QMessageBox* deleteDialog() const { return deleteDialog_.data(); }
    // Deletes the draft through the repository; closes the window when done,
    // or shows the failure in the status bar.
    void deleteDraft();

signals:
    void previewFinished();
    void creditNoteFinished(bool created);
    void deleteFinished(bool deleted);

private:
    // The invoice shown: the one the window opened on, or the record it was
    // made again as (kept here after a deletion elsewhere).
    std::string shownInvoiceId() const;
    void applyPreview();
    void showCreditAlert(const QString& title, const QString& message);

    QWidget& host_;
    InvoicesEnvironment environment_;
    std::string invoiceId_;
    DetailSource detail_;
    ui::FileDialogs& fileDialogs_;
    std::function<void()> dismiss_;
    ui::InlineStatusBar* statusBar_;

    QPointer<InvoicePdfPreviewSheet> preview_;
    LatestOnly previewSequence_;
    bool previewLoading_ = false;
    std::optional<QByteArray> previewData_;
    std::optional<std::string> previewNumber_;  // names the saved copy
    std::optional<QString> previewError_;

    QPointer<InvoiceCreditNoteDialog> creditDialog_;
    QString creditAmount_;
    bool creatingCreditNote_ = false;
    QPointer<QMessageBox> creditAlert_;

    QPointer<QMessageBox> deleteDialog_;
    bool deleting_ = false;
};

}  // namespace brevanto
