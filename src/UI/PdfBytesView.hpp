#pragma once
// A PDF shown from bytes in memory (a server document, a rendered invoice):
// QtPdf's view over a document read from a buffer the view owns. Pages run
// top to bottom in one continuous column, scaled to the view's width.
//
// QtPdf lives in the PDF view module (UI/PdfViewModule.hpp), opened when the
// first of these views is made, so that a start maps none of it. Without the
// module the view says that the PDF cannot be shown here, and the log says why.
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
#include <QWidget>

class QPdfDocument;
class QPdfView;

namespace brevanto::ui {

struct PdfViewModule;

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
    bool hasDocument() const { return pageCount() > 0; }
    int pageCount() const;
    // QtPdf's document and view (none without the module).
    QPdfDocument* document() const;
    QPdfView* pdfView() const;

    // Whether every page in view has been drawn.
    bool hasDrawnPages() const;

    QSize sizeHint() const override { return {600, 800}; }

signals:
    void pagesDrawn();

private:
    const PdfViewModule* module_ = nullptr;
    QWidget* pages_ = nullptr;  // the module's view, a child
};

}  // namespace brevanto::ui
