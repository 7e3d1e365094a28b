#include "UI/PdfBytesView.hpp"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

namespace brevanto::ui {

PdfBytesView::PdfBytesView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QPdfView(this);
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view_->setAccessibleName(QStringLiteral("Document"));
    layout->addWidget(view_);
    setFocusProxy(view_);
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

}  // namespace brevanto::ui
