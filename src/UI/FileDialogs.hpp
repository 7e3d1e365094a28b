#pragma once
// The file choosers and the clipboard a screen talks to. Screens take a
// reference to these interfaces, so tests answer with paths of their own and
// read back what was copied; the application passes the system ones.
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace brevanto::ui {

// The choosers never run a loop of their own: each shows its dialog (one of
// the asker's top-level window, deleted when it closes) and hands the choice
// to `chosen` later on the main thread, empty when the user cancelled. Once
// the asker has gone (its pane was rebuilt or closed) `chosen` is not called.
// A file picked to save over is handed over only after "Vervangen" in a
// question of its own ("Bestand vervangen?", shown with open() as well);
// "Annuleren" hands over an empty choice, as a cancel does.
class FileDialogs {
public:
    using FilesChosen = std::function<void(QStringList paths)>;
    using FileChosen = std::function<void(QString path)>;

    virtual ~FileDialogs() = default;
    // Existing files to read.
    virtual void openFiles(QWidget* asker, const QString& title, const QStringList& nameFilters,
                           FilesChosen chosen) = 0;
    // One existing file.
    virtual void openFile(QWidget* asker, const QString& title, const QStringList& nameFilters,
                          FileChosen chosen) = 0;
    // Where to write; `suggestedPath` is a file name or a full path.
    virtual void saveFile(QWidget* asker, const QString& title, const QString& suggestedPath,
                          const QStringList& nameFilters, FileChosen chosen) = 0;

    // The desktop's own dialogs (QFileDialog).
    static FileDialogs& system();
};

// The folder a save dialog starts in: the Downloads folder, made when
// missing; the home folder where it cannot be.
QString downloadsFolder();
// `fileName` (its last part only) in that folder, as a save dialog's suggestion.
QString inDownloadsFolder(const QString& fileName);

// A name filter for the dialogs, with each extension in both letter cases:
// nameFilter("PDF-bestanden", {"pdf"}) gives "PDF-bestanden (*.pdf *.PDF)".
QString nameFilter(const QString& label, const QStringList& extensions);
// "Alle bestanden (*)".
QString allFilesFilter();

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard with plain text.
    virtual void setText(const QString& text) = 0;
    virtual QString text() const = 0;

    // The application clipboard (QClipboard, plain text only).
    static Clipboard& system();
};

// A clipboard that keeps its text in memory, for tests and headless runs.
class MemoryClipboard final : public Clipboard {
public:
    void setText(const QString& text) override { text_ = text; }
    QString text() const override { return text_; }

private:
    QString text_;
};

}  // namespace brevanto::ui
