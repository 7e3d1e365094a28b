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
    QString reason;
    switch (file.error()) {
    case QFileDevice::PermissionsError: reason = QStringLiteral("er mag in deze map niet geschreven worden"); break;
    case QFileDevice::ResourceError: reason = QStringLiteral("de schijf is vol"); break;
    default: reason = file.errorString(); break;
    }
    if (reason.isEmpty()) reason = QStringLiteral("onbekende fout");
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    return QStringLiteral("Het bestand kon niet worden opgeslagen in %1: %2. Kies een andere map en probeer het opnieuw.")
        .arg(folder, reason);
}

}  // namespace

std::optional<QString> writeUserFile(const QString& path, const char* data, std::size_t size) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return userFileFailureText(path, file);
    if (file.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size)) {
        const QString failure = userFileFailureText(path, file);
        file.cancelWriting();
        return failure;
    }
    if (!file.commit()) return userFileFailureText(path, file);
    return std::nullopt;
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
