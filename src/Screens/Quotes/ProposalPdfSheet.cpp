#include "Screens/Quotes/ProposalPdfSheet.hpp"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "App/AppEnvironment.hpp"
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

ProposalPdfSheet::ProposalPdfSheet(AppEnvironment& environment, std::string proposalId, std::string proposalTitle,
                                   ui::FileDialogs& fileDialogs, QWidget* parent)
    : QDialog(parent),
      model_(std::make_unique<ProposalPdfModel>(environment, std::move(proposalId), std::move(proposalTitle))),
      fileDialogs_(fileDialogs) {
    setWindowTitle(QStringLiteral("Offerte PDF"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    ui::applyBrevantoScreenBackground(this);
    ui::fitSheetToScreen(this, QSize(680, 880), QSize(760, 1040), parent);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* toolbar = new QWidget(this);
    auto* line = new QHBoxLayout(toolbar);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(8);
    auto* close = new ui::BrevantoButton(QStringLiteral("Sluiten"), ButtonTreatment::secondaryCompact, toolbar);
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    line->addWidget(close);
    line->addStretch(1);
    line->addWidget(new ui::TokenLabel(QStringLiteral("Offerte PDF"), Style::cardTitle, Colors::fg, toolbar));
    line->addStretch(1);
    save_ = new ui::BrevantoButton(QStringLiteral("Opslaan als…"), ButtonTreatment::secondaryCompact, toolbar);
    save_->setObjectName(QStringLiteral("saveAs"));
    save_->setLeadingIcon(ui::BrevantoIcon::download);
    openFile_ = new ui::BrevantoButton(QStringLiteral("Openen"), ButtonTreatment::secondaryCompact, toolbar);
    openFile_->setObjectName(QStringLiteral("openExternally"));
    line->addWidget(save_);
    line->addWidget(openFile_);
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

    connect(save_, &QAbstractButton::clicked, this, &ProposalPdfSheet::saveAs);
    connect(openFile_, &QAbstractButton::clicked, this, [this] {
        if (const auto file = model_->exportFile()) QDesktopServices::openUrl(QUrl::fromLocalFile(*file));
    });
    connect(model_.get(), &ProposalPdfModel::changed, this, &ProposalPdfSheet::refresh);
    refresh();
}

ProposalPdfSheet::~ProposalPdfSheet() {
    disconnect(model_.get(), nullptr, this, nullptr);
    model_.reset();  // removes the export folder
}

void ProposalPdfSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    model_->load();
}

void ProposalPdfSheet::done(int result) {
    model_->cleanupExport();
    QDialog::done(result);
}

QString ProposalPdfSheet::shownState() const {
    if (pages_->currentWidget() == loadingPage_) return QStringLiteral("loading");
    if (pages_->currentWidget() == pdfView_) return QStringLiteral("pdf");
    return QStringLiteral("empty");
}

QString ProposalPdfSheet::emptyTitle() const { return emptyTitle_; }

void ProposalPdfSheet::refresh() {
    const bool hasExport = model_->exportFile().has_value();
    save_->setVisible(hasExport);
    openFile_->setVisible(hasExport);
    if (model_->isLoading()) {
        pages_->setCurrentWidget(loadingPage_);
        return;
    }
    if (const auto& bytes = model_->pdfData()) {
        // The first document stays: a newer download shows on the next opening.
        pdfView_->setBytes(*bytes);
        pages_->setCurrentWidget(pdfView_);
        return;
    }
    const QString title = model_->loadError().value_or(QStringLiteral("PDF niet beschikbaar"));
    if (!empty_ || title != emptyTitle_) {
        delete empty_;
        emptyTitle_ = title;
        empty_ = new ui::EmptyState(title, ui::BrevantoIcon::warning,
                                    QStringLiteral("Controleer je verbinding en probeer het opnieuw."), std::nullopt,
                                    emptyHolder_);
        emptyHolder_->layout()->addWidget(empty_);
    }
    pages_->setCurrentWidget(emptyHolder_);
}

void ProposalPdfSheet::saveAs() {
    const QString target = fileDialogs_.saveFile(this, QStringLiteral("Opslaan als…"), model_->suggestedSaveName(),
                                                 {ui::nameFilter(QStringLiteral("PDF-bestanden"), {"pdf"})});
    if (target.isEmpty()) return;
    if (!model_->saveCopy(target)) {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Opslaan is niet gelukt."),
                                    QStringLiteral("Kies een andere map en probeer het opnieuw."), QMessageBox::Ok, this);
        box->setTextFormat(Qt::PlainText);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}

}  // namespace brevanto
