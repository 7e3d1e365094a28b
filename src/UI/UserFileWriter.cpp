#include "UI/UserFileWriter.hpp"
#include "UI/PlainMessageBox.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>

namespace brevanto::ui {

namespace {

QString userFileFailureText(const QString& path, const QFileDevice& file) {
    // The reason in the person's words; the system's own text only where none fits.
    const QFileInfo target(path);
    const QFileInfo folderInfo(target.absolutePath());
    QString reason;
    if (file.error() == QFileDevice::ResourceError) {
        reason = QStringLiteral("de schijf is vol");
    } else if (!folderInfo.isDir()) {
        reason = QStringLiteral("de map bestaat niet");
    } else if (target.isDir()) {
        reason = QStringLiteral("er staat al een map met deze naam");
    } else if (file.error() == QFileDevice::PermissionsError || !folderInfo.isWritable()) {
        reason = QStringLiteral("er mag in deze map niet geschreven worden");
    } else {
        const QString system = file.errorString();
        reason = system.isEmpty() ? QStringLiteral("het systeem weigert het bestand")
                                  : QStringLiteral("het systeem weigert het bestand (%1)").arg(system);
    }
    const QString folder = QDir::toNativeSeparators(target.absolutePath());
    return QStringLiteral("Het bestand kon niet worden opgeslagen in %1: %2. Kies een andere map en probeer het opnieuw.")
        .arg(folder, reason);
}

}  // namespace

std::optional<QString> writeUserFile(const QString& path, const char* data, std::size_t size,
                                     UserFileAccess access) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return userFileFailureText(path, file);
    // Narrowed before the first byte, on the file that takes the name.
    if (access == UserFileAccess::ownerOnly &&
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString failure = userFileFailureText(path, file);
        file.cancelWriting();
        return failure;
    }
    if (file.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size)) {
        const QString failure = userFileFailureText(path, file);
        file.cancelWriting();
        return failure;
    }
    if (!file.commit()) return userFileFailureText(path, file);
    return std::nullopt;
}

QString unusedFilePath(const QString& folder, const QString& name) {
    const QDir dir(folder);
    const QString first = dir.filePath(name);
    if (!QFileInfo::exists(first) && !QFileInfo(first).isSymLink()) return first;
    // "naam.pdf" becomes "naam (2).pdf"; a name without an extension gets the number at its end.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int number = 2;; ++number) {
        const QString candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(number).arg(extension));
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) return candidate;
    }
}

std::optional<QString> copyUserFile(const QString& source, const QString& path) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return userFileFailureText(path, in);
    const QByteArray bytes = in.readAll();
    return writeUserFile(path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void showUserFileFailure(QWidget* parent, const QString& message) {
    auto* box = ui::plainMessageBox(QMessageBox::Warning, QStringLiteral("Opslaan is niet gelukt"), message,
                                    QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("fileWriteFailedAlert"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (parent) box->setWindowModality(Qt::WindowModal);
    box->open();
}

}  // namespace brevanto::ui
