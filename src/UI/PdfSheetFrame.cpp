/*
 * Builds a window-modal dialog with a toolbar over a stack of three pages: loading, PDF and empty
 * state. showLoading(), showPdf() and showUnavailable() each record `shown_`, raise their page and
 * end in refreshFileActions(), which decides whether the two file buttons show. The derived sheet
 * drives these calls and supplies the file name, the copy and the file to open through virtual
 * functions, which run when an action is taken and not during construction.
 */
#include "UI/PdfSheetFrame.hpp"
#include "UI/UserFileWriter.hpp"

#include <QDesktopServices>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QSaveFile>
#include <QStackedWidget>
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
#include "UI/PlainMessageBox.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;

PdfSheetFrame::PdfSheetFrame(const QString& title, FileDialogs& fileDialogs, QWidget* parent)
    : QDialog(parent), fileDialogs_(fileDialogs) {
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    applyBrevantoScreenBackground(this);
    fitSheetToScreen(this, QSize(680, 880), QSize(760, 1040), parent);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(QMargins());
    outer->setSpacing(BrevantoTokens::Spacing::none);
    // Three columns, the outer two of equal stretch, keep the title centred
    // whether or not the file actions show.
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("pdfSheetToolbar"));
    auto* grid = new QGridLayout(toolbar);
    grid->setContentsMargins(BrevantoTokens::Spacing::md, BrevantoTokens::Spacing::smd, BrevantoTokens::Spacing::md, BrevantoTokens::Spacing::smd);
    grid->setHorizontalSpacing(BrevantoTokens::Spacing::sm);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    auto* close = new BrevantoButton(QStringLiteral("Sluiten"), ButtonTreatment::secondaryCompact, toolbar);
    close->setObjectName(QStringLiteral("close"));
    close->setAccessibleName(QStringLiteral("Sluiten"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    grid->addWidget(close, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    auto* heading = new TokenLabel(title, Style::cardTitle, Colors::fg, toolbar);
    heading->setObjectName(QStringLiteral("pdfSheetTitle"));
    grid->addWidget(heading, 0, 1, Qt::AlignCenter);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(BrevantoTokens::Spacing::sm);
    save_ = new BrevantoButton(QStringLiteral("Opslaan als…"), ButtonTreatment::secondaryCompact, toolbar);
    save_->setObjectName(QStringLiteral("saveAs"));
    save_->setAccessibleName(QStringLiteral("Opslaan als…"));
    save_->setLeadingIcon(BrevantoIcon::download);
    openFile_ = new BrevantoButton(QStringLiteral("Openen"), ButtonTreatment::secondaryCompact, toolbar);
    openFile_->setObjectName(QStringLiteral("openExternally"));
    openFile_->setAccessibleName(QStringLiteral("Openen"));
    // The stretch takes the spare width, which pushes both buttons to the trailing edge.
    actions->addStretch(1);
    actions->addWidget(save_);
    actions->addWidget(openFile_);
    grid->addLayout(actions, 0, 2);
    outer->addWidget(toolbar);

    pages_ = new QStackedWidget(this);
    loadingPage_ = new QWidget;
    {
        auto* column = new QVBoxLayout(loadingPage_);
        // Equal stretches before and after, here and in the row, keep the spinner and its text in
        // the middle.
        column->addStretch(1);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(new ActivitySpinner(16, loadingPage_));
        row->addWidget(new TokenLabel(QStringLiteral("PDF laden…"), Style::bodyMd, Colors::fgMuted, loadingPage_));
        row->addStretch(1);
        column->addLayout(row);
        column->addStretch(1);
    }
    pdfView_ = new PdfBytesView;
    // This holder stays in the stack for good; showUnavailable() only exchanges the EmptyState
    // inside it.
    emptyHolder_ = new QWidget;
    new QVBoxLayout(emptyHolder_);
    // The pages were made without a parent, and the stack takes ownership as they are added. The
    // first one added becomes the current page, which matches `shown_` starting as loading.
    pages_->addWidget(loadingPage_);
    pages_->addWidget(pdfView_);
    pages_->addWidget(emptyHolder_);
    outer->addWidget(pages_, 1);

    connect(save_, &QAbstractButton::clicked, this, &PdfSheetFrame::saveAs);
    connect(openFile_, &QAbstractButton::clicked, this, [this] {
        // The file is asked for at each click, so the answer is that of the moment; without one
        // the click does nothing.
        if (const auto file = fileToOpen()) QDesktopServices::openUrl(QUrl::fromLocalFile(*file));
    });
    // `fileActions_` starts false, so both buttons are hidden until a PDF shows and the sheet has
    // allowed them.
    refreshFileActions();
}

PdfSheetFrame::~PdfSheetFrame() = default;

void PdfSheetFrame::showLoading() {
    shown_ = Shown::loading;
    pages_->setCurrentWidget(loadingPage_);
    refreshFileActions();
}

void PdfSheetFrame::showPdf(const QByteArray& bytes, bool replace) {
    // With `replace` false, a repeated call keeps the document already loaded and just raises its
    // page again.
    pdfView_->setBytes(bytes, replace);
    shown_ = Shown::pdf;
    pages_->setCurrentWidget(pdfView_);
    refreshFileActions();
}

void PdfSheetFrame::showUnavailable(const QString& title, const QString& message) {
    // The empty state is rebuilt only when a text differs, so repeating the same message keeps the
    // widget. The test of `empty_` covers the first call, where two empty strings would otherwise
    // equal the initial members and nothing would be built.
    if (!empty_ || title != unavailableTitle_ || message != unavailableMessage_) {
        // Deleting the old widget also takes it out of the holder's layout; on the first call the
        // pointer is null and this does nothing.
        delete empty_;
        unavailableTitle_ = title;
        unavailableMessage_ = message;
        empty_ = new EmptyState(title, BrevantoIcon::warning, message, std::nullopt, emptyHolder_);
        emptyHolder_->layout()->addWidget(empty_);
    }
    shown_ = Shown::unavailable;
    pages_->setCurrentWidget(emptyHolder_);
    refreshFileActions();
}

// May come before or after showPdf(): the flag is kept, and the buttons appear once both
// conditions hold.
void PdfSheetFrame::setFileActionsAvailable(bool available) {
    fileActions_ = available;
    refreshFileActions();
}

void PdfSheetFrame::refreshFileActions() {
    // Going from a shown PDF back to loading hides the buttons while `fileActions_` stays true, so
    // the next showPdf() brings them back.
    const bool offered = fileActions_ && shown_ == Shown::pdf;
    save_->setVisible(offered);
    openFile_->setVisible(offered);
}

void PdfSheetFrame::saveAs() {
    // saveAs() is public and can be called without its button, so it checks the flag itself.
    if (!fileActions_) return;
    // The dialog starts in the Downloads folder, as every save dialog of the program does.
    fileDialogs_.saveFile(this, QStringLiteral("Opslaan als…"), inDownloadsFolder(suggestedSaveName()),
                          {nameFilter(QStringLiteral("PDF-bestanden"), {"pdf"})}, [this](const QString& target) {
                              // An empty target ends the conversation with neither a copy nor an
                              // alert.
                              if (target.isEmpty()) return;
                              // saveCopy() returns a value only on failure, so entering this
                              // branch means that no copy was written.
                              if (const auto failure = saveCopy(target)) showUserFileFailure(this, *failure);
                          });
}

std::optional<QString> PdfSheetFrame::copyFile(const QString& source, const QString& target) {
    // Static, so a derived sheet can build its saveCopy() on it with whatever source file it has.
    return copyUserFile(source, target);
}

}  // namespace brevanto::ui
