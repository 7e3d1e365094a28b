/*
 * Shows one quote's PDF by mirroring its model: each change signal makes refresh() read the
 * loading flag, the bytes and the error anew and pick one of three faces. Loading starts when the
 * sheet is shown, so the constructor only draws the state the model begins with. The exported file
 * behind the save and open actions is cleaned up when the sheet closes.
 */
#include "Screens/Quotes/ProposalPdfSheet.hpp"

namespace brevanto {

ProposalPdfSheet::ProposalPdfSheet(QuotesEnvironment environment, std::string proposalId, std::string proposalTitle,
                                   ui::FileDialogs& fileDialogs, QWidget* parent)
    : ui::PdfSheetFrame(QStringLiteral("Offerte PDF"), fileDialogs, parent),
      model_(std::make_unique<ProposalPdfModel>(std::move(environment), std::move(proposalId),
                                                std::move(proposalTitle))) {
    setAttribute(Qt::WA_DeleteOnClose);
    connect(model_.get(), &ProposalPdfModel::changed, this, &ProposalPdfSheet::refresh);
    refresh();
}

ProposalPdfSheet::~ProposalPdfSheet() {
    // Cut the signal first, so that nothing the model emits while it is destroyed reaches
    // refresh() on a half-destroyed sheet.
    disconnect(model_.get(), nullptr, this, nullptr);
    model_.reset();  // removes the export folder
}

void ProposalPdfSheet::showEvent(QShowEvent* event) {
    ui::PdfSheetFrame::showEvent(event);
    model_->load();
}

void ProposalPdfSheet::done(int result) {
    model_->cleanupExport();
    ui::PdfSheetFrame::done(result);
}

QString ProposalPdfSheet::shownState() const {
    switch (shown()) {
        case Shown::loading: return QStringLiteral("loading");
        case Shown::pdf: return QStringLiteral("pdf");
        case Shown::unavailable: break;
    }
    return QStringLiteral("empty");
}

void ProposalPdfSheet::refresh() {
    if (model_->isLoading()) {
        showLoading();
    } else if (const auto& bytes = model_->pdfData()) {
        // The first document stays: a newer download shows on the next opening.
        showPdf(*bytes, false);
    } else {
        showUnavailable(model_->loadError().value_or(QStringLiteral("PDF niet beschikbaar")),
                        QStringLiteral("Controleer je verbinding en probeer het opnieuw."));
    }
    // Runs after each of the three cases: the file actions depend on the export file, not on the
    // bytes being shown.
    setFileActionsAvailable(model_->exportFile().has_value());
}

}  // namespace brevanto
