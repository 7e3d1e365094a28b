#pragma once
// "Voorbeeld": an invoice's PDF, composed on the device by the invoice window,
// in a window-modal sheet. The window hands in the bytes, a loading flag and a
// failure text, and may change them while the sheet is shown. While a PDF is
// shown the sheet keeps a private copy of it on disk (a folder only the user
// can read), which "Opslaan als…" copies and "Openen" hands to the desktop's
// viewer; the copy is removed when the sheet closes.
#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "UI/PdfSheetFrame.hpp"

class QTemporaryDir;

namespace brevanto {

class InvoicePdfPreviewSheet final : public ui::PdfSheetFrame {
    Q_OBJECT
public:
    InvoicePdfPreviewSheet(std::string invoiceId, ui::FileDialogs& fileDialogs, QWidget* parent = nullptr);
    ~InvoicePdfPreviewSheet() override;

    // The caller's inputs. New bytes while the sheet is shown replace the
    // document and the copy on disk; absent bytes keep the last copy.
    void setPdfData(std::optional<QByteArray> bytes);
    void setLoading(bool loading);
    void setErrorMessage(std::optional<QString> message);

    // The private copy of the shown PDF, when one was written.
    std::optional<QString> exportFile() const { return exportFile_; }
    std::optional<QString> exportDirectory() const;

    // The number the document carries (the invoice's number or its draft
    // number), which names the copy; set before the bytes it belongs to.
    void setDocumentNumber(std::optional<std::string> number);
    // The copy's file name: "factuur-<number>.pdf", the number's characters
    // other than letters, digits and "_" each run made one "-"; "factuur.pdf"
    // while there is no number.
    static QString exportFileName(const std::optional<std::string>& number);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    QString suggestedSaveName() const override { return exportFileName(number_); }
    std::optional<QString> saveCopy(const QString& target) override;
    std::optional<QString> fileToOpen() const override { return exportFile_; }

private:
    void refresh();
    void writeExportFile(const QByteArray& bytes);
    void removeExportFiles();

    std::string invoiceId_;
    std::optional<std::string> number_;
    std::optional<QByteArray> pdfData_;
    bool replaceDocument_ = false;
    bool isLoading_ = true;
    std::optional<QString> errorMessage_;
    std::unique_ptr<QTemporaryDir> exportDirectory_;
    std::optional<QString> exportFile_;
};

}  // namespace brevanto
