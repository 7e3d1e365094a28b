#pragma once
// The table of the PDF view module (libbrevanto-pdfview.so, built from
// src/UI/module/): QtPdf, its PDF engine and its widgets are mapped the first
// time a PDF is shown, never at start. PdfBytesView is the one user.
class QByteArray;
class QPdfDocument;
class QPdfView;
class QWidget;

namespace brevanto::ui {

struct PdfViewModule {
    // The pages of a document (none yet), a child of `owner` filling it;
    // `pagesDrawn(owner)` is called each time every page in view has been
    // drawn. Deleted with the owner.
    QWidget* (*create)(QWidget* owner, void (*pagesDrawn)(QWidget* owner));
    // As PdfBytesView's functions of the same names, on a view `create` made.
    bool (*setBytes)(QWidget* view, const QByteArray& bytes, bool replace);
    int (*pageCount)(const QWidget* view);  // 0 without a readable document
    bool (*hasDrawnPages)(const QWidget* view);
    QPdfDocument* (*document)(const QWidget* view);
    QPdfView* (*pdfView)(const QWidget* view);
};

inline constexpr const char* kPdfViewModule = "pdfview";
inline constexpr const char* kPdfViewEntry = "brevanto_pdfview_module";

}  // namespace brevanto::ui
