#include "UI/PdfBytesView.hpp"

#include <QBuffer>
#include <QEvent>
#include <QResizeEvent>
#include <QPdfDocument>
#include <QPdfPageRenderer>
#include <QPdfView>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace brevanto::ui {

PdfBytesView::PdfBytesView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(QMargins());
    view_ = new QPdfView(this);
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view_->setAccessibleName(QStringLiteral("Document"));
    layout->addWidget(view_);
    setFocusProxy(view_);
    // The pages come from the view's renderer; the view keeps each one as it
    // comes (its own connection is made first) and draws it on the next paint.
    renderer_ = view_->findChild<QPdfPageRenderer*>();
    if (renderer_)
        connect(renderer_, &QPdfPageRenderer::pageRendered, this, [this](int page) { pageArrived(page); });
    view_->viewport()->installEventFilter(this);
}

PdfBytesView::PdfBytesView(const QByteArray& bytes, QWidget* parent) : PdfBytesView(parent) { setBytes(bytes); }

PdfBytesView::~PdfBytesView() {
    // The view and the document hold on to the buffer; let go of them first.
    view_->setDocument(nullptr);
    delete document_;
    delete buffer_;
}

bool PdfBytesView::setBytes(const QByteArray& bytes, bool replace) {
    if (loaded_ && !replace) return hasDocument();
    loaded_ = true;
    forgetDrawnPages();
    view_->setDocument(nullptr);
    delete document_;
    document_ = nullptr;
    delete buffer_;
    buffer_ = nullptr;

    bytes_ = bytes;
    buffer_ = new QBuffer(&bytes_);
    buffer_->open(QIODevice::ReadOnly);
    document_ = new QPdfDocument();
    document_->load(buffer_);
    if (document_->status() != QPdfDocument::Status::Ready || document_->pageCount() <= 0) {
        // Not a readable PDF: an empty view, the bytes are dropped.
        delete document_;
        document_ = nullptr;
        delete buffer_;
        buffer_ = nullptr;
        bytes_.clear();
        return false;
    }
    view_->setDocument(document_);
    return true;
}

bool PdfBytesView::hasDocument() const { return document_ != nullptr; }

int PdfBytesView::pageCount() const { return document_ ? document_->pageCount() : 0; }

std::vector<int> PdfBytesView::pagesInView() const {
    std::vector<int> pages;
    if (!document_) return pages;
    const QMargins margins = view_->documentMargins();
    const int width = view_->viewport()->width() - margins.left() - margins.right();
    if (width <= 0) return pages;
    const int top = view_->verticalScrollBar()->value();
    const int bottom = top + view_->viewport()->height();
    // A page only touching an edge may be left out by the view's own rounding.
    constexpr int edge = 4;
    qreal y = margins.top();
    for (int page = 0; page < document_->pageCount() && y < bottom - edge; ++page) {
        const QSizeF size = document_->pagePointSize(page);
        const qreal height = size.width() > 0 ? size.height() * width / size.width() : 0;
        if (y + height > top + edge) pages.push_back(page);
        y += height + view_->pageSpacing();
    }
    return pages;
}

bool PdfBytesView::hasDrawnPages() const {
    if (!document_ || !view_->isVisible()) return false;
    // Without the view's renderer to listen to, the first paint is what there is.
    if (!renderer_) return painted_;
    const auto pages = pagesInView();
    return !pages.empty() && std::all_of(pages.begin(), pages.end(), [this](int page) { return drawn_.contains(page); });
}

void PdfBytesView::pageArrived(int page) {
    const bool before = hasDrawnPages();
    drawn_.insert(page);
    if (!before && hasDrawnPages()) emit pagesDrawn();
}

void PdfBytesView::forgetDrawnPages() {
    drawn_.clear();
    painted_ = false;
}

bool PdfBytesView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport()) {
        if (event->type() == QEvent::Resize) {
            // A new width scales the pages: the view draws them again.
            const auto* resize = static_cast<QResizeEvent*>(event);
            if (resize->size().width() != resize->oldSize().width()) forgetDrawnPages();
        } else if (event->type() == QEvent::Paint && !painted_ && document_) {
            painted_ = true;
            if (!renderer_) emit pagesDrawn();
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace brevanto::ui
