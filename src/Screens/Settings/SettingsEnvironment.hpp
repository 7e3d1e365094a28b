#pragma once
// What the settings panes use of the application: the REST client of the
// session, the displayed sync status, a sync request, signed-in web pages,
// the organisation's live rows, the app lock, the clipboard and the timers,
// and the local facts the debug page reports.
// The window builds it from the screen context; tests fill it in against the
// stand-in server.
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "APIClient/OrgSessionModels.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/AutosaveController.hpp"
#include "App/BackgroundWork.hpp"
#include "App/OrgFontSync.hpp"
#include "App/SingleShotTimer.hpp"
#include "App/SyncDisplayStatus.hpp"
#include "Persistence/ActionQueueRepository.hpp"
#include "Persistence/OrgRecords.hpp"
#include "Persistence/PendingUploadRepository.hpp"
#include "Support/Clock.hpp"
#include "UI/AvatarPicker.hpp"

class QSettings;

namespace brevanto {

class BiometricAppLock;
struct ScreenContext;
struct NamedFileData;

namespace ui {
class Clipboard;
class FileDialogs;
}

struct SettingsEnvironment {
    using ClientSource = std::function<std::shared_ptr<const SyncAPIClient>()>;
    template <typename T>
    using Observe = std::function<void(QObject* owner, std::function<void(T)> deliver)>;

    enum class SwitchOutcome { switched, notMember, offline, failed };

    ClientSource client;
    // The displayed sync status is `offline`.
    std::function<bool()> isOffline;
    // Connects `changed` to every change of the displayed sync status, for as long as `owner` lives.
    std::function<void(QObject* owner, std::function<void()> changed)> onSyncStatusChanged;
    std::function<void()> syncNow;
    // Opens a page of the web application signed in; done(true) when the server gave an address.
    std::function<void(const std::string& path, std::function<void(bool)> done)> openWebSession;
    // The organisation's sessions (updates the administrator flag on the way).
    std::function<void(std::function<void(std::vector<OrgSession>, std::exception_ptr)> done)> loadOrgSessions;
    // Switches the session to another organisation.
    // `organizationName` is the name shown for it, which the shell shows at once.
    std::function<void(const std::string& organizationId, const std::string& organizationName,
                       std::function<void(SwitchOutcome)> done)>
        switchOrganization;
    // The local changes that wait to reach the server (what a switch drops).
    std::function<std::int64_t()> pendingChangeCount;
    // Ends the session of an organisation the server has deleted (and wipes
    // the local data); returns at once.
    std::function<void()> endDeletedOrganization;
    // Live rows, delivered on the main thread while `owner` lives.
    Observe<std::optional<OrgSettingsRecord>> observeOrgSettings;
    Observe<std::vector<OrgVariableRecord>> observeOrgVariables;
    // The e-mail templates pane and its editor.
    Observe<std::vector<EmailTemplateRecord>> observeEmailTemplates;
    Observe<std::vector<InvoiceTemplateRecord>> observeInvoiceTemplates;
    std::string baseURL;
    // Pictures behind the user's authorisation (the profile photo); unset shows the initials only.
    ui::AvatarFetch avatarFetch;
    ui::PickedFileRead pickedFileRead;
    // The file panels (the profile photo); unset leaves the photo unpickable.
    ui::FileDialogs* fileDialogs = nullptr;
    // Choices kept on this device only (the logo inversion); null is the application's settings.
    QSettings* deviceSettings = nullptr;
    // The invoices area's layout templates list for the design pane; unset leaves it out.
    std::function<QWidget*(QWidget* parent)> makeTemplatesList;
    std::function<std::string()> deviceId;
    // The organisation named by the stored sign-in; it reads the token store, so call it on a worker.
    std::function<std::optional<std::string>()> storedOrganizationId;
    // The displayed sync status.
    std::function<SyncDisplayStatus()> syncStatus;
    // The technical detail of the last failed sign-in, and its changes for as long as `owner` lives.
    std::function<std::optional<std::string>()> loginErrorDetail;
    std::function<void(QObject* owner, std::function<void()> changed)> onLoginErrorChanged;
    // The debug page's local facts. They are read on a worker; each may
    // throw, and the page then shows a neutral value.
    std::function<OrgFontSync::ManifestCounts(const std::string& organizationId)> orgFontCounts;
    std::function<std::optional<std::string>()> orgFontLastError;
    // The sync store's bookkeeping: changes waiting to go, conflicts, the pull cursor.
    std::function<std::int64_t()> storedPendingCount;
    std::function<std::int64_t()> storedConflictCount;
    std::function<std::optional<std::string>()> syncCursor;
    std::function<std::optional<std::string>()> lastSuccessfulSyncAt;
    std::function<std::vector<PendingAction>()> pendingActions;
    std::function<std::vector<PendingUploadRecord>()> pendingUploads;
    // This build: "1.4 (812)", the platform (platformVersionString) and the build date.
    QString appVersion;
    QString platform;
    std::optional<TimePoint> buildDate;
    // A forced pass of the organisation font sync; `done` then runs on `receiver`'s thread
    // (not at all when the receiver is gone). Unset: no pass, `done` at once.
    std::function<void(const std::string& organizationId, QObject* receiver, std::function<void()> done)>
        syncOrgFonts;
    BiometricAppLock* appLock = nullptr;
    ui::Clipboard* clipboard = nullptr;
    TimerFactory timers = qtTimerFactory();
    // The session's clock (what "this year" is for the design pane's example).
    const Clock* clock = &SystemClock::shared();
    // Worker threads of calls that must outlive a pane or the window (saves,
    // exports, deletions): the session's; the window's own when unset.
    BackgroundWork* work = nullptr;
    // The receiver of results that must outlive a pane, sheet or window (the
    // session's environment; the window when unset).
    QObject* lifetime = nullptr;
    // A result whose screen has gone (a failed save after the window closed).
    std::function<void(const QString&)> reportNotice;

    static SettingsEnvironment fromContext(ScreenContext& context);
};

// Where a pane model's changes run so that they outlive the pane: the
// session's workers, a sync after success and the notice for a result that no
// pane shows any more. Without `work` the model keeps its own workers.
struct PaneSessionWork {
    BackgroundWork* work = nullptr;
    std::function<void()> syncNow;
    std::function<void(const QString&)> notice;

    // The environment's session work; none (the model's own workers) without `work`.
    static PaneSessionWork of(const SettingsEnvironment& environment);
};

namespace SettingsCalls {

// A file the server made (a back-up, a data export) whose pane has gone
// before it arrived: written to the downloads folder under its own name
// (only the last part of it), and said so in a notice.
void saveUnseenExport(const NamedFileData& file, const PaneSessionWork& session);
// Where a file the server made goes: the downloads folder (the home folder
// without one), under the last part of the server's name (`fallbackName`
// when that is empty or hidden). Where its save dialogs start, too.
QString downloadsPath(const std::string& serverName, const QString& fallbackName);

// Runs `call` on a worker with the client taken now and hands its result (or
// the error) to `then` on the main thread, unless `receiver` is gone by then.
template <typename Result>
BackgroundWork::JobHandle run(BackgroundWork& work, QObject* receiver, const SettingsEnvironment::ClientSource& source,
                              std::function<Result(const SyncAPIClient&, std::stop_token)> call,
                              std::function<void(std::optional<Result>, std::exception_ptr)> then);

// The text of a failed call: the server's message for `conflict`, the
// rate-limit sentence for `rateLimited` when the pane has one, else `fallback`.
QString failureText(const std::exception_ptr& error, const QString& fallback,
                    const std::optional<QString>& rateLimited = std::nullopt);
bool isConflict(const std::exception_ptr& error);
// How an autosave request ended: saved, the server's refusal, or the pane's text.
AutosaveController::Outcome saveOutcome(const std::exception_ptr& error,
                                        const std::optional<QString>& rateLimited = std::nullopt);

// The failure of a save, naming what was not saved by the labels the pane
// shows: "Telefoonnummer is niet opgeslagen. Controleer je verbinding en
// probeer het opnieuw.", "Plaats en Postcode zijn niet opgeslagen. …";
// `fallback` when nothing is named.
QString notSavedText(QStringList fields, const QString& fallback);

inline const QString kSaveFailed = QStringLiteral("Opslaan is niet gelukt. Controleer je verbinding.");
inline const QString kRateLimited = QStringLiteral("Te veel verzoeken. Probeer het over even opnieuw.");

}  // namespace SettingsCalls

}  // namespace brevanto

#include "Screens/Settings/SettingsEnvironment.inl"
