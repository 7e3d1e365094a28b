/*
 * Keeps the state behind the data pane and runs its three server calls: statistics, export and
 * import. Each call goes out through a background helper, and its completion handler updates the
 * fields before emitting changed(), from which views redraw. Statistics and import answers are
 * matched against a generation counter, while an export is guarded by its busy flag. Export and
 * import also pass a second handler that holds a copy of the session and not the model, so it can
 * report an outcome without this object.
 */
#include "Screens/Settings/DataSettingsModel.hpp"

#include <QFile>
#include <QFileInfo>

#include "APIClient/DataPrivacyAPI.hpp"
#include "App/ActionErrorMessage.hpp"
#include "App/BackgroundCall.hpp"

namespace brevanto {


DataSettingsModel::DataSettingsModel(ClientSource client, QObject* parent)
    : QObject(parent), client_(std::move(client)) {}

DataSettingsModel::~DataSettingsModel() = default;

QString DataSettingsModel::bundleErrorText(const std::exception_ptr& error, const QString& fallback) {
    return actionErrorMessage(error, {fallback, tooManyRequestsText, std::nullopt});
}

void DataSettingsModel::load() {
    const std::uint64_t generation = loadGeneration_.next();
    runApiCall(
        work_, this, client_ ? client_() : nullptr,
        [](const SyncAPIClient& client, std::stop_token stop) { return client.dataPrivacy().fetchDataStats(stop); },
        [this, generation](std::optional<NativeDataStats> stats, std::exception_ptr) {
            // With two loads under way, the answer to the first is dropped here even if it arrives
            // last.
            if (!loadGeneration_.isNewest(generation)) return;
            if (stats)
                stats_ = std::move(*stats);
            else
                errorMessage_ = loadFailedText;
            // Set on failure too, because it means an answer came, not that there are figures. The
            // pane uses it to stop its spinner.
            loaded_ = true;
            emit changed();
        });
}

void DataSettingsModel::beginExport() {
    exportError_.reset();
    emit changed();
}

void DataSettingsModel::exportBundle(const QString& password) {
    // One export at a time: a second request while one is running is ignored, not queued.
    if (exportBusy_) return;
    exportBusy_ = true;
    exportError_.reset();
    emit changed();
    // Sent as typed: no trimming; an empty field means no password.
    std::optional<std::string> sent;
    if (!password.isEmpty()) sent = password.toStdString();
    runSessionApiCall(
        session_.work, work_, this, client_ ? client_() : nullptr,
        [sent](const SyncAPIClient& client, std::stop_token stop) {
            return client.dataPrivacy().exportDataBundle(sent, stop);
        },
        [this](std::optional<NamedFileData> bundle, std::exception_ptr error) {
            exportBusy_ = false;
            if (bundle) {
                // The bundle must be stored before exportReceived(), since that signal closes the
                // sheet and so leads to takeExport().
                exportDoc_ = std::move(*bundle);
                emit changed();
                emit exportReceived();
                return;
            }
            exportError_ = bundleErrorText(error, exportFailedText);
            emit changed();
        },
        [session = session_](std::optional<NamedFileData> bundle, std::exception_ptr error) {
            // This handler works without the model: a bundle goes straight to the session's save
            // routine, and an error becomes a notice if a notice callback is set.
            if (bundle) SettingsCalls::saveUnseenExport(*bundle, session);
            else if (session.notice) session.notice(bundleErrorText(error, exportFailedText));
        });
}

std::optional<NamedFileData> DataSettingsModel::takeExport() {
    auto doc = std::move(exportDoc_);
    // A moved-from optional still has a value, so without this reset hasExportToSave() would stay
    // true.
    exportDoc_.reset();
    return doc;
}

void DataSettingsModel::pickedFile(const std::optional<QString>& path) {
    if (!path) {
        importError_ = pickFailedText;
        emit changed();
        return;
    }
    if (path->isEmpty()) return;  // cancelled
    pendingImport_ = std::filesystem::path(path->toStdString());
    const QFileInfo info(*path);
    // Cleared first, so a path that is not a regular file does not keep the size of the previous
    // choice.
    pendingImportSize_.reset();
    if (info.exists() && info.isFile()) pendingImportSize_ = info.size();
    importResult_.reset();
    importError_.reset();
    emit changed();
}

QString DataSettingsModel::selectedFileText() const {
    if (!pendingImport_) return {};
    QString text = QStringLiteral("Geselecteerd: ") + QString::fromStdString(pendingImport_->filename().string());
    if (pendingImportSize_)
        text += QStringLiteral(" (") + QString::fromStdString(DataTexts::formatBytes(*pendingImportSize_)) +
                QLatin1Char(')');
    return text;
}

void DataSettingsModel::runImport(const QString& password) {
    if (!pendingImport_ || importBusy_) return;
    importBusy_ = true;
    importError_.reset();
    {
        // A file that cannot be opened is refused before anything is sent.
        QFile probe(QString::fromStdString(pendingImport_->string()));
        if (!probe.open(QIODevice::ReadOnly)) {
            importError_ = noAccessText;
            importBusy_ = false;
            emit changed();
            return;
        }
    }
    emit changed();
    std::optional<std::string> sent;
    if (!password.isEmpty()) sent = password.toStdString();
    const std::string mode = importMode_.empty() ? std::string("new") : importMode_;
    // File, mode and password are copied into the job, so later changes to the model do not affect
    // a request already started.
    const auto file = *pendingImport_;
    const std::uint64_t generation = importGeneration_.next();
    runSessionApiCall(
        session_.work, work_, this, client_ ? client_() : nullptr,
        [file, mode, sent](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            return client.dataPrivacy().importDataBundle(session, file, file.filename().string(), mode, sent, stop);
        },
        [this, generation](std::optional<NativeImportResult> result, std::exception_ptr error) {
            // resetImport() invalidates the number taken above, so an answer arriving after the
            // sheet closed cannot put a result or error into the next import.
            if (!importGeneration_.isNewest(generation)) return;
            importBusy_ = false;
            if (result)
                importResult_ = std::move(*result);
            else
                importError_ = bundleErrorText(error, importFailedText);
            if (result && session_.syncNow) session_.syncNow();
            emit changed();
        },
        [session = session_](std::optional<NativeImportResult> result, std::exception_ptr error) {
            if (result && session.syncNow) session.syncNow();
            if (session.notice)
                session.notice(result ? QStringLiteral("De import is voltooid.") : bundleErrorText(error, importFailedText));
        });
}

void DataSettingsModel::resetImport() {
    // Does not stop a running request; it makes its answer count as outdated, which is why
    // importBusy_ can be cleared here.
    importGeneration_.dropAll();
    pendingImport_.reset();
    pendingImportSize_.reset();
    importResult_.reset();
    importError_.reset();
    importMode_ = "new";
    importBusy_ = false;
    emit changed();
}

}  // namespace brevanto
