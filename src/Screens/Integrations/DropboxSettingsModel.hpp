#pragma once
// The state of the Dropbox pane: the connection as the server reports it,
// switching the automatic copy on and off, disconnecting, the folder
// structure for invoices and the three receipt folders (each saved through
// its own shared autosave controller, 0.7 s after its last edit), and the
// sync-now run (the shared CloudFolderSync: 2 s between reads, at most 30).
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "APIClient/IntegrationModels.hpp"
#include "App/AutosaveController.hpp"
#include "App/BackgroundWork.hpp"
#include "App/CloudFolderSync.hpp"
#include "App/SingleShotTimer.hpp"
#include "Screens/Integrations/IntegrationsEnvironment.hpp"
#include "Support/Clock.hpp"
#include "UI/SemanticTone.hpp"

namespace brevanto {

class SyncAPIClient;

class DropboxSettingsModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFolderDebounce{700};
    static inline const QString kSaveFailed = QStringLiteral("Opslaan is niet gelukt. Controleer je verbinding.");
    static inline const QString kDisconnectFailed =
        QStringLiteral("Ontkoppelen is niet gelukt. Controleer je verbinding.");
    static inline const QString kDisableFailed = QStringLiteral("Uitzetten is niet gelukt. Controleer je verbinding.");

    enum class ReceiptFolder { zakelijk = 0, prive = 1, gemengd = 2 };

    explicit DropboxSettingsModel(IntegrationsEnvironment environment, QObject* parent = nullptr);
    ~DropboxSettingsModel() override;

    const std::optional<NativeIntegrationStatus>& status() const { return status_; }
    bool isLoaded() const { return loaded_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool isOffline() const { return environment_.isOffline && environment_.isOffline(); }
    bool isConnected() const { return status_ && status_->dropbox.connected; }
    bool isAutoUploadOn() const { return status_ && status_->dropbox.autoUpload; }
    bool isEnabling() const { return enabling_; }
    bool isDisconnecting() const { return disconnecting_; }
    bool isDisablingSync() const { return disablingSync_; }
    bool isSyncing() const { return cloud_->isSyncing(); }
    const CloudFolderSync::Bar& syncBar() const { return cloud_->bar(); }
    const std::optional<QString>& lastSyncedLabel() const { return lastSynced_; }
    bool foldersLoaded() const { return foldersLoaded_; }
    const QString& folderTemplate() const { return folderTemplate_; }
    const QString& receiptFolder(ReceiptFolder which) const { return receipt_[std::size_t(which)]; }
    bool isSavingFolders() const { return templateSave_->isSaving() || receiptSave_->isSaving(); }
    bool showsFoldersSaved() const;
    CloudFolderSync& cloud() { return *cloud_; }

    // "Niet verbonden" (muted), then "Verlopen" (warn), then "Verbonden" (ok).
    static std::pair<QString, ui::SemanticTone> connectionBadge(const NativeIntegrationStatus::OAuth& dropbox);

    void load();
    void enableAutoUpload();
    // After the user confirmed "Dropbox ontkoppelen?"; `disconnected` on success.
    void disconnect();
    // After the user confirmed "Synchronisatie uitzetten?".
    void disableAutoUpload();
    void runCloudSync();
    void dismissSyncBar() { cloud_->dismissBar(); }
    void setFolderTemplate(const QString& text);
    void setReceiptFolder(ReceiptFolder which, const QString& text);
    std::string receiptFoldersKey() const;
    // A folder typed and not yet sent goes out now (the pane goes); one that
    // waits behind a save in flight goes out when that save ends.
    void flushFolders();

signals:
    void changed();
    void disconnected();

private:
    template <typename Work, typename Then, typename FailureText>
    void runChange(Work work, Then then, FailureText failureText);
    AutosaveController::SaveJob folderSave(bool receipts);

    IntegrationsEnvironment environment_;
    const Clock& clock_;
    CloudFolderSync* cloud_;
    AutosaveController* templateSave_;
    AutosaveController* receiptSave_;
    std::optional<NativeIntegrationStatus> status_;
    bool loaded_ = false;
    std::optional<QString> errorMessage_;
    bool enabling_ = false;
    bool disconnecting_ = false;
    bool disablingSync_ = false;
    bool enableAwaitsRun_ = false;
    std::optional<QString> lastSynced_;
    bool foldersLoaded_ = false;
    QString folderTemplate_;
    std::array<QString, 3> receipt_;
    std::string savedTemplate_;
    std::string savedReceipts_;
    LatestOnly loadGeneration_;
    std::function<void()> afterLoad_;  // the switch-off ends with the next load
    BackgroundWork work_;  // last: its jobs are cancelled before the rest goes
};

}  // namespace brevanto
