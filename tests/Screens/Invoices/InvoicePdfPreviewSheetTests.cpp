// The invoice PDF preview: which state shows for the caller's inputs, the
// private copy on disk (owner-only folder and file, a safe file name), a new
// PDF replacing both the document and the copy, and the copy gone on close.
#include <gtest/gtest.h>

#include <QStandardPaths>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include "Screens/Invoices/InvoicePdfPreviewSheet.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/PdfBytesView.hpp"
#include "UI/support/ScreenTest.hpp"
#include "UI/support/ScriptedFileDialogs.hpp"

namespace brevanto::testing {
namespace {

// Builds a real PDF in memory with the given number of A4 pages, the same heading and total on
// each. A different heading or page count gives different bytes, which lets a test tell a replaced
// document from the first.
QByteArray invoicePdf(int pages, const QString& heading) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(20);
    painter.setFont(font);
    for (int page = 0; page < pages; ++page) {
        // The writer starts with its first page already open, so three pages need two calls. A
        // call for page 0 would put a blank page in front.
        if (page > 0) writer.newPage();
        painter.drawText(QRect(0, 0, writer.width(), writer.height() / 6), Qt::AlignCenter, heading);
        painter.drawText(QRect(0, writer.height() / 6, writer.width(), writer.height() / 6), Qt::AlignCenter,
                         QStringLiteral("Totaal € 1.210,00"));
    }
    // Ending the painter writes the closing part of the PDF into the buffer. Bytes returned before
    // this would be an incomplete document.
    painter.end();
    return bytes;
}

using Shown = InvoicePdfPreviewSheet::Shown;

class PdfPreviewSheetTest : public ui::test::ScreenTest {
protected:
    // The sheets work on this same object, so an answer pushed after a sheet was made still
    // reaches its dialog, and the paths it asked for can be read back here.
    test::ScriptedFileDialogs dialogs;
};

// The rows fix the precedence: data wins over loading and error, loading wins over error, and an
// error shows only when neither applies. With no input at all the sheet reads as loading, not as
// unavailable.
TEST_F(PdfPreviewSheetTest, InputsChooseWhatIsShown) {
    struct Case {
        bool data;
        bool loading;
        bool error;
        Shown shown;
    };
    const QByteArray pdf = invoicePdf(1, QStringLiteral("Factuur 2026-0042"));
    for (const Case& c : {Case{true, true, false, Shown::pdf}, Case{true, false, true, Shown::pdf},
                          Case{false, true, true, Shown::loading}, Case{false, false, false, Shown::loading},
                          Case{false, false, true, Shown::unavailable}}) {
        // A new sheet per row, so that data or an error from an earlier row cannot decide a later
        // one.
        InvoicePdfPreviewSheet sheet("42", dialogs);
        sheet.setLoading(c.loading);
        if (c.error) sheet.setErrorMessage(QStringLiteral("De opmaak kon niet worden geladen."));
        if (c.data) sheet.setPdfData(pdf);
        EXPECT_EQ(sheet.shown(), c.shown) << c.data << c.loading << c.error;
    }
}

// Dark pixels on the view: the page's text has been drawn, not only its white sheet.
int inkIn(const QImage& image) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Grey runs from 0 for black to 255 for white. Below 100 counts printed text and leaves
        // out the white page and pale edges.
        for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    }
    return ink;
}

TEST_F(PdfPreviewSheetTest, ThePdfViewSaysWhenThePagesInViewAreDrawn) {
    ui::PdfBytesView view(invoicePdf(3, QStringLiteral("Factuur 2026-0042")));
    QSignalSpy drawn(&view, &ui::PdfBytesView::pagesDrawn);
    EXPECT_FALSE(view.hasDrawnPages()) << "nothing is drawn before the view is shown";
    view.resize(420, 560);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasDrawnPages(); }, 20000));
    // One signal for the view as a whole by this point, although the document has three pages.
    EXPECT_EQ(drawn.count(), 1);
    EXPECT_GT(inkIn(view.grab().toImage()), 0) << "the page in view is drawn once the view says so";

    // Further down, other pages come into view and are drawn in their turn.
    QScrollBar* bar = view.pdfView()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasDrawnPages(); }, 20000));
    EXPECT_GT(inkIn(view.grab().toImage()), 0);
}

// Runs of unsuitable characters become one hyphen, and hyphens at either end go. So
// "../../etc/passwd" loses its leading dots and slashes and keeps "etc-passwd", while "..." leaves
// nothing and falls back to the plain name, as an empty or absent number does.
TEST_F(PdfPreviewSheetTest, ExportFileNameIsTheDocumentsNumberMadeSafe) {
    const struct {
        std::optional<std::string> number;
        const char* name;
    } cases[] = {
        {std::string("2026-0042"), "factuur-2026-0042.pdf"},
        {std::string("CONCEPT-7"), "factuur-CONCEPT-7.pdf"},
        {std::string("F/2026/01"), "factuur-F-2026-01.pdf"},
        {std::string("../../etc/passwd"), "factuur-etc-passwd.pdf"},
        {std::string("a  b\n"), "factuur-a-b.pdf"},
        {std::string("..."), "factuur.pdf"},
        {std::string(""), "factuur.pdf"},
        {std::nullopt, "factuur.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InvoicePdfPreviewSheet::exportFileName(c.number), QString::fromUtf8(c.name)) << c.name;
}

// Follows one sheet through its whole life, and each step starts from the state the one before
// left: hidden, shown, given new data, given none, saved elsewhere, rejected and shown again.
TEST_F(PdfPreviewSheetTest, ShownPdfHasAPrivateCopyThatFollowsNewDataAndGoesOnClose) {
    InvoicePdfPreviewSheet sheet("42", dialogs);
    sheet.setDocumentNumber(std::string("2026-0042"));
    sheet.setPdfData(invoicePdf(1, QStringLiteral("Factuur 2026-0042")));
    EXPECT_FALSE(sheet.exportFile());  // written once the sheet is shown
    sheet.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(sheet.exportFile());
    const QString firstFolder = *sheet.exportDirectory();
    EXPECT_TRUE(QFileInfo(firstFolder).fileName().startsWith("brevanto-preview-pdf-"));
    EXPECT_EQ(QFileInfo(*sheet.exportFile()).fileName(), "factuur-2026-0042.pdf");
    // The mask keeps the user, group and other bits and drops Qt's separate owner bits, which may
    // be reported as well. Equality then also proves that group and others have no access. The
    // folder needs the execute bit to be entered; the file does not.
    EXPECT_EQ(QFileInfo(firstFolder).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                                   QFileDevice::ExeUser);
    EXPECT_EQ(QFileInfo(*sheet.exportFile()).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_FALSE(sheet.saveButton()->isHidden());
    EXPECT_EQ(sheet.pdfView()->pageCount(), 1);
    // The PDF view draws its pages on a worker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.pdfView()->hasDrawnPages(); }, 20000));
    grab(sheet, "invoice-pdf-preview");

    // A new composition: new document, new folder, old folder gone.
    const QByteArray second = invoicePdf(2, QStringLiteral("Factuur 2026-0042 (gewijzigd)"));
    sheet.setPdfData(second);
    // No events are processed between the new data and these checks, so on a shown sheet the new
    // copy is written, and the old folder removed, within setPdfData itself.
    ASSERT_TRUE(sheet.exportDirectory());
    EXPECT_NE(*sheet.exportDirectory(), firstFolder);
    EXPECT_FALSE(QDir(firstFolder).exists());
    EXPECT_EQ(sheet.pdfView()->pageCount(), 2);
    QFile written(*sheet.exportFile());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), second);

    // Absent data keeps the last copy and the document.
    sheet.setPdfData(std::nullopt);
    EXPECT_TRUE(sheet.exportFile());

    // "Opslaan als…" copies the shown PDF where the user chose.
    QTemporaryDir target;
    // The answer has to be queued before saveAs, which asks for a path and copies to it in the
    // same call.
    dialogs.answers.push_back({target.filePath("kopie.pdf")});
    sheet.setPdfData(second);
    sheet.saveAs();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    // The dialog starts in the Downloads folder, as the backup and export dialogs do.
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Qt returns an empty path where the platform has no such folder. The home folder then takes
    // its place, so the expected path never starts at the root.
    if (downloads.isEmpty()) downloads = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    EXPECT_EQ(dialogs.requests[0].suggestedPath, downloads + QStringLiteral("/") + QStringLiteral("factuur-2026-0042.pdf"));
    QFile copy(target.filePath("kopie.pdf"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), second);

    const QString lastFolder = *sheet.exportDirectory();
    sheet.reject();
    // Checked straight after reject, without processing events: the folder is gone by the time the
    // call returns.
    EXPECT_FALSE(QDir(lastFolder).exists());
    EXPECT_FALSE(sheet.exportFile());
    sheet.show();  // opened again: a fresh copy
    QCoreApplication::processEvents();
    ASSERT_TRUE(sheet.exportDirectory());
    EXPECT_NE(*sheet.exportDirectory(), lastFolder);
    sheet.close();
}

TEST_F(PdfPreviewSheetTest, UnavailableShowsTheCallersTextAndNoFileActions) {
    // The error text alone is not enough here: loading is switched off first because it would win
    // over the error.
    InvoicePdfPreviewSheet sheet("42", dialogs);
    sheet.setLoading(false);
    sheet.setErrorMessage(QStringLiteral("De factuur kon niet worden opgemaakt. Probeer het opnieuw."));
    sheet.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.shown(), Shown::unavailable);
    EXPECT_TRUE(sheet.saveButton()->isHidden());
    EXPECT_FALSE(sheet.exportFile());
    grab(sheet, "invoice-pdf-preview-unavailable");
    sheet.close();
}

TEST_F(PdfPreviewSheetTest, UnreadableBytesLeaveTheViewEmpty) {
    InvoicePdfPreviewSheet sheet("42", dialogs);
    sheet.setPdfData(QByteArray("not a pdf"));
    sheet.show();
    QCoreApplication::processEvents();
    // Having data selects the PDF state, whether or not the bytes can be read. The failure shows
    // in the view, which holds no document.
    EXPECT_EQ(sheet.shown(), Shown::pdf);
    EXPECT_FALSE(sheet.pdfView()->hasDocument());
    sheet.close();
}

}  // namespace
}  // namespace brevanto::testing
