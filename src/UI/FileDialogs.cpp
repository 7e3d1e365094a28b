#include "UI/FileDialogs.hpp"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QStandardPaths>

namespace brevanto::ui {

namespace {

QString joinedFilters(const QStringList& nameFilters) {
    return nameFilters.join(QStringLiteral(";;"));
}

class SystemFileDialogs final : public FileDialogs {
public:
    QStringList openFiles(QWidget* parent, const QString& title, const QStringList& nameFilters) override {
        return QFileDialog::getOpenFileNames(parent, title, startFolder(), joinedFilters(nameFilters));
    }

    QString openFile(QWidget* parent, const QString& title, const QStringList& nameFilters) override {
        return QFileDialog::getOpenFileName(parent, title, startFolder(), joinedFilters(nameFilters));
    }

    QString saveFile(QWidget* parent, const QString& title, const QString& suggestedPath,
                     const QStringList& nameFilters) override {
        QString start = suggestedPath;
        if (QDir::isRelativePath(start)) {
            start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(start);
        }
        return QFileDialog::getSaveFileName(parent, title, start, joinedFilters(nameFilters));
    }

private:
    static QString startFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }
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
    static SystemFileDialogs dialogs;
    return dialogs;
}

Clipboard& Clipboard::system() {
    static SystemClipboard clipboard;
    return clipboard;
}

QString nameFilter(const QString& label, const QStringList& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions) {
        const QString lower = extension.toLower();
        const QString upper = extension.toUpper();
        patterns << QStringLiteral("*.") + lower;
        if (upper != lower) patterns << QStringLiteral("*.") + upper;
    }
    return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString allFilesFilter() { return QStringLiteral("Alle bestanden (*)"); }

}  // namespace brevanto::ui
