#pragma once
// The frame of a sheet that shows one PDF: "Sluiten" at the leading end, the
// title in the middle and, while a file copy of the shown PDF is there,
// "Opslaan als…" (the user picks where a copy goes) and "Openen" (the
// desktop's own viewer) at the trailing end; below it the PDF, a spinner
// with "PDF laden…", or an empty state with the warning icon. Window-modal;
// open it with open(). A sheet says where its PDF comes from and how a copy
// is made; the frame owns the controls and the "Opslaan als…" conversation.
#include <QByteArray>
#include <QDialog>
#include <QString>
#include <optional>

class QStackedWidget;

namespace brevanto::ui {

class BrevantoButton;
class FileDialogs;
class PdfBytesView;

class PdfSheetFrame : public QDialog {
    Q_OBJECT
public:
    enum class Shown { loading, pdf, unavailable };

    PdfSheetFrame(const QString& title, FileDialogs& fileDialogs, QWidget* parent = nullptr);
    ~PdfSheetFrame() override;

    Shown shown() const { return shown_; }
    PdfBytesView* pdfView() const { return pdfView_; }
    BrevantoButton* saveButton() const { return save_; }
    BrevantoButton* openButton() const { return openFile_; }
    // The title and text of the empty state while it shows.
    const QString& unavailableTitle() const { return unavailableTitle_; }
    const QString& unavailableMessage() const { return unavailableMessage_; }

    // Asks where a copy goes (suggesting suggestedSaveName()) and writes it
    // with saveCopy(); a failed copy says in a window-modal alert which
    // folder it could not be written to and why.
    void saveAs();

    // Copies a file in one commit (nothing is left behind when it fails);
    // the message naming the folder and the reason when it cannot.
    static std::optional<QString> copyFile(const QString& source, const QString& target);

protected:
    void showLoading();
    // The document is loaded once; `replace` loads new bytes in its place.
    void showPdf(const QByteArray& bytes, bool replace);
    void showUnavailable(const QString& title, const QString& message);
    // Whether "Opslaan als…" and "Openen" are offered (only with a PDF shown).
    void setFileActionsAvailable(bool available);

    virtual QString suggestedSaveName() const = 0;
    // Nothing when the copy is written; otherwise what went wrong (see copyFile).
    virtual std::optional<QString> saveCopy(const QString& target) = 0;
    // The file "Openen" hands to the desktop's viewer.
    virtual std::optional<QString> fileToOpen() const = 0;

private:
    void refreshFileActions();

    FileDialogs& fileDialogs_;
    QStackedWidget* pages_;
    QWidget* loadingPage_;
    PdfBytesView* pdfView_;
    QWidget* emptyHolder_;
    QWidget* empty_ = nullptr;
    QString unavailableTitle_;
    QString unavailableMessage_;
    BrevantoButton* save_;
    BrevantoButton* openFile_;
    Shown shown_ = Shown::loading;
    bool fileActions_ = false;
};

}  // namespace brevanto::ui
