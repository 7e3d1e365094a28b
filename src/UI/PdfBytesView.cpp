/*
 * Shows a PDF through a table of functions from a module opened on demand. The constructor fetches
 * the table and either creates the pages widget or puts a note in its place. Later calls pass
 * `pages_` to the module's functions; a null `pages_` marks the view without a module, and they
 * then answer false, 0 or null.
 */
#include "UI/PdfBytesView.hpp"

#include <QVBoxLayout>

#include <string>

#include "Support/LoadableModule.hpp"
#include "Support/Log.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/PdfViewModule.hpp"

namespace brevanto::ui {

namespace {

// Turns ModuleUnavailable into a null pointer once the reason is logged, so a missing module costs
// the PDF and not the caller.
const PdfViewModule* pdfViewModule() {
    try {
        return &moduleTable<PdfViewModule>(kPdfViewModule, kPdfViewEntry);
    } catch (const ModuleUnavailable& error) {
        Log::error(LogCategory::app, std::string("PDFs cannot be shown: ") + error.what());
        return nullptr;
    }
}

}  // namespace

PdfBytesView::PdfBytesView(QWidget* parent) : QWidget(parent), module_(pdfViewModule()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(QMargins());
    if (module_ == nullptr) {
        auto* note = new TokenLabel(QStringLiteral("Deze PDF kan hier niet worden getoond."),
                                    BrevantoTokens::Typography::Style::bodyMd, BrevantoTokens::Colors::fgSubtle);
        note->setObjectName(QStringLiteral("pdfUnavailable"));
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        layout->addWidget(note);
        return;
    }
    // The table takes a plain function pointer, so the lambda can capture nothing; the view comes
    // back as `owner`, which makes the cast valid.
    pages_ = module_->create(this, [](QWidget* owner) { emit static_cast<PdfBytesView*>(owner)->pagesDrawn(); });
    layout->addWidget(pages_);
    setFocusProxy(pages_);
}

PdfBytesView::PdfBytesView(const QByteArray& bytes, QWidget* parent) : PdfBytesView(parent) { setBytes(bytes); }

PdfBytesView::~PdfBytesView() {
    // The module's view goes first: it calls back into this view.
    delete pages_;
}

bool PdfBytesView::setBytes(const QByteArray& bytes, bool replace) {
    // `pages_` is tested first because `module_` may be null when it is.
    return pages_ != nullptr && module_->setBytes(pages_, bytes, replace);
}

int PdfBytesView::pageCount() const { return pages_ ? module_->pageCount(pages_) : 0; }

QPdfDocument* PdfBytesView::document() const { return pages_ ? module_->document(pages_) : nullptr; }

QPdfView* PdfBytesView::pdfView() const { return pages_ ? module_->pdfView(pages_) : nullptr; }

bool PdfBytesView::hasDrawnPages() const { return pages_ != nullptr && module_->hasDrawnPages(pages_); }

}  // namespace brevanto::ui
