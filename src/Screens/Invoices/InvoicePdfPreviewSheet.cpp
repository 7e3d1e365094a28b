#include "Screens/Invoices/InvoicePdfPreviewSheet.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace brevanto {

QString InvoicePdfPreviewSheet::exportFileName(const std::optional<std::string>& number) {
    // The number as it stands, with every character a file name should not
    // carry (a slash, a dot, a space, anything outside ASCII) made a "-".
    QString part;
    for (const char c : number.value_or(std::string())) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (ok) part += QLatin1Char(c);
        else if (!part.endsWith(QLatin1Char('-'))) part += QLatin1Char('-');
    }
    while (part.startsWith(QLatin1Char('-'))) part.remove(0, 1);
    while (part.endsWith(QLatin1Char('-'))) part.chop(1);
    if (part.isEmpty()) return QStringLiteral("factuur.pdf");
    return QStringLiteral("factuur-%1.pdf").arg(part.left(80));
}

void InvoicePdfPreviewSheet::setDocumentNumber(std::optional<std::string> number) { number_ = std::move(number); }

InvoicePdfPreviewSheet::InvoicePdfPreviewSheet(std::string invoiceId, ui::FileDialogs& fileDialogs, QWidget* parent)
    : ui::PdfSheetFrame(QStringLiteral("Voorbeeld"), fileDialogs, parent), invoiceId_(std::move(invoiceId)) {
    refresh();
}

InvoicePdfPreviewSheet::~InvoicePdfPreviewSheet() { removeExportFiles(); }

std::optional<QString> InvoicePdfPreviewSheet::exportDirectory() const {
    if (!exportDirectory_) return std::nullopt;
    return exportDirectory_->path();
}

void InvoicePdfPreviewSheet::setPdfData(std::optional<QByteArray> bytes) {
    const bool changed = bytes.has_value() && bytes != pdfData_;
    pdfData_ = std::move(bytes);
    if (changed) {
        // A new composition replaces the document being read, so what is
        // shown is always what "Opslaan als…" writes.
        replaceDocument_ = true;
        if (isVisible()) writeExportFile(*pdfData_);
    }
    refresh();
}

void InvoicePdfPreviewSheet::setLoading(bool loading) {
    isLoading_ = loading;
    refresh();
}

void InvoicePdfPreviewSheet::setErrorMessage(std::optional<QString> message) {
    errorMessage_ = std::move(message);
    refresh();
}

void InvoicePdfPreviewSheet::showEvent(QShowEvent* event) {
    ui::PdfSheetFrame::showEvent(event);
    if (pdfData_ && !exportFile_) writeExportFile(*pdfData_);
    refresh();
}

void InvoicePdfPreviewSheet::hideEvent(QHideEvent* event) {
    // Closed with "Sluiten", Escape or by the window: the copy goes.
    removeExportFiles();
    refresh();
    ui::PdfSheetFrame::hideEvent(event);
}

void InvoicePdfPreviewSheet::writeExportFile(const QByteArray& bytes) {
    removeExportFiles();
    // QTemporaryDir makes the folder readable by the user only (0700).
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/brevanto-preview-pdf-XXXXXX"));
    if (!folder->isValid()) return;
    const QString path = folder->filePath(exportFileName(number_));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size()) {
        return;  // the folder goes with `folder`; the PDF stays visible without the file actions
    }
    file.close();
    exportDirectory_ = std::move(folder);
    exportFile_ = path;
}

void InvoicePdfPreviewSheet::removeExportFiles() {
    exportDirectory_.reset();  // removes the folder with its file; a failure is ignored
    exportFile_.reset();
}

void InvoicePdfPreviewSheet::refresh() {
    if (pdfData_) {
        showPdf(*pdfData_, replaceDocument_);
        replaceDocument_ = false;
    } else if (isLoading_ || !errorMessage_) {
        showLoading();
    } else {
        showUnavailable(QStringLiteral("Voorbeeld niet beschikbaar"), *errorMessage_);
    }
    setFileActionsAvailable(exportFile_.has_value());
}

std::optional<QString> InvoicePdfPreviewSheet::saveCopy(const QString& target) {
    if (!exportFile_) return QStringLiteral("Er is nog geen PDF om op te slaan. Probeer het opnieuw.");
    return copyFile(*exportFile_, target);
}

}  // namespace brevanto
