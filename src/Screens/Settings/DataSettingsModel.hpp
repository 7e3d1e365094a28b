#pragma once
// The state of the "Data" pane: the organisation's storage and record
// statistics from the server, and the two flows of the backup bundle. The
// export asks the server for a bundle (encrypted when a password is given)
// and hands it to a save dialog once its sheet has closed; the import sends a
// chosen file from disk with a strategy and shows the server's report.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/DataPrivacyModels.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/BackgroundWork.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"

namespace brevanto {

class DataSettingsModel final : public QObject {
    Q_OBJECT
public:
    using ClientSource = std::function<std::shared_ptr<const SyncAPIClient>()>;

    static inline const QString loadFailedText = QStringLiteral("Laden is niet gelukt. Controleer je verbinding.");
    static inline const QString tooManyRequestsText = QStringLiteral("Te veel verzoeken. Probeer het over even opnieuw.");
    static inline const QString exportFailedText = QStringLiteral("Export mislukt.");
    static inline const QString importFailedText = QStringLiteral("Import mislukt.");
    static inline const QString pickFailedText = QStringLiteral("Bestand kiezen mislukt.");
    static inline const QString noAccessText = QStringLiteral("Geen toegang tot het bestand.");

    explicit DataSettingsModel(ClientSource client, QObject* parent = nullptr);
    ~DataSettingsModel() override;

    // Statistics: asked each time the pane is shown.
    void load();
    // Exports and imports run on the session's workers from now on: leaving
    // the pane neither cancels nor loses them.
    void runAsSessionWork(PaneSessionWork session) { session_ = std::move(session); }
    [[nodiscard]] bool isLoaded() const { return loaded_; }
    [[nodiscard]] const std::optional<NativeDataStats>& stats() const { return stats_; }
    [[nodiscard]] const std::optional<QString>& errorMessage() const { return errorMessage_; }

    // Export.
    void beginExport();  // the pane's button: a fresh sheet
    void exportBundle(const QString& password);
    [[nodiscard]] bool isExportBusy() const { return exportBusy_; }
    [[nodiscard]] const std::optional<QString>& exportError() const { return exportError_; }
    // The received bundle, waiting for its save dialog; taken once.
    [[nodiscard]] bool hasExportToSave() const { return exportDoc_.has_value(); }
    std::optional<NamedFileData> takeExport();

    // Import.
    void pickedFile(const std::optional<QString>& path);  // none: the dialog failed
    [[nodiscard]] const std::optional<std::filesystem::path>& pendingImport() const { return pendingImport_; }
    [[nodiscard]] const std::optional<std::int64_t>& pendingImportSize() const { return pendingImportSize_; }
    [[nodiscard]] QString selectedFileText() const;  // "Geselecteerd: naam (1.5 KB)"
    void setImportMode(const std::string& mode) { importMode_ = mode; emit changed(); }
    [[nodiscard]] const std::string& importMode() const { return importMode_; }
    [[nodiscard]] bool needsReplaceConfirmation() const { return importMode_ == "replace"; }
    void runImport(const QString& password);
    [[nodiscard]] bool isImportBusy() const { return importBusy_; }
    [[nodiscard]] const std::optional<QString>& importError() const { return importError_; }
    [[nodiscard]] const std::optional<NativeImportResult>& importResult() const { return importResult_; }
    // The import sheet closed: everything of the flow starts afresh.
    void resetImport();

    // The failure text of a bundle request.
    [[nodiscard]] static QString bundleErrorText(const std::exception_ptr& error, const QString& fallback);

signals:
    void changed();
    // The export's sheet is to close (a bundle arrived).
    void exportReceived();

private:
    ClientSource client_;
    bool loaded_ = false;
    std::optional<NativeDataStats> stats_;
    std::optional<QString> errorMessage_;
    LatestOnly loadGeneration_;
    bool exportBusy_ = false;
    std::optional<QString> exportError_;
    std::optional<NamedFileData> exportDoc_;
    std::optional<std::filesystem::path> pendingImport_;
    std::optional<std::int64_t> pendingImportSize_;
    std::string importMode_ = "new";
    bool importBusy_ = false;
    std::optional<QString> importError_;
    std::optional<NativeImportResult> importResult_;
    LatestOnly importGeneration_;
    PaneSessionWork session_;
    BackgroundWork work_;  // last: its jobs are cancelled before the rest goes
};

}  // namespace brevanto
