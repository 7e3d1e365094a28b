#pragma once
// A PDF shown from bytes in memory (a server document, a rendered invoice):
// QtPdf's view over a document read from a buffer the widget owns. Pages run
// top to bottom in one continuous column, scaled to the view's width.
//
// The document is built once: the first bytes given are kept, and later
// calls leave it alone unless `replace` is asked for, so a redraw of the
// owner never reloads a document the user is reading. Bytes that are no
// readable PDF leave the view empty, without a message.
//
// The view draws its pages on a worker, a little after it is shown;
// `pagesDrawn()` says when every page in view has come (also after a resize
// or a scroll brings other pages in).
#include <QByteArray>
#include <QSet>
#include <QWidget>

#include <vector>

class QBuffer;
class QPdfDocument;
class QPdfPageRenderer;
class QPdfView;

namespace brevanto::ui {

class PdfBytesView : public QWidget {
    Q_OBJECT
public:
    explicit PdfBytesView(QWidget* parent = nullptr);
    PdfBytesView(const QByteArray& bytes, QWidget* parent = nullptr);
    ~PdfBytesView() override;

    // Loads `bytes` when no document is shown yet (or always with `replace`);
    // true when a readable document is shown afterwards.
    bool setBytes(const QByteArray& bytes, bool replace = false);
    // Whether a readable document is shown.
    bool hasDocument() const;
    int pageCount() const;
    QPdfDocument* document() const { return document_; }
    QPdfView* pdfView() const { return view_; }

    // Whether every page in view has been drawn.
    bool hasDrawnPages() const;

    QSize sizeHint() const override { return {600, 800}; }

signals:
    void pagesDrawn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The pages the view shows now, by the view's own layout: one column,
    // every page scaled to the width inside the document margins.
    std::vector<int> pagesInView() const;
    void pageArrived(int page);
    void forgetDrawnPages();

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

}  // namespace brevanto::ui
