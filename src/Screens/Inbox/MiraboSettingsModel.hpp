#pragma once
// The state of the inbox's settings pane: the scan switch (read from the
// local organisation settings, saved online), the three folder names
// (fetched from the server and saved 0.7 s after the last edit through the
// shared autosave controller), the learned rules and their deletion, and the
// signed-in web page where mail accounts are linked.
//
// Server calls run on workers; results come back on the main thread while
// the model lives. The model outlives its pane: a pane that closes with a
// folder edit waiting hands the model over, and it goes once its save ended.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "APIClient/InboxModels.hpp"
#include "App/AutosaveController.hpp"
#include "App/BackgroundWork.hpp"
#include "App/SingleShotTimer.hpp"
#include "Persistence/OrgRepository.hpp"
#include "UI/SemanticTone.hpp"
#include "Screens/Inbox/InboxEnvironment.hpp"

namespace brevanto {

template <typename T>
class LiveQuery;
class SyncAPIClient;

class MiraboSettingsModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFolderDebounce{700};
    static constexpr const char* kWebPath = "/org/settings/mirabo";
    static inline const QString kSaveFailed = QStringLiteral("Opslaan is niet gelukt. Controleer je verbinding.");
    static inline const QString kDeleteFailed = QStringLiteral("Verwijderen is niet gelukt. Controleer je verbinding.");

    enum class Folder { zakelijk = 0, prive = 1, gemengd = 2 };

    explicit MiraboSettingsModel(InboxEnvironment environment, QObject* parent = nullptr);
    ~MiraboSettingsModel() override;

    bool isLoaded() const { return loaded_; }
    bool scanEnabled() const { return scanEnabled_; }
    bool foldersLoaded() const { return foldersLoaded_; }
    const QString& folder(Folder which) const { return folders_[std::size_t(which)]; }
    const std::vector<NativeMiraboRule>& rules() const { return rules_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool isSaving() const { return scanSaving_ || autosave_->isSaving(); }
    bool showsSaved() const;
    bool isBridgeWorking() const { return bridgeWorking_; }
    bool isOffline() const { return environment_.isOffline && environment_.isOffline(); }
    AutosaveController& autosave() { return *autosave_; }

    // The folder names joined with U+0001: the autosave's change key.
    std::string foldersKey() const;

    // Starts the scan-flag observation and the fetch of folders and rules.
    void start();
    void stop();
    void setScanEnabled(bool on);
    void setFolder(Folder which, const QString& text);
    void deleteRule(const NativeMiraboRule& rule);
    void openAccountsInBrowser();
    // The pane closes: a waiting folder edit is sent now, and the model goes
    // once nothing is in flight.
    void release();

    // "Negeren" (muted) for a skip rule, else the category's word (info).
    static std::pair<QString, ui::SemanticTone> ruleBadge(const NativeMiraboRule& rule);

signals:
    void changed();

private:
    template <typename Work, typename Then>
    void call(Work work, Then then);
    // The same for a change, as session work: `work(client, session, stop)`.
    template <typename Work, typename Then>
    void change(Work work, Then then, QString failure);
    void saveScan();
    void showSavedBriefly();
    void failWith(const std::exception_ptr& error, const QString& fallback);
    void deleteWhenIdle();

    InboxEnvironment environment_;
    AutosaveController* autosave_;
    std::unique_ptr<SingleShotTimer> savedTimer_;
    LiveQuery<std::optional<OrgSettingsRecord>>* orgQuery_ = nullptr;
    bool loaded_ = false;
    bool scanEnabled_ = false;
    bool originalScanEnabled_ = false;
    bool scanSaving_ = false;
    bool scanSaved_ = false;
    bool bridgeWorking_ = false;
    bool foldersLoaded_ = false;
    bool released_ = false;
    std::array<QString, 3> folders_;
    std::string savedFolders_;
    std::vector<NativeMiraboRule> rules_;
    std::optional<QString> errorMessage_;
    LatestOnly fetchGeneration_;
    int inFlight_ = 0;
    BackgroundWork work_;  // last: its jobs are cancelled before the rest goes
};

}  // namespace brevanto
