#pragma once
// "Voorbeeld": an invoice's PDF, composed on the device by the invoice window,
// in a window-modal sheet. The window hands in the bytes, a loading flag and a
// failure text, and may change them while the sheet is shown. While a PDF is
// shown the sheet keeps a private copy of it on disk (a folder only the user
// can read), which "Opslaan als…" copies and "Openen" hands to the desktop's
// viewer; the copy is removed when the sheet closes.
#include <QByteArray>
#include <QDialog>
#include <QString>

#include <memory>
#include <optional>
#include <string>

class QStackedWidget;
class QTemporaryDir;

namespace brevanto {

namespace ui {
class BrevantoButton;
class FileDialogs;
class PdfBytesView;
}  // namespace ui

class InvoicePdfPreviewSheet final : public QDialog {
    Q_OBJECT
public:
    enum class Shown { loading, pdf, unavailable };

    InvoicePdfPreviewSheet(std::string invoiceId, ui::FileDialogs& fileDialogs, QWidget* parent = nullptr);
    ~InvoicePdfPreviewSheet() override;

    // The caller's inputs. New bytes while the sheet is shown replace the
    // document and the copy on disk; absent bytes keep the last copy.
    void setPdfData(std::optional<QByteArray> bytes);
    void setLoading(bool loading);
    void setErrorMessage(std::optional<QString> message);

    Shown shown() const { return shown_; }
    // The private copy of the shown PDF, when one was written.
    std::optional<QString> exportFile() const { return exportFile_; }
    std::optional<QString> exportDirectory() const;
    ui::PdfBytesView* pdfView() const { return pdfView_; }
    ui::BrevantoButton* saveButton() const { return save_; }
    ui::BrevantoButton* openButton() const { return openFile_; }

    // The copy's file name: "factuur-preview-<id>.pdf" for an id of letters,
    // digits, "_" and "-", else "factuur-preview.pdf".
    static QString exportFileName(const std::string& invoiceId);

    void saveAs();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void writeExportFile(const QByteArray& bytes);
    void removeExportFiles();

    std::string invoiceId_;
    ui::FileDialogs& fileDialogs_;
    std::optional<QByteArray> pdfData_;
    bool isLoading_ = true;
    std::optional<QString> errorMessage_;
    std::unique_ptr<QTemporaryDir> exportDirectory_;
    std::optional<QString> exportFile_;
    Shown shown_ = Shown::loading;

    QStackedWidget* pages_;
    QWidget* loadingPage_;
    ui::PdfBytesView* pdfView_;
    QWidget* emptyHolder_;
    QWidget* empty_ = nullptr;
    QString emptyMessage_;
    ui::BrevantoButton* save_;
    ui::BrevantoButton* openFile_;
};

}  // namespace brevanto
