#pragma once
// The state of the integrations page: the connection status of Google,
// Dropbox, Bunq and Mollie, the Bunq link and the Mollie key, signed-in web
// pages, and the bank statement upload. While an action runs the page is
// busy (and disabled); confirmations clear after 3 s on injectable timers.
//
// A key is a secret of the organisation: it is passed to the one request
// that sends it and kept nowhere else (not in this model, not in a log).
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Support/CappedFile.hpp"
#include "APIClient/IntegrationModels.hpp"
#include "App/BackgroundWork.hpp"
#include "App/SingleShotTimer.hpp"
#include "Screens/Integrations/IntegrationsEnvironment.hpp"
#include "UI/SemanticTone.hpp"

namespace brevanto {

class SyncAPIClient;

class IntegrationsModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kInfoDuration{3000};
    static constexpr std::uintmax_t kMaxStatementBytes = kMaxPickedFileBytes;
    static constexpr std::size_t kMinBunqKeyLength = 32;

    struct Chip {
        QString label;
        ui::SemanticTone tone = ui::SemanticTone::muted;
        bool operator==(const Chip&) const = default;
    };

    explicit IntegrationsModel(IntegrationsEnvironment environment, QObject* parent = nullptr);
    ~IntegrationsModel() override;

    const std::optional<NativeIntegrationStatus>& status() const { return status_; }
    bool isLoaded() const { return loaded_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const std::optional<QString>& infoMessage() const { return infoMessage_; }
    bool isBusy() const { return busy_; }
    bool isBridgeWorking() const { return bridgeWorking_; }
    bool isOffline() const { return environment_.isOffline && environment_.isOffline(); }

    static Chip oauthChip(const NativeIntegrationStatus::OAuth& account);
    static Chip bunqChip(const NativeIntegrationStatus::Bunq& bunq);
    static Chip mollieChip(bool configured);
    // Whether "Verbinden" may send this key: 32 characters after the trim.
    static bool isBunqKeyComplete(const QString& typed);

    void load();
    void openWebPage(const std::string& path);
    void showInfo(const QString& text);
    // The typed key as it stands in the field; `keySent` on success.
    void connectBunq(const QString& typedKey);
    void disconnectBunq();
    void saveMollieKey(const QString& typedKey);
    // The statement file the dialog gave; none when it was cancelled.
    void importStatement(const std::optional<std::filesystem::path>& path);

signals:
    void changed();
    // A key went through: its field is emptied.
    void bunqKeySent();
    void mollieKeySent();

private:
    // A call that changes something, which runs on to its end when the pane has gone.
    template <typename Work, typename Then>
    void runChange(Work work, Then then);
    void reloadThen(std::function<void()> after);
    // A change that failed: its sentence shows and the pane is free again.
    void failChange(const std::exception_ptr& error);

    IntegrationsEnvironment environment_;
    TimerFactory timers_;
    std::optional<NativeIntegrationStatus> status_;
    bool loaded_ = false;
    std::optional<QString> errorMessage_;
    std::optional<QString> infoMessage_;
    bool busy_ = false;
    bool bridgeWorking_ = false;
    std::vector<std::unique_ptr<SingleShotTimer>> infoTimers_;
    LatestOnly loadGeneration_;
    BackgroundWork work_;  // last: its jobs are cancelled before the rest goes
};

}  // namespace brevanto
