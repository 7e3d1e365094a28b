// The PDF view module: the only place that links QtPdf and its widgets (see
// UI/PdfViewModule.hpp). QtPdf's view over a document read from a buffer the
// view owns; pages run top to bottom in one continuous column, scaled to the
// view's width, and are drawn on the view's own renderer (a worker).
#include <QBuffer>
#include <QEvent>
#include <QPdfDocument>
#include <QPdfPageRenderer>
#include <QPdfView>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "UI/PdfViewModule.hpp"

namespace brevanto::ui {
namespace {

class PdfPages final : public QWidget {
public:
    PdfPages(QWidget* owner, void (*pagesDrawn)(QWidget*)) : QWidget(owner), owner_(owner), pagesDrawn_(pagesDrawn) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(QMargins());
        view_ = new QPdfView(this);
        view_->setPageMode(QPdfView::PageMode::MultiPage);
        view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        view_->setAccessibleName(QStringLiteral("Document"));
        layout->addWidget(view_);
        setFocusProxy(view_);
        // The pages come from the view's renderer; the view keeps each one as
        // it comes (its own connection is made first) and draws it on the next
        // paint.
        renderer_ = view_->findChild<QPdfPageRenderer*>();
        if (renderer_)
            connect(renderer_, &QPdfPageRenderer::pageRendered, this, [this](int page) { pageArrived(page); });
        view_->viewport()->installEventFilter(this);
    }

    ~PdfPages() override {
        // The view and the document hold on to the buffer; let go of them first.
        view_->setDocument(nullptr);
        delete document_;
        delete buffer_;
    }

    bool setBytes(const QByteArray& bytes, bool replace) {
        if (loaded_ && !replace) return document_ != nullptr;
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

    int pageCount() const { return document_ ? document_->pageCount() : 0; }
    QPdfDocument* document() const { return document_; }
    QPdfView* view() const { return view_; }

    bool hasDrawnPages() const {
        if (!document_ || !view_->isVisible()) return false;
        // Without the view's renderer to listen to, the first paint is what there is.
        if (!renderer_) return painted_;
        const auto pages = pagesInView();
        return !pages.empty() &&
               std::all_of(pages.begin(), pages.end(), [this](int page) { return drawn_.contains(page); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view_->viewport()) {
            if (event->type() == QEvent::Resize) {
                // A new width scales the pages: the view draws them again.
                const auto* resize = static_cast<QResizeEvent*>(event);
                if (resize->size().width() != resize->oldSize().width()) forgetDrawnPages();
            } else if (event->type() == QEvent::Paint && !painted_ && document_) {
                painted_ = true;
                if (!renderer_) pagesDrawn_(owner_);
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // The pages the view shows now, by the view's own layout: one column,
    // every page scaled to the width inside the document margins.
    std::vector<int> pagesInView() const {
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

    void pageArrived(int page) {
        const bool before = hasDrawnPages();
        drawn_.insert(page);
        if (!before && hasDrawnPages()) pagesDrawn_(owner_);
    }

    void forgetDrawnPages() {
        drawn_.clear();
        painted_ = false;
    }

    QWidget* owner_;
    void (*pagesDrawn_)(QWidget*);
    QByteArray bytes_;
    QBuffer* buffer_ = nullptr;
    QPdfDocument* document_ = nullptr;
    QPdfView* view_ = nullptr;
    bool loaded_ = false;
    // The view's own renderer, whose pages the view shows as they come.
    QPdfPageRenderer* renderer_ = nullptr;
    QSet<int> drawn_;
    bool painted_ = false;
};

const PdfPages* pages(const QWidget* view) { return static_cast<const PdfPages*>(view); }

const PdfViewModule table{
    [](QWidget* owner, void (*pagesDrawn)(QWidget*)) -> QWidget* { return new PdfPages(owner, pagesDrawn); },
    [](QWidget* view, const QByteArray& bytes, bool replace) {
        return static_cast<PdfPages*>(view)->setBytes(bytes, replace);
    },
    [](const QWidget* view) { return pages(view)->pageCount(); },
    [](const QWidget* view) { return pages(view)->hasDrawnPages(); },
    [](const QWidget* view) { return pages(view)->document(); },
    [](const QWidget* view) { return pages(view)->view(); },
};

}  // namespace
}  // namespace brevanto::ui

extern "C" __attribute__((visibility("default"))) const brevanto::ui::PdfViewModule* brevanto_pdfview_module() {
    return &brevanto::ui::table;
}
