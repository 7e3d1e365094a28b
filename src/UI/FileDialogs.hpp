#pragma once
// The file choosers and the clipboard a screen talks to. Screens take a
// reference to these interfaces, so tests answer with paths of their own and
// read back what was copied; the application passes the system ones.
#include <QString>
#include <QStringList>

class QWidget;

namespace brevanto::ui {

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Existing files to read; empty when the user cancelled.
    virtual QStringList openFiles(QWidget* parent, const QString& title, const QStringList& nameFilters) = 0;
    // One existing file; empty when the user cancelled.
    virtual QString openFile(QWidget* parent, const QString& title, const QStringList& nameFilters) = 0;
    // Where to write; `suggestedPath` is a file name or a full path. Empty when cancelled.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& suggestedPath,
                             const QStringList& nameFilters) = 0;

    // The desktop's own dialogs (QFileDialog).
    static FileDialogs& system();
};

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
