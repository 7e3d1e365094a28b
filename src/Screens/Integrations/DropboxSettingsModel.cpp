/*
 * Keeps the Dropbox pane's state in step with the server and announces changes to it through
 * changed(). A load brings in the status; the first one that succeeds also fills the folder texts
 * and the stored copies that later edits are compared with. Edits then go through two autosave
 * controllers, whose jobs send what differs from those copies. Switching on stores the setting and
 * starts a sync run, whose end loads the status again; switching off stores the setting and stays
 * busy until a fresh load lands. Requests can outlive the model, so their callbacks check whether
 * it still exists.
 */
#include "Screens/Integrations/DropboxSettingsModel.hpp"

#include <QMetaObject>
#include <QPointer>

#include "APIClient/InboxAPI.hpp"
#include "APIClient/IntegrationAPI.hpp"
#include "App/BackgroundCall.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/ActionErrorMessage.hpp"
#include "UI/BrevantoFormat.hpp"

namespace brevanto {


// The clock is picked from environment_, the member, because the parameter has been moved from by
// then. This relies on environment_ being declared before clock_ in the class.
DropboxSettingsModel::DropboxSettingsModel(IntegrationsEnvironment environment, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      clock_(environment_.clock ? *environment_.clock : SystemClock::shared()) {
    const TimerFactory timers = environment_.timers ? environment_.timers : qtTimerFactory();
    cloud_ = new CloudFolderSync(environment_.client, {}, timers, this);
    cloud_->runChangesOn(environment_.work, environment_.reportNotice);
    connect(cloud_, &CloudFolderSync::changed, this, &DropboxSettingsModel::changed);
    connect(cloud_, &CloudFolderSync::runFinished, this, [this] {
        // The time label moves on after a successful run alone; a run that finishes otherwise
        // keeps the old label but still clears the switch-on flags and loads the status.
        if (cloud_->bar().kind == CloudFolderSync::Bar::Case::success)
            lastSynced_ = ui::BrevantoFormat::shortTime(clock_.now());
        enabling_ = false;
        enableAwaitsRun_ = false;
        load();
    });
    // A run that fails ends the switch-on too.
    connect(cloud_, &CloudFolderSync::changed, this, [this] {
        // This signal also comes while a run is going, so both tests are needed: a switch-on must
        // be waiting and no run may be active. After runFinished has cleared the flag, this does
        // nothing.
        if (enableAwaitsRun_ && !cloud_->isSyncing()) {
            enableAwaitsRun_ = false;
            enabling_ = false;
            emit changed();
        }
    });
    // The first pass (false) builds the template's controller, the second (true) the one for the
    // three receipt folders.
    for (bool receipts : {false, true}) {
        auto* controller = new AutosaveController(kFolderDebounce, timers, this);
        controller->setOnlineCheck([this] { return !isOffline(); });
        controller->setOnSaved([this] {
            if (environment_.syncNow) environment_.syncNow();
        });
        // The member pointer is set only after this call. That works because the job looks up its
        // controller when it runs, not when it is made.
        controller->setSaveJob(folderSave(receipts));
        connect(controller, &AutosaveController::indicatorChanged, this, &DropboxSettingsModel::changed);
        (receipts ? receiptSave_ : templateSave_) = controller;
    }
}

DropboxSettingsModel::~DropboxSettingsModel() {
    // Nothing of a model that goes reaches its screen any more (the screen
    // may be going too); a folder typed just before still goes out.
    blockSignals(true);
    flushFolders();
}

void DropboxSettingsModel::flushFolders() {
    for (AutosaveController* controller : {templateSave_, receiptSave_})
        if (controller) controller->flushBeforeClose();
}

// The connection is tested first, so an expired token counts only while connected: not connected
// with an expired token still gives "Niet verbonden".
std::pair<QString, ui::SemanticTone> DropboxSettingsModel::connectionBadge(const NativeIntegrationStatus::OAuth& dropbox) {
    if (!dropbox.connected) return {QStringLiteral("Niet verbonden"), ui::SemanticTone::muted};
    if (dropbox.tokenExpired) return {QStringLiteral("Verlopen"), ui::SemanticTone::warn};
    return {QStringLiteral("Verbonden"), ui::SemanticTone::ok};
}

// One saved section is enough, but a save in flight in either hides the mark: with the template
// saved and the receipts still going out, this is false.
bool DropboxSettingsModel::showsFoldersSaved() const {
    return !isSavingFolders() && (templateSave_->indicator() == AutosaveController::Indicator::saved ||
                                  receiptSave_->indicator() == AutosaveController::Indicator::saved);
}

// The three folders share one key because they travel in one request; a change to any of them
// makes the section differ from its stored copy. The order follows the ReceiptFolder values 0, 1
// and 2.
std::string DropboxSettingsModel::receiptFoldersKey() const {
    const std::string a = receipt_[0].toStdString();
    const std::string b = receipt_[1].toStdString();
    const std::string c = receipt_[2].toStdString();
    return AutosaveController::joinKey({a, b, c});
}

namespace {

ActionErrorTexts enableFailedTexts() {
    return {QStringLiteral("Inschakelen is niet gelukt. Controleer je verbinding."), kRateLimitedRetry, std::nullopt};
}

}  // namespace

// A change runs as the session's work when there is a session: it ends (a
// sync, or a notice of its failure) also after the pane has gone.
template <typename Work, typename Then, typename FailureText>
void DropboxSettingsModel::runChange(Work work, Then then, FailureText failureText) {
    runSessionApiCall(environment_.work, work_, this, clientFrom(environment_.client), std::move(work), std::move(then),
                      landWithoutScreen(environment_.syncNow, environment_.reportNotice, std::move(failureText)));
}

void DropboxSettingsModel::load() {
    // Loads can overlap, for instance when the pane is shown while a run's end reloads. Only the
    // newest may land: if load 1 answers after load 2 was started, its result is dropped and
    // afterLoad_ keeps waiting.
    const auto generation = loadGeneration_.next();
    runApiCall(work_, this, clientFrom(environment_.client),
         [](const SyncAPIClient& client, std::stop_token stop) {
             return client.integrations().fetchIntegrationStatus(stop);
         },
         [this, generation](std::optional<NativeIntegrationStatus> status, std::exception_ptr) {
             if (!loadGeneration_.isNewest(generation)) return;
             // Set after a failure too, so the pane stops showing its spinner.
             loaded_ = true;
             // Runs whether or not the load succeeded, so a switch-off cannot stay busy after a
             // failed read. The callback is moved out and the member cleared first, so it runs
             // once and may set a new one.
             if (afterLoad_) {
                 auto after = std::move(afterLoad_);
                 afterLoad_ = {};
                 after();
             }
             if (!status) {
                 errorMessage_ = QStringLiteral("Laden is niet gelukt. Controleer je verbinding.");
                 emit changed();
                 return;
             }
             // A failed load has returned above, so the last good status stays in place until a
             // new one replaces it.
             status_ = std::move(status);
             // Later loads leave the folder texts alone; otherwise a reload would overwrite what
             // the user is typing.
             if (!foldersLoaded_) {
                 folderTemplate_ = QString::fromStdString(status_->dropbox.folderTemplate);
                 // The stored copy goes through QString, as later keys do, so an unedited text
                 // compares equal to it.
                 savedTemplate_ = folderTemplate_.toStdString();
                 receipt_ = {QString::fromStdString(status_->miraboFolders.zakelijk),
                             QString::fromStdString(status_->miraboFolders.prive),
                             QString::fromStdString(status_->miraboFolders.gemengd)};
                 // Must follow the filling of receipt_, which the key is built from.
                 savedReceipts_ = receiptFoldersKey();
                 templateSave_->setBaselineKey(savedTemplate_);
                 receiptSave_->setBaselineKey(savedReceipts_);
                 foldersLoaded_ = true;
             }
             emit changed();
         });
}

void DropboxSettingsModel::enableAutoUpload() {
    if (enabling_ || isOffline()) return;
    enabling_ = true;
    errorMessage_.reset();
    emit changed();
    runChange(
        [](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            // The empty option leaves the folder template out of this request; that text has its
            // own save.
            client.integrations().updateDropboxSettings(session, true, std::nullopt, stop);
            return true;
        },
        [this](std::optional<bool> ok, std::exception_ptr error) {
            if (!ok) {
                errorMessage_ = actionErrorMessage(error, enableFailedTexts());
                enabling_ = false;
                emit changed();
                return;
            }
            // The switch-on ends with the run it starts; none starts when one runs.
            if (cloud_->isSyncing() || isOffline()) {
                enabling_ = false;
                emit changed();
                return;
            }
            // Set before the run starts, so that a run which ends at once is still seen by the
            // changed handler from the constructor.
            enableAwaitsRun_ = true;
            runCloudSync();
        },
        [](std::exception_ptr error) { return actionErrorMessage(error, enableFailedTexts()); });
}

void DropboxSettingsModel::disconnect() {
    if (disconnecting_) return;
    disconnecting_ = true;
    errorMessage_.reset();
    emit changed();
    runChange(
        [](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            client.integrations().disconnectOAuthIntegration(session, "dropbox", stop);
            return true;
        },
        [this](std::optional<bool> ok, std::exception_ptr) {
            if (!ok) {
                errorMessage_ = kDisconnectFailed;
                disconnecting_ = false;
                emit changed();
                return;
            }
            emit disconnected();  // stays busy while the pane goes
        },
        [](std::exception_ptr) { return kDisconnectFailed; });
}

void DropboxSettingsModel::disableAutoUpload() {
    if (disablingSync_ || isOffline()) return;
    disablingSync_ = true;
    errorMessage_.reset();
    emit changed();
    runChange(
        [](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            client.integrations().updateDropboxSettings(session, false, std::nullopt, stop);
            return true;
        },
        [this](std::optional<bool> ok, std::exception_ptr) {
            if (!ok) {
                disablingSync_ = false;
                errorMessage_ = kDisableFailed;
                emit changed();
                return;
            }
            // The new state comes from the server; the pane stays busy until it is read.
            afterLoad_ = [this] {
                disablingSync_ = false;
                emit changed();
            };
            // Starting a new load makes one already under way outdated, so the status that ends
            // the busy state was asked for after the server accepted the switch-off.
            load();
        },
        [](std::exception_ptr) { return kDisableFailed; });
}

// enableAutoUpload() tests the same two conditions before it calls this. If a condition is added
// here alone, a switch-on could wait for a run that was not started.
void DropboxSettingsModel::runCloudSync() {
    if (cloud_->isSyncing() || isOffline()) return;
    errorMessage_.reset();
    cloud_->syncNow();
}

void DropboxSettingsModel::setFolderTemplate(const QString& text) {
    if (text == folderTemplate_) return;
    folderTemplate_ = text;
    emit changed();
    // Before the first good load there is no stored copy to compare with, so the edit is not
    // handed to the controller.
    if (foldersLoaded_) templateSave_->keyChanged(folderTemplate_.toStdString());
}

void DropboxSettingsModel::setReceiptFolder(ReceiptFolder which, const QString& text) {
    auto& value = receipt_[std::size_t(which)];
    if (value == text) return;
    value = text;
    emit changed();
    if (foldersLoaded_) receiptSave_->keyChanged(receiptFoldersKey());
}

// One section's save: what differs from the stored copy goes out; once the
// server took it, the stored copy is what was sent (an edit made meanwhile
// goes out after it, one request at a time).
AutosaveController::SaveJob DropboxSettingsModel::folderSave(bool receipts) {
    return [this, receipts](AutosaveController::Finish finish) {
        if (!foldersLoaded_) return false;
        const std::string key = receipts ? receiptFoldersKey() : folderTemplate_.toStdString();
        // An edit that was undone sends nothing: "{jaar}" changed to "{jaar}/x" and back gives the
        // stored key again.
        if (key == (receipts ? savedReceipts_ : savedTemplate_)) return false;
        errorMessage_.reset();
        emit changed();
        // Copied together with the key, so the request and the stored copy set after it describe
        // the same moment, whatever is typed while it waits.
        const std::array<std::string, 3> folders{receipt_[0].toStdString(), receipt_[1].toStdString(),
                                                 receipt_[2].toStdString()};
        AutosaveController* controller = receipts ? receiptSave_ : templateSave_;
        QPointer<DropboxSettingsModel> self(this);
        const auto failedText = [](std::exception_ptr error) { return conflictMessage(error).value_or(kSaveFailed); };
        // What the request needs is taken now: it may start from the end of
        // the one before it, after the pane has gone.
        const IntegrationsEnvironment deps = environment_;
        sendOnLine(controller->line(), [self, deps, receipts, key, folders, finish, failedText](SaveLine::Ended ended) {
            // Without a session the request would run on the model's own work_, so with the model
            // gone too there is nothing to run it on. The line is still released for the next
            // save.
            if (deps.work == nullptr && !self) return ended();
            runSessionApiCall(
                deps.work, deps.work != nullptr ? *deps.work : self->work_, self.data(), clientFrom(deps.client),
                [receipts, key, folders](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
                    if (receipts) client.inbox().updateMiraboSettings(session, folders[0], folders[1], folders[2], stop);
                    else client.integrations().updateDropboxSettings(session, std::nullopt, key, stop);
                    return true;
                },
                [self, receipts, key, finish, ended](std::optional<bool> ok, std::exception_ptr error) {
                    // Comes before the check on self: the line must be released even when the
                    // model has gone, or the next save on it would keep waiting.
                    ended();
                    if (!self) return;
                    if (ok) {
                        (receipts ? self->savedReceipts_ : self->savedTemplate_) = key;
                        finish({AutosaveController::Outcome::Kind::saved, {}});
                    } else {
                        // A conflict has its own text; an error without one falls back to
                        // kSaveFailed and is reported as an ordinary failure.
                        const auto message = conflictMessage(error);
                        self->errorMessage_ = message.value_or(kSaveFailed);
                        finish({message ? AutosaveController::Outcome::Kind::conflict
                                        : AutosaveController::Outcome::Kind::failed,
                                *self->errorMessage_});
                    }
                    emit self->changed();
                },
                [landed = landWithoutScreen(deps.syncNow, deps.reportNotice, failedText), ended](
                    const std::optional<bool>& ok, std::exception_ptr error) {
                    // The line has to be released on this path as well, where the result lands
                    // without a screen.
                    ended();
                    landed(ok, error);
                });
        });
        return true;
    };
}

}  // namespace brevanto
