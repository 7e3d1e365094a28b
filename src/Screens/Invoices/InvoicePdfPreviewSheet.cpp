#include "Screens/Invoices/InvoicePdfPreviewSheet.hpp"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

#include "UI/BrevantoButton.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/PdfBytesView.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SheetGeometry.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;
using ui::ButtonTreatment;

namespace {

bool isSafeFileNamePart(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

QString InvoicePdfPreviewSheet::exportFileName(const std::string& invoiceId) {
    if (!isSafeFileNamePart(invoiceId)) return QStringLiteral("factuur-preview.pdf");
    return QStringLiteral("factuur-preview-%1.pdf").arg(QString::fromStdString(invoiceId));
}

InvoicePdfPreviewSheet::InvoicePdfPreviewSheet(std::string invoiceId, ui::FileDialogs& fileDialogs, QWidget* parent)
    : QDialog(parent), invoiceId_(std::move(invoiceId)), fileDialogs_(fileDialogs) {
    setWindowTitle(QStringLiteral("Voorbeeld"));
    setWindowModality(Qt::WindowModal);
    ui::applyBrevantoScreenBackground(this);
    ui::fitSheetToScreen(this, QSize(680, 880), QSize(760, 1040), parent);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Three columns of equal stretch keep the title centred whether or not
    // the file actions show.
    auto* toolbar = new QWidget(this);
    auto* grid = new QGridLayout(toolbar);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(8);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    auto* close = new ui::BrevantoButton(QStringLiteral("Sluiten"), ButtonTreatment::secondaryCompact, toolbar);
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    grid->addWidget(close, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(new ui::TokenLabel(QStringLiteral("Voorbeeld"), Style::cardTitle, Colors::fg, toolbar), 0, 1,
                    Qt::AlignCenter);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    save_ = new ui::BrevantoButton(QStringLiteral("Opslaan als…"), ButtonTreatment::secondaryCompact, toolbar);
    save_->setObjectName(QStringLiteral("saveAs"));
    save_->setLeadingIcon(ui::BrevantoIcon::download);
    openFile_ = new ui::BrevantoButton(QStringLiteral("Openen"), ButtonTreatment::secondaryCompact, toolbar);
    openFile_->setObjectName(QStringLiteral("openExternally"));
    actions->addStretch(1);
    actions->addWidget(save_);
    actions->addWidget(openFile_);
    grid->addLayout(actions, 0, 2);
    outer->addWidget(toolbar);

    pages_ = new QStackedWidget(this);
    loadingPage_ = new QWidget;
    {
        auto* column = new QVBoxLayout(loadingPage_);
        column->addStretch(1);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(new ui::ActivitySpinner(16, loadingPage_));
        row->addWidget(new ui::TokenLabel(QStringLiteral("PDF laden…"), Style::bodyMd, Colors::fgMuted, loadingPage_));
        row->addStretch(1);
        column->addLayout(row);
        column->addStretch(1);
    }
    pdfView_ = new ui::PdfBytesView;
    emptyHolder_ = new QWidget;
    new QVBoxLayout(emptyHolder_);
    pages_->addWidget(loadingPage_);
    pages_->addWidget(pdfView_);
    pages_->addWidget(emptyHolder_);
    outer->addWidget(pages_, 1);

    connect(save_, &QAbstractButton::clicked, this, &InvoicePdfPreviewSheet::saveAs);
    connect(openFile_, &QAbstractButton::clicked, this, [this] {
        if (exportFile_) QDesktopServices::openUrl(QUrl::fromLocalFile(*exportFile_));
    });
    refresh();
}

InvoicePdfPreviewSheet::~InvoicePdfPreviewSheet() { removeExportFiles(); }

std::optional<QString> InvoicePdfPreviewSheet::exportDirectory() const {
    if (!exportDirectory_) return std::nullopt;
    return exportDirectory_->path();
}

void InvoicePdfPreviewSheet::setPdfData(std::optional<QByteArray> bytes) {
    const bool changed = bytes.has_value() && bytes != pdfData_;
    if (bytes) pdfData_ = std::move(bytes);
    else pdfData_.reset();
    if (changed) {
        // A new composition replaces the document being read, so what is
        // shown is always what "Opslaan als…" writes.
        pdfView_->setBytes(*pdfData_, true);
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
    QDialog::showEvent(event);
    if (pdfData_ && !exportFile_) writeExportFile(*pdfData_);
    refresh();
}

void InvoicePdfPreviewSheet::hideEvent(QHideEvent* event) {
    // Closed with "Sluiten", Escape or by the window: the copy goes.
    removeExportFiles();
    refresh();
    QDialog::hideEvent(event);
}

void InvoicePdfPreviewSheet::writeExportFile(const QByteArray& bytes) {
    removeExportFiles();
    // QTemporaryDir makes the folder readable by the user only (0700).
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/brevanto-preview-pdf-XXXXXX"));
    if (!folder->isValid()) return;
    const QString path = folder->filePath(exportFileName(invoiceId_));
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
        shown_ = Shown::pdf;
        pages_->setCurrentWidget(pdfView_);
    } else if (isLoading_ || !errorMessage_) {
        shown_ = Shown::loading;
        pages_->setCurrentWidget(loadingPage_);
    } else {
        shown_ = Shown::unavailable;
        if (!empty_ || *errorMessage_ != emptyMessage_) {
            delete empty_;
            emptyMessage_ = *errorMessage_;
            empty_ = new ui::EmptyState(QStringLiteral("Voorbeeld niet beschikbaar"), ui::BrevantoIcon::warning,
                                        emptyMessage_, std::nullopt, emptyHolder_);
            emptyHolder_->layout()->addWidget(empty_);
        }
        pages_->setCurrentWidget(emptyHolder_);
    }
    const bool fileActions = shown_ == Shown::pdf && exportFile_.has_value();
    save_->setVisible(fileActions);
    openFile_->setVisible(fileActions);
}

void InvoicePdfPreviewSheet::saveAs() {
    if (!exportFile_) return;
    const QString target = fileDialogs_.saveFile(this, QStringLiteral("Opslaan als…"), exportFileName(invoiceId_),
                                                 {ui::nameFilter(QStringLiteral("PDF-bestanden"), {"pdf"})});
    if (target.isEmpty()) return;
    bool saved = false;
    QFile source(*exportFile_);
    if (source.open(QIODevice::ReadOnly)) {
        QSaveFile out(target);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(source.readAll());
            saved = out.commit();
        }
    }
    if (!saved) {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Opslaan is niet gelukt."),
                                    QStringLiteral("Kies een andere map en probeer het opnieuw."), QMessageBox::Ok, this);
        box->setTextFormat(Qt::PlainText);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}

}  // namespace brevanto
