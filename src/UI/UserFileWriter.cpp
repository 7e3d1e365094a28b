#include "UI/UserFileWriter.hpp"
#include "UI/PlainMessageBox.hpp"
#include "Support/UUID.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brevanto::ui {

namespace {

// The reason in the person's words (`error` an errno value); the system's own
// text only where none fits.
QString userFileFailureText(const QString& path, int error) {
    const QFileInfo target(path);
    const QFileInfo folderInfo(target.absolutePath());
    QString reason;
    if (error == ENOSPC || error == EDQUOT) {
        reason = QStringLiteral("de schijf is vol");
    } else if (!folderInfo.isDir()) {
        reason = QStringLiteral("de map bestaat niet");
    } else if (target.isDir() && !target.isSymLink()) {
        reason = QStringLiteral("er staat al een map met deze naam");
    } else if (error == EACCES || error == EPERM || error == EROFS || !folderInfo.isWritable()) {
        reason = QStringLiteral("er mag in deze map niet geschreven worden");
    } else {
        const QString system = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString();
        reason = system.isEmpty() ? QStringLiteral("het systeem weigert het bestand")
                                  : QStringLiteral("het systeem weigert het bestand (%1)").arg(system);
    }
    const QString folder = QDir::toNativeSeparators(target.absolutePath());
    return QStringLiteral("Het bestand kon niet worden opgeslagen in %1: %2. Kies een andere map en probeer het opnieuw.")
        .arg(folder, reason);
}

}  // namespace

bool pathIsTaken(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

std::optional<QString> writeUserFile(const QString& path, const char* data, std::size_t size,
                                     UserFileAccess access) {
    // The bytes go to a new file beside the target, opened without following
    // anything, which then takes the name: a link at the name (another
    // user's, or one that points nowhere) is replaced itself, never followed.
    const QFileInfo target(path);
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    if (target.isDir() && !target.isSymLink()) return userFileFailureText(path, EISDIR);
    const QByteArray name = QFile::encodeName(target.absoluteFilePath());
    // A file of the user's own that is there (not a link) keeps its mode, as
    // it would when written over, narrowed to what the umask allows; a new
    // one, or one of another user (a shared folder), gets the umask's mode,
    // or 0600 when owner-only.
    struct stat existing {};
    const bool replacesOwnFile = ::lstat(name.constData(), &existing) == 0 && S_ISREG(existing.st_mode) &&
                                 existing.st_uid == ::geteuid();
    QByteArray aside;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        aside = folder + "/." + QByteArray::fromStdString(makeUUID()) + ".part";
        fd = ::open(aside.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    access == UserFileAccess::ownerOnly ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return userFileFailureText(path, errno);
    int failure = 0;
    // Narrowed (or kept as the replaced file was) before the first byte. The
    // new file was made with the umask's mode: the kept one is never wider.
    mode_t mode = 0600;
    if (access == UserFileAccess::ordinary && replacesOwnFile) {
        struct stat made {};
        if (::fstat(fd, &made) != 0) failure = errno;
        mode = existing.st_mode & made.st_mode & 0777;
    }
    if (failure == 0 && (access == UserFileAccess::ownerOnly || replacesOwnFile) && ::fchmod(fd, mode) != 0)
        failure = errno;
    std::size_t written = 0;
    while (failure == 0 && written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = errno;
        } else {
            written += static_cast<std::size_t>(n);
        }
    }
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && ::rename(aside.constData(), name.constData()) != 0) failure = errno;
    if (failure != 0) {
        ::unlink(aside.constData());
        return userFileFailureText(path, failure);
    }
    return std::nullopt;
}

QString unusedFilePath(const QString& folder, const QString& name) {
    const QDir dir(folder);
    const QString first = dir.filePath(name);
    if (!pathIsTaken(first)) return first;
    // "naam.pdf" becomes "naam (2).pdf"; a name without an extension gets the number at its end.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int number = 2;; ++number) {
        const QString candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(number).arg(extension));
        if (!pathIsTaken(candidate)) return candidate;
    }
}

std::optional<QString> copyUserFile(const QString& source, const QString& path) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return userFileFailureText(path, in.error() == QFileDevice::PermissionsError ? EACCES : ENOENT);
    }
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
