#pragma once
// A PDF shown from bytes in memory (a server document, a rendered invoice):
// QtPdf's view over a document read from a buffer the widget owns. Pages run
// top to bottom in one continuous column, scaled to the view's width.
//
// The document is built once: the first bytes given are kept, and later
// calls leave it alone unless `replace` is asked for, so a redraw of the
// owner never reloads a document the user is reading. Bytes that are no
// readable PDF leave the view empty, without a message.
#include <QByteArray>
#include <QWidget>

class QBuffer;
class QPdfDocument;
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

    QSize sizeHint() const override { return {600, 800}; }

private:
    QByteArray bytes_;
    QBuffer* buffer_ = nullptr;
    QPdfDocument* document_ = nullptr;
    QPdfView* view_ = nullptr;
    bool loaded_ = false;
};

}  // namespace brevanto::ui
