/*
 * Writes an invoice's PDF bytes under a free or a chosen name and shows the result in the file
 * manager. save picks the name and leaves the writing to saveAs, which reports a failure in the
 * returned SavedFile. Showing the file goes over the session bus first and falls back to opening
 * the folder.
 */
#include "Screens/Invoices/InvoicePdfExport.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include "APIClient/ConditionalDownload.hpp"
#include "UI/UserFileWriter.hpp"

namespace brevanto::invoicepdf {

QString downloadFolder(const QString& preferred) {
    // mkpath also succeeds when the folder already exists, so an empty result means no preference
    // or a folder that could not be made.
    if (!preferred.isEmpty() && QDir().mkpath(preferred)) return preferred;
    return {};
}

QString fileName(const std::optional<std::string>& invoiceNumber) {
    return QString::fromStdString(NamedFile::invoicePDFName(invoiceNumber));
}

SavedFile saveAs(const std::string& bytes, const QString& path) {
    SavedFile saved;
    saved.path = path;
    // writeUserFile returns the failure text, and nothing when the file was written.
    const auto failure = ui::writeUserFile(saved.path, bytes.data(), bytes.size());
    saved.written = !failure;
    if (failure) saved.error = *failure;
    return saved;
}

SavedFile save(const std::string& bytes, const std::optional<std::string>& invoiceNumber, const QString& folder) {
    return saveAs(bytes, ui::unusedFilePath(folder, fileName(invoiceNumber)));
}

namespace {
void openFolder(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}
}  // namespace

void revealInFileManager(const QString& path) {
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                   QStringLiteral("/org/freedesktop/FileManager1"),
                                                   QStringLiteral("org.freedesktop.FileManager1"),
                                                   QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        // Asked without waiting: the answer, or its absence, comes back later.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000));
        // The lambda copies the path because the answer arrives after this function has returned.
        // The call gives up after 3000 ms, which also arrives here as an error. The watcher has no
        // parent, so it must delete itself.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path](QDBusPendingCallWatcher* done) {
            if (done->isError()) openFolder(path);
            done->deleteLater();
        });
        return;
    }
    openFolder(path);
}

}  // namespace brevanto::invoicepdf
