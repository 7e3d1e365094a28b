/*
 * Shows the system's file dialogs without blocking and delivers the choice through a callback,
 * next to a thin wrapper for the system clipboard and helpers for folders and name filters. The
 * three choosers differ only in mode, start path and callback shape, and all go through
 * showDialog. When the dialog finishes, the paths go straight to the callback, or first through
 * confirmReplacing if a save would hit an existing path. Both steps check that the asker still
 * exists before they call back.
 */
#include "UI/FileDialogs.hpp"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QStandardPaths>

#include "UI/PlainMessageBox.hpp"
#include "UI/UserFileWriter.hpp"

namespace brevanto::ui {

namespace {

// Two semicolons are the separator QFileDialog expects between filters in a single string.
QString joinedFilters(const QStringList& nameFilters) {
    return nameFilters.join(QStringLiteral(";;"));
}

// A file to save that is there already is replaced only when the person
// says so, in a question shown with open() over the asker's window.
void confirmReplacing(QWidget* window, const QString& path, QPointer<QWidget> guard, bool hadAsker,
                      std::function<void(QStringList)> chosen) {
    DestructiveQuestion question;
    question.title = QStringLiteral("Bestand vervangen?");
    question.text = QStringLiteral("“%1” bestaat al. Wil je het vervangen?").arg(QFileInfo(path).fileName());
    question.confirm = QStringLiteral("Vervangen");
    // Both outcomes of the question end here, so the asker is checked again: it may have been
    // destroyed while the question was open, after the check in showDialog had passed.
    const auto answer = [guard, hadAsker, chosen](QStringList paths) {
        if (hadAsker && !guard) return;
        if (chosen) chosen(paths);
    };
    // Confirming hands over the one path, declining an empty list, which the caller sees as a
    // cancel.
    QMessageBox* box = askDestructive(
        window, question, [answer, path] { answer({path}); }, [answer] { answer({}); });
    box->setObjectName(QStringLiteral("replaceFileQuestion"));
}

// A heap dialog of the asker's top-level window, shown with open(): no
// nested loop runs on an object the asker's screen can delete, and the
// answer reaches the asker only while it exists. The dialog's own question
// before it saves over a file would be such a loop (a message box on the
// stack, a child of the dialog, which goes with the asker's window under
// it): that question is asked after the dialog has finished instead.
void showDialog(QWidget* asker, const QString& title, QFileDialog::FileMode mode, QFileDialog::AcceptMode accept,
                const QString& start, const QStringList& nameFilters, std::function<void(QStringList)> chosen) {
    QWidget* window = asker != nullptr ? asker->window() : nullptr;
    auto* dialog = new QFileDialog(window, title, start, joinedFilters(nameFilters));
    // The dialog frees itself after closing. As a child of the window it also goes when the window
    // is destroyed first.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(mode);
    dialog->setAcceptMode(accept);
    if (accept == QFileDialog::AcceptSave) dialog->setOption(QFileDialog::DontConfirmOverwrite);
    // With a window, only that window is blocked; without one there is no parent to block, so the
    // dialog is modal to the whole application.
    dialog->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    QPointer<QWidget> guard(asker);
    QPointer<QWidget> shownOver(window);
    // A null guard alone is ambiguous: it can mean that there never was an asker or that the asker
    // has been destroyed. This flag separates the two, so a call with a null asker still gets its
    // answer.
    const bool hadAsker = asker != nullptr;
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, guard, shownOver, hadAsker, accept, chosen = std::move(chosen)](int result) {
                         if (hadAsker && !guard) return;
                         // The paths are copied out while the dialog still exists; the replace
                         // question may outlive it. A cancelled dialog gives an empty list
                         // whatever was selected in it.
                         const QStringList paths = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
                         // The callback is held back here and runs from the question instead, so
                         // it is called once per choice and not before the answer is known.
                         if (accept == QFileDialog::AcceptSave && paths.size() == 1 && pathIsTaken(paths.front())) {
                             confirmReplacing(shownOver, paths.front(), guard, hadAsker, chosen);
                             return;
                         }
                         if (chosen) chosen(paths);
                     });
    dialog->open();
}

class SystemFileDialogs final : public FileDialogs {
public:
    void openFiles(QWidget* asker, const QString& title, const QStringList& nameFilters, FilesChosen chosen) override {
        showDialog(asker, title, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen, startFolder(), nameFilters,
                   std::move(chosen));
    }

    void openFile(QWidget* asker, const QString& title, const QStringList& nameFilters, FileChosen chosen) override {
        showDialog(asker, title, QFileDialog::ExistingFile, QFileDialog::AcceptOpen, startFolder(), nameFilters,
                   first(std::move(chosen)));
    }

    void saveFile(QWidget* asker, const QString& title, const QString& suggestedPath, const QStringList& nameFilters,
                  FileChosen chosen) override {
        // A bare name such as “factuur.pdf” is placed in the documents folder; an absolute path is
        // used as it stands.
        QString start = suggestedPath;
        if (QDir::isRelativePath(start)) {
            start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(start);
        }
        showDialog(asker, title, QFileDialog::AnyFile, QFileDialog::AcceptSave, start, nameFilters,
                   first(std::move(chosen)));
    }

private:
    static QString startFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }
    // Adapts a single-path callback to the list that showDialog delivers. An empty list becomes an
    // empty string, so a cancel stays recognisable.
    static std::function<void(QStringList)> first(FileChosen chosen) {
        return [chosen = std::move(chosen)](const QStringList& paths) {
            if (chosen) chosen(paths.isEmpty() ? QString() : paths.front());
        };
    }
};

class SystemClipboard final : public Clipboard {
public:
    void setText(const QString& text) override {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    }
    QString text() const override {
        QClipboard* clipboard = QGuiApplication::clipboard();
        return clipboard ? clipboard->text() : QString();
    }
};

}  // namespace

FileDialogs& FileDialogs::system() {
    // Created on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static SystemFileDialogs dialogs;
    return dialogs;
}

Clipboard& Clipboard::system() {
    static SystemClipboard clipboard;
    return clipboard;
}

QString downloadsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // mkpath also succeeds when the folder is already there, so the home folder is used only if no
    // location is known or the folder cannot be made.
    if (folder.isEmpty() || !QDir().mkpath(folder)) folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return folder;
}

QString inDownloadsFolder(const QString& fileName) {
    // Keeping the last part drops any folders in the name: “2024/bon.pdf” becomes “bon.pdf”
    // directly under the downloads folder.
    return downloadsFolder() + QLatin1Char('/') + QFileInfo(fileName).fileName();
}

QString nameFilter(const QString& label, const QStringList& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions) {
        const QString lower = extension.toLower();
        const QString upper = extension.toUpper();
        patterns << QStringLiteral("*.") + lower;
        // An extension without letters, such as “001”, is the same in both cases and is listed
        // once.
        if (upper != lower) patterns << QStringLiteral("*.") + upper;
    }
    return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString allFilesFilter() { return QStringLiteral("Alle bestanden (*)"); }

}  // namespace brevanto::ui
